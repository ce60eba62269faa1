#include "dsp/StereoWidthStage.h"

namespace kt
{
void StereoWidthStage::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    inputCorrelation.prepare (sampleRate);
    updateFilters();
    reset();
}

void StereoWidthStage::reset() noexcept
{
    inputCorrelation.reset();
    sideHighpass.reset();
    sideLowpass.reset();
    midHighpass.reset();
    correlation = 1.0f;
}

void StereoWidthStage::copyPresetBlock (const PresetRecord& p) noexcept
{
    widthDb = p.stereoWidthDb;
    monoCornerHz = p.monoBassHz;
    sideLowpassHz = p.sideLowpassHz;
    midHighpassHz = p.midHighpassHz;
    correlationThreshold = p.correlationThreshold;
}

void StereoWidthStage::applySettings (const StageSettings& s) noexcept
{
    const auto& p = s.preset;
    const float extreme = s.extremeAmount;
    engaged = s.on (stageStereo);
    const float oldMono = monoCornerHz, oldSide = sideLowpassHz, oldMid = midHighpassHz, oldWidth = widthDb;
    copyPresetBlock (p);
    widthDb = p.stereoWidthDb * (1.0f - 0.15f * extreme);
    monoCornerHz = p.monoBassHz + extreme * (135.0f - p.monoBassHz);
    if (monoCornerHz != oldMono || sideLowpassHz != oldSide || midHighpassHz != oldMid || widthDb != oldWidth)
        updateFilters();
}

void StereoWidthStage::updateFilters() noexcept
{
    sideHighpass.setHighPass (monoCornerHz, kButterworthQ, sampleRate);
    sideLowpass.setLowPass (sideLowpassHz, kButterworthQ, sampleRate);
    midHighpass.setHighPass (midHighpassHz, kButterworthQ, sampleRate);
    widthGain = dbToGain (std::max (0.0f, widthDb));
}
} // namespace kt
