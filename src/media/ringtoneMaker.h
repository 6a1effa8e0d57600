#pragma once

#include "media/mediaTags.h"
#include "media/ringtoneSelection.h"

#include <QString>

#include <atomic>
#include <functional>

// Makes a ringtone from a track: cuts the selection, fades it, levels it and
// encodes it into a file that appears whole under its name or not at all.
// Runs on a worker thread; the progress is reported on that thread and the
// cancel flag may be set from any other.
namespace RingtoneMaker {

struct Request
{
    QString input;
    SelectionRequest selection;
    bool level = true;
    // Where the file goes: output when it is set, otherwise folder with the
    // name RingtoneNaming::fileName gives.
    QString folder;
    QString output;
    std::function<void(double fraction)> progress; // 0..1
    const std::atomic<bool> *cancel = nullptr;
};

enum class Failure
{
    None,
    Input,     // the track cannot be read or decoded
    Selection, // the times do not fit the track
    Output,    // the file cannot be written
    Cancelled,
};

struct Result
{
    Failure failure = Failure::None;
    QString message;             // one line for a person when it failed
    QString path;                // the file written
    RingtoneSelection selection; // as cut
    MediaTags tags;              // of the track
    double loudnessLufs = 0;     // of the cut before levelling
    double gainDb = 0;           // applied by the levelling
};

Result make(const Request &request);

} // namespace RingtoneMaker
