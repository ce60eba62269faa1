// Compiled once per vector target by Highway; the crest search dispatches to the best one.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/TruePeakDetector.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include "dsp/TruePeakDetector.h"

#include "dsp/LowpassFIR.h"
#include "dsp/VectorMath.h"

#include <hwy/highway.h>

#include <algorithm>
#include <cmath>

HWY_BEFORE_NAMESPACE();
namespace kt
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

/** The crest of each sample's interval, a whole run at once: grid[k][i] is point k of sample i's
    grid (0 the left neighbour, 1 the sample, then the interpolated values, oversampling + 1 the
    right neighbour). Every grid array is readable up to kMaxRunLength; peaks has n values (the
    first channel writes them, the second keeps the larger). For the first highCount samples the
    high band's envelope (the largest magnitude of high[i - highSpan + 1 ... i]) times highWeight is
    added to the crest. */
void CrestPeaks (const float* const* grid, int oversampling, int n, float* peaks, bool first, const float* high,
                 int highCount, int highSpan, float highWeight)
{
    const hn::ScalableTag<float> d;
    const int lanes = (int) hn::Lanes (d);
    HWY_ALIGN float out[kMaxRunLength] {};
    if (! first)
        std::copy (peaks, peaks + n, out);
    const auto zero = hn::Zero (d);
    const auto eighth = hn::Set (d, 8.0f);
    for (int i = 0; i < n; i += lanes)
    {
        // The largest magnitude on the grid (the first one on a tie) and its two neighbours.
        auto a = hn::LoadU (d, grid[0] + i);
        auto b = hn::LoadU (d, grid[1] + i);
        auto c = hn::LoadU (d, grid[2] + i);
        auto largest = hn::Abs (b);
        for (int k = 2; k <= oversampling; ++k)
        {
            const auto v = hn::LoadU (d, grid[k] + i);
            const auto larger = hn::Gt (hn::Abs (v), largest);
            largest = hn::IfThenElse (larger, hn::Abs (v), largest);
            a = hn::IfThenElse (larger, hn::LoadU (d, grid[k - 1] + i), a);
            b = hn::IfThenElse (larger, v, b);
            c = hn::IfThenElse (larger, hn::LoadU (d, grid[k + 1] + i), c);
        }

        // With the signs folded so the crest is positive, a local maximum has b >= a and b >= c, and
        // the parabola's vertex lies above b by at most (b - a + b - c) / 8.
        const auto negative = hn::Lt (b, zero);
        a = hn::IfThenElse (negative, hn::Neg (a), a);
        c = hn::IfThenElse (negative, hn::Neg (c), c);
        b = hn::Abs (b);
        const auto curvature = hn::Add (hn::Sub (b, a), hn::Sub (b, c));
        const auto rise = hn::Sub (c, a);
        const auto vertex = hn::Add (b, hn::Div (hn::Mul (rise, rise), hn::Mul (eighth, curvature)));
        const auto crest = hn::And (hn::And (hn::Ge (b, a), hn::Ge (b, c)), hn::Gt (curvature, zero));
        auto peak = hn::IfThenElse (crest, vertex, b);
        if (i < highCount)
        {
            auto envelope = hn::Abs (hn::LoadU (d, high + i));
            for (int k = 1; k < highSpan; ++k)
                envelope = hn::Max (envelope, hn::Abs (hn::LoadU (d, high + i - k)));
            envelope = hn::IfThenElseZero (hn::FirstN (d, (size_t) (highCount - i)), envelope);
            peak = hn::Add (peak, hn::Mul (hn::Set (d, highWeight), envelope));
        }
        if (! first)
            peak = hn::Max (hn::Load (d, out + i), peak);
        hn::Store (peak, d, out + i);
    }
    std::copy (out, out + n, peaks);
}
} // namespace HWY_NAMESPACE
} // namespace kt
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace kt
{
HWY_EXPORT (CrestPeaks);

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

    // The high band: what a linear-phase high-pass from kHighBandFrom of the rate passes, centred on
    // the right neighbour of the sample being estimated (2 * halfWidth - 1 taps, all within the history).
    if (halfWidth > 1)
    {
        const int hpTaps = taps - 1, centre = hpTaps / 2;
        const auto lowpass = [&] (int i) {
            const double distance = i - centre;
            const double sinc = i == centre ? 2.0 * kHighBandFrom
                                            : std::sin (2.0 * kPiDouble * kHighBandFrom * distance) / (kPiDouble * distance);
            return sinc * kaiserWindow ((float) (distance / (centre + 1)), kHighBandBeta);
        };
        double sum = 0.0;
        for (int i = 0; i < hpTaps; ++i)
            sum += lowpass (i);
        highPass.resize ((size_t) hpTaps);
        for (int i = 0; i < hpTaps; ++i)
            highPass[(size_t) i] = (float) ((i == centre ? 1.0 : 0.0) - lowpass (i) / sum);
    }
    else
    {
        highPass.clear();
    }
    highBandHoldSamples = (int) std::lround (0.025 * sampleRate);
    highBandLeft = 0;

    for (auto* channel : { &left, &right })
        channel->high.assign ((size_t) (kHighBandSpan - 1 + kMaxRunLength + kConvolutionPadding), 0.0f);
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
        std::fill (channel->high.begin(), channel->high.end(), 0.0f);
    }
    if (highBandLeft != kReadingHighBand)
        highBandLeft = 0;
}

