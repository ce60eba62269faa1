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
        for (size_t k = 1; k < sections.size(); ++k)
            sections[k].copyCoefficientsFrom (sections[0]);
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
        const StereoSample lp { sections[2].process (sections[0].process (x.left)),
                                sections[3].process (sections[1].process (x.right)) };
        const float a = on ? extremeAmount : 0.0f;
        return { x.left + a * (lp.left - x.left), x.right + a * (lp.right - x.right) };
    }

    void process (StereoBlock& block) noexcept { processEachSample (*this, block); }

    int latency() const noexcept { return 0; }

    bool on = true;

private:
    std::array<Biquad, 4> sections; // left 1, right 1, left 2, right 2
};
} // namespace kt
