#pragma once

#include <QString>

// How a downloaded track is named and where it lies.
namespace DownloadFileName {

// The longest name part, in UTF-16 code units, before the extension.
inline constexpr qsizetype NamePartLimit = 220;
// What the file system takes for one name, extension included, in UTF-8 bytes.
inline constexpr qsizetype FileNameByteLimit = 255;

// artist + "__" + title without the characters a file name cannot hold, cut
// to NamePartLimit units and then to whole characters that fit the byte limit
// with the extension, followed by ".m4r" when resolvedUrl names the iPhone
// file ("iphone", case-sensitive) and ".mp3" otherwise.
QString compose(const QString &artist, const QString &title, const QString &resolvedUrl);

// The same name with the extension given (".mp3", ".m4r").
QString composeWithExtension(const QString &artist, const QString &title, const QString &extension);

// Whether c is dropped from file names: control characters (U+0000-U+001F,
// U+007F-U+009F) and " * - / : < > ? \ |.
bool isRemoved(char16_t c);

// folder + separator + name, as the worker writes it.
QString target(const QString &folder, const QString &name);

// target() with every doubled separator collapsed, left to right in one
// pass, as the file is handed to its player.
QString forPlaying(const QString &folder, const QString &name);

} // namespace DownloadFileName
