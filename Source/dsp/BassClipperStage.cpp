/*
 * Configures the bass clipper. prepare() fixes the 90 ms release of the reduction reading and
 * designs both low-passes. applySettings() takes the preset's bass values with EXTREME's extra
 * drive and harder knee. The split and smoothing filters are redesigned only when their corners
 * move.
 */
#include "dsp/BassClipperStage.h"

namespace kt
{
void BassClipperStage::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    reductionRelease = onePoleCoefficientMs (90.0, sampleRate);
    updateFilters();
    reset();
}

void BassClipperStage::reset() noexcept
{
    splitLowpass.reset();
    smoothLowpass.reset();
    reductionDb = 0.0f;
}

void BassClipperStage::copyPresetBlock (const PresetRecord& p) noexcept
{
    active = p.bassClipOn;
    splitHz = p.bassSplitHz;
    smoothHz = p.bassSmoothHz;
    driveDb = p.bassDriveDb;
    softness = p.bassSoftness;
}

void BassClipperStage::applySettings (const StageSettings& s) noexcept
{
    const auto& p = s.preset;
    const float extreme = s.extremeAmount;
    const bool switchedOn = s.on (stageBassClipper);
    const float oldSplit = splitHz, oldSmooth = smoothHz;
    copyPresetBlock (p);
    // Both the preset's flag and the stage switch must be on.
    active = p.bassClipOn && switchedOn;
    if (switchedOn)
    {
        driveDb = p.bassDriveDb + 1.2f * extreme;
        // Softness moves toward 0.32 but never above the preset's own value. A preset of 0.65 at
        // EXTREME 1 gives 0.32, while 0.2 stays 0.2.
        softness = p.bassSoftness + extreme * (std::min (0.32f, p.bassSoftness) - p.bassSoftness);
    }
    if (splitHz != oldSplit || smoothHz != oldSmooth)
        updateFilters();
    // Recomputed every time, since drive and softness can change while the corners stay put.
    driveGain = dbToGain (driveDb);
    knee = softClipKnee (ceiling, softness);
}

void BassClipperStage::updateFilters() noexcept
{
    splitLowpass.setLowPass (splitHz, kButterworthQ, sampleRate);
    smoothLowpass.setLowPass (smoothHz, kButterworthQ, sampleRate);
    driveGain = dbToGain (driveDb);
    knee = softClipKnee (ceiling, softness);
}
} // namespace kt
