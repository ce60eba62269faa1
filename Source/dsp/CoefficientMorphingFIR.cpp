#include "dsp/CoefficientMorphingFIR.h"

#include <algorithm>

namespace kt
{
void CoefficientMorphingFIR::prepare (const std::vector<float>& taps)
{
    coefficients.assign (taps.begin(), taps.end());
    targetCoefficients.assign (taps.begin(), taps.end());
    stepPerSample.assign (coefficients.size(), 0.0f);
    history.assign (coefficients.size() + (size_t) (kMaxRunLength + kConvolutionPadding), 0.0f);
    morphSamplesLeft = 0;
}

void CoefficientMorphingFIR::glideTo (const std::vector<float>& target, int steps) noexcept
{
    if (target.size() != coefficients.size() || coefficients.empty())
        return;

    steps = std::max (1, steps);
    std::copy (target.begin(), target.end(), targetCoefficients.begin());
    for (size_t k = 0; k < coefficients.size(); ++k)
        stepPerSample[k] = (targetCoefficients[k] - coefficients[k]) / (float) steps;
    morphSamplesLeft = steps;
}

void CoefficientMorphingFIR::process (float* samples, int n) noexcept
{
    const int taps = (int) coefficients.size();
    if (taps == 0)
        return;
    for (int start = 0; start < n; start += kMaxRunLength)
    {
        const int length = std::min (kMaxRunLength, n - start);
        float* x = history.data() + taps - 1; // the run's first sample, its past before it
        std::copy (samples + start, samples + start + length, x);

        int i = 0;
        // While gliding the taps move every sample: one output at a time.
        for (; i < length && morphSamplesLeft > 0; ++i)
        {
            for (size_t k = 0; k < coefficients.size(); ++k)
                coefficients[k] += stepPerSample[k];
            if (--morphSamplesLeft == 0)
                coefficients = targetCoefficients; // end exactly on the target (same size: no allocation)
            convolve (coefficients.data(), taps, x + i, samples + start + i, 1);
        }
        if (i < length)
            convolve (coefficients.data(), taps, x + i, samples + start + i, length - i);

        // Keep the newest taps - 1 inputs for the next run.
        std::copy (x + length - (taps - 1), x + length, history.data());
    }
}
} // namespace kt
