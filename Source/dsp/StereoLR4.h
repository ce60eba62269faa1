#pragma once

#include "dsp/Biquad.h"
#include "dsp/DspMath.h"
#include "dsp/StereoSample.h"

namespace kt
{
/** Fourth-order Linkwitz-Riley crossover for a stereo pair: two cascaded Butterworth low-pass
    sections give the low band, two cascaded Butterworth high-pass sections the high band. */
class StereoLR4Split
{
public:
    void setFrequency (float hz, double sampleRate) noexcept;
    void reset() noexcept;

    void process (StereoSample in, StereoSample& low, StereoSample& high) noexcept
    {
        low.left = lowLeft2.process (lowLeft1.process (in.left));
        high.left = highLeft2.process (highLeft1.process (in.left));
        low.right = lowRight2.process (lowRight1.process (in.right));
        high.right = highRight2.process (highRight1.process (in.right));
    }

    /** The designs of one low-pass and one high-pass section (each band is two of them). */
    const Biquad& lowSection() const noexcept { return lowLeft1; }
    const Biquad& highSection() const noexcept { return highLeft1; }

private:
    Biquad lowLeft1, lowLeft2, highLeft1, highLeft2;
    Biquad lowRight1, lowRight2, highRight1, highRight2;
};

/** The sum of a Linkwitz-Riley split's two bands: flat magnitude with the crossover's phase. Passing
    a lower band through it lines its phase up with the bands split off above it. The sum of the
    squared Butterworth low-pass and high-pass is exactly one second-order allpass with the same
    Q of 1/sqrt 2 (s^4 + w^4 factors into the two Butterworth quadratics), so one section per
    channel computes what the four-section split would. */
class StereoLR4Allpass
{
public:
    void setFrequency (float hz, double sampleRate) noexcept
    {
        left.setAllPass (hz, kButterworthQ, sampleRate);
        right.copyCoefficientsFrom (left);
    }

    void reset() noexcept
    {
        left.reset();
        right.reset();
    }

    StereoSample process (StereoSample in) noexcept { return { left.process (in.left), right.process (in.right) }; }

    const Biquad& section() const noexcept { return left; }

private:
    Biquad left, right;
};
} // namespace kt
