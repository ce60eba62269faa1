#pragma once

#include "dsp/Biquad.h"
#include "dsp/DspMath.h"
#include "dsp/Presets.h"
#include "dsp/Stage.h"
#include "dsp/StereoSample.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kt
{
/** Smoothed left/right correlation (300 ms): +1 for mono, 0 for unrelated channels or silence,
    -1 for opposite polarity. */
struct CorrelationMeter
{
    float avgLR = 0.0f, avgLL = 0.0f, avgRR = 0.0f;
    float coeff = 0.0f;

    void prepare (double sampleRate) noexcept
    {
        coeff = onePoleCoefficient (0.3, sampleRate);
        reset();
    }

    void reset() noexcept { avgLR = avgLL = avgRR = 0.0f; }

    void add (StereoSample s) noexcept
    {
        avgLR = coeff * avgLR + (1.0f - coeff) * s.left * s.right;
        avgLL = coeff * avgLL + (1.0f - coeff) * s.left * s.left;
        avgRR = coeff * avgRR + (1.0f - coeff) * s.right * s.right;
    }

    float value() const noexcept { return correlationOf (avgLR, avgLL, avgRR); }

    /** The correlation the three averages give. */
    static float correlationOf (float lr, float ll, float rr) noexcept
    {
        return std::clamp (lr / std::sqrt (std::max (1.0e-12f, ll * rr)), -1.0f, 1.0f);
    }
};

/** Mid/side stereo stage: makes the bass below the mono-bass corner mono, high-passes the mid, and
    widens the side between the mono-bass corner and its upper corner as far as the measured input
    correlation allows, so wide or out-of-phase material is never widened further. */
class StereoWidthStage
{
public:
    void prepare (double newSampleRate) noexcept;
    void reset() noexcept;
    /** The preset's settings and the switch; EXTREME narrows the width a little and moves the
        mono-bass corner toward 135 Hz (whether the stage is engaged or not). */
    void applySettings (const StageSettings& settings) noexcept;

    /** Disengaged, the input passes unchanged while filters and correlation keep running. */
    StereoSample process (StereoSample in) noexcept
    {
        const float mid = (in.left + in.right) * 0.5f;
        const float side = (in.left - in.right) * 0.5f;
        const float m = midHighpass.process (mid);

        inputCorrelation.add (in);
        correlation = inputCorrelation.value();

        const float s1 = sideHighpass.process (side);
        const float s2 = sideLowpass.process (s1);
        return widened (in, m, s1, s2, correlation);
    }

    /** Any number of samples, in place: the filters and averages sample by sample, the
        correlation's square roots and divisions and the widening for the whole run. */
    void process (StereoBlock& block) noexcept;

    int latency() const noexcept { return 0; }

    double sampleRate = 48000.0;
    bool engaged = true;
    float widthDb = 0.0f;
    float monoCornerHz = 120.0f;
    float sideLowpassHz = 9000.0f;
    float midHighpassHz = 40.0f;
    float correlationThreshold = 0.3f;
    Biquad sideHighpass, sideLowpass, midHighpass;
    CorrelationMeter inputCorrelation;
    float correlation = 1.0f;

private:
    void copyPresetBlock (const PresetRecord& preset) noexcept;
    void updateFilters() noexcept;
    void processRun (StereoBlock& run) noexcept;

    /** The engaged output from the high-passed mid, the side's high-passed and band parts and the
        input correlation: the side widened as far as the correlation allows. */
    StereoSample widened (StereoSample in, float m, float s1, float s2, float correlationNow) const noexcept
    {
        if (! engaged)
            return in;
        const float w = std::clamp ((correlationNow - correlationThreshold) / std::max (1.0f - correlationThreshold, 0.05f), 0.0f, 1.0f);
        const float sideOut = s1 + s2 * (widthGain - 1.0f) * w;
        return { m + sideOut, m - sideOut };
    }

    float widthGain = 1.0f; // 10^(max(0, widthDb) / 20)

    // A run's filtered mid and side parts and the correlation averages after each sample.
    std::array<float, kMaxRunLength> midPart {}, sidePart {}, sideBand {}, averageLR {}, averageLL {}, averageRR {};
};
} // namespace kt
