#pragma once

#include "dsp/FirHistory.h"
#include "dsp/StereoSample.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace kt
{
/** Estimates the peak of the continuous signal a stereo sample stream stands for: each step returns
    the largest magnitude, over both channels, of one sample and of the signal between it and the
    next sample. Below 88.2 kHz the stream is oversampled four times, at 88.2 and 96 kHz twice, from
    176.4 kHz on not at all, as broadcast true-peak meters do; a parabola through the largest value on
    that grid and its two neighbours then places the crest between grid points, which keeps the
    estimate within a few hundredths of a dB up to a third of the sample rate. The interpolator is a
    polyphase Kaiser-windowed sinc (32 taps a phase) designed in prepare; its phase 0 is the sample
    itself, so the estimate never reads below the sample peak. The estimate comes latency() samples
    late. */
class TruePeakDetector
{
public:
    /** Designs the interpolator for the rate. The delay is at most maxLatency samples (fewer taps at
        very low rates, where the lookahead is short; below 2 the sample peak alone). Allocates: call
        while audio is stopped. */
    void prepare (double sampleRate, int maxLatency);
    void reset() noexcept;

    float process (StereoSample in) noexcept
    {
        if (halfWidth == 0)
            return std::max (std::abs (in.left), std::abs (in.right));

        const float* left = historyLeft.push (in.left);
        const float* right = historyRight.push (in.right);
        return std::max (channelPeak (left, lastLeft), channelPeak (right, lastRight));
    }

    /** Samples between an input sample and the estimate that covers it. */
    int latency() const noexcept { return halfWidth; }
    int oversamplingFactor() const noexcept { return oversampling; }

    /** Oversampling for a rate: 4 below 88.2 kHz, 2 below 176.4 kHz, else 1. */
    static int oversamplingFor (double sampleRate) noexcept;

    static constexpr int kHalfWidth = 16;

private:
    /** Peak of one channel over the sample halfWidth steps old and the interval after it; window is
        the channel's history, newest first. last carries the interval's final grid value over to
        the next step, where it is the left neighbour. */
    float channelPeak (const float* window, float& last) const noexcept
    {
        // grid[0] is the left neighbour, grid[1] the sample, then the interpolated values, and
        // grid[oversampling + 1] the next sample (the right neighbour).
        float grid[6];
        grid[0] = last;
        grid[1] = window[halfWidth];
        const int taps = 2 * halfWidth;
        for (int phase = 1; phase < oversampling; ++phase)
            grid[phase + 1] = dotProduct (phases[(size_t) phase - 1].data(), window, taps);
        grid[oversampling + 1] = window[halfWidth - 1];
        last = grid[oversampling];

        int best = 1;
        for (int k = 2; k <= oversampling; ++k)
            if (std::abs (grid[k]) > std::abs (grid[best]))
                best = k;

        // With the signs folded so the crest is positive, a local maximum has b >= a and b >= c, and
        // the parabola's vertex lies above b by at most (b - a + b - c) / 8.
        const float sign = grid[best] < 0.0f ? -1.0f : 1.0f;
        const float a = sign * grid[best - 1], b = sign * grid[best], c = sign * grid[best + 1];
        const float curvature = (b - a) + (b - c);
        if (b < a || b < c || curvature <= 0.0f)
            return b;
        return b + (c - a) * (c - a) / (8.0f * curvature);
    }

    int oversampling = 4;
    int halfWidth = 0;
    std::array<std::vector<float>, 3> phases; // phase k / oversampling, k = 1 ... oversampling - 1
    FirHistory historyLeft, historyRight;
    float lastLeft = 0.0f, lastRight = 0.0f;
};
} // namespace kt
