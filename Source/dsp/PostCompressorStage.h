#pragma once

#include "dsp/DspMath.h"
#include "dsp/Presets.h"
#include "dsp/Stage.h"
#include "dsp/StereoSample.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kt
{
/** Wideband peak compressor with a hard knee and a limited largest reduction. The envelope and the
    gain are two cascaded one-pole smoothers sharing one attack/release pair. While inactive (preset
    or switch) it passes the signal and its envelope and gain freeze. */
class PostCompressorStage
{
public:
    void prepare (double newSampleRate) noexcept;
    void reset() noexcept;
    /** The preset's settings, the switch, and EXTREME's lower threshold, higher ratio and faster
        times. */
    void applySettings (const StageSettings& settings) noexcept;

    StereoSample process (StereoSample x) noexcept { return processOneSample (*this, x); }

    void process (StereoBlock& block) noexcept;

    int latency() const noexcept { return 0; }

    double sampleRate = 48000.0;
    bool active = true;
    float thresholdDb = -14.0f;
    float ratio = 2.5f;
    float attackMs = 25.0f;
    float releaseMs = 350.0f;
    float maxReductionDb = 8.0f;
    float envelope = 0.0f;
    float gainDb = 0.0f;
    float attackCoeff = 0.0f;
    float releaseCoeff = 0.0f;

private:
    void updateCoefficients() noexcept;
    void processRun (StereoBlock& run) noexcept;

    std::array<float, kMaxRunLength> levelDb {}, gain {}; // per-run working arrays
};
} // namespace kt
