#include "dsp/TruePeakDetector.h"

#include "dsp/LowpassFIR.h"

#include <algorithm>
#include <cmath>

namespace kt
{
namespace
{
    // A gentle window keeps the transition band narrow: the estimate stays within a few hundredths
    // of a dB of a long interpolator up to about 0.45 of the sample rate.
    constexpr float kWindowBeta = 4.0f;
    constexpr double kPiDouble = 3.14159265358979323846;
} // namespace

int TruePeakDetector::oversamplingFor (double sampleRate) noexcept
{
    if (sampleRate < 88000.0)
        return 4;
    if (sampleRate < 176000.0)
        return 2;
    return 1;
}

void TruePeakDetector::prepare (double sampleRate, int maxLatency)
{
    oversampling = oversamplingFor (sampleRate);
    // Without oversampling the parabola still needs the next sample: one step of delay.
    halfWidth = maxLatency < 2 ? 0 : oversampling > 1 ? std::min (maxLatency, kHalfWidth) : 1;
    if (halfWidth == 0)
        oversampling = 1;

    const int taps = 2 * halfWidth;
    for (int phase = 1; phase <= (int) phases.size(); ++phase)
    {
        auto& c = phases[(size_t) phase - 1];
        c.assign ((size_t) taps, 0.0f);
        if (phase >= oversampling)
            continue;

        // Tap i weighs the sample i steps old; the value wanted lies phase / oversampling of a
        // sample after the one halfWidth steps old, so tap i sits at distance i - halfWidth + fraction.
        const double fraction = (double) phase / oversampling;
        double sum = 0.0;
        for (int i = 0; i < taps; ++i)
        {
            const double distance = i - halfWidth + fraction;
            const double sinc = std::sin (kPiDouble * distance) / (kPiDouble * distance);
            c[(size_t) i] = (float) (sinc * kaiserWindow ((float) (distance / halfWidth), kWindowBeta));
            sum += c[(size_t) i];
        }
        for (auto& tap : c) // unity gain at DC
            tap = (float) (tap / sum);
    }

    historyLeft.prepare (std::max (1, taps));
    historyRight.prepare (std::max (1, taps));
    reset();
}

void TruePeakDetector::reset() noexcept
{
    historyLeft.reset();
    historyRight.reset();
    lastLeft = lastRight = 0.0f;
}
} // namespace kt
