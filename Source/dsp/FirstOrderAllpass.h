#pragma once

#include "dsp/StereoLanes.h"

namespace kt
{
/** The coefficient of a first-order allpass breaking at hz. */
float allpassCoefficient (float hz, double sampleRate) noexcept;

/** First-order allpass over samples of type T (a float, or StereoLanes for both channels at once):
    unity magnitude, 90 degrees of phase shift at the break frequency. */
template <typename T>
class BasicFirstOrderAllpass
{
public:
    T process (T x) noexcept
    {
        const T y = c * x + x1 - c * y1;
        x1 = x;
        y1 = y;
        return y;
    }

    void reset() noexcept { x1 = y1 = T {}; }

    void setBreakFrequency (float hz, double sampleRate) noexcept { c = allpassCoefficient (hz, sampleRate); }

    float c = 0.0f;
    T x1 {}, y1 {};
};

using FirstOrderAllpass = BasicFirstOrderAllpass<float>;
using StereoFirstOrderAllpass = BasicFirstOrderAllpass<StereoLanes>;
} // namespace kt
