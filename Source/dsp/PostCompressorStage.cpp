/*
 * Runs a wideband peak compressor over stereo blocks. applySettings copies the preset's values,
 * bends them by the EXTREME amount while active, and recomputes the two one-pole coefficients from
 * the times and the sample rate. process splits a block into runs of at most kMaxRunLength
 * samples. Each run smooths a peak envelope sample by sample, converts the levels to dB in bulk,
 * then smooths the wanted gain and converts it back before scaling both channels. envelope and
 * gainDb carry over from run to run, and a run whose output is not finite resets them.
 */
#include "dsp/PostCompressorStage.h"

#include "dsp/VectorMath.h"

namespace kt
{
void PostCompressorStage::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    updateCoefficients();
    // The coefficients are recomputed first, since they depend on the new rate; reset only clears
    // the two smoothers.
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
    const float extreme = s.extremeAmount;
    active = p.postCompEnabled && s.on (stagePostComp);
    thresholdDb = p.postCompThresholdDb;
    ratio = p.postCompRatio;
    attackMs = p.postCompAttackMs;
    releaseMs = p.postCompReleaseMs;
    maxReductionDb = p.postCompMaxReductionDb;
    if (active)
    {
        // With extreme at 1 and the header's defaults, the threshold goes from -14 to -15.2 dB,
        // the ratio from 2.5 to 3.0, the attack from 25 to 21.25 ms and the release from 350 to
        // 262.5 ms.
        thresholdDb -= 1.2f * extreme;
        ratio += 0.5f * extreme;
        attackMs *= 1.0f - 0.15f * extreme;
        releaseMs *= 1.0f - 0.25f * extreme;
    }
    updateCoefficients();
}

void PostCompressorStage::updateCoefficients() noexcept
{
    attackCoeff = onePoleCoefficientMs (attackMs, sampleRate);
    releaseCoeff = onePoleCoefficientMs (releaseMs, sampleRate);
}

void PostCompressorStage::process (StereoBlock& block) noexcept
{
    if (! active)
        return;
    forEachRun (block, [this] (StereoBlock& run) { processRun (run); });
    recoverIfNotFinite (*this, block);
}

void PostCompressorStage::processRun (StereoBlock& run) noexcept
{
    // The two smoothers run sample by sample; the logarithms and exponentials for the whole run.
    // Each recursion from a local copy: it stays in a register across the stores to the arrays.
    const int n = run.size;
    float env = envelope;
    for (int i = 0; i < n; ++i)
    {
        const float p = std::max (std::abs (run.left[i]), std::abs (run.right[i]));
        // A rising peak takes the attack coefficient and a falling one the release coefficient.
        const float envCoeff = p > env ? attackCoeff : releaseCoeff;
        env = envCoeff * env + (1.0f - envCoeff) * p;
        levelDb[(size_t) i] = env;
    }
    envelope = env;
    gainsToDb (levelDb.data(), levelDb.data(), n);

    // The ratio is held at 1.01 or more, so the slope stays positive; a ratio of 2.5 gives 0.6.
    const float slope = 1.0f - 1.0f / std::max (ratio, 1.01f);
    float g = gainDb;
    for (int i = 0; i < n; ++i)
    {
        const float level = levelDb[(size_t) i];
        // A level of -4 dB against a -14 dB threshold is 10 dB over, times 0.6, which asks for -6
        // dB. That is within the default 8 dB limit.
        float wanted = level <= thresholdDb ? 0.0f : -(level - thresholdDb) * slope;
        wanted = std::max (wanted, -maxReductionDb);
        // A gain falling toward more reduction uses the attack coefficient.
        const float gainCoeff = g > wanted ? attackCoeff : releaseCoeff;
        g = gainCoeff * g + (1.0f - gainCoeff) * wanted;
        gain[(size_t) i] = g;
    }
    gainDb = g;
    dbToGains (gain.data(), gain.data(), n);

    applyGains (gain.data(), run.left, run.right, n);
}
} // namespace kt
