#pragma once

#include "dsp/Stage.h"
#include "dsp/VectorMath.h"

#include <algorithm>

#include <vector>

namespace kt
{
/** Direct-form FIR whose taps can glide linearly to another set of the same length, so a change of
    response never clicks and never changes the delay. Until prepared it passes its input. */
class CoefficientMorphingFIR
{
public:
    /** Takes the taps and clears the history (allocates: call while audio is stopped). */
    void prepare (const std::vector<float>& taps);
    void reset() noexcept { std::fill (history.begin(), history.end(), 0.0f); }

    /** Starts a glide to target over `steps` samples (at least 1), from wherever the taps are now.
        A target of another length is ignored. */
    void glideTo (const std::vector<float>& target, int steps) noexcept;

    float process (float x) noexcept
    {
        process (&x, 1);
        return x;
    }

    /** Filters n samples in place. */
    void process (float* samples, int n) noexcept;

    const std::vector<float>& getCoefficients() const noexcept { return coefficients; }
    int getMorphSamplesLeft() const noexcept { return morphSamplesLeft; }

private:
    std::vector<float> coefficients;
    std::vector<float> targetCoefficients;
    std::vector<float> stepPerSample;
    // The last taps - 1 inputs, oldest first, then room for a run and the convolution's padding.
    std::vector<float> history;
    int morphSamplesLeft = 0;
};
} // namespace kt
