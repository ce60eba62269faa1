#include "dsp/MultibandProcessor.h"

#include "dsp/VectorMath.h"

namespace kt
{
namespace
{
    constexpr float kAllpassHz[6] = { 420.0f, 1600.0f, 5200.0f, 1600.0f, 5200.0f, 5200.0f };
    constexpr double kLimiterAttackMs = 0.35;

} // namespace

void MultibandProcessor::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    lookaheadSamples = std::max (1, (int) std::lround (0.001 * sampleRate));

    for (size_t k = 0; k < split.size(); ++k)
        split[k].setFrequency (crossoverHz[k], sampleRate);
    for (size_t k = 0; k < allpass.size(); ++k)
        allpass[k].setFrequency (kAllpassHz[k], sampleRate);

    for (auto& line : bandDelay)
        line.prepare (lookaheadSamples + 8, lookaheadSamples);
    bypassDelay.prepare (lookaheadSamples + 8, lookaheadSamples);

    updateCoefficients();
    reset();
}

void MultibandProcessor::reset() noexcept
{
    for (auto& s : split)
        s.reset();
    for (auto& a : allpass)
        a.reset();
    for (auto& line : bandDelay)
        line.reset();
    bypassDelay.reset();
    for (auto* values : { &envelope, &compGainDb, &limiterGainDb, &totalReductionDb, &compReductionDb, &limiterReductionDb })
        values->fill (0.0f);
}

void MultibandProcessor::copyPresetBlock (const PresetRecord& p) noexcept
{
    active = p.multibandOn;
    link = p.bandLink;
    thresholdDb = p.bandThresholdDb;
    ratio = p.bandRatio;
    attackMs = p.bandAttackMs;
    releaseMs = p.bandReleaseMs;
    ceilingDb = p.bandCeilingDb;
    limiterReleaseMs = p.bandLimiterReleaseMs;
    bandGainDb = p.bandGainDb;
}

void MultibandProcessor::applySettings (const StageSettings& s) noexcept
{
    const auto& p = s.preset;
    const float x = s.extremeAmount;
    copyPresetBlock (p);
    active = p.multibandOn && s.on (stageMultiband);
    if (active)
    {
        for (size_t i = 0; i < (size_t) kBandCount; ++i)
        {
            thresholdDb[i] = p.bandThresholdDb[i] - x;
            ratio[i] = p.bandRatio[i] * (1.0f + 0.1f * x);
            releaseMs[i] = p.bandReleaseMs[i] * (1.0f - 0.2f * x);
        }
        ceilingDb = p.bandCeilingDb - 0.7f * x;
    }
    updateCoefficients();
}

void MultibandProcessor::updateCoefficients() noexcept
{
    for (size_t i = 0; i < (size_t) kBandCount; ++i)
    {
        attackCoeff[i] = onePoleCoefficientMs (attackMs[i], sampleRate);
        releaseCoeff[i] = onePoleCoefficientMs (releaseMs[i], sampleRate);
        limiterReleaseCoeff[i] = onePoleCoefficientMs (limiterReleaseMs[i], sampleRate);
    }
    limiterAttackCoeff = onePoleCoefficientMs (kLimiterAttackMs, sampleRate);
}

StereoSample MultibandProcessor::process (StereoSample in) noexcept
{
    StereoBlock one { &in.left, &in.right, 1 };
    process (one);
    return in;
}

