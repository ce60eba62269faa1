// Compiled once per vector target by Highway; the clipper's elementwise steps dispatch to the best one.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/CorrectionClipper.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include "dsp/CorrectionClipper.h"

#include "dsp/VectorMath.h"
#include "dsp/VectorMath-inl.h"

#include "dsp/LowpassFIR.h"

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace kt
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

/** Two driven sub-samples per input: halfway between the one before it (before[i]) and it, then
    the input itself. */
void DriveSubsamples (const float* before, const float* in, float gain, float* driven, int n)
{
    ForEachChunk (n, [&] (auto d, int i) {
        const auto x = hn::LoadU (d, in + i), g = hn::Set (d, gain);
        const auto halfway = hn::Mul (hn::Mul (hn::Add (hn::LoadU (d, before + i), x), hn::Set (d, 0.5f)), g);
        hn::StoreInterleaved2 (halfway, hn::Mul (g, x), d, driven + 2 * i);
    });
}

/** What the clipper took off each sub-sample, and each input's depth (the deeper of its two, as
    std::max takes it). */
void ExcessAndDepth (const float* driven, const float* clipped, const float* subsampleDepth, float* excess, float* depth, int n)
{
    ForEachChunk (2 * n, [&] (auto d, int k) { hn::StoreU (hn::Sub (hn::LoadU (d, driven + k), hn::LoadU (d, clipped + k)), d, excess + k); });
    ForEachChunk (n, [&] (auto d, int i) {
        decltype (hn::Zero (d)) first, second;
        hn::LoadInterleaved2 (d, subsampleDepth + 2 * i, first, second);
        hn::StoreU (hn::IfThenElse (hn::Lt (first, second), second, first), d, depth + i);
    });
}

/** Each input's output: its two driven sub-samples less their correction, averaged. */
void AverageCorrected (const float* driven, const float* correction, float* out, int n)
{
    ForEachChunk (n, [&] (auto d, int i) {
        decltype (hn::Zero (d)) d0, d1, c0, c1;
        hn::LoadInterleaved2 (d, driven + 2 * i, d0, d1);
        hn::LoadInterleaved2 (d, correction + 2 * i, c0, c1);
        hn::StoreU (hn::Mul (hn::Add (hn::Sub (d1, c1), hn::Sub (d0, c0)), hn::Set (d, 0.5f)), d, out + i);
    });
}
} // namespace HWY_NAMESPACE
} // namespace kt
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace kt
{
HWY_EXPORT (DriveSubsamples);
HWY_EXPORT (ExcessAndDepth);
HWY_EXPORT (AverageCorrected);

namespace
{
    // The emphasis zero gets a companion pole 1 us out: the pure 1 + s*tau curve would put the
    // digital pole exactly on Nyquist, where any Nyquist content rings for ever. 1 us keeps the
    // curve within ~0.15 dB up to 15 kHz and moves the pole well inside the unit circle.
    constexpr float kEmphasisPoleTau = 1.0e-6f;
    constexpr double kActivityReleaseMs = 85.0;
} // namespace

void CorrectionClipper::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    correctionTaps = 33;
    correctionDelay = 16;
    latencySamples = 8;

    designLowpassFIR (2.0 * sampleRate, std::min ((float) (0.42 * sampleRate), 19000.0f), correctionTaps, left.coefficients);
    const auto& h = left.coefficients;
    for (auto* channel : { &left, &right })
    {
        channel->coefficients = h;
        channel->excess.assign (h.size() - 1 + (size_t) (2 * kMaxRunLength + kConvolutionPadding), 0.0f);
        channel->driven.assign ((size_t) (correctionDelay + 2 * kMaxRunLength), 0.0f);
    }

    hfReleaseCoeff = onePoleCoefficientMs (std::max (hfReleaseMs, 10.0f), sampleRate);
    activityReleaseCoeff = onePoleCoefficientMs (kActivityReleaseMs, sampleRate);
    updateEmphasis();
    updateDerivedSettings();
    reset();
}

