#include "dsp/TruePeakLimiterStage.h"

namespace kt
{
void TruePeakLimiterStage::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    lookaheadSamples = std::max (1, (int) std::lround (1.5 * sampleRate * 0.001));

    // The detector may take up to a third of the lookahead; the rest is the attack.
    detector.prepare (sampleRate, lookaheadSamples / 3);
    attackSamples = std::max (1, lookaheadSamples - detector.latency());
    inverseAttack = 1.0 / attackSamples;
    wantMinimum.prepare (attackSamples + 2);
    averageRing.assign ((size_t) attackSamples, 1.0f);

    delay.prepare (lookaheadSamples + 8, lookaheadSamples);
    ceiling = dbToGain (-0.1f);
    releaseCoeff = onePoleCoefficientMs (100.0, sampleRate);
    reset();
}

void TruePeakLimiterStage::reset() noexcept
{
    detector.reset();
    wantMinimum.reset();
    delay.reset();
    std::fill (averageRing.begin(), averageRing.end(), 1.0f);
    averageIndex = 0;
    averageSum = (double) averageRing.size();
    released = 1.0f;
    samePushes = attackSamples; // the ring is all ones, the value released starts at
    gain = 1.0f;
}

void TruePeakLimiterStage::applySettings (const StageSettings& s) noexcept
{
    const auto& p = s.preset;
    enabled = s.on (stageTruePeak);
    detector.setInputBandLimited (s.on (stageFinal15k));
    ceiling = std::pow (10.0f, std::clamp (p.truePeakCeilingDb, -6.0f, 0.0f) / 20.0f);
    releaseCoeff = onePoleCoefficientMs (std::max (5.0f, p.truePeakReleaseMs), sampleRate);
}
} // namespace kt
