#include "dsp/LfShelfStage.h"

#include "dsp/VectorMath.h"

namespace kt
{
void LfShelfStage::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    powerCoeff = onePoleCoefficient (0.08, sampleRate);
    gainCoeff = onePoleCoefficient (0.15, sampleRate);
    designSections();
    reset();
}

void LfShelfStage::reset() noexcept
{
    band.reset();
    detector.reset();
    power = 0.0f;
    gainDb = 0.0f;
}

void LfShelfStage::applySettings (const StageSettings& s) noexcept
{
    const auto& p = s.preset;
    switchedOn = s.on (stageLfShelf);
    enabled = p.lfShelfEnabled;
    const bool cornerChanged = p.lfShelfHz != cornerHz;
    cornerHz = p.lfShelfHz;
    maxBoostDb = p.lfShelfMaxBoostDb;
    fullBoostBelowDb = p.lfShelfFullBoostBelowDb;
    noBoostAboveDb = p.lfShelfNoBoostAboveDb;
    if (cornerChanged)
        designSections();
    if (! enabled)
        gainDb = 0.0f;
}

void LfShelfStage::process (StereoBlock& block) noexcept
{
    if (! enabled)
        return;
    forEachRun (block, [this] (StereoBlock& run) { processRun (run); });
    recoverIfNotFinite (*this, block);
}

void LfShelfStage::processRun (StereoBlock& run) noexcept
{
    // The recursions run sample by sample; the logarithms and exponentials for the whole run at once.
    // The detector and the two band filters only read the input, so they run in one pass (their
    // feedback loops overlap), from copies on the stack that stay in registers.
    const int n = run.size;
    {
        Biquad detect = detector;
        StereoBiquad low = band;
        float p = power;
        for (int i = 0; i < n; ++i)
        {
            const float y = detect.process (0.5f * (run.left[i] + run.right[i]));
            p = powerCoeff * p + (1.0f - powerCoeff) * y * y;
            if (p < 1.0e-20f)
                p = 0.0f;
            levelDb[(size_t) i] = std::sqrt (std::max (p, 0.0f));
            const StereoLanes b = low.process (lanesOf (run.get (i)));
            bandOfLeft[(size_t) i] = b[0];
            bandOfRight[(size_t) i] = b[1];
        }
        detector = detect;
        band = low;
        power = p;
    }
    gainsToDb (levelDb.data(), levelDb.data(), n);

    float gain = gainDb;
    for (int i = 0; i < n; ++i)
    {
        const float level = levelDb[(size_t) i];
        float wanted = 0.0f;
        if (level <= fullBoostBelowDb)
            wanted = maxBoostDb;
        else if (level < noBoostAboveDb)
            wanted = maxBoostDb * (noBoostAboveDb - level) / (noBoostAboveDb - fullBoostBelowDb);
        gain = gainCoeff * gain + (1.0f - gainCoeff) * wanted;
        boost[(size_t) i] = gain;
    }
    gainDb = gain;
    if (! switchedOn)
        return; // the boost keeps following the bass; the input passes
    dbToGains (boost.data(), boost.data(), n);

    for (int i = 0; i < n; ++i)
    {
        const float g = boost[(size_t) i] - 1.0f;
        run.left[i] += g * bandOfLeft[(size_t) i];
        run.right[i] += g * bandOfRight[(size_t) i];
    }
}

void LfShelfStage::designSections() noexcept
{
    // The band is a gentle low-pass (Q 0.707) shared by both channels and the detector.
    constexpr float q = 0.707f;
    band.setLowPass (cornerHz, q, sampleRate);
    detector.copyCoefficientsFrom (band);
}
} // namespace kt
