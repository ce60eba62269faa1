// Compiled once per vector target by Highway; the band recursions dispatch to the best one.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/MultibandProcessor.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include "dsp/MultibandProcessor.h"

#include "dsp/VectorMath-inl.h"

#include <hwy/highway.h>

#include <type_traits>

HWY_BEFORE_NAMESPACE();
namespace kt
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;
using Recursion = MultibandProcessor::Recursion;
constexpr int kLanes = MultibandProcessor::kLanes;

/** Calls f (d, j) for each vector of the eight band lanes, j its first lane. Each vector runs the
    whole run before the next, so its state stays in a register. */
template <typename F>
HWY_INLINE void forEachVector (F&& f)
{
    const hn::CappedTag<float, kLanes> d;
    for (int j = 0; j < kLanes; j += (int) hn::Lanes (d))
        f (d, j);
}

/** The one-pole step the three recursions share: c * state + (1 - c) * target, with c the attack
    coefficient where attacking, else the release one. Both steps are taken and one is kept: the
    state then waits on one multiply and one add a sample, not on the choice of c as well. */
template <class D, class V, class M>
HWY_INLINE V smooth (D d, V state, V target, M attacking, V attack, V release)
{
    const V one = hn::Set (d, 1.0f);
    const V attacked = hn::Add (hn::Mul (attack, state), hn::Mul (hn::Sub (one, attack), target));
    const V released = hn::Add (hn::Mul (release, state), hn::Mul (hn::Sub (one, release), target));
    return hn::IfThenElse (attacking, attacked, released);
}

/** Steps a recursion over a run, sample by sample: each sample's lanes are loaded from `in` and
    converted (before), stepped, and converted again (after) into `out`. The conversions work on
    whole vectors, two samples' lanes at once where vectors have sixteen lanes (one sample's
    otherwise), and lie off the recursion's path, so they overlap its next steps instead of taking
    a pass of their own. */
template <class D, typename Before, typename Step, typename After>
HWY_INLINE void stepRun (D d, int j, int n, const float* in, float* out, Before&& before, Step&& step, After&& after)
{
    int i = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<float> full;
    if constexpr (hn::MaxLanes (full) == 2 * kLanes && std::is_same_v<D, hn::Half<decltype (full)>>)
    {
        for (; i + 2 <= n; i += 2)
        {
            const auto x = before (full, hn::Load (full, in + i * kLanes));
            const auto y0 = step (i, hn::LowerHalf (d, x));
            const auto y1 = step (i + 1, hn::UpperHalf (d, x));
            hn::Store (after (full, hn::Combine (full, y1, y0)), full, out + i * kLanes);
        }
    }
#endif
    for (; i < n; ++i)
        hn::Store (after (d, step (i, before (d, hn::Load (d, in + i * kLanes + j)))), d, out + i * kLanes + j);
}

constexpr auto unchanged = [] (auto, auto v) { return v; };
constexpr auto toDb = [] (auto d, auto gain) { return GainToDb (d, gain); };
constexpr auto toGain = [] (auto d, auto db) { return DbToGain (d, db); };

/** Peak envelopes, instant-ish attack toward a higher peak and release toward a lower one, out in dB. */
void EnvelopeLevels (Recursion& r, const float* peak, float* levelDb, int n)
{
    forEachVector ([&] (auto d, int j) {
        const auto attack = hn::Load (d, r.attack.data() + j), release = hn::Load (d, r.release.data() + j);
        auto envelope = hn::Load (d, r.envelope.data() + j);
        stepRun (d, j, n, peak, levelDb, unchanged, [&] (int, auto p) {
            envelope = smooth (d, envelope, p, hn::Lt (envelope, p), attack, release);
            return envelope;
        }, toDb);
        hn::Store (envelope, d, r.envelope.data() + j);
    });
}

/** Each band's own reduction from its level in dB, then the link: every band's target pulled toward
    the average of the five own reductions, and the compressor's gain following it, out as a factor
    (in place). */
