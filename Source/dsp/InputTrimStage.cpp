#include "dsp/InputTrimStage.h"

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

void InputTrimStage::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    smoothing = onePoleCoefficient (0.02, sampleRate);
    envelopeRelease = (float) std::exp (-1.0 / (0.5 * sampleRate));
    evaluationPeriod = std::max (1, (int) std::lround (0.25 * sampleRate));
    settledAfterSamples = (int) (4.0 * sampleRate);
    lowInputAfterSamples = (int) (6.0 * sampleRate);
    lowInputForgottenAfter = (int) (3.0 * sampleRate);

    trimDb = manualTrimDb;
    lastKnobDb = manualTrimDb;
    autoTrimDb = manualTrimDb;
    manualHeld = false;
    reset();
}

void InputTrimStage::reset() noexcept
{
    envelope = 0.0f;
    evaluationCounter = 0;
    autoSettledSamples = 0;
    lowInputSamples = 0;
    sinceLowInputSamples = 0;
}

void InputTrimStage::setControls (float knobDb, bool newAutoOn) noexcept
{
    // After auto input hands back, the trim stays where auto input left it until the knob really
    // moves.
    if (! manualHeld)
        manualTrimDb = knobDb;
    else if (std::abs (knobDb - lastKnobDb) > 0.05f)
    {
        manualHeld = false;
        manualTrimDb = knobDb;
    }
    lastKnobDb = knobDb;

    if (newAutoOn != autoOn)
    {
        autoOn = newAutoOn;
        if (autoOn)
        {
            autoTrimDb = trimDb; // auto input starts from the trim in use
        }
        else
        {
            manualTrimDb = autoTrimDb;
            manualHeld = true;
        }
        autoSettledSamples = 0;
    }
}

void InputTrimStage::applySettings (const StageSettings& s) noexcept
{
    agcTargetDb = s.preset.agcTargetDb;
    agcMaxBoostDb = s.preset.agcMaxBoostDb;
}

void InputTrimStage::analyse (const StereoBlock& in, float agcGainDb) noexcept
{
    // The envelope runs from a local copy up to each evaluation, so it stays in a register.
    for (int start = 0; start < in.size;)
    {
        const int length = std::min (in.size - start, std::max (1, evaluationPeriod - evaluationCounter));
        float e = envelope;
        for (int i = start; i < start + length; ++i)
        {
            const float p = peakOf (in.get (i));
            if (p > e)
                e = p;
            else
                e = p * (1.0f - envelopeRelease) + e * envelopeRelease;
        }
        envelope = e;
        start += length;
        evaluationCounter += length;
        if (evaluationCounter >= evaluationPeriod)
        {
            const int elapsed = evaluationCounter;
            evaluationCounter = 0;
            evaluate (elapsed, agcGainDb);
        }
    }
}

void InputTrimStage::evaluate (int n, float g) noexcept
{
    const float level = gainToDb (envelope);
    const float magnitude = std::abs (g);

    bool tooLow = false;
    if (autoOn)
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
        tooLow = level < -38.0f && (agcTargetDb - level) > agcMaxBoostDb + 18.0f + 1.0f;
    }
    else
    {
        autoSettledSamples = 0;
        tooLow = level < -42.0f && (agcTargetDb - level) > manualTrimDb + agcMaxBoostDb + 1.0f;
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

void InputTrimStage::process (StereoBlock& block) noexcept
{
    const int n = block.size;
    if (n <= 0)
        return;
    const float target = autoOn ? autoTrimDb : manualTrimDb;
    if (smoothing * trimDb + (1.0f - smoothing) * target == trimDb)
    {
        // Settled (the usual case): every step of the smoothing gives the same value again.
        dbToGains (&trimDb, gains.data(), 1);
        std::fill (gains.begin() + 1, gains.begin() + n, gains[0]);
    }
    else
    {
        float trim = trimDb;
        for (int i = 0; i < n; ++i)
        {
            trim = smoothing * trim + (1.0f - smoothing) * target;
            gains[(size_t) i] = trim;
        }
        trimDb = trim;
        dbToGains (gains.data(), gains.data(), n);
    }
    applyGains (gains.data(), block.left, block.right, n);
}

float InputTrimStage::autoInputState() const noexcept
{
    return ! autoOn ? 0.0f : (autoSettledSamples > settledAfterSamples ? 2.0f : 1.0f);
}
} // namespace kt
