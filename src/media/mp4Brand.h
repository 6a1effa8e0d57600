#pragma once

#include <QString>

// The brand an iPhone ringtone's MPEG-4 file carries, as iTunes writes it.
namespace Mp4Brand {

inline constexpr char ItunesAudio[] = "M4A ";

// Rewrites the major brand of the file's leading ftyp box, and its first
// compatible brand, to ItunesAudio, in place and at the same length; false
// with error set when the file does not start with an ftyp box.
bool markAsItunesAudio(const QString &path, QString *error);

} // namespace Mp4Brand
