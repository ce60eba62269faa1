#pragma once

#include "dsp/DspMath.h"
#include "dsp/Presets.h"
#include "dsp/Stage.h"
#include "dsp/StereoDelayLine.h"
#include "dsp/CrossoverTree.h"
#include "dsp/StereoSample.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace kt
{
/** Five-band dynamics: a tree of Linkwitz-Riley splits at 120, 420, 1600 and 5200 Hz with allpass
    phase alignment, a linked compressor per band, a 1 ms lookahead band limiter and a fixed gain per
    band. Disengaged, it outputs its input delayed by the same 1 ms, so switching never shifts the
    chain's timing. */
class MultibandProcessor
{
public:
    static constexpr std::array<float, 4> crossoverHz { 120.0f, 420.0f, 1600.0f, 5200.0f };

    void prepare (double newSampleRate);
    void reset() noexcept;
    /** The preset's settings, the switch, and EXTREME's lower thresholds, higher ratios, shorter
        releases and lower ceiling. */
    void applySettings (const StageSettings& settings) noexcept;

    StereoSample process (StereoSample in) noexcept;
    void process (StereoBlock& block) noexcept;

    /** The lookahead: engaged or not, the stage delays by 1 ms. */
    int latency() const noexcept { return lookaheadSamples; }

    double sampleRate = 48000.0;
    int lookaheadSamples = 0;

    // Settings (after EXTREME bending)
    bool active = true;
    float link = 0.2f;
    BandValues thresholdDb { -18.0f, -18.0f, -18.0f, -18.0f, -18.0f };
    BandValues ratio { 2.0f, 2.0f, 2.0f, 2.0f, 2.0f };
    BandValues attackMs { 35.0f, 20.0f, 10.0f, 5.0f, 2.0f };
    BandValues releaseMs { 550.0f, 450.0f, 350.0f, 300.0f, 250.0f };
    float ceilingDb = -7.0f;
    BandValues limiterReleaseMs { 120.0f, 100.0f, 80.0f, 65.0f, 55.0f };
    BandValues bandGainDb {};

    // Working state and published reductions (positive dB)
    BandValues envelope {};
    BandValues compGainDb {};
    BandValues limiterGainDb {};
    BandValues totalReductionDb {};
    BandValues compReductionDb {};
    BandValues limiterReductionDb {};

private:
    void copyPresetBlock (const PresetRecord& preset) noexcept;
    void updateCoefficients() noexcept;

    CrossoverTree crossover;
    StereoDelayLine bypassDelay;

    /** Each band's recent past and current run in one buffer: the crossover writes a run straight
        after the lookahead's worth of past, the limiter's gains are applied to what lies one
        lookahead back, and the past slides to the front only when the buffer is full (every
        several runs), so no band is copied through a delay line. */
    std::array<std::vector<StereoSample>, kBandCount> bandHistory;
    int runStart = 0; // where the current run starts in every band's buffer

public:
    /** The five bands' values of one sample side by side, padded to a whole vector of eight lanes
        (the spare lanes compute on zeros and are never read). */
    static constexpr int kLanes = 8;
    using Lanes = std::array<float, kLanes>;
    using LaneRun = std::array<float, kMaxRunLength * kLanes>; // sample i, band b at i * kLanes + b

    /** The per-band settings and states the recursions step, as lanes. */
    struct Recursion
    {
        alignas (32) Lanes attack {}, release {}, limiterAttack {}, limiterRelease {};
        alignas (32) Lanes threshold {}, slope {}, ceiling {}, bandGain {};
        alignas (32) Lanes envelope {}, compGain {}, limitGain {};
        float pull = 0.0f;
        float quietPeak = 0.0f; // a peak at or below it is surely under every limiter's ceiling
        float quietPeakCeilingDb = std::numeric_limits<float>::quiet_NaN(); // the ceiling quietPeak is for
    };

private:
    Recursion recursion;

    // Per-run working arrays
    struct RunWork
    {
        alignas (64) LaneRun level {}, compGain {}, limitGain {};
        std::array<StereoSample, kMaxRunLength> delayedInput {};
    } work;
};
} // namespace kt
