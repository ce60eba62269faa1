#include "dsp/BroadcastChain.h"

#include "dsp/DspMath.h"
#include "dsp/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kt
{
namespace
{
    /** Counters of a processor that runs for weeks must stop at their ceiling, never wrap. */
    int saturatingAdd (int counter, int n) noexcept
    {
        return counter > std::numeric_limits<int>::max() - n ? std::numeric_limits<int>::max() : counter + n;
    }
} // namespace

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
    sampleRate = (std::isfinite (newSampleRate) && newSampleRate > 0.0) ? newSampleRate : 48000.0;
    const double fs = sampleRate;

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
    bandLimit.prepare (fs, currentPreset().finalLowpassHz);
    truePeak.prepare (fs);

    // Latency: whatever the stages' own delays add up to, the alignment delay pads the chain to a
    // fixed 8 ms so that the dry path and the host's compensation stay valid at every rate.
    totalLatency = (int) std::lround (0.008 * fs);
    outputAlignDelay = std::max (0, totalLatency - componentLatency());
    outputAlign.prepare (totalLatency + 16, outputAlignDelay);

    trimSmoothing = onePoleCoefficient (0.02, fs);
    meterDecay = (float) std::exp (-64.0 / (0.18 * fs));
    peakHoldDecay = (float) std::exp (-1.0 / (0.18 * fs));
    extremeStep = (float) (1.0 / std::max (1.0, 0.15 * fs));
    inputEnvelopeRelease = (float) std::exp (-1.0 / (0.5 * fs));
    autoInputPeriod = std::max (1, (int) std::lround (0.25 * fs));
    settledAfterSamples = (int) (4.0 * fs);
    lowInputAfterSamples = (int) (6.0 * fs);
    lowInputForgottenAfter = (int) (3.0 * fs);

    settingsPreset = -1; // the stages were just prepared: set them whatever they were set from before
    applyPreset();
    resetSignalState();

    inputTrimDb = manualTrimDb;
    lastInputKnobDb = manualTrimDb;
    autoTrimDb = manualTrimDb;
    manualTrimHeld = false;
    inputEnvelope = 0.0f;
    autoTrimCounter = 0;
    autoSettledSamples = 0;
    lowInputSamples = 0;
    sinceLowInputSamples = 0;

    stagePeakNow.fill (0.0f);
    stagePeakHeld.fill (0.0f);
    inputPeakNow = inputPeakHold = outputPeakHold = 0.0f;
    current.stageMeters.fill (0.0f);
    published.write (current);
}

int BroadcastChain::componentLatency() const noexcept
{
    // FM clipper + multiband lookahead + true-peak lookahead + final FIR group delay.
    return inputHpf.latency() + phaseRotator.latency() + agc.latency() + postComp.latency() + lfShelf.latency()
           + multiband.latency() + stereo.latency() + preFilter.latency() + fmPhase.latency() + fmClipper.latency()
           + bassClipper.latency() + outputHpf.latency() + bandLimit.latency() + truePeak.latency();
}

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
void BroadcastChain::applyPreset()
{
    refreshSettings (true);
}

void BroadcastChain::refreshSettings (bool presetChanged) noexcept
{
    settingsCounter = 0;

    const int preset = presetIndex.load (std::memory_order_relaxed);
    if (! presetChanged && preset == settingsPreset && extremeAmount == settingsExtreme && stageEnabled == settingsSwitches)
        return;
    settingsPreset = preset;
    settingsExtreme = extremeAmount;
    settingsSwitches = stageEnabled;

    const StageSettings settings { currentPreset(), extremeAmount, stageEnabled, presetChanged };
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

    inputHpfHz = inputHpf.cornerHz;
    finalLowpassHz = bandLimit.cornerHz;
    monoBassHz = stereo.monoCornerHz;
    preEmphasisUs = stageEnabled[stagePreEmphasis] ? 50.0f * extremeAmount : 0.0f;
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
        const int untilEvaluation = autoInputPeriod - 1 - autoTrimCounter;
        if (untilEvaluation > 0)
            length = std::min (length, untilEvaluation);
        processRun (left + done, right + done, length);
        done += length;
    }
}

