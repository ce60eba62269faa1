#include "dsp/TruePeakDetector.h"

#include "dsp/LowpassFIR.h"
#include "dsp/VectorMath.h"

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

    for (auto* channel : { &left, &right })
        channel->history.assign ((size_t) (std::max (0, taps - 1) + kMaxRunLength + kConvolutionPadding), 0.0f);
    reset();
}

void TruePeakDetector::reset() noexcept
{
    for (auto* channel : { &left, &right })
    {
        std::fill (channel->history.begin(), channel->history.end(), 0.0f);
        channel->last = 0.0f;
    }
}

void TruePeakDetector::process (const StereoBlock& in, float* peaks) noexcept
{
    if (halfWidth == 0)
    {
        for (int i = 0; i < in.size; ++i)
            peaks[i] = std::max (std::abs (in.left[i]), std::abs (in.right[i]));
        return;
    }
    channelPeaks (left, in.left, in.size, peaks, true);
    channelPeaks (right, in.right, in.size, peaks, false);
}

void TruePeakDetector::channelPeaks (Channel& channel, const float* input, int n, float* peaks, bool first) noexcept
{
    const int taps = 2 * halfWidth;
    float* x = channel.history.data() + taps - 1; // this run's first input, its past before it
    std::copy (input, input + n, x);
    for (int phase = 1; phase < oversampling; ++phase)
        convolve (phases[(size_t) phase - 1].data(), taps, x, channel.phaseValues[(size_t) phase - 1].data(), n);

    for (int i = 0; i < n; ++i)
    {
        // grid[0] is the left neighbour, grid[1] the sample halfWidth steps old, then the
        // interpolated values, and grid[oversampling + 1] the next sample (the right neighbour).
        float grid[6];
        grid[0] = channel.last;
        grid[1] = x[i - halfWidth];
        for (int phase = 1; phase < oversampling; ++phase)
            grid[phase + 1] = channel.phaseValues[(size_t) phase - 1][(size_t) i];
        grid[oversampling + 1] = x[i - halfWidth + 1];
        channel.last = grid[oversampling];

        int best = 1;
        for (int k = 2; k <= oversampling; ++k)
            if (std::abs (grid[k]) > std::abs (grid[best]))
                best = k;

        // With the signs folded so the crest is positive, a local maximum has b >= a and b >= c, and
        // the parabola's vertex lies above b by at most (b - a + b - c) / 8.
        const float sign = grid[best] < 0.0f ? -1.0f : 1.0f;
        const float a = sign * grid[best - 1], b = sign * grid[best], c = sign * grid[best + 1];
        const float curvature = (b - a) + (b - c);
        float peak = b;
        if (b >= a && b >= c && curvature > 0.0f)
            peak = b + (c - a) * (c - a) / (8.0f * curvature);
        peaks[i] = first ? peak : std::max (peaks[i], peak);
    }

    // Keep the newest taps - 1 inputs for the next run.
    std::copy (x + n - (taps - 1), x + n, channel.history.data());
}
} // namespace kt
