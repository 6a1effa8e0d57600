/*
 * Shapes a cut's samples in place before encoding: squared fades at each end, then a gain derived
 * from measured loudness and true peak, applied as one linear factor. applyFades works on frames
 * of channels samples, applyGain on the flat vector.
 */
#include "media/ringtoneShaping.h"

#include <algorithm>
#include <cmath>

namespace RingtoneShaping {

void applyFades(std::vector<float> &samples, int channels, std::int64_t fadeInFrames,
                std::int64_t fadeOutFrames)
{
    const auto frames = std::int64_t(samples.size()) / channels;
    fadeInFrames = std::clamp<std::int64_t>(fadeInFrames, 0, frames);
    fadeOutFrames = std::clamp<std::int64_t>(fadeOutFrames, 0, frames);
    for (std::int64_t f = 0; f < fadeInFrames; ++f) {
        // Frame 0 gets gain 0; with 4 fade-in frames the gains are 0, 1/16, 1/4 and 9/16.
        const double t = double(f) / double(fadeInFrames);
        const auto gain = float(t * t);
        for (int c = 0; c < channels; ++c)
            samples[std::size_t(f * channels + c)] *= gain;
    }
    for (std::int64_t f = 0; f < fadeOutFrames; ++f) {
        // The last frame is the quietest: it reaches 0 one frame past the end.
        const double t = double(f + 1) / double(fadeOutFrames);
        const auto gain = float((1 - t) * (1 - t));
        const std::int64_t frame = frames - fadeOutFrames + f;
        for (int c = 0; c < channels; ++c)
            samples[std::size_t(frame * channels + c)] *= gain;
    }
}

double levellingGainDb(double loudnessLufs, double truePeakDbtp)
{
    if (!std::isfinite(loudnessLufs))
        return 0;
    // A cut at -22 LUFS with a -3 dBTP peak wants +6 dB, but the peak allows only -1 - 0.7 + 3 =
    // 1.3 dB, so 1.3 is returned.
    double gain = TargetLufs - loudnessLufs;
    if (std::isfinite(truePeakDbtp))
        gain = std::min(gain, CeilingDbtp - EncoderHeadroomDb - truePeakDbtp);
    return gain;
}

void applyGain(std::vector<float> &samples, double gainDb)
{
    if (gainDb == 0)
        return;
    // dB to amplitude: +6 dB is a factor of about 1.995.
    const auto factor = float(std::pow(10.0, gainDb / 20.0));
    for (float &sample : samples)
        sample *= factor;
}

} // namespace RingtoneShaping
