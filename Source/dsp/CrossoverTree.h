#pragma once

#include "dsp/Biquad.h"
#include "dsp/Stage.h"
#include "dsp/StereoLR4.h"
#include "dsp/StereoSample.h"

#include <array>

namespace kt
{
/** Four biquad sections side by side, stepped together on the processor's vector lanes. Each lane
    computes exactly what a Biquad would (same operations, same order, no fused multiply-add), so
    the result does not depend on the instruction set. */
struct BiquadLanes
{
    alignas (16) std::array<float, 4> b0 { 1.0f, 1.0f, 1.0f, 1.0f };
    alignas (16) std::array<float, 4> b1 {}, b2 {}, a1 {}, a2 {};
    alignas (16) std::array<float, 4> z1 {}, z2 {};

    void setLane (int lane, const Biquad& design) noexcept
    {
        b0[(size_t) lane] = design.b0;
        b1[(size_t) lane] = design.b1;
        b2[(size_t) lane] = design.b2;
        a1[(size_t) lane] = design.a1;
        a2[(size_t) lane] = design.a2;
    }

    void reset() noexcept
    {
        z1.fill (0.0f);
        z2.fill (0.0f);
    }
};

/** The multiband's band split: Linkwitz-Riley fourth-order splits at the four crossover
    frequencies, one after the other (each splits off the lowest band of what is left), then the
    lower bands pass the allpasses of the splits above them so all five bands sum flat with one
    common phase. Left and right, low and high of a split run as four lanes of one vector. */
class CrossoverTree
{
public:
    using BandRuns = std::array<std::array<StereoSample, kMaxRunLength>, kBandCount>;

    void prepare (const std::array<float, 4>& crossoverHz, double sampleRate) noexcept;
    void reset() noexcept;

    /** Splits n <= kMaxRunLength samples into the five bands: band b's sample i goes to bands[b][i]. */
    void process (const float* left, const float* right, int n, StereoSample* const* bands) noexcept;
    void process (const float* left, const float* right, int n, BandRuns& bands) noexcept
    {
        StereoSample* const to[kBandCount] = { bands[0].data(), bands[1].data(), bands[2].data(), bands[3].data(), bands[4].data() };
        process (left, right, n, to);
    }

    // Split k's two stages: lanes low left, low right, high left, high right.
    std::array<BiquadLanes, 8> splits;
    // Phase alignment in three steps: lanes band 0 and band 1 at 420 / 1600 Hz, then band 0 and
    // band 1 at 1600 / 5200 Hz, then band 0 and band 2 at 5200 Hz.
    std::array<BiquadLanes, 3> alignment;
};
} // namespace kt
