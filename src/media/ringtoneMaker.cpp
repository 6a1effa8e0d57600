/*
 * Turns a request into a finished ringtone file in one pass. It opens the track through PcmSource,
 * lets RingtoneRules::select settle the times, decodes just that span with cutFrames, shapes the
 * samples with RingtoneShaping, and hands them to RingtoneEncoder to fill a PartialFile that is
 * committed under the target's name. Progress runs from 0 to DecodeShare while decoding and from
 * there to 1 while encoding, so both callbacks share one scale. Each stage returns early with a
 * Result naming its Failure kind; a stage that fails while the cancel flag is set is reported as
 * Cancelled, whatever error it gave.
 */
#include "media/ringtoneMaker.h"

#include "media/loudnessMeter.h"
#include "media/pcmSource.h"
#include "media/ringtoneEncoder.h"
#include "media/ringtoneNaming.h"
#include "media/ringtoneShaping.h"
#include "media/selectionCut.h"
#include "rules/tracks/partialFile.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <limits>

namespace RingtoneMaker {

namespace {

// Shares of the whole job in the progress: decoding the cut, then encoding.
constexpr double DecodeShare = 0.4;

// A Result that carries only the failure and its message; selection, tags and path stay at their
// defaults.
Result failed(Failure failure, const QString &message)
{
    Result result;
    result.failure = failure;
    result.message = message;
    return result;
}

bool isCancel(const Request &request)
{
    return request.cancel && request.cancel->load(std::memory_order_relaxed);
}

// Clamped so that rounding in the shares can never hand the caller a fraction outside 0..1.
void report(const Request &request, double fraction)
{
    if (request.progress)
        request.progress(std::clamp(fraction, 0.0, 1.0));
}

} // namespace

Result make(const Request &request)
{
    PcmSource source(request.input, request.cancel);
    if (!source.open()) {
        // The source holds the cancel flag, so a cancel can end the open as a failure; checking
        // the flag first reports it as Cancelled rather than as an unreadable file.
        if (isCancel(request))
            return failed(Failure::Cancelled, cancelledText());
        return failed(
            Failure::Input,
            QStringLiteral("cannot read %1: %2").arg(request.input, source.errorString()));
    }
    // A file that does not state its length is cut up to its end, whatever that is.
    const double trackSeconds = source.durationSeconds() > 0
                                    ? source.durationSeconds()
                                    : RingtoneRules::LongestSelectionSeconds * 100;
    // With an unknown length the track is taken as 100 times LongestSelectionSeconds long (60000
    // s), so select does not clip the end to it and cutFrames stops wherever the decoded audio
    // ends.
    const auto chosen = RingtoneRules::select(request.selection, trackSeconds);
    if (const auto *refusal = std::get_if<SelectionRefusal>(&chosen))
        return failed(Failure::Selection, refusal->message);
    RingtoneSelection selection = std::get<RingtoneSelection>(chosen);

    // Seconds become frame indices by rounding to the nearest frame: at a rate of 44100, a start
    // of 12.34 s is frame 544194.
    const auto firstFrame = std::int64_t(std::llround(selection.start * PcmSource::Rate));
    auto endFrame = std::int64_t(std::llround(selection.end * PcmSource::Rate));
    // An m4r is kept AacPaddingFrames short of IphoneLimitSeconds counted from its first frame, so
    // the encoder's padding cannot push the file past the limit: at 44100 Hz the cut holds at most
    // 40 * 44100 - 2048 = 1761952 frames.
    if (request.selection.kind == RingtoneKind::M4r) {
        const auto limit = std::int64_t(RingtoneRules::IphoneLimitSeconds * PcmSource::Rate) -
                           RingtoneRules::AacPaddingFrames;
        endFrame = std::min(endFrame, firstFrame + limit);
    }
    // Decoding fills the first DecodeShare (40%) of the progress.
    SelectionCut cut = cutFrames(source, firstFrame, endFrame,
                                 [&](double f) { report(request, f * DecodeShare); });
    if (!cut.ok) {
        if (isCancel(request))
            return failed(Failure::Cancelled, cancelledText());
        return failed(Failure::Input,
                      QStringLiteral("cannot decode %1: %2").arg(request.input, cut.error));
    }
    const auto frames = std::int64_t(cut.samples.size()) / PcmSource::Channels;
    // No frames means the track ended at or before the start, even though select accepted it by
    // the length the header stated.
    if (frames == 0)
        return failed(Failure::Selection, QStringLiteral("the start is past the end of the track"));
    // The track may end before its header said: the cut is what was decoded.
    selection.end = selection.start + double(frames) / PcmSource::Rate;
    // The cut can be shorter than asked, so each fade is clamped again to half of the new length,
    // the rule select applied to the requested one.
    selection.fadeIn = std::min(selection.fadeIn, selection.length() / 2);
    selection.fadeOut = std::min(selection.fadeOut, selection.length() / 2);

    Result result;
    result.selection = selection;
    // result.tags keeps the track's own title; only the encoder's job gets the title with the
    // ringtone suffix.
    result.tags = RingtoneNaming::trackTags(source.tags(), request.input);

    // Fades go in before the levelling, so the loudness is measured on what will be heard.
    RingtoneShaping::applyFades(cut.samples, PcmSource::Channels,
                                std::llround(selection.fadeIn * PcmSource::Rate),
                                std::llround(selection.fadeOut * PcmSource::Rate));
    // Levelling measures integrated loudness and true peak over the faded cut and scales every
    // sample by one gain; when level is off, loudnessLufs and gainDb stay 0.
    if (request.level) {
        LoudnessMeter meter(PcmSource::Channels, PcmSource::Rate);
        if (!meter.isValid())
            return failed(Failure::Output, QStringLiteral("the loudness cannot be measured"));
        meter.add(cut.samples.data(), std::size_t(frames));
        result.loudnessLufs = meter.integratedLufs();
        result.gainDb = RingtoneShaping::levellingGainDb(result.loudnessLufs, meter.truePeakDbtp());
        RingtoneShaping::applyGain(cut.samples, result.gainDb);
    }

    const RingtoneKind kind = request.selection.kind;
    // An explicit output path wins; otherwise the name is built from the tags inside folder.
    // Either way the folder is taken from the absolute target.
    const QString target =
        request.output.isEmpty()
            ? QDir(request.folder).filePath(RingtoneNaming::fileName(result.tags, kind))
            : QFileInfo(request.output).absoluteFilePath();
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        return failed(Failure::Output, QStringLiteral("cannot use the folder %1").arg(folder));
    // The encoder writes the temporary file by its name; it appears under the
    // target's name only once it is complete, and goes on any failure.
    PartialFile file(folder, target);
    if (!file.open())
        return failed(Failure::Output,
                      QStringLiteral("cannot write into %1: %2").arg(folder, file.errorString()));
    RingtoneEncoder::Job job;
    job.samples = &cut.samples;
    job.kind = kind;
    job.tags = RingtoneNaming::ringtoneTags(result.tags);
    job.path = file.temporaryName();
    job.cancel = request.cancel;
    // Encoding fills the remaining 60%: a fraction f from the encoder is reported as 0.4 + 0.6 f,
    // so 0.5 becomes 0.7.
    job.progress = [&](double f) { report(request, DecodeShare + f * (1 - DecodeShare)); };
    QString error;
    if (!RingtoneEncoder::encode(job, &error)) {
        if (isCancel(request))
            return failed(Failure::Cancelled, cancelledText());
        return failed(Failure::Output, QStringLiteral("cannot write %1: %2").arg(target, error));
    }
    // Commit runs only after encode has returned, by which time the encoder has released its
    // pipeline and so closed the temporary file.
    if (!file.commit())
        return failed(Failure::Output,
                      QStringLiteral("cannot write %1: %2").arg(target, file.errorString()));
    result.path = target;
    // A last report of 1.0 so the caller sees the end even if no encoder step reported it.
    report(request, 1.0);
    return result;
}

} // namespace RingtoneMaker
