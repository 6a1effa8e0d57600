#pragma once

#include <cstdint>
#include <vector>

// What is done to a cut's samples before it is encoded: interleaved stereo
// float samples, changed in place.
namespace RingtoneShaping {

// The level a ringtone is brought to, as EBU R128 measures it.
inline constexpr double TargetLufs = -16.0;
// The highest true peak allowed in the file. The gain aims lower (a lossy
// encoder's output overshoots its input by a fraction of a dB).
inline constexpr double CeilingDbtp = -1.0;
inline constexpr double EncoderHeadroomDb = 0.7;

// Fades in over fadeInFrames and out over fadeOutFrames with a squared curve:
// it starts slower than a straight line, so the first and last hundredths of
// a second are all but silent even on a short fade, and sounds even.
void applyFades(std::vector<float> &samples, int channels, std::int64_t fadeInFrames,
                std::int64_t fadeOutFrames);

// The gain in dB that brings a cut measured at loudnessLufs to TargetLufs,
// lowered so that its true peak stays EncoderHeadroomDb below CeilingDbtp.
// 0 for silence (no loudness to measure).
double levellingGainDb(double loudnessLufs, double truePeakDbtp);

// Multiplies every sample by the gain.
void applyGain(std::vector<float> &samples, double gainDb);

} // namespace RingtoneShaping
