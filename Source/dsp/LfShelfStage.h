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
/** Dynamic bass boost: a low-passed copy of the signal is added back, strongest when the programme's
    bass is quiet and nothing once it is already loud. The boost follows the bass level (80 ms power
    average) with a 150 ms glide. */
class LfShelfStage
{
public:
    void prepare (double newSampleRate) noexcept;
    void reset() noexcept;
    /** The preset's shelf and the switch. */
    void applySettings (const StageSettings& settings) noexcept;

    /** When switched off (but in use by the preset) the input passes while the boost keeps
        following the bass. */
    StereoSample process (StereoSample x) noexcept { return processOneSample (*this, x); }

    void process (StereoBlock& block) noexcept;

    int latency() const noexcept { return 0; }

    double sampleRate = 48000.0;
    bool enabled = true;    // the preset uses the shelf
    bool switchedOn = true; // the stage switch
    float cornerHz = 120.0f;
    float maxBoostDb = 3.0f;
    float fullBoostBelowDb = -32.0f;
    float noBoostAboveDb = -14.0f;
    StereoBiquad band;
    Biquad detector;
    float powerCoeff = 0.0f;
    float power = 0.0f;
    float gainDb = 0.0f;
    float gainCoeff = 0.0f;

private:
    void designSections() noexcept;
    void processRun (StereoBlock& run) noexcept;

    // Per-run working arrays: the bass level, then the boost; the low band of each channel.
    std::array<float, kMaxRunLength> levelDb {}, boost {}, bandOfLeft {}, bandOfRight {};
};
} // namespace kt