void CorrectionClipper::reset() noexcept
{
    for (auto* channel : { &left, &right })
    {
        std::fill (channel->excess.begin(), channel->excess.end(), 0.0f);
        std::fill (channel->driven.begin(), channel->driven.end(), 0.0f);
        channel->previousInput = 0.0f;
        channel->clipDepthDb = 0.0f;
    }
    preEmphasis.reset();
    deEmphasis.reset();
    hfGain = 1.0f;
    hfReductionDb = 0.0f;
    activityDb = 0.0f;
}

void CorrectionClipper::applySettings (const StageSettings& s) noexcept
{
    const auto& p = s.preset;
    const float extreme = s.extremeAmount;
    const bool hfLimiterSwitch = s.on (stageHfLimiter), preEmphasisSwitch = s.on (stagePreEmphasis),
               deEmphasisSwitch = s.on (stageDeEmphasis);
    const float oldEmphasisUs = preEmphasisUs;
    const bool oldPre = preEmphasisOn, oldDe = deEmphasisOn;
    driveDb = p.clipDriveDb + (s.on (stageFmClipper) ? 3.5f * extreme : 0.0f);
    ceiling = p.clipCeiling;
    softness = p.clipSoftness;
    preEmphasisUs = 50.0f * extreme;
    hfLimiterOn = hfLimiterSwitch && extreme > 0.01f;
    hfThresholdDb = -7.0f * extreme - 2.0f;
    hfMaxReductionDb = 4.5f * extreme;
    hfReleaseMs = 85.0f;
    preEmphasisOn = preEmphasisSwitch;
    deEmphasisOn = deEmphasisSwitch;

    hfReleaseCoeff = onePoleCoefficientMs (kActivityReleaseMs, sampleRate);
    activityReleaseCoeff = hfReleaseCoeff;
    if (preEmphasisUs != oldEmphasisUs || preEmphasisOn != oldPre || deEmphasisOn != oldDe)
        updateEmphasis();
    updateDerivedSettings();
}

void CorrectionClipper::updateEmphasis() noexcept
{
    const float tau = std::max (0.0f, preEmphasisUs) * 1.0e-6f;
    const float twiceRate = (float) (2.0 * sampleRate);

    if (preEmphasisOn && tau > 0.0f)
        preEmphasis.setBilinear (tau + kEmphasisPoleTau, kEmphasisPoleTau, twiceRate);
    else
        preEmphasis.setIdentity();
    if (deEmphasisOn && tau > 0.0f)
        deEmphasis.setBilinear (kEmphasisPoleTau, tau + kEmphasisPoleTau, twiceRate);
    else
        deEmphasis.setIdentity();
}

void CorrectionClipper::updateDerivedSettings() noexcept
{
    driveGain = dbToGain (driveDb);
    knee = softClipKnee (ceiling, softness);
    hfThreshold = dbToGain (hfThresholdDb);
    hfFloor = dbToGain (-std::max (0.0f, hfMaxReductionDb));
    // The limiter only has an emphasis boost to pull back while pre-emphasis is really on.
    hfLimiterActive = hfLimiterOn && preEmphasisUs > 1.0f && preEmphasisOn;
}