void BroadcastChain::processRun (float* left, float* right, int length) noexcept
{
    StereoBlock run { left, right, length, extremeRamp.data() };

    // The first sample's EXTREME step, input analysis and settings refresh come before its audio.
    extremeAmount = rampToward (extremeAmount, extremeTarget, extremeStep);
    extremeRamp[0] = extremeAmount;
    analyseInputLevel (run);
    if (settingsCounter++ >= 63)
        refreshSettings();
    for (int i = 1; i < length; ++i)
        extremeRamp[(size_t) i] = extremeAmount = rampToward (extremeAmount, extremeTarget, extremeStep);
    settingsCounter += length - 1;

    // Input trim: the manual or automatic target, smoothed over 20 ms.
    const float trimTarget = autoInputEnabled ? autoTrimDb : manualTrimDb;
    for (int i = 0; i < length; ++i)
    {
        inputTrimDb = trimSmoothing * inputTrimDb + (1.0f - trimSmoothing) * trimTarget;
        trimGains[(size_t) i] = inputTrimDb;
    }
    dbToGains (trimGains.data(), trimGains.data(), length);
    for (int i = 0; i < length; ++i)
    {
        left[i] *= trimGains[(size_t) i];
        right[i] *= trimGains[(size_t) i];
        inputPeaks[(size_t) i] = std::max (std::abs (left[i]), std::abs (right[i]));
    }
    tap (tapInputTrim, run);

    inputHpf.process (run);
    tap (tapInputHpf, run);
    phaseRotator.process (run);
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
    for (int i = 0; i < length; ++i)
        outputCorrelation.add (run.get (i));
    tap (tapStereo, run);
    preFilter.process (run);
    tap (tapFmPreFilter, run);
    fmPhase.process (run);
    tap (tapFmPhase, run);

    // Pre-emphasis, HF limiter, clipper and de-emphasis work as one unit: one reading for all four.
    fmClipper.process (run);
    tap (tapPreEmphasis, run);
    for (auto t : { tapHfLimiter, tapFmClipper, tapDeEmphasis })
        stagePeakNow[(size_t) t] = std::max (stagePeakNow[(size_t) t], stagePeakNow[(size_t) tapPreEmphasis]);

    bassClipper.process (run);
    tap (tapBassClipper, run);
    outputHpf.process (run);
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

void BroadcastChain::analyseInputLevel (const StereoBlock& in) noexcept
{
    // Runs end before an evaluation, so only the first sample of a run can be one.
    for (int i = 0; i < in.size; ++i)
    {
        const float p = peakOf (in.get (i));
        if (p > inputEnvelope)
            inputEnvelope = p;
        else
            inputEnvelope = p * (1.0f - inputEnvelopeRelease) + inputEnvelope * inputEnvelopeRelease;

        if (++autoTrimCounter >= autoInputPeriod)
        {
            const int elapsed = autoTrimCounter;
            autoTrimCounter = 0;
            evaluateAutoInput (elapsed);
        }
    }
}

void BroadcastChain::evaluateAutoInput (int n) noexcept
{
    const float level = gainToDb (inputEnvelope);
    const float g = agc.gainDb;
    const float magnitude = std::abs (g);
    const auto& p = currentPreset();

    bool tooLow = false;
    if (autoInputEnabled)
    {
        if (level > -62.0f)
        {
            // The further the AGC has to reach, the faster the trim moves to take over its work.
            float rise = 0.09f, fall = 0.18f;
            if (magnitude > 8.0f)
                rise = 0.42f, fall = 0.8f;
            else if (magnitude > 4.0f)
                rise = 0.26f, fall = 0.48f;
            else if (magnitude > 2.0f)
                rise = 0.16f, fall = 0.30f;

            const float dt = (float) n / (float) sampleRate;
            if (g > 1.0f)
                autoTrimDb += rise * dt;
            else if (g < -1.0f)
                autoTrimDb -= fall * dt;
        }
        autoTrimDb = std::clamp (autoTrimDb, -18.0f, 18.0f);
        autoSettledSamples = (level > -55.0f && magnitude <= 1.0f) ? saturatingAdd (autoSettledSamples, n) : 0;
        tooLow = level < -38.0f && (p.agcTargetDb - level) > p.agcMaxBoostDb + 18.0f + 1.0f;
    }
    else
    {
        autoSettledSamples = 0;
        tooLow = level < -42.0f && (p.agcTargetDb - level) > manualTrimDb + p.agcMaxBoostDb + 1.0f;
    }

    if (tooLow)
    {
        lowInputSamples = saturatingAdd (lowInputSamples, n);
        sinceLowInputSamples = 0;
    }
    else
    {
        // A low-input episode is forgotten only after 3 s of adequate input.
        sinceLowInputSamples = saturatingAdd (sinceLowInputSamples, n);
        if (sinceLowInputSamples > lowInputForgottenAfter)
            lowInputSamples = 0;
    }
}

void BroadcastChain::tap (MeterTap index, const StereoBlock& run) noexcept
{
    auto& now = stagePeakNow[(size_t) index];
    now = std::max (now, run.peak());
}

void BroadcastChain::publishMeters() noexcept
{
    for (size_t k = 0; k < stagePeakNow.size(); ++k)
    {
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
    r.truePeakReductionDb = std::max (0.0f, -gainToDb (truePeak.gain));
    r.truePeakActive = truePeak.gain < 0.9995f ? 1.0f : 0.0f;
    r.bassClipperReductionDb = bassClipper.reductionDb;
    r.hfLimiterReductionDb = fmClipper.hfReductionDb;
    r.fmClipperActivityDb = fmClipper.activityDb;
    r.stereoCorrelation = stereo.correlation;
    r.outputCorrelation = outputCorrelation.value();
    r.bandLinkPercent = 100.0f * currentPreset().bandLink;
    r.extremeAmount = extremeAmount;
    r.inputHpfHz = inputHpfHz;
    r.finalLowpassHz = finalLowpassHz;
    r.monoBassHz = monoBassHz;
    r.preEmphasisUs = preEmphasisUs;
    r.clipperDriveDb = clipperDriveDb;
    r.inputTrimDb = inputTrimDb;
    r.autoInputOn = autoInputEnabled ? 1.0f : 0.0f;
    r.autoInputState = ! autoInputEnabled ? 0.0f : (autoSettledSamples > settledAfterSamples ? 2.0f : 1.0f);
    r.lowInputWarning = lowInputSamples > lowInputAfterSamples ? 1.0f : 0.0f;

    const float deepestBand = *std::max_element (r.bandGainReductionDb.begin(), r.bandGainReductionDb.end());
    r.processingActivity = processingActivity (deepestBand, r.truePeakReductionDb, r.fmClipperActivityDb, r.hfLimiterReductionDb);
    published.write (r);
}
} // namespace kt
