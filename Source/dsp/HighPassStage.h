#pragma once

#include "dsp/Biquad.h"
#include "dsp/DspMath.h"
#include "dsp/Stage.h"

#include <array>

namespace kt
{
/** Second-order Butterworth high-pass at a corner the preset sets: the chain's input and output
    high-passes. It always runs, so switching it in continues from live state; switched off, the
    input passes. */
class HighPassStage
{
public:
    HighPassStage (StageSwitch stageSwitch, float PresetRecord::*presetCorner, float initialHz) noexcept
        : switchIndex (stageSwitch), corner (presetCorner), firstCornerHz (initialHz), cornerHz (initialHz)
    {
    }

    void prepare (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        design (firstCornerHz);
        reset();
    }

    void reset() noexcept { section.reset(); }

    void applySettings (const StageSettings& s) noexcept
    {
        on = s.on (switchIndex);
        if (s.preset.*corner != cornerHz)
            design (s.preset.*corner);
    }

    StereoSample process (StereoSample x) noexcept
    {
        const StereoLanes h = section.process (lanesOf (x));
        return on ? sampleOf (h) : x;
    }

    void process (StereoBlock& block) noexcept
    {
        processEachSample (*this, block);
    }

    int latency() const noexcept { return 0; }

private:
    StageSwitch switchIndex;
    float PresetRecord::*corner;
    float firstCornerHz;

public:
    double sampleRate = 48000.0;
    float cornerHz; // readout: the corner in use
    bool on = true;

private:
    void design (float hz) noexcept
    {
        cornerHz = hz;
        section.setHighPass (hz, kButterworthQ, sampleRate);
    }

    StereoBiquad section;
};
} // namespace kt
