/*
 * Turns a break frequency and sample rate into a first-order allpass coefficient.
 */
#include "dsp/FirstOrderAllpass.h"

#include "dsp/DspMath.h"

#include <cmath>

namespace kt
{
float allpassCoefficient (float hz, double sampleRate) noexcept
{
    const float t = std::tan (kPi * limitFrequency (hz, sampleRate) / (float) sampleRate);
    // Example: hz at a quarter of the rate gives t = 1 and coefficient 0.
    return (t - 1.0f) / (t + 1.0f);
}
} // namespace kt
