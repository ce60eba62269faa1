/*
 * Designs four FIR tap sets when prepared, maps a corner frequency to one of them, and has both
 * channel filters glide to a new set when the corner falls in another set's range. Until prepare
 * sets currentSet, setCorner does nothing.
 */
#include "dsp/OutputBandLimit.h"

#include "dsp/LowpassFIR.h"

#include <algorithm>
#include <cmath>

namespace kt
{
void OutputBandLimit::prepare (double newSampleRate, float initialCornerHz)
{
    sampleRate = newSampleRate;
    // The count is always odd: at 48 kHz, lround(76.8) = 77 gives 155 taps and a latency of 77;
    // the minimum is 17.
    taps = 2 * std::max (8, (int) std::lround (0.0016 * sampleRate)) + 1;

    designLowpassFIR (sampleRate, 15000.0f, taps, coefficientSets[0]);
    designLowpassFIR (sampleRate, 16000.0f, taps, coefficientSets[1]);
    designLowpassFIR (sampleRate, 16500.0f, taps, coefficientSets[2]);
    designLowpassFIR (sampleRate, 0.0f, taps, coefficientSets[3]);

    currentSet = setIndexFor (initialCornerHz);
    left.prepare (coefficientSets[(size_t) currentSet]);
    right.prepare (coefficientSets[(size_t) currentSet]);
}

void OutputBandLimit::reset() noexcept
{
    left.reset();
    right.reset();
}

int OutputBandLimit::setIndexFor (float cornerHz) noexcept
{
    if (cornerHz <= 0.0f)
        return 3;
    if (cornerHz < 15500.0f)
        return 0;
    if (cornerHz < 16250.0f)
        return 1;
    return 2;
}

void OutputBandLimit::applySettings (const StageSettings& s) noexcept
{
    const float extreme = s.extremeAmount;
    const float baseCorner = s.preset.finalLowpassHz > 0.0f ? s.preset.finalLowpassHz : 16500.0f;
    // An extreme amount of 1 gives 15 kHz, and 0 gives the base corner.
    cornerHz = baseCorner + extreme * (15000.0f - baseCorner);
    // A new preset first glides toward its own corner, as a preset change always has.
    if (s.presetChanged)
        setCorner (s.preset.finalLowpassHz, 30.0f);
    setCorner (s.on (stageFinal15k) ? cornerHz : 0.0f, 20.0f);
}

void OutputBandLimit::setCorner (float corner, float morphMs) noexcept
{
    const int index = setIndexFor (corner);
    // A negative currentSet means the filters have not been prepared, so no glide starts.
    if (index == currentSet || currentSet < 0)
        return;

    currentSet = index;
    // 20 ms at 48 kHz gives 960 steps; at least one step is always used.
    const int steps = std::max (1, (int) std::lround (morphMs * sampleRate * 0.001));
    left.glideTo (coefficientSets[(size_t) index], steps);
    right.glideTo (coefficientSets[(size_t) index], steps);
}
} // namespace kt