void TruePeakDetector::setInputBandLimited (bool limited) noexcept
{
    if (highPass.empty())
        return;
    if (! limited)
    {
        if (highBandLeft == 0) // its history is stale: start from silence
            for (auto* channel : { &left, &right })
                std::fill (channel->high.begin(), channel->high.end(), 0.0f);
        highBandLeft = kReadingHighBand;
    }
    else if (highBandLeft == kReadingHighBand)
    {
        highBandLeft = highBandHoldSamples;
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
    const int highCount = std::min (in.size, highBandLeft);
    channelPeaks (left, in.left, in.size, peaks, true, highCount);
    channelPeaks (right, in.right, in.size, peaks, false, highCount);
    if (highBandLeft != kReadingHighBand)
        highBandLeft -= highCount;
}

void TruePeakDetector::channelPeaks (Channel& channel, const float* input, int n, float* peaks, bool first, int highCount) noexcept
{
    const int taps = 2 * halfWidth;
    float* x = channel.history.data() + taps - 1; // this run's first input, its past before it
    std::copy (input, input + n, x);
    if (oversampling == 4)
    {
        // The three interpolated phases read the same inputs: one pass for all three.
        const float* const h[3] = { phases[0].data(), phases[1].data(), phases[2].data() };
        float* const y[3] = { channel.phaseValues[0].data(), channel.phaseValues[1].data(), channel.phaseValues[2].data() };
        convolveThree (h, taps, x, y, n);
    }
    else
    {
        for (int phase = 1; phase < oversampling; ++phase)
            convolve (phases[(size_t) phase - 1].data(), taps, x, channel.phaseValues[(size_t) phase - 1].data(), n);
    }

    // Sample i's grid: the last interpolated value before it (the left neighbour), the sample
    // halfWidth steps old, the values interpolated after it, and the next sample.
    const float* grid[6];
    grid[1] = x - halfWidth;
    for (int phase = 1; phase < oversampling; ++phase)
        grid[phase + 1] = channel.phaseValues[(size_t) phase - 1].data();
    grid[oversampling + 1] = x - halfWidth + 1;
    channel.leftNeighbour[0] = channel.last;
    std::copy (grid[oversampling], grid[oversampling] + n - 1, channel.leftNeighbour.data() + 1);
    channel.last = grid[oversampling][n - 1];
    grid[0] = channel.leftNeighbour.data();

    // The high band's newest kHighBandSpan - 1 values before the run, then the run's.
    float* high = channel.high.data() + kHighBandSpan - 1;
    if (highCount > 0)
        convolve (highPass.data(), (int) highPass.size(), x, high, n);
    HWY_DYNAMIC_DISPATCH (CrestPeaks) (grid, oversampling, n, peaks, first, high, highCount, kHighBandSpan, kHighBandWeight);
    if (highCount > 0)
        std::copy (high + n - (kHighBandSpan - 1), high + n, channel.high.data());

    // Keep the newest taps - 1 inputs for the next run.
    std::copy (x + n - (taps - 1), x + n, channel.history.data());
}
} // namespace kt
#endif