void CompressorGains (Recursion& r, float* db, int n)
{
    forEachVector ([&] (auto d, int j) {
        const auto zero = hn::Zero (d);
        const auto threshold = hn::Load (d, r.threshold.data() + j), negativeSlope = hn::Neg (hn::Load (d, r.slope.data() + j));
        for (int i = 0; i < n; ++i)
        {
            const auto over = hn::Sub (hn::Load (d, db + i * kLanes + j), threshold);
            hn::Store (hn::Mul (negativeSlope, hn::IfThenElse (hn::Gt (over, zero), over, zero)), d, db + i * kLanes + j);
        }
    });

    HWY_ALIGN float average[kMaxRunLength];
    for (int i = 0; i < n; ++i)
    {
        float sum = 0.0f;
        for (int b = 0; b < kBandCount; ++b)
            sum += db[i * kLanes + b];
        average[i] = sum / (float) kBandCount;
    }

    forEachVector ([&] (auto d, int j) {
        const auto attack = hn::Load (d, r.attack.data() + j), release = hn::Load (d, r.release.data() + j);
        const auto pull = hn::Set (d, r.pull);
        auto gain = hn::Load (d, r.compGain.data() + j);
        stepRun (d, j, n, db, db, unchanged, [&] (int i, auto own) {
            const auto target = hn::Add (own, hn::Mul (pull, hn::Sub (hn::Set (d, average[i]), own)));
            gain = smooth (d, gain, target, hn::Gt (gain, target), attack, release);
            return gain;
        }, toGain);
        hn::Store (gain, d, r.compGain.data() + j);
    });
}

/** The band limiters from the compressed bands' peaks, plus the band gains, out as a factor. */
void LimiterGains (Recursion& r, const float* peak, float* gain, int n)
{
    forEachVector ([&] (auto d, int j) {
        const auto zero = hn::Zero (d);
        const auto attack = hn::Load (d, r.limiterAttack.data() + j), release = hn::Load (d, r.limiterRelease.data() + j);
        const auto ceiling = hn::Load (d, r.ceiling.data() + j), bandGain = hn::Load (d, r.bandGain.data() + j);
        auto gainDb = hn::Load (d, r.limitGain.data() + j);
        // Most of the time no band is near its ceiling: the limiters then only release, and the
        // logarithm is skipped (a level far below any ceiling gives a target of 0 just the same).
        const auto quiet = [&r] (auto dd, auto p) { return hn::AllTrue (dd, hn::Le (p, hn::Set (dd, r.quietPeak))); };
        const auto levelOrQuiet = [&] (auto dd, auto p) { return quiet (dd, p) ? hn::Set (dd, -1000.0f) : GainToDb (dd, p); };

        // Fully released and quiet all run long: every step would keep the gain at 0 and give the
        // band gain alone, so that is taken once.
        bool resting = hn::AllTrue (d, hn::Eq (gainDb, zero));
        for (int i = 0; i < n && resting; ++i)
            resting = quiet (d, hn::Load (d, peak + i * kLanes + j));
        if (resting)
        {
            const auto g = DbToGain (d, hn::Add (bandGain, gainDb));
            for (int i = 0; i < n; ++i)
                hn::Store (g, d, gain + i * kLanes + j);
            return;
        }

        stepRun (d, j, n, peak, gain, levelOrQuiet, [&] (int, auto levelDb) {
            const auto headroom = hn::Sub (ceiling, levelDb);
            const auto target = hn::IfThenElse (hn::Lt (headroom, zero), headroom, zero);
            gainDb = smooth (d, gainDb, target, hn::Gt (gainDb, target), attack, release);
            return hn::Add (bandGain, gainDb);
        }, toGain);
        hn::Store (gainDb, d, r.limitGain.data() + j);
    });
}

/** max (a, b) as std::max takes it: a unless a < b (a NaN in b is passed over, as by peakOf). */
template <class V>
HWY_INLINE V largerOf (V a, V b)
{
    return hn::IfThenElse (hn::Lt (a, b), b, a);
}

/** Where band b of samples i, i + 1, ... sits in an array of lanes (sample i, band b at i * kLanes + b). */
template <class D>
HWY_INLINE auto laneIndices (D d)
{
    static_assert (kLanes == 8);
    return hn::ShiftLeft<3> (hn::Iota (hn::RebindToSigned<D>(), 0));
}

