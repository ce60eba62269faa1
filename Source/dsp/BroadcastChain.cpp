/*
 * Runs the whole processing chain and its metering. prepare() must come first: it prepares every
 * stage, fixes the 8 ms latency and applies the preset. setControls() takes trim, preset, the
 * EXTREME target and the switches. process() cuts each call into runs, so that a settings refresh
 * every 64 samples and each auto-input evaluation fall on a run's first sample. processRun()
 * passes the run through the stages in a fixed order, taking a peak after each, and collects the
 * readouts into current, which goes out through published.write().
 */
#include "dsp/BroadcastChain.h"

#include "dsp/DspMath.h"
#include "dsp/VectorMath.h"

#include <algorithm>
#include <cmath>

namespace kt
{
// A weighted 0.2/0.2/0.3/0.3 blend of four reductions, each scaled to its full-scale value and
// capped at 1. A 3 dB band reduction alone gives 0.2 * 0.5 = 0.1, and zero or negative inputs add
// nothing.
float processingActivity (float deepestBandReductionDb, float truePeakReductionDb, float clipperActivityDb,
                          float hfLimiterReductionDb) noexcept
{
    const auto share = [] (float value, float fullScale) { return value > 0.0f ? std::min (1.0f, value / fullScale) : 0.0f; };
    return std::clamp (0.2f * share (deepestBandReductionDb, 6.0f) + 0.2f * share (truePeakReductionDb, 3.0f)
                           + 0.3f * share (clipperActivityDb, 6.0f) + 0.3f * share (hfLimiterReductionDb, 4.5f),
                       0.0f, 1.0f);
}

//==================================================================================================
void BroadcastChain::prepare (double newSampleRate)
{
    // A rate that is not finite or not positive falls back to 48 kHz, so no design below divides
    // by zero.
    sampleRate = (std::isfinite (newSampleRate) && newSampleRate > 0.0) ? newSampleRate : 48000.0;
    const double fs = sampleRate;

    inputTrim.prepare (fs);
    inputHpf.prepare (fs);
    phaseRotator.prepare (fs);
    agc.prepare (fs);
    postComp.prepare (fs);
    lfShelf.prepare (fs);
    multiband.prepare (fs);
    stereo.prepare (fs);
    outputCorrelation.prepare (fs);
    preFilter.prepare (fs);
    fmPhase.prepare (fs);
    fmClipper.prepare (fs);
    bassClipper.prepare (fs);
    outputHpf.prepare (fs);
    // The final low-pass is designed from the corner of the preset selected at this moment.
    bandLimit.prepare (fs, currentPreset().finalLowpassHz);
    truePeak.prepare (fs);

    // Latency: whatever the stages' own delays add up to, the alignment delay pads the chain to a
    // fixed 8 ms so that the dry path and the host's compensation stay valid at every rate.
    totalLatency = (int) std::lround (0.008 * fs);
    // At 48 kHz the latency is 384 samples. If the stages add up to 100, the alignment delay
    // supplies the other 284; the max keeps the padding from going negative.
    outputAlignDelay = std::max (0, totalLatency - componentLatency());
    // The buffer holds 16 samples beyond the largest delay it is asked for.
    outputAlign.prepare (totalLatency + 16, outputAlignDelay);

    // Meters update once per 64 samples, so their decay uses 64 samples per step. The peak holds
    // decay once per sample. Both fall by a factor of e in 0.18 s.
    meterDecay = (float) std::exp (-64.0 / (0.18 * fs));
    peakHoldDecay = (float) std::exp (-1.0 / (0.18 * fs));
    // EXTREME ramps fully in 0.15 s: 7200 steps at 48 kHz.
    extremeStep = (float) (1.0 / std::max (1.0, 0.15 * fs));

    prepared = true;
    settingsPreset = -1; // the stages were just prepared: set them whatever they were set from before
    applyPreset();
    resetSignalState();

    stagePeakNow.fill (0.0f);
    stagePeakHeld.fill (0.0f);
    inputPeakNow = inputPeakHold = outputPeakHold = 0.0f;
    current.stageMeters.fill (0.0f);
    // Cleared meters are published at once, so readers never see values from before this prepare.
    published.write (current);
}

int BroadcastChain::componentLatency() const noexcept
{
    // FM clipper + multiband lookahead + true-peak lookahead + final FIR group delay.
    return inputHpf.latency() + phaseRotator.latency() + agc.latency() + postComp.latency() + lfShelf.latency()
           + multiband.latency() + stereo.latency() + preFilter.latency() + fmPhase.latency() + fmClipper.latency()
           + bassClipper.latency() + outputHpf.latency() + bandLimit.latency() + truePeak.latency();
}

// Called by prepare() after applyPreset(), so the cleared filters start under the new preset's
// designs.
void BroadcastChain::resetSignalState() noexcept
{
    inputHpf.reset();
    phaseRotator.reset();
    preFilter.reset();
    fmPhase.reset();
    outputHpf.reset();
    fmClipper.reset();
    bassClipper.reset();
    bandLimit.reset();
    truePeak.reset();
    outputAlign.reset();
}

//==================================================================================================
void BroadcastChain::setControls (const ChainControls& c) noexcept
{
    currentControls = c;
    // Clamped to the preset table, so presetIndex only ever holds a valid index.
    currentControls.preset = std::clamp (c.preset, 0, kPresetCount - 1);
    inputTrim.setControls (c.inputKnobDb, c.autoInput);
    extremeTarget = std::clamp (c.extreme, 0.0f, 1.0f);
    // Before prepare() the index is only stored; prepare() applies it later.
    if (currentControls.preset != presetIndex.load (std::memory_order_relaxed))
    {
        presetIndex.store (currentControls.preset, std::memory_order_relaxed);
        if (prepared)
            applyPreset();
    }
}

void BroadcastChain::applyPreset() noexcept
{
    applySettingsToStages (true);
}

void BroadcastChain::applySettingsToStages (bool presetChanged) noexcept
{
    settingsCounter = 0;

    const int preset = presetIndex.load (std::memory_order_relaxed);
    const auto& switches = currentControls.stages;
    // Unless forced, the refresh is skipped when preset, EXTREME amount and switches all match the
    // last applied ones. A steady setting then costs only this comparison every 64 samples.
    if (! presetChanged && preset == settingsPreset && extremeAmount == settingsExtreme && switches == settingsSwitches)
        return;
    settingsPreset = preset;
    settingsExtreme = extremeAmount;
    settingsSwitches = switches;

    // Every stage sees one snapshot of preset, EXTREME amount and switches.
    const StageSettings settings { currentPreset(), extremeAmount, switches, presetChanged };
    inputTrim.applySettings (settings);
    inputHpf.applySettings (settings);
    phaseRotator.applySettings (settings);
    agc.applySettings (settings);
    postComp.applySettings (settings);
    lfShelf.applySettings (settings);
    multiband.applySettings (settings);
    stereo.applySettings (settings);
    preFilter.applySettings (settings);
    fmPhase.applySettings (settings);
    fmClipper.applySettings (settings);
    bassClipper.applySettings (settings);
    outputHpf.applySettings (settings);
    bandLimit.applySettings (settings);
    truePeak.applySettings (settings);

    // The readouts are copied after the stages have taken their settings, so they show what the
    // stages use.
    inputHpfHz = inputHpf.cornerHz;
    finalLowpassHz = bandLimit.cornerHz;
    monoBassHz = stereo.monoCornerHz;
    // 50 µs scaled by the EXTREME amount, for example 25 µs halfway through the ramp, and 0 when
    // the switch is off.
    preEmphasisUs = switches[stagePreEmphasis] ? 50.0f * extremeAmount : 0.0f;
    clipperDriveDb = fmClipper.driveDb;
}

//==================================================================================================
void BroadcastChain::process (float* left, float* right, int numSamples) noexcept
{
    int done = 0;
    while (done < numSamples)
    {
        // A run starts with the sample that may refresh the settings and ends before the next one
        // that does, and before the next auto-input evaluation unless that is its first sample.
        int length = std::min (numSamples - done, settingsCounter >= 63 ? kMaxRunLength : 63 - settingsCounter);
        // When an evaluation falls inside the run, the run stops just before it. The evaluation
        // then lands on the next run's first sample, where analyse() is called.
        const int untilEvaluation = inputTrim.samplesUntilEvaluation();
        if (untilEvaluation > 0)
            length = std::min (length, untilEvaluation);
        processRun (left + done, right + done, length);
        done += length;
    }
}

void BroadcastChain::processRun (float* left, float* right, int length) noexcept
{
    // extremeRamp carries each sample's EXTREME amount to the stages that follow the ramp.
    StereoBlock run { left, right, length, extremeRamp.data() };

    // The first sample's EXTREME step, input analysis and settings refresh come before its audio.
    extremeAmount = rampToward (extremeAmount, extremeTarget, extremeStep);
    extremeRamp[0] = extremeAmount;
    inputTrim.analyse (run, agc.gainDb);
    // Post-increment: the old count decides. A refresh sets the counter to 0 before the remaining
    // length - 1 samples are added below.
    if (settingsCounter++ >= 63)
        applySettingsToStages();
    for (int i = 1; i < length; ++i)
        extremeRamp[(size_t) i] = extremeAmount = rampToward (extremeAmount, extremeTarget, extremeStep);
    settingsCounter += length - 1;

    inputTrim.process (run);
    // Per-sample input peaks are taken after the trim and kept for publishValues().
    for (int i = 0; i < length; ++i)
        inputPeaks[(size_t) i] = std::max (std::abs (left[i]), std::abs (right[i]));
    tap (tapInputTrim, run);

    // firstOfPair is handed to the pair and tapped afterwards as the first stage's reading.
    processEachSampleTogether (run, firstOfPair, inputHpf, phaseRotator);
    tap (tapInputHpf, firstOfPair.of (run));
    tap (tapPhaseRotator, run);
    agc.process (run);
    tap (tapAgc, run);
    postComp.process (run);
    tap (tapPostComp, run);
    lfShelf.process (run);
    tap (tapLfShelf, run);
    multiband.process (run);
    tap (tapMultiband, run);
    stereo.process (run);
    // Correlation is measured sample by sample, right after the stereo stage.
    for (int i = 0; i < length; ++i)
        outputCorrelation.add (run.get (i));
    tap (tapStereo, run);
    processEachSampleTogether (run, firstOfPair, preFilter, fmPhase);
    tap (tapFmPreFilter, firstOfPair.of (run));
    tap (tapFmPhase, run);

    // Pre-emphasis, HF limiter, clipper and de-emphasis work as one unit: one reading for all four.
    fmClipper.process (run);
    tap (tapPreEmphasis, run);
    // The pre-emphasis, HF limiter, clipper and de-emphasis stages run inside fmClipper.process()
    // and have one reading. The three later taps are each raised to at least the pre-emphasis
    // reading.
    for (auto t : { tapHfLimiter, tapFmClipper, tapDeEmphasis })
        stagePeakNow[(size_t) t] = std::max (stagePeakNow[(size_t) t], stagePeakNow[(size_t) tapPreEmphasis]);

    processEachSampleTogether (run, firstOfPair, bassClipper, outputHpf);
    tap (tapBassClipper, firstOfPair.of (run));
    tap (tapOutputHpf, run);
    bandLimit.process (run);
    tap (tapFinal15k, run);
    truePeak.process (run);
    tap (tapTruePeak, run);
    outputAlign.process (run.left, run.right, run.size);
    tap (tapOutput, run);

    // The meters publish every 64 samples, as the run before a refresh ends.
    if (settingsCounter >= 63)
        publishMeters();
    publishValues (run);
}

void BroadcastChain::tap (MeterTap index, const StereoBlock& run) noexcept
{
    auto& now = stagePeakNow[(size_t) index];
    // The tap keeps the largest peak it has seen until publishMeters() clears it.
    now = std::max (now, run.peak());
    run.forgetPeak(); // the next stage writes the run
}

void BroadcastChain::publishMeters() noexcept
{
    for (size_t k = 0; k < stagePeakNow.size(); ++k)
    {
        // The held value falls by meterDecay per publish, and any louder new peak raises it.
        // stagePeakNow then restarts at zero for the next window.
        stagePeakHeld[k] = std::max (stagePeakHeld[k] * meterDecay, stagePeakNow[k]);
        current.stageMeters[k] = stagePeakHeld[k];
        stagePeakNow[k] = 0.0f;
    }
}

void BroadcastChain::publishValues (const StereoBlock& out) noexcept
{
    // The peak holds fall sample by sample; everything else is the run's last value.
    float outputPeakNow = 0.0f;
    for (int i = 0; i < out.size; ++i)
    {
        // Only the last sample's instantaneous peaks survive the loop; the holds see every sample.
        outputPeakNow = peakOf (out.get (i));
        inputPeakNow = inputPeaks[(size_t) i];
        inputPeakHold = std::max (inputPeakHold * peakHoldDecay, inputPeakNow);
        outputPeakHold = std::max (outputPeakHold * peakHoldDecay, outputPeakNow);
    }

    auto& r = current;
    r.inputPeak = inputPeakNow;
    r.outputPeak = outputPeakNow;
    r.inputPeakHold = inputPeakHold;
    r.outputPeakHold = outputPeakHold;
    r.agcGainDb = agc.gainDb;
    r.postCompReductionDb = -postComp.gainDb;
    r.lfShelfGainDb = lfShelf.gainDb;
    r.bandGainReductionDb = multiband.totalReductionDb;
    r.bandCompReductionDb = multiband.compReductionDb;
    r.bandLimitReductionDb = multiband.limiterReductionDb;
    // The negated dB of the true-peak gain, never below 0.
    r.truePeakReductionDb = std::max (0.0f, -gainToDb (truePeak.gain));
    // Counts as active below a gain of 0.9995, about 0.004 dB of reduction.
    r.truePeakActive = truePeak.gain < 0.9995f ? 1.0f : 0.0f;
    r.bassClipperReductionDb = bassClipper.reductionDb;
    r.hfLimiterReductionDb = fmClipper.hfReductionDb;
    r.fmClipperActivityDb = fmClipper.activityDb;
    r.stereoCorrelation = stereo.correlation;
    r.outputCorrelation = outputCorrelation.value();
    // The preset stores the link as a fraction; the readout is in percent.
    r.bandLinkPercent = 100.0f * currentPreset().bandLink;
    r.extremeAmount = extremeAmount;
    r.inputHpfHz = inputHpfHz;
    r.finalLowpassHz = finalLowpassHz;
    r.monoBassHz = monoBassHz;
    r.preEmphasisUs = preEmphasisUs;
    r.clipperDriveDb = clipperDriveDb;
    r.inputTrimDb = inputTrim.trimDb;
    r.autoInputOn = inputTrim.autoOn ? 1.0f : 0.0f;
    r.autoInputState = inputTrim.autoInputState();
    r.lowInputWarning = inputTrim.lowInputWarning() ? 1.0f : 0.0f;

    // The deepest single band's reduction stands for the multiband stage in the activity figure.
    const float deepestBand = *std::max_element (r.bandGainReductionDb.begin(), r.bandGainReductionDb.end());
    r.processingActivity = processingActivity (deepestBand, r.truePeakReductionDb, r.fmClipperActivityDb, r.hfLimiterReductionDb);
    // The whole record goes out after every run, even when the meters were not refreshed.
    published.write (r);
}
} // namespace kt
