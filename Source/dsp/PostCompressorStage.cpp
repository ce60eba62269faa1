#include "dsp/PostCompressorStage.h"

namespace kt
{
void PostCompressorStage::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    updateCoefficients();
    reset();
}

void PostCompressorStage::reset() noexcept
{
    envelope = 0.0f;
    gainDb = 0.0f;
}

void PostCompressorStage::applySettings (const StageSettings& s) noexcept
{
    const auto& p = s.preset;
    const float x = s.extremeAmount;
    active = p.postCompEnabled && s.on (stagePostComp);
    thresholdDb = p.postCompThresholdDb;
    ratio = p.postCompRatio;
    attackMs = p.postCompAttackMs;
    releaseMs = p.postCompReleaseMs;
    maxReductionDb = p.postCompMaxReductionDb;
    if (active)
    {
        thresholdDb -= 1.2f * x;
        ratio += 0.5f * x;
        attackMs *= 1.0f - 0.15f * x;
        releaseMs *= 1.0f - 0.25f * x;
    }
    updateCoefficients();
}

void PostCompressorStage::updateCoefficients() noexcept
{
    attackCoeff = onePoleCoefficientMs (attackMs, sampleRate);
    releaseCoeff = onePoleCoefficientMs (releaseMs, sampleRate);
}
} // namespace kt
