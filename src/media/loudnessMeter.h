#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// EBU R128 loudness of interleaved float audio, measured by libebur128.
class LoudnessMeter
{
public:
    LoudnessMeter(int channels, int rate);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter &) = delete;
    LoudnessMeter &operator=(const LoudnessMeter &) = delete;

    // False when libebur128 could not start (out of memory).
    bool isValid() const;
    void add(const float *samples, std::size_t frames);
    // Integrated loudness in LUFS; -infinity for silence.
    double integratedLufs() const;
    // The highest true peak of all channels in dBTP; -infinity for silence.
    double truePeakDbtp() const;

private:
    struct State;
    std::unique_ptr<State> d;
};
