/*
 * Reads chunks from a PcmSource after an optional seek and copies only the part of each chunk that
 * overlaps [firstFrame, endFrame), placing it by the chunk's own firstFrame, so a seek that lands
 * early costs extra decoding but not wrong samples. Progress is reported in whole percent of the
 * requested span.
 */
#include "media/selectionCut.h"

#include "media/pcmSource.h"

#include <algorithm>

SelectionCut cutFrames(PcmSource &source, std::int64_t firstFrame, std::int64_t endFrame,
                       const std::function<void(double fraction)> &progress)
{
    SelectionCut cut;
    constexpr int Channels = PcmSource::Channels;
    if (firstFrame > 0)
        source.seek(double(firstFrame) / PcmSource::Rate); // failing that, it decodes from 0
    // Reserved from the requested span, the most the cut can hold.
    cut.samples.reserve(std::size_t(std::max<std::int64_t>(0, endFrame - firstFrame) * Channels));
    PcmSource::Chunk chunk;
    int lastPercent = -1;
    for (;;) {
        const PcmSource::Read read = source.read(chunk);
        if (read == PcmSource::Read::Failed) {
            cut.error = source.errorString();
            return cut;
        }
        if (read == PcmSource::Read::End || chunk.firstFrame >= endFrame)
            break;
        // A chunk of frames 1000..2023 with firstFrame 1500 contributes frames 1500..2023.
        const std::int64_t from = std::max(firstFrame, chunk.firstFrame);
        const std::int64_t to = std::min(endFrame, chunk.firstFrame + chunk.frames());
        if (to > from) {
            const auto begin =
                chunk.samples.begin() + std::ptrdiff_t((from - chunk.firstFrame) * Channels);
            cut.samples.insert(cut.samples.end(), begin,
                               begin + std::ptrdiff_t((to - from) * Channels));
        }
        if (progress && endFrame > firstFrame) {
            const auto done = std::int64_t(cut.samples.size() / Channels);
            const int percent = int(done * 100 / (endFrame - firstFrame));
            if (percent != lastPercent) {
                lastPercent = percent;
                progress(percent / 100.0);
            }
        }
        // Stops once the end frame was copied, without reading another chunk.
        if (to >= endFrame)
            break;
    }
    cut.ok = true;
    return cut;
}
