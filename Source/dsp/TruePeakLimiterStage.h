#pragma once

#include "dsp/DspMath.h"
#include "dsp/Presets.h"
#include "dsp/SlidingMinimum.h"
#include "dsp/Stage.h"
#include "dsp/StereoDelayLine.h"
#include "dsp/StereoSample.h"
#include "dsp/TruePeakDetector.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace kt
{
/** Holds the output's true peak below a ceiling. The peak of every sample and of the signal between
    it and its neighbours is estimated on an oversampled copy of the input; its detector delay comes
    out of the 1.5 ms lookahead, and the rest of the lookahead is the attack. The gain that would bring
    each estimate to the ceiling is followed by a sliding minimum over the attack (plus the sample
    either side), then the release (instant down, one-pole up), then a moving average over the
    attack: the gain glides down over the attack instead of stepping, and it is never above what any
    sample within one step of the one leaving the delay asked for, so no peak gets through. While the
    final band limit is out, the detector also counts the content near the Nyquist frequency that
    its interpolator cannot place. */
class TruePeakLimiterStage
{
public:
    void prepare (double newSampleRate);
    void reset() noexcept;
    /** The preset's ceiling and release, and the switch. */
    void applySettings (const StageSettings& settings) noexcept;

    StereoSample process (StereoSample in) noexcept { return processOneSample (*this, in); }

    /** Any number of samples, in place. */
    void process (StereoBlock& block) noexcept
    {
        forEachRun (block, [this] (StereoBlock& run) { processRun (run); });
        recoverIfNotFinite (*this, block);
    }

    int latency() const noexcept { return lookaheadSamples; }

    /** Samples the gain takes to glide down to a new peak's level. */
    int getAttackSamples() const noexcept { return attackSamples; }
    const TruePeakDetector& getDetector() const noexcept { return detector; }

    double sampleRate = 48000.0;
    int lookaheadSamples = 0;
    float gain = 1.0f; // applied gain, linear, 1 = no reduction
    float releaseCoeff = 0.0f;
    float ceiling = 0.98855309f; // -0.1 dBFS
    bool enabled = true;

private:
    /** At most kMaxRunLength samples: the length of the peak estimates' array. */
    void processRun (StereoBlock& block) noexcept
    {
        const int n = block.size;
        detector.process (block, peaks.data());
        bool reduction = false; // whether any estimate asks for less than unity
        for (int i = 0; i < n; ++i)
        {
            const bool over = enabled && peaks[(size_t) i] > ceiling;
            reduction = reduction || over;
            peaks[(size_t) i] = over ? ceiling / peaks[(size_t) i] : 1.0f;
        }

        if (! reduction && isAtRest())
        {
            // Nothing in reach asks for less than unity and the gain has come to rest: every
            // step of the loop below would give the same gain and leave the state as it is.
            wantMinimum.pushRepeated (1.0f, n);
            averageIndex = (averageIndex + n) % attackSamples;
            samePushes = std::min (samePushes + n, attackSamples);
            std::fill (gains.begin(), gains.begin() + n, gain);
        }
        else
        {
            releaseRun (n);
        }

        delay.process (block.left, block.right, n);
        if (enabled)
            applyGains (gains.data(), block.left, block.right, n);
    }

    /** For a run whose wants are all unity: true when nothing below unity is left in the
        minimum's window, the release stands still at unity's target (r = (1 - c) + r c in float,
        which it reaches just below 1) and the average holds only that value (the last attack
        pushes were all of it), with the sum that value gives (what rebuilding the sum at the
        ring's wrap gives too), so it keeps giving the gain already applied. */
    bool isAtRest() const noexcept
    {
        return samePushes >= attackSamples && wantMinimum.nothingBelow (1.0f)
               && 1.0f * (1.0f - releaseCoeff) + released * releaseCoeff == released
               && averageSum == (double) attackSamples * (double) released
               && gain == std::min (1.0f, (float) (averageSum * inverseAttack));
    }

    void releaseRun (int n) noexcept
    {
        // The release runs from a local copy, which stays in a register across the stores.
        float releasedNow = released;
        int same = samePushes;
        for (int i = 0; i < n; ++i)
        {
            const float target = wantMinimum.push (peaks[(size_t) i]);
            const float previous = releasedNow;
            releasedNow = releasedNow > target ? target : target * (1.0f - releaseCoeff) + releasedNow * releaseCoeff;
            same = releasedNow == previous ? std::min (same + 1, attackSamples) : 1;
            gains[(size_t) i] = averageGain (releasedNow);
        }
        released = releasedNow;
        samePushes = same;
        if (n > 0)
            gain = gains[(size_t) n - 1];
    }

    /** Mean of the last attackSamples released gains. The running sum is kept in double and rebuilt
        from the ring each time the ring wraps, so rounding never accumulates and the mean never
        rounds above the smallest gain it averages. */
    float averageGain (float x) noexcept
    {
        const float oldest = averageRing[(size_t) averageIndex];
        averageRing[(size_t) averageIndex] = x;
        if (++averageIndex == attackSamples)
        {
            averageIndex = 0;
            averageSum = 0.0;
            for (float v : averageRing)
                averageSum += v;
        }
        else
        {
            averageSum += (double) x - (double) oldest;
        }
        return std::min (1.0f, (float) (averageSum * inverseAttack));
    }

    TruePeakDetector detector;
    SlidingMinimum wantMinimum; // over attackSamples + 2 wants
    StereoDelayLine delay;
    int attackSamples = 1;
    double inverseAttack = 1.0;
    float released = 1.0f;
    std::vector<float> averageRing;
    std::array<float, kMaxRunLength> peaks {}; // the estimates, then the gains they ask for
    std::array<float, kMaxRunLength> gains {};
    int averageIndex = 0;
    double averageSum = 1.0;
    int samePushes = 0; // how many of the latest values pushed into the average are all the same (at most attack)
};
} // namespace kt