HWY_INLINE float* samplesOf (StereoSample* band) { return reinterpret_cast<float*> (band); }
static_assert (sizeof (StereoSample) == 2 * sizeof (float));

/** Each band's peak (the larger of its two channels) into its lane of every sample; with gains,
    the band is first multiplied by its gain of each sample (in place) and the product's peak taken. */
void BandPeaks (StereoSample* const* band, const float* gain, float* peak, int n)
{
    for (int b = 0; b < kBandCount; ++b)
    {
        float* x = samplesOf (band[b]);
        ForEachChunk (n, [&] (auto d, int i) {
            decltype (hn::Zero (d)) left, right;
            hn::LoadInterleaved2 (d, x + 2 * i, left, right);
            if (gain != nullptr)
            {
                const auto g = hn::GatherIndex (d, gain + i * kLanes + b, laneIndices (d));
                left = hn::Mul (left, g);
                right = hn::Mul (right, g);
                hn::StoreInterleaved2 (left, right, d, x + 2 * i);
            }
            hn::ScatterIndex (largerOf (hn::Abs (left), hn::Abs (right)), d, peak + i * kLanes + b, laneIndices (d));
        });
    }
}

/** The output: the sum, band by band, of each band `lookback` samples back times its gain. */
void SumBands (StereoSample* const* band, int lookback, const float* gain, float* outLeft, float* outRight, int n)
{
    ForEachChunk (n, [&] (auto d, int i) {
        auto sumLeft = hn::Zero (d), sumRight = hn::Zero (d);
        for (int b = 0; b < kBandCount; ++b)
        {
            decltype (hn::Zero (d)) left, right;
            hn::LoadInterleaved2 (d, samplesOf (band[b] - lookback) + 2 * i, left, right);
            const auto g = hn::GatherIndex (d, gain + i * kLanes + b, laneIndices (d));
            sumLeft = hn::Add (sumLeft, hn::Mul (left, g));
            sumRight = hn::Add (sumRight, hn::Mul (right, g));
        }
        hn::StoreU (sumLeft, d, outLeft + i);
        hn::StoreU (sumRight, d, outRight + i);
    });
}
} // namespace HWY_NAMESPACE
} // namespace kt
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace kt
{
HWY_EXPORT (EnvelopeLevels);
HWY_EXPORT (CompressorGains);
HWY_EXPORT (LimiterGains);
HWY_EXPORT (BandPeaks);
HWY_EXPORT (SumBands);

namespace
{
    constexpr double kLimiterAttackMs = 0.35;

} // namespace

void MultibandProcessor::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    lookaheadSamples = std::max (1, (int) std::lround (0.001 * sampleRate));

    crossover.prepare (crossoverHz, sampleRate);

    for (auto& history : bandHistory)
        history.assign ((size_t) (lookaheadSamples + 8 * kMaxRunLength), StereoSample {});
    bypassDelay.prepare (lookaheadSamples + 8, lookaheadSamples);

    updateCoefficients();
    reset();
}

void MultibandProcessor::reset() noexcept
{
    crossover.reset();
    for (auto& history : bandHistory)
        std::fill (history.begin(), history.end(), StereoSample {});
    runStart = lookaheadSamples;
    bypassDelay.reset();
    for (auto* values : { &envelope, &compGainDb, &limiterGainDb, &totalReductionDb, &compReductionDb, &limiterReductionDb })
        values->fill (0.0f);
    for (auto* lanes : { &recursion.envelope, &recursion.compGain, &recursion.limitGain })
        lanes->fill (0.0f);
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
    const float extreme = s.extremeAmount;
    copyPresetBlock (p);
    active = p.multibandOn && s.on (stageMultiband);
    if (active)
    {
        for (size_t i = 0; i < (size_t) kBandCount; ++i)
        {
            thresholdDb[i] = p.bandThresholdDb[i] - extreme;
            ratio[i] = p.bandRatio[i] * (1.0f + 0.1f * extreme);
            releaseMs[i] = p.bandReleaseMs[i] * (1.0f - 0.2f * extreme);
        }
        ceilingDb = p.bandCeilingDb - 0.7f * extreme;
    }
    updateCoefficients();
}

