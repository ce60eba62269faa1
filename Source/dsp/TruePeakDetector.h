#pragma once

#include "dsp/Stage.h"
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
    late.

    What such a short interpolator cannot place is content near the Nyquist frequency: its samples
    beat slowly against the sample rate, and where they straddle a crest the grid reads well below
    it (full-band noise by up to 0.9 dB). Behind the output band limit nothing of that kind
    arrives. Without it (see setInputBandLimited) the estimate of each channel also counts that
    channel's high band, what a high-pass from 0.45 of the rate passes: kHighBandWeight times its
    envelope, the largest magnitude of its last kHighBandSpan samples (a beat shows its full height
    once in that many). The weight is the least that keeps full-band noise, hard-clipped waves and
    tones up to the band's edge under the ceiling on a 16 times oversampled measure; the price is a
    reduction a few tenths of a dB deeper than needed on full-band noise, up to 1 dB on a loud tone
    just inside the high band. Band-limited input is estimated as before, bit for bit. */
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
        float peak = 0.0f;
        process (StereoBlock { &in.left, &in.right, 1 }, &peak);
        return peak;
    }

    /** The estimate for each sample of a run (at most kMaxRunLength) into peaks. */
    void process (const StereoBlock& in, float* peaks) noexcept;

    /** Samples between an input sample and the estimate that covers it. */
    int latency() const noexcept { return halfWidth; }
    int oversamplingFactor() const noexcept { return oversampling; }

    /** Oversampling for a rate: 4 below 88.2 kHz, 2 below 176.4 kHz, else 1. */
    static int oversamplingFor (double sampleRate) noexcept;

    static constexpr int kHalfWidth = 16;

    /** Whether what comes in is band-limited well below the Nyquist frequency (the output band limit
        is in). Not band-limited, the high band is counted from the next run; band-limited again, it
        is still counted for 25 ms, while a band limit gliding in closes. */
    void setInputBandLimited (bool limited) noexcept;

private:
    struct Channel
    {
        // The last 2 * halfWidth - 1 inputs, oldest first, then room for a run and the padding.
        std::vector<float> history;
        std::array<std::array<float, kMaxRunLength>, 3> phaseValues {};
        std::array<float, kMaxRunLength> leftNeighbour {};
        float last = 0.0f; // the previous interval's final grid value
        std::vector<float> high; // the high band: kHighBandSpan - 1 past values, then room for a run
    };

    /** Peak of one channel over each sample halfWidth steps old and the interval after it (the high
        band counted for the first highCount). */
    void channelPeaks (Channel& channel, const float* input, int n, float* peaks, bool first, int highCount) noexcept;

    static constexpr double kHighBandFrom = 0.45; // of the sample rate, the high-pass's corner
    static constexpr float kHighBandBeta = 5.0f;
    static constexpr float kHighBandWeight = 0.7f;
    static constexpr int kHighBandSpan = 12;
    static constexpr int kReadingHighBand = 1 << 30; // highBandLeft while the input is not band-limited

    int oversampling = 4;
    int halfWidth = 0;
    std::array<std::vector<float>, 3> phases; // phase k / oversampling, k = 1 ... oversampling - 1
    std::vector<float> highPass; // 2 * halfWidth - 1 taps; empty below halfWidth 2
    int highBandHoldSamples = 0;
    int highBandLeft = 0; // samples for which the high band is still counted
    Channel left, right;
};
} // namespace kt
