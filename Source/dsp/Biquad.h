#pragma once

#include "dsp/StereoLanes.h"

namespace kt
{
/** A second-order section's coefficients, normalised to a0 = 1; new ones pass the signal unchanged.
    The design functions follow the RBJ cookbook in single precision; every corner is first
    limited to 1 Hz ... 0.49 * sampleRate. */
struct BiquadCoefficients
{
    void setHighPass (float hz, float q, double sampleRate) noexcept;
    void setLowPass (float hz, float q, double sampleRate) noexcept;
    /** Second-order allpass: flat magnitude, 180 degrees of phase at the corner. */
    void setAllPass (float hz, float q, double sampleRate) noexcept;
    /** Low shelf with shelf slope 1; gain in dB is the level well below the corner. */
    void setLowShelf (float hz, float gainDb, double sampleRate) noexcept;
    void setPeaking (float hz, float gainDb, float q, double sampleRate) noexcept;

    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
};

/** One second-order section in transposed direct form II over samples of type T: a float, or
    StereoLanes for both channels through the same coefficients at once. */
template <typename T>
class BasicBiquad : public BiquadCoefficients
{
public:
    T process (T x) noexcept
    {
        const T y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }

    void reset() noexcept { z1 = z2 = T {}; }

    /** Takes another section's design and keeps this section's state. */
    void copyCoefficientsFrom (const BiquadCoefficients& other) noexcept { static_cast<BiquadCoefficients&> (*this) = other; }

    T z1 {}, z2 {};
};

using Biquad = BasicBiquad<float>;
using StereoBiquad = BasicBiquad<StereoLanes>;
} // namespace kt
