/*
 * Runs the leveller. prepare() designs the three detector filters and clears all state.
 * applySettings() copies the preset's levels and rates, then adds EXTREME's offsets. process()
 * feeds the mid signal through the detector into a running sum of squares and calls updateGain()
 * once 64 samples have gathered. updateGain() turns that sum into an RMS level and derives a
 * desired gain from target and ratio. It holds back rises in quiet passages, then moves gainDb by
 * at most one rate step toward the desired gain.
 */
#include "dsp/AgcStage.h"

#include "dsp/DspMath.h"

#include <algorithm>
#include <cmath>

namespace kt
{
namespace
{
    constexpr float kDetectorHighPassHz = 28.0f;
    constexpr float kDetectorShelfHz = 140.0f;
    constexpr float kPresenceHz = 2800.0f;
    constexpr float kPresenceDb = 1.5f;
    constexpr float kPresenceQ = 0.8f;
} // namespace

void AgcStage::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    detector[0].setHighPass (kDetectorHighPassHz, kButterworthQ, sampleRate);
    designShelf();
    detector[2].setPeaking (kPresenceHz, kPresenceDb, kPresenceQ, sampleRate);
    // reset() also zeroes gainDb, so preparing again starts the leveller from unity gain.
    reset();
}

void AgcStage::reset() noexcept
{
    blockCounter = 0;
    sumOfSquares = 0.0f;
    gainDb = 0.0f;
    appliedGain = 1.0f;
    for (auto& section : detector)
        section.reset();
}

void AgcStage::applySettings (const StageSettings& s) noexcept
{
    const auto& p = s.preset;
    const float extreme = s.extremeAmount;
    on = s.on (stageAgc);
    // Compared before the member is overwritten, so the shelf is redesigned only when its gain
    // actually changes.
    const bool shelfChanged = p.agcSidechainShelfDb != sidechainShelfDb;
    sidechainShelfDb = p.agcSidechainShelfDb;
    targetDb = p.agcTargetDb;
    ratio = p.agcRatio;
    maxCutDb = p.agcMaxCutDb;
    maxBoostDb = p.agcMaxBoostDb;
    cutRateDbPerSec = p.agcCutRateDbPerSec;
    boostRateDbPerSec = p.agcBoostRateDbPerSec;
    gateOpenDb = p.agcGateOpenDb;
    gateFreezeDb = p.agcGateFreezeDb;
    if (shelfChanged)
        designShelf();
    // These overwrite the plain preset values set just above. At EXTREME 1 the target rises 1.2 dB
    // and the rates grow by 25 % and 30 %, so a cut rate of 18 dB/s becomes 22.5 dB/s.
    targetDb = p.agcTargetDb + 1.2f * extreme;
    cutRateDbPerSec = p.agcCutRateDbPerSec * (1.0f + 0.25f * extreme);
    boostRateDbPerSec = p.agcBoostRateDbPerSec * (1.0f + 0.3f * extreme);
}

void AgcStage::process (StereoBlock& block) noexcept
{
    for (int start = 0; start < block.size;)
    {
        // Up to and including the sample that completes the 64.
        const int length = std::min (block.size - start, std::max (1, 64 - blockCounter));
        const float* left = block.left + start;
        const float* right = block.right + start;

        // The detector runs from local copies, which stay in registers through the run.
        std::array<Biquad, 3> sections = detector;
        float sum = sumOfSquares;
        for (int i = 0; i < length; ++i)
        {
            // The detector hears the mid signal, half the sum of both channels.
            float d = 0.5f * (left[i] + right[i]);
            for (auto& section : sections)
                d = section.process (d);
            sum += d * d;
        }
        detector = sections;
        sumOfSquares = sum;

        // Every sample before the one that completes the 64 still gets this older gain.
        const float gainBefore = appliedGain;
        blockCounter += length;
        if (blockCounter >= 64)
            updateGain();
        if (on)
        {
            for (int i = 0; i < length - 1; ++i)
                block.set (start + i, { left[i] * gainBefore, right[i] * gainBefore });
            block.set (start + length - 1, { left[length - 1] * appliedGain, right[length - 1] * appliedGain });
        }
        start += length;
    }
    recoverIfNotFinite (*this, block);
}

void AgcStage::designShelf() noexcept
{
    detector[1].setLowShelf (kDetectorShelfHz, sidechainShelfDb, sampleRate);
}

void AgcStage::updateGain() noexcept
{
    // The mean of 64 squares (0.015625 is 1/64), floored at 1e-12 so the level stays finite in
    // silence.
    const float level = gainToDb (std::sqrt (std::max (sumOfSquares * 0.015625f, 1.0e-12f)));

    // Only part of the distance to the target is corrected. With target -18, level -10 and ratio
    // 4, desired = -8 * 0.75 = -6 dB. Holding the ratio at 1.01 or more keeps the factor positive.
    float desired = (targetDb - level) * (1.0f - 1.0f / std::max (ratio, 1.01f));
    desired = std::clamp (desired, -maxCutDb, maxBoostDb);

    // Pauses must not pump the level up: below the gate the gain may not rise (a smooth fraction of
    // the rise between freeze and open). Cuts are never gated.
    if (desired > gainDb && level < gateOpenDb)
    {
        if (level <= gateFreezeDb)
        {
            desired = gainDb;
        }
        else
        {
            // t runs from 0 at the freeze level to 1 at the open level. The span is at least 1 dB,
            // so equal or swapped thresholds cannot divide by zero. With -58/-48, a level of -53
            // gives t = 0.5, s = 0.5, half the rise.
            const float t = (level - gateFreezeDb) / std::max (1.0f, gateOpenDb - gateFreezeDb);
            const float s = t * t * (3.0f - 2.0f * t);
            desired = gainDb + (desired - gainDb) * s;
        }
    }

    // One update spans 64 samples, so this many seconds times a rate in dB/s limits the move. At
    // 48 kHz and 3 dB/s, that is 0.004 dB per update.
    const float step = (float) (64.0 / sampleRate);
    if (gainDb > desired)
        gainDb = std::max (gainDb - step * cutRateDbPerSec, desired);
    else
        gainDb = std::min (gainDb + step * boostRateDbPerSec, desired);

    appliedGain = dbToGain (gainDb);
    blockCounter = 0;
    sumOfSquares = 0.0f;
}
} // namespace kt
