/*
 * Mid/side stereo width processing: prepare stores the rate, sets up the correlation meter and
 * filter coefficients, then clears all state, so it must run before any processing. applySettings
 * copies the preset, bends width and mono corner by the extreme amount, and redesigns the filters
 * only when a corner or the width changed. Blocks are split into runs; each run filters mid and
 * side and advances the correlation averages sample by sample, then derives correlations and
 * widens the whole run.
 */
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
    // Reports 1 (mono) until the first sample arrives, although the meter's zeroed averages would
    // give 0.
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
    // Saved before the preset copy so the filters are redesigned only on a real change.
    const float oldMono = monoCornerHz, oldSide = sideLowpassHz, oldMid = midHighpassHz, oldWidth = widthDb;
    copyPresetBlock (p);
    // With extreme 1, a 6 dB width becomes 5.1 dB and a 100 Hz corner moves to 135 Hz; with
    // extreme 0.5 the corner is 117.5 Hz.
    widthDb = p.stereoWidthDb * (1.0f - 0.15f * extreme);
    monoCornerHz = p.monoBassHz + extreme * (135.0f - p.monoBassHz);
    if (monoCornerHz != oldMono || sideLowpassHz != oldSide || midHighpassHz != oldMid || widthDb != oldWidth)
        updateFilters();
}

void StereoWidthStage::process (StereoBlock& block) noexcept
{
    forEachRun (block, [this] (StereoBlock& run) { processRun (run); });
    recoverIfNotFinite (*this, block);
}

void StereoWidthStage::processRun (StereoBlock& run) noexcept
{
    // The recursions from copies on the stack (they stay in registers), the rest for the whole run:
    // the same operations as one sample at a time.
    const int n = run.size;
    {
        Biquad mid = midHighpass, sideHigh = sideHighpass, sideLow = sideLowpass;
        CorrelationMeter meter = inputCorrelation;
        for (int i = 0; i < n; ++i)
        {
            const StereoSample in = run.get (i);
            midPart[(size_t) i] = mid.process ((in.left + in.right) * 0.5f);
            meter.add (in);
            averageLR[(size_t) i] = meter.avgLR;
            averageLL[(size_t) i] = meter.avgLL;
            averageRR[(size_t) i] = meter.avgRR;
            const float s1 = sideHigh.process ((in.left - in.right) * 0.5f);
            sidePart[(size_t) i] = s1;
            sideBand[(size_t) i] = sideLow.process (s1);
        }
        midHighpass = mid, sideHighpass = sideHigh, sideLowpass = sideLow;
        inputCorrelation = meter;
    }
    // Turns each stored LR average into that sample's correlation, reusing averageLR.
    for (int i = 0; i < n; ++i)
        averageLR[(size_t) i] = CorrelationMeter::correlationOf (averageLR[(size_t) i], averageLL[(size_t) i], averageRR[(size_t) i]);
    // An empty run keeps the previous correlation.
    if (n > 0)
        correlation = averageLR[(size_t) n - 1];
    // Disengaged, the filters and meter have already advanced, but the block stays untouched.
    if (! engaged)
        return;
    for (int i = 0; i < n; ++i)
        run.set (i, widened (run.get (i), midPart[(size_t) i], sidePart[(size_t) i], sideBand[(size_t) i], averageLR[(size_t) i]));
}

void StereoWidthStage::updateFilters() noexcept
{
    sideHighpass.setHighPass (monoCornerHz, kButterworthQ, sampleRate);
    sideLowpass.setLowPass (sideLowpassHz, kButterworthQ, sampleRate);
    midHighpass.setHighPass (midHighpassHz, kButterworthQ, sampleRate);
    // A negative width gives gain 1, so only the high-passed side passes, unwidened; 6 dB gives
    // about 2.
    widthGain = dbToGain (std::max (0.0f, widthDb));
}
} // namespace kt
