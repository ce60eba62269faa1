#pragma once

#include "dsp/Biquad.h"
#include "dsp/DspMath.h"
#include "dsp/Presets.h"
#include "dsp/Stage.h"
#include "dsp/SoftClip.h"
#include "dsp/StereoSample.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kt
{
/** Holds strong bass peaks firm: the low bass is split off, driven into a soft clipper with a fixed
    0.92 ceiling, smoothed and put back in place of the unclipped bass. Inactive (preset or switch),
    it passes the signal and its filters freeze. */
class BassClipperStage
{
public:
    static constexpr float ceiling = 0.92f;

    void prepare (double newSampleRate) noexcept;
    void reset() noexcept;
    /** The preset's settings, the switch, and EXTREME's extra drive and harder knee. */
    void applySettings (const StageSettings& settings) noexcept;

    StereoSample process (StereoSample in) noexcept
    {
        if (! active)
        {
            reductionDb *= reductionRelease;
            return in;
        }

        const StereoLanes x = lanesOf (in);
        const StereoLanes lo = splitLowpass.process (x);
        const StereoLanes v = lo * driveGain;
        const StereoLanes c { softClip (v[0], ceiling, knee), softClip (v[1], ceiling, knee) };
        reductionDb = std::max (reductionDb * reductionRelease,
                                std::max (softClipDepthDb (v[0], c[0], knee), softClipDepthDb (v[1], c[1], knee)));

        return sampleOf (x - lo + smoothLowpass.process (c));
    }

    void process (StereoBlock& block) noexcept
    {
        processEachSample (*this, block);
    }

    int latency() const noexcept { return 0; }

    double sampleRate = 48000.0;
    bool active = true;
    float splitHz = 80.0f;
    float smoothHz = 150.0f;
    float driveDb = 0.0f;
    float softness = 0.65f;
    StereoBiquad splitLowpass, smoothLowpass;
    float reductionDb = 0.0f;
    float reductionRelease = 0.0f;

private:
    void copyPresetBlock (const PresetRecord& preset) noexcept;
    void updateFilters() noexcept;

    float driveGain = 1.0f;
    float knee = 0.0f;
};
} // namespace kt
