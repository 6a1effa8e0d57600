/*
 * Keeps a libebur128 state behind a private State that destroys it. Interleaved float frames are
 * fed to that state, and integrated loudness and per-channel true peaks are read back from it.
 * When the start fails the state stays null: add then does nothing and both readings give
 * -infinity.
 */
#include "media/loudnessMeter.h"

#include <ebur128.h>

#include <cmath>
#include <limits>

struct LoudnessMeter::State
{
    ebur128_state *state = nullptr;
    int channels = 0;
    ~State()
    {
        if (state)
            ebur128_destroy(&state);
    }
};

LoudnessMeter::LoudnessMeter(int channels, int rate) : d(std::make_unique<State>())
{
    d->channels = channels;
    d->state = ebur128_init(unsigned(channels), static_cast<unsigned long>(rate),
                            EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
}

LoudnessMeter::~LoudnessMeter() = default;

bool LoudnessMeter::isValid() const
{
    return d->state != nullptr;
}

void LoudnessMeter::add(const float *samples, std::size_t frames)
{
    if (d->state && frames > 0)
        ebur128_add_frames_float(d->state, samples, frames);
}

double LoudnessMeter::integratedLufs() const
{
    double loudness = -std::numeric_limits<double>::infinity();
    if (!d->state || ebur128_loudness_global(d->state, &loudness) != EBUR128_SUCCESS)
        return -std::numeric_limits<double>::infinity();
    return loudness;
}

double LoudnessMeter::truePeakDbtp() const
{
    double highest = 0;
    // Channels whose true peak cannot be read are skipped.
    for (int c = 0; d->state && c < d->channels; ++c) {
        double peak = 0;
        if (ebur128_true_peak(d->state, unsigned(c), &peak) == EBUR128_SUCCESS)
            highest = std::max(highest, peak);
    }
    // The true peak is a linear amplitude; 20·log10 turns it into decibels, so a peak of 0.5 gives
    // about -6.02 dBTP.
    return highest > 0 ? 20.0 * std::log10(highest) : -std::numeric_limits<double>::infinity();
}
