#pragma once

#include "media/mediaTags.h"
#include "media/ringtoneSelection.h"

#include <QString>

#include <atomic>
#include <functional>
#include <vector>

// Encodes a finished cut into a phone's ringtone file through GStreamer:
// mp3 as MPEG-1 Layer III at 192 kbit/s CBR with ID3v2 tags, m4r as AAC-LC
// at 192 kbit/s in MPEG-4 with iTunes atoms and the brand iPhones expect.
namespace RingtoneEncoder {

struct Job
{
    const std::vector<float> *samples = nullptr; // interleaved stereo, 44.1 kHz
    RingtoneKind kind = RingtoneKind::Mp3;
    MediaTags tags; // written as they are; empty ones are left out
    QString path;   // the file written, usually a temporary one
    const std::atomic<bool> *cancel = nullptr;
    std::function<void(double fraction)> progress; // 0..1 as samples are taken
};

// Writes job.path; false with error set when it could not (the caller
// removes what was written).
bool encode(const Job &job, QString *error);

} // namespace RingtoneEncoder