void MultibandProcessor::process (StereoBlock& block) noexcept
{
    if (block.size > kMaxRunLength)
    {
        for (int start = 0; start < block.size; start += kMaxRunLength)
        {
            StereoBlock part { block.left + start, block.right + start, std::min (kMaxRunLength, block.size - start) };
            process (part);
        }
        return;
    }

    const int n = block.size;
    auto& w = work;

    // Crossover tree, then phase alignment of the lower bands with the splits above them.
    for (int i = 0; i < n; ++i)
    {
        const StereoSample in = block.get (i);
        w.delayedInput[(size_t) i] = bypassDelay.process (in);
        std::array<StereoSample, kBandCount> band;
        StereoSample rest;
        split[0].process (in, band[0], rest);
        split[1].process (rest, band[1], rest);
        split[2].process (rest, band[2], rest);
        split[3].process (rest, band[3], band[4]);
        band[0] = allpass[2].process (allpass[1].process (allpass[0].process (band[0])));
        band[1] = allpass[4].process (allpass[3].process (band[1]));
        band[2] = allpass[5].process (band[2]);
        for (size_t b = 0; b < (size_t) kBandCount; ++b)
            w.band[b][(size_t) i] = band[b];
    }

    if (! active)
    {
        // Keep the lookahead lines filled so switching back in resumes with the latest band signal.
        for (size_t b = 0; b < (size_t) kBandCount; ++b)
            for (int i = 0; i < n; ++i)
                bandDelay[b].process (w.band[b][(size_t) i]);
        for (int i = 0; i < n; ++i)
            block.set (i, w.delayedInput[(size_t) i]);
        totalReductionDb.fill (0.0f);
        compReductionDb.fill (0.0f);
        limiterReductionDb.fill (0.0f);
        recoverIfNotFinite (*this, block);
        return;
    }

    // Each band's envelope runs sample by sample; its logarithms are taken for the whole run at once.
    for (size_t b = 0; b < (size_t) kBandCount; ++b)
    {
        float env = envelope[b];
        for (int i = 0; i < n; ++i)
        {
            const float p = peakOf (w.band[b][(size_t) i]);
            const float c = env < p ? attackCoeff[b] : releaseCoeff[b];
            env = c * env + (1.0f - c) * p;
            w.scratch[(size_t) i] = env;
        }
        envelope[b] = env;
        gainsToDb (w.scratch.data(), w.own[b].data(), n);
        const float slope = 1.0f - 1.0f / std::max (ratio[b], 1.01f);
        for (int i = 0; i < n; ++i)
            w.own[b][(size_t) i] = -slope * std::max (0.0f, w.own[b][(size_t) i] - thresholdDb[b]);
    }

    // The link pulls every band toward the average of the bands' own reductions, sample by sample.
    for (int i = 0; i < n; ++i)
    {
        float sum = 0.0f;
        for (size_t b = 0; b < (size_t) kBandCount; ++b)
            sum += w.own[b][(size_t) i];
        w.average[(size_t) i] = sum / (float) kBandCount;
    }

    const float pull = std::clamp (link, 0.0f, 1.0f);
    for (int i = 0; i < n; ++i)
        block.set (i, {});
    for (size_t b = 0; b < (size_t) kBandCount; ++b)
    {
        // Compressor gain (recursive), then its exponentials for the run.
        float gainDb = compGainDb[b];
        for (int i = 0; i < n; ++i)
        {
            const float own = w.own[b][(size_t) i];
            const float target = own + pull * (w.average[(size_t) i] - own);
            const float c = gainDb > target ? attackCoeff[b] : releaseCoeff[b];
            gainDb = c * gainDb + (1.0f - c) * target;
            w.scratch[(size_t) i] = gainDb;
        }
        compGainDb[b] = gainDb;
        dbToGains (w.scratch.data(), w.gain.data(), n);

        // The limiter sees the compressed band 1 ms before its gain is applied to it.
        for (int i = 0; i < n; ++i)
        {
            const StereoSample x = w.band[b][(size_t) i];
            const float g = w.gain[(size_t) i];
            w.band[b][(size_t) i] = { x.left * g, x.right * g };
            w.scratch[(size_t) i] = peakOf (w.band[b][(size_t) i]);
        }
        gainsToDb (w.scratch.data(), w.scratch.data(), n);
        float limitDb = limiterGainDb[b];
        for (int i = 0; i < n; ++i)
        {
            const float limitTarget = std::min (0.0f, ceilingDb - w.scratch[(size_t) i]);
            const float lc = limitDb > limitTarget ? limiterAttackCoeff : limiterReleaseCoeff[b];
            limitDb = lc * limitDb + (1.0f - lc) * limitTarget;
            w.scratch[(size_t) i] = bandGainDb[b] + limitDb;
        }
        limiterGainDb[b] = limitDb;
        dbToGains (w.scratch.data(), w.gain.data(), n);

        for (int i = 0; i < n; ++i)
        {
            const StereoSample delayed = bandDelay[b].process (w.band[b][(size_t) i]);
            const float g = w.gain[(size_t) i];
            block.left[i] += delayed.left * g;
            block.right[i] += delayed.right * g;
        }

        compReductionDb[b] = std::max (0.0f, -compGainDb[b]);
        limiterReductionDb[b] = std::max (0.0f, -limiterGainDb[b]);
        totalReductionDb[b] = compReductionDb[b] + limiterReductionDb[b];
    }
    recoverIfNotFinite (*this, block);
}
} // namespace kt