//==================================================================================================
void CorrectionClipper::clipRun (Channel& channel, const float* in, float* out, int n) noexcept
{
    // Two sub-samples per input: halfway between the previous input and this one, then the input
    // itself, both driven. Each is soft-clipped; what the clipper took off is kept as the excess.
    if (n <= 0)
        return;
    const int taps = (int) channel.coefficients.size();
    const bool sized = taps > 0 && ! channel.driven.empty();
    float* excess = sized ? channel.excess.data() + taps - 1 : channel.correction.data();
    float* driven = sized ? channel.driven.data() + correctionDelay : channel.subsamples.data();
    std::array<float, kMaxRunLength> before; // the input before each one
    before[0] = channel.previousInput;
    std::copy (in, in + n - 1, before.begin() + 1);
    channel.previousInput = in[n - 1];
    HWY_DYNAMIC_DISPATCH (DriveSubsamples) (before.data(), in, driveGain, driven, n);
    softClipRun (driven, channel.clipped.data(), channel.subsampleDepthDb.data(), 2 * n, ceiling, knee);
    HWY_DYNAMIC_DISPATCH (ExcessAndDepth) (driven, channel.clipped.data(), channel.subsampleDepthDb.data(), excess, channel.depthDb.data(), n);
    channel.clipDepthDb = channel.depthDb[(size_t) n - 1];

    if (! sized)
    {
        // Unprepared: no correction filter and no delay, the plain clipped sub-samples averaged.
        for (int i = 0; i < n; ++i)
            out[i] = ((driven[2 * i + 1] - excess[2 * i + 1]) + (driven[2 * i] - excess[2 * i])) * 0.5f;
        return;
    }

    // The excess, low-passed, is taken from the driven signal delayed by the filter's half length,
    // so only the clipping's in-band part remains and nothing folds back when the pair is averaged.
    // Most of the time nothing within the filter's reach was clipped: the correction is then zero
    // (what the convolution of zeros gives, exactly) and the convolution is skipped.
    if (allZero (excess - (taps - 1), taps - 1 + 2 * n))
        std::fill (channel.correction.begin(), channel.correction.begin() + 2 * n, 0.0f);
    else
        convolve (channel.coefficients.data(), taps, excess, channel.correction.data(), 2 * n);
    HWY_DYNAMIC_DISPATCH (AverageCorrected) (driven - correctionDelay, channel.correction.data(), out, n);

    std::copy (excess + 2 * n - (taps - 1), excess + 2 * n, channel.excess.data());
    std::copy (driven + 2 * n - correctionDelay, driven + 2 * n, channel.driven.data());
}

void CorrectionClipper::process (StereoBlock& block) noexcept
{
    forEachRun (block, [this] (StereoBlock& run) { processRun (run); });
    recoverIfNotFinite (*this, block);
}

void CorrectionClipper::processRun (StereoBlock& block) noexcept
{
    // The recursions run from local copies, which stay in registers while the run is written.
    const int n = block.size;
    StereoFirstOrderSection pre = preEmphasis;
    float gainNow = hfGain;
    for (int i = 0; i < n; ++i)
    {
        const StereoLanes x = lanesOf (block.get (i));
        const StereoLanes boosted = pre.process (x);
        StereoLanes limited = boosted;
        if (hfLimiterActive)
        {
            const float peak = std::max (std::abs (boosted[0]), std::abs (boosted[1]));
            const float want = peak > hfThreshold ? hfThreshold / (peak + 1.0e-9f) : 1.0f;
            const float target = std::max (hfFloor, want);
            gainNow = gainNow > target ? target : target * (1.0f - hfReleaseCoeff) + gainNow * hfReleaseCoeff;
            // Only the emphasis boost is pulled back, never the signal underneath.
            limited = x + gainNow * (boosted - x);
        }
        else
        {
            gainNow = gainNow * hfReleaseCoeff + (1.0f - hfReleaseCoeff);
        }
        block.set (i, sampleOf (limited));
    }
    preEmphasis = pre;
    hfGain = gainNow;
    hfReductionDb = std::max (0.0f, -gainToDb (gainNow));

    clipRun (left, block.left, block.left, n);
    clipRun (right, block.right, block.right, n);

    StereoFirstOrderSection de = deEmphasis;
    float activity = activityDb;
    for (int i = 0; i < n; ++i)
    {
        activity = std::max (activity * activityReleaseCoeff, std::max (left.depthDb[(size_t) i], right.depthDb[(size_t) i]));
        block.set (i, sampleOf (de.process (lanesOf (block.get (i)))));
    }
    deEmphasis = de;
    activityDb = activity;
}
} // namespace kt
#endif
