#pragma once

#include <QString>

#include <optional>
#include <variant>

// The two files a phone takes as a ringtone.
enum class RingtoneKind
{
    Mp3, // MPEG-1 Layer III, any length
    M4r, // AAC in MPEG-4 for an iPhone, at most IphoneLimitSeconds
};

// What a person asked for, before the track's length is known. Unset times
// take the defaults: start 0, length DefaultLengthSeconds, cut at the end of
// the track.
struct SelectionRequest
{
    std::optional<double> start;
    std::optional<double> end;
    std::optional<double> length;
    double fadeIn = 0.5;
    double fadeOut = 1.0;
    RingtoneKind kind = RingtoneKind::Mp3;
};

// A selection that can be cut from the track: [start, end) in seconds, with
// fades that fit in it.
struct RingtoneSelection
{
    double start = 0;
    double end = 0;
    double fadeIn = 0;
    double fadeOut = 0;

    double length() const { return end - start; }
};

// Why a request cannot be cut; the text is one line for a person.
struct SelectionRefusal
{
    QString message;
};

namespace RingtoneRules {

inline constexpr double DefaultLengthSeconds = 30.0;
inline constexpr double IphoneLimitSeconds = 40.0;
// The AAC encoder's priming and its last block lengthen the file by up to
// this many frames: an m4r is cut this much shorter when it would otherwise
// pass IphoneLimitSeconds.
inline constexpr int AacPaddingFrames = 2048;
inline constexpr double LongestFadeSeconds = 5.0;
// A cut is held in memory as float samples while it is levelled: ten minutes
// are 212 MB, more than any ringtone needs.
inline constexpr double LongestSelectionSeconds = 600.0;
// A selection shorter than this holds no audible ringtone.
inline constexpr double ShortestSelectionSeconds = 0.1;

// The selection for request on a track of trackSeconds, or why there is none:
// an end before the start, a start at or past the end of the track, an m4r
// longer than IphoneLimitSeconds, a fade outside 0..LongestFadeSeconds or
// longer than half the selection.
std::variant<RingtoneSelection, SelectionRefusal> select(const SelectionRequest &request,
                                                         double trackSeconds);

} // namespace RingtoneRules