void MultibandProcessor::updateCoefficients() noexcept
{
    auto& r = recursion;
    for (size_t i = 0; i < (size_t) kBandCount; ++i)
    {
        r.attack[i] = onePoleCoefficientMs (attackMs[i], sampleRate);
        r.release[i] = onePoleCoefficientMs (releaseMs[i], sampleRate);
        r.limiterAttack[i] = onePoleCoefficientMs (kLimiterAttackMs, sampleRate);
        r.limiterRelease[i] = onePoleCoefficientMs (limiterReleaseMs[i], sampleRate);
    }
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

    // This run goes straight after the lookahead's worth of each band's past (slid to the front
    // when the buffer is full); the limiter's output is read one lookahead back.
    if (bandHistory[0].empty())
        return;
    if (runStart + n > (int) bandHistory[0].size())
    {
        for (auto& history : bandHistory)
            std::copy (history.begin() + (runStart - lookaheadSamples), history.begin() + runStart, history.begin());
        runStart = lookaheadSamples;
    }
    StereoSample* band[kBandCount];
    for (size_t b = 0; b < (size_t) kBandCount; ++b)
        band[b] = bandHistory[b].data() + runStart;
    runStart += n;
    crossover.process (block.left, block.right, n, band);

    if (! active)
    {
        // The band buffers stay filled so switching back in resumes with the latest band signal.
        for (int i = 0; i < n; ++i)
            block.set (i, w.delayedInput[(size_t) i]);
        totalReductionDb.fill (0.0f);
        compReductionDb.fill (0.0f);
        limiterReductionDb.fill (0.0f);
        recoverIfNotFinite (*this, block);
        return;
    }

    // The settings read at the start of every run, as lanes.
    auto& r = recursion;
    for (size_t b = 0; b < (size_t) kBandCount; ++b)
    {
        r.threshold[b] = thresholdDb[b];
        r.slope[b] = 1.0f - 1.0f / std::max (ratio[b], 1.01f);
        r.ceiling[b] = ceilingDb;
        r.bandGain[b] = bandGainDb[b];
    }
    r.pull = std::clamp (link, 0.0f, 1.0f);
    if (ceilingDb != r.quietPeakCeilingDb) // once per ceiling, not every run
    {
        r.quietPeakCeilingDb = ceilingDb;
        r.quietPeak = (float) std::pow (10.0, (ceilingDb - 0.01) / 20.0);
    }

    // The recursions (envelope, compressor gain, limiter gain) step the five bands as lanes of one
    // vector, sample by sample; their logarithms and exponentials overlap the steps.
    const auto bands = [] (auto&& f) {
        for (size_t b = 0; b < (size_t) kBandCount; ++b)
            f (b);
    };

    HWY_DYNAMIC_DISPATCH (BandPeaks) (band, nullptr, w.level.data(), n);
    HWY_DYNAMIC_DISPATCH (EnvelopeLevels) (r, w.level.data(), w.compGain.data(), n);
    HWY_DYNAMIC_DISPATCH (CompressorGains) (r, w.compGain.data(), n);

    // The limiter sees the compressed band 1 ms before its gain is applied to it.
    HWY_DYNAMIC_DISPATCH (BandPeaks) (band, w.compGain.data(), w.level.data(), n);
    HWY_DYNAMIC_DISPATCH (LimiterGains) (r, w.level.data(), w.limitGain.data(), n);

    HWY_DYNAMIC_DISPATCH (SumBands) (band, lookaheadSamples, w.limitGain.data(), block.left, block.right, n);
    bands ([&] (size_t b) {
        envelope[b] = r.envelope[b];
        compGainDb[b] = r.compGain[b];
        limiterGainDb[b] = r.limitGain[b];
        compReductionDb[b] = std::max (0.0f, -compGainDb[b]);
        limiterReductionDb[b] = std::max (0.0f, -limiterGainDb[b]);
        totalReductionDb[b] = compReductionDb[b] + limiterReductionDb[b];
    });
    recoverIfNotFinite (*this, block);
}
} // namespace kt
#endif
