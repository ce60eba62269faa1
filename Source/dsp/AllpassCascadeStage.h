#pragma once

#include "dsp/FirstOrderAllpass.h"
#include "dsp/Stage.h"

#include <array>

namespace kt
{
/** Three first-order allpass sections per channel at 240, 720 and 2100 Hz: flat magnitude, phase
    turned through the midrange. As the phase rotator it replaces the signal when switched on; as
    the FM phase it is blended in by 0.35 times the EXTREME amount of each sample. Both always run,
    so switching in continues from live state. */
class AllpassCascadeStage
{
public:
    enum class Use
    {
        phaseRotator, // stagePhase: all or nothing
        fmPhase       // stageFmPhase: a blend that follows the EXTREME ramp
    };

    explicit AllpassCascadeStage (Use howUsed) noexcept : use (howUsed) {}

    void prepare (double sampleRate) noexcept
    {
        constexpr float breakHz[3] = { 240.0f, 720.0f, 2100.0f };
        for (size_t k = 0; k < 3; ++k)
            sections[k].setBreakFrequency (breakHz[k], sampleRate);
        reset();
    }

    void reset() noexcept
    {
        for (auto& section : sections)
            section.reset();
    }

    void applySettings (const StageSettings& s) noexcept
    {
        on = s.on (use == Use::phaseRotator ? stagePhase : stageFmPhase);
    }

    /** The all-on allpass output of one sample. */
    StereoSample allpass (StereoSample x) noexcept { return sampleOf (allpass (lanesOf (x))); }

    /** One sample with the EXTREME amount of that sample (the phase rotator ignores it). */
    StereoSample process (StereoSample x, float extremeAmount = 0.0f) noexcept
    {
        const StereoLanes in = lanesOf (x);
        const StereoLanes ap = allpass (in);
        if (use == Use::phaseRotator)
            return on ? sampleOf (ap) : x;
        const float b = on ? 0.35f * extremeAmount : 0.0f;
        return sampleOf (in + b * (ap - in));
    }

    void process (StereoBlock& block) noexcept { processEachSample (*this, block); }

    int latency() const noexcept { return 0; }

    bool on = true;

private:
    StereoLanes allpass (StereoLanes x) noexcept
    {
        for (auto& section : sections)
            x = section.process (x);
        return x;
    }

    Use use;
    std::array<StereoFirstOrderAllpass, 3> sections; // 240, 720, 2100 Hz
};
} // namespace kt
