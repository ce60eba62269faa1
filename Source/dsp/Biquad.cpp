/*
 * Computes second-order coefficients for each filter shape, already divided by a0 so
 * BasicBiquad::process needs no normalisation. Each design first passes its corner through
 * limitFrequency and converts it to radians per sample.
 */
#include "dsp/Biquad.h"

#include "dsp/DspMath.h"

#include <cmath>

namespace kt
{
namespace
{
    float angularFrequency (float hz, double sampleRate) noexcept
    {
        // For example, 1 kHz at 48 kHz gives w = 2π/48 ≈ 0.131 radians per sample.
        return 2.0f * kPi * limitFrequency (hz, sampleRate) / (float) sampleRate;
    }
} // namespace

void BiquadCoefficients::setHighPass (float hz, float q, double sampleRate) noexcept
{
    const float w = angularFrequency (hz, sampleRate);
    const float cosW = std::cos (w);
    const float alpha = std::sin (w) / (2.0f * q);
    const float a0 = 1.0f + alpha;
    b0 = (1.0f + cosW) * 0.5f / a0;
    b1 = -(1.0f + cosW) / a0;
    b2 = b0;
    a1 = -2.0f * cosW / a0;
    a2 = (1.0f - alpha) / a0;
}

void BiquadCoefficients::setLowPass (float hz, float q, double sampleRate) noexcept
{
    const float w = angularFrequency (hz, sampleRate);
    const float cosW = std::cos (w);
    const float alpha = std::sin (w) / (2.0f * q);
    const float a0 = 1.0f + alpha;
    b0 = (1.0f - cosW) * 0.5f / a0;
    b1 = (1.0f - cosW) / a0;
    b2 = b0;
    a1 = -2.0f * cosW / a0;
    a2 = (1.0f - alpha) / a0;
}

void BiquadCoefficients::setAllPass (float hz, float q, double sampleRate) noexcept
{
    const float w = angularFrequency (hz, sampleRate);
    const float cosW = std::cos (w);
    const float alpha = std::sin (w) / (2.0f * q);
    const float a0 = 1.0f + alpha;
    b0 = (1.0f - alpha) / a0;
    b1 = -2.0f * cosW / a0;
    // (1 + alpha) / a0 is exactly 1, so the numerator mirrors the denominator; that mirror is what
    // keeps the magnitude flat.
    b2 = 1.0f;
    a1 = b1;
    a2 = b0;
}

void BiquadCoefficients::setLowShelf (float hz, float gainDb, double sampleRate) noexcept
{
    const float w = angularFrequency (hz, sampleRate);
    const float cosW = std::cos (w);
    // A is the square root of the linear gain: -6 dB gives A ≈ 0.708.
    const float A = std::pow (10.0f, gainDb / 40.0f);
    // Fixed alpha for shelf slope 1, sin(w)/2 times √2, so the shelf has no Q parameter.
    const float alpha = std::sin (w) * 0.5f * std::sqrt (2.0f);
    const float beta = 2.0f * std::sqrt (A) * alpha;
    const float a0 = (A + 1.0f) + (A - 1.0f) * cosW + beta;
    b0 = A * ((A + 1.0f) - (A - 1.0f) * cosW + beta) / a0;
    b1 = 2.0f * A * ((A - 1.0f) - (A + 1.0f) * cosW) / a0;
    b2 = A * ((A + 1.0f) - (A - 1.0f) * cosW - beta) / a0;
    a1 = -2.0f * ((A - 1.0f) + (A + 1.0f) * cosW) / a0;
    a2 = ((A + 1.0f) + (A - 1.0f) * cosW - beta) / a0;
}

void BiquadCoefficients::setPeaking (float hz, float gainDb, float q, double sampleRate) noexcept
{
    const float w = angularFrequency (hz, sampleRate);
    const float cosW = std::cos (w);
    const float A = std::pow (10.0f, gainDb / 40.0f);
    const float alpha = std::sin (w) / (2.0f * q);
    // alpha is divided by A in the denominator and multiplied by A in the numerator. This makes
    // the response at the corner A squared, the requested gain.
    const float a0 = 1.0f + alpha / A;
    b0 = (1.0f + alpha * A) / a0;
    b1 = -2.0f * cosW / a0;
    b2 = (1.0f - alpha * A) / a0;
    a1 = b1;
    a2 = (1.0f - alpha / A) / a0;
}
} // namespace kt
