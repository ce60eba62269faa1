#include "dsp/MultibandProcessor.h"

#include "dsp/VectorMath.h"

namespace kt
{
namespace
{
    constexpr double kLimiterAttackMs = 0.35;

} // namespace

void MultibandProcessor::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    lookaheadSamples = std::max (1, (int) std::lround (0.001 * sampleRate));

    crossover.prepare (crossoverHz, sampleRate);

    for (auto& line : bandDelay)
        line.prepare (lookaheadSamples + 8, lookaheadSamples);
    bypassDelay.prepare (lookaheadSamples + 8, lookaheadSamples);

    updateCoefficients();
    reset();
}

void MultibandProcessor::reset() noexcept
{
    crossover.reset();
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
    return processOneSample (*this, in);
}

void MultibandProcessor::process (StereoBlock& block) noexcept
{
    if (block.size > kMaxRunLength)
    {
        forEachRun (block, [this] (StereoBlock& run) { process (run); });
        return;
    }

    const int n = block.size;
    auto& w = work;

    // Crossover tree, then phase alignment of the lower bands with the splits above them.
    for (int i = 0; i < n; ++i)
        w.delayedInput[(size_t) i] = block.get (i);
    bypassDelay.process (w.delayedInput.data(), n);
    crossover.process (block.left, block.right, n, w.band);

    if (! active)
    {
        // Keep the lookahead lines filled so switching back in resumes with the latest band signal.
        for (size_t b = 0; b < (size_t) kBandCount; ++b)
            bandDelay[b].process (w.band[b].data(), n);
        for (int i = 0; i < n; ++i)
            block.set (i, w.delayedInput[(size_t) i]);
        totalReductionDb.fill (0.0f);
        compReductionDb.fill (0.0f);
        limiterReductionDb.fill (0.0f);
        recoverIfNotFinite (*this, block);
        return;
    }

    // The recursions (envelope, compressor gain, limiter gain) run sample by sample, the five bands
    // side by side so their chains overlap; logarithms and exponentials are taken for a whole run.
    const auto bands = [] (auto&& f) {
        for (size_t b = 0; b < (size_t) kBandCount; ++b)
            f (b);
    };

    BandValues env = envelope;
    for (int i = 0; i < n; ++i)
        bands ([&] (size_t b) {
            const float p = peakOf (w.band[b][(size_t) i]);
            const float c = env[b] < p ? attackCoeff[b] : releaseCoeff[b];
            env[b] = c * env[b] + (1.0f - c) * p;
            w.level[b][(size_t) i] = env[b];
        });
    envelope = env;

    bands ([&] (size_t b) {
        gainsToDb (w.level[b].data(), w.own[b].data(), n);
        const float slope = 1.0f - 1.0f / std::max (ratio[b], 1.01f);
        for (int i = 0; i < n; ++i)
            w.own[b][(size_t) i] = -slope * std::max (0.0f, w.own[b][(size_t) i] - thresholdDb[b]);
    });

    // The link pulls every band toward the average of the bands' own reductions, sample by sample.
    const float pull = std::clamp (link, 0.0f, 1.0f);
    BandValues gainDb = compGainDb;
    for (int i = 0; i < n; ++i)
    {
        float sum = 0.0f;
        for (size_t b = 0; b < (size_t) kBandCount; ++b)
            sum += w.own[b][(size_t) i];
        const float average = sum / (float) kBandCount;
        bands ([&] (size_t b) {
            const float own = w.own[b][(size_t) i];
            const float target = own + pull * (average - own);
            const float c = gainDb[b] > target ? attackCoeff[b] : releaseCoeff[b];
            gainDb[b] = c * gainDb[b] + (1.0f - c) * target;
            w.level[b][(size_t) i] = gainDb[b];
        });
    }
    compGainDb = gainDb;

    // The limiter sees the compressed band 1 ms before its gain is applied to it.
    bands ([&] (size_t b) {
        dbToGains (w.level[b].data(), w.gain[b].data(), n);
        for (int i = 0; i < n; ++i)
        {
            const StereoSample x = w.band[b][(size_t) i];
            const float g = w.gain[b][(size_t) i];
            w.band[b][(size_t) i] = { x.left * g, x.right * g };
            w.level[b][(size_t) i] = peakOf (w.band[b][(size_t) i]);
        }
        gainsToDb (w.level[b].data(), w.level[b].data(), n);
    });

    BandValues limitDb = limiterGainDb;
    for (int i = 0; i < n; ++i)
        bands ([&] (size_t b) {
            const float limitTarget = std::min (0.0f, ceilingDb - w.level[b][(size_t) i]);
            const float lc = limitDb[b] > limitTarget ? limiterAttackCoeff : limiterReleaseCoeff[b];
            limitDb[b] = lc * limitDb[b] + (1.0f - lc) * limitTarget;
            w.level[b][(size_t) i] = bandGainDb[b] + limitDb[b];
        });
    limiterGainDb = limitDb;

    for (int i = 0; i < n; ++i)
        block.set (i, {});
    bands ([&] (size_t b) {
        dbToGains (w.level[b].data(), w.gain[b].data(), n);
        bandDelay[b].process (w.band[b].data(), n);
        for (int i = 0; i < n; ++i)
        {
            const StereoSample delayed = w.band[b][(size_t) i];
            const float g = w.gain[b][(size_t) i];
            block.left[i] += delayed.left * g;
            block.right[i] += delayed.right * g;
        }
        compReductionDb[b] = std::max (0.0f, -compGainDb[b]);
        limiterReductionDb[b] = std::max (0.0f, -limiterGainDb[b]);
        totalReductionDb[b] = compReductionDb[b] + limiterReductionDb[b];
    });
    recoverIfNotFinite (*this, block);
}
} // namespace kt
