/*
 * Checks a person's times against a track of known length and settles them into a
 * RingtoneSelection, or gives one refusal line. The order matters: the start is checked first,
 * then the end comes from end or from start plus length and is clipped to the track, and only the
 * clipped length is compared with the shortest, iPhone and longest limits and with the fades.
 */
#include "media/ringtoneSelection.h"

#include "media/mediaTime.h"

#include <algorithm>

namespace RingtoneRules {

namespace {

SelectionRefusal refuse(const QString &message)
{
    return SelectionRefusal{message};
}

// Tenths are what a person sees; the comparisons keep a hair of slack so that
// "40" typed as an end is not refused for a rounding error.
constexpr double Slack = 1e-6;

} // namespace

std::variant<RingtoneSelection, SelectionRefusal> select(const SelectionRequest &request,
                                                         double trackSeconds)
{
    RingtoneSelection selection;
    selection.start = request.start.value_or(0.0);
    // A start equal to the track's length, or within Slack of it, is refused: nothing would be
    // left to cut.
    if (selection.start + Slack >= trackSeconds)
        return refuse(
            QStringLiteral("the start %1 is past the end of the track (%2)")
                .arg(MediaTime::format(selection.start), MediaTime::format(trackSeconds)));
    if (request.end) {
        // An explicit end takes precedence over any length given with it.
        selection.end = *request.end;
        if (selection.end <= selection.start)
            return refuse(
                QStringLiteral("the end %1 is not after the start %2")
                    .arg(MediaTime::format(selection.end), MediaTime::format(selection.start)));
    } else {
        const double length = request.length.value_or(DefaultLengthSeconds);
        if (length <= 0)
            return refuse(QStringLiteral("the length must be more than 0 seconds"));
        selection.end = selection.start + length;
    }
    // Clipping comes before the length checks: the 30 s default from 50 s in a 60 s track becomes
    // 10 s.
    selection.end = std::min(selection.end, trackSeconds);
    if (selection.length() + Slack < ShortestSelectionSeconds)
        return refuse(
            QStringLiteral("the selection is shorter than %1 s").arg(ShortestSelectionSeconds));
    // The iPhone limit is checked before the general one, so an m4r over the limit gets the
    // message that names the phone.
    if (request.kind == RingtoneKind::M4r && selection.length() > IphoneLimitSeconds + Slack)
        return refuse(QStringLiteral("an iPhone ringtone is at most %1 s; the selection is %2")
                          .arg(IphoneLimitSeconds)
                          .arg(MediaTime::format(selection.length())));
    if (selection.length() > LongestSelectionSeconds + Slack)
        return refuse(QStringLiteral("a ringtone is at most %1; the selection is %2")
                          .arg(MediaTime::format(LongestSelectionSeconds),
                               MediaTime::format(selection.length())));
    for (const double fade : {request.fadeIn, request.fadeOut}) {
        // Written as a negated range so that a NaN fade, which fails every comparison, is refused
        // as well.
        if (!(fade >= 0 && fade <= LongestFadeSeconds))
            return refuse(QStringLiteral("a fade is 0 to %1 seconds, not %2")
                              .arg(LongestFadeSeconds)
                              .arg(fade));
        // A 1.0 s fade on a 1.5 s selection is refused: half of it is 0.75 s.
        if (fade > selection.length() / 2 + Slack)
            return refuse(QStringLiteral("a fade of %1 s is longer than half the selection (%2)")
                              .arg(fade)
                              .arg(MediaTime::format(selection.length())));
    }
    selection.fadeIn = request.fadeIn;
    selection.fadeOut = request.fadeOut;
    return selection;
}

} // namespace RingtoneRules
