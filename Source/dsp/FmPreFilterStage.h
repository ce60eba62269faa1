#pragma once

#include "dsp/Biquad.h"
#include "dsp/DspMath.h"
#include "dsp/Stage.h"

#include <array>

namespace kt
{
/** The FM section's 15 kHz pre-filter: two Butterworth low-pass sections per channel, blended in by
    the EXTREME amount of each sample. It always runs; switched off or with EXTREME out it passes the
    input exactly. */
class FmPreFilterStage
{
public:
    void prepare (double sampleRate) noexcept
    {
        sections[0].setLowPass (15000.0f, kButterworthQ, sampleRate);
        sections[1].copyCoefficientsFrom (sections[0]);
        reset();
    }

    void reset() noexcept
    {
        for (auto& section : sections)
            section.reset();
    }

    void applySettings (const StageSettings& s) noexcept { on = s.on (stageFmPreFilter); }

    StereoSample process (StereoSample x, float extremeAmount) noexcept
    {
        const StereoLanes in = lanesOf (x);
        const StereoLanes lp = sections[1].process (sections[0].process (in));
        const float a = on ? extremeAmount : 0.0f;
        return sampleOf (in + a * (lp - in));
    }

    void process (StereoBlock& block) noexcept { processEachSample (*this, block); }

    int latency() const noexcept { return 0; }

    bool on = true;

private:
    std::array<StereoBiquad, 2> sections;
};
} // namespace kt
