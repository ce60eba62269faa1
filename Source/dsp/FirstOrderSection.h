#pragma once

#include "dsp/StereoLanes.h"

namespace kt
{
/** A first-order IIR section's coefficients: y = b0 * x + b1 * x1 - a1 * y1. New ones pass the signal. */
struct FirstOrderCoefficients
{
    float b0 = 1.0f, b1 = 0.0f, a1 = 0.0f;

    /** Bilinear transform (no prewarping, K = 2 * sampleRate) of (1 + s * zeroTau) / (1 + s * poleTau). */
    void setBilinear (float zeroTau, float poleTau, float twiceSampleRate) noexcept
    {
        const float kz = twiceSampleRate * zeroTau;
        const float kp = twiceSampleRate * poleTau;
        b0 = (1.0f + kz) / (1.0f + kp);
        b1 = (1.0f - kz) / (1.0f + kp);
        a1 = (1.0f - kp) / (1.0f + kp);
    }

    void setIdentity() noexcept
    {
        b0 = 1.0f;
        b1 = 0.0f;
        a1 = 0.0f;
    }
};

/** A first-order IIR section over samples of type T: a float, or StereoLanes for both channels at once. */
template <typename T>
struct BasicFirstOrderSection : FirstOrderCoefficients
{
    T x1 {}, y1 {};

    T process (T x) noexcept
    {
        const T y = b0 * x + b1 * x1 - a1 * y1;
        x1 = x;
        y1 = y;
        return y;
    }

    void reset() noexcept { x1 = y1 = T {}; }

    /** Takes another section's design and keeps this section's state. */
    void copyCoefficientsFrom (const FirstOrderCoefficients& other) noexcept { static_cast<FirstOrderCoefficients&> (*this) = other; }
};

using FirstOrderSection = BasicFirstOrderSection<float>;
using StereoFirstOrderSection = BasicFirstOrderSection<StereoLanes>;
} // namespace kt
