/*
 * Designs linear-phase low-pass FIR taps by multiplying an ideal sinc by a Kaiser window, which is
 * computed from a power series for the Bessel function I0. The overload that returns a vector
 * builds an empty one and forwards to the overload that fills a given vector.
 */
#include "dsp/LowpassFIR.h"

#include "dsp/DspMath.h"

#include <algorithm>
#include <cmath>

namespace kt
{
namespace
{
    constexpr float kKaiserBeta = 8.6f;

    /** Modified Bessel function of the first kind, order 0, by its power series. */
    float besselI0 (float a) noexcept
    {
        const float quarterASquared = a * a * 0.25f;
        float term = 1.0f;
        float sum = 1.0f;
        // Each term is the last one times (a²/4)/k², so term k is (a²/4)^k/(k!)²; the loop stops
        // after 19 terms or once a term adds less than 1e-8 of the sum.
        for (int k = 1; k <= 19; ++k)
        {
            term *= quarterASquared / (float) (k * k);
            sum += term;
            if (term < 1.0e-8f * sum)
                break;
        }
        return sum;
    }
} // namespace

float kaiserWindow (float r, float beta) noexcept
{
    if (std::abs (r) > 1.0f)
        return 0.0f;
    return besselI0 (beta * std::sqrt (std::max (0.0f, 1.0f - r * r))) / besselI0 (beta);
}

std::vector<float> designLowpassFIR (double sampleRate, float cutoffHz, int taps, bool)
{
    std::vector<float> h;
    designLowpassFIR (sampleRate, cutoffHz, taps, h);
    return h;
}

void designLowpassFIR (double sampleRate, float cutoffHz, int taps, std::vector<float>& h)
{
    // An even count rounds up, so 4 becomes 5; zero or negative counts give one tap.
    const int n = std::max (1, taps % 2 == 1 ? taps : taps + 1);
    h.assign ((size_t) n, 0.0f);
    const int centre = (n - 1) / 2;

    // A single tap (or no cutoff) can only be a unit impulse: the window needs a centre distance.
    if (cutoffHz <= 0.0f || n < 3)
    {
        h[(size_t) centre] = 1.0f;
        return;
    }

    // The cutoff as cycles per sample: 15000 Hz at 48 kHz gives 0.3125, and the upper clamp there
    // is 23040 Hz.
    const float fc = std::max (200.0f, std::min ((float) (0.48 * sampleRate), cutoffHz)) / (float) sampleRate;
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const int k = i - centre;
        const float ideal = k == 0 ? 2.0f * fc : std::sin (2.0f * kPi * fc * (float) k) / (kPi * (float) k);
        // r runs from -1 at the first tap to 1 at the last, so the window ends at I0(0)/I0(beta)
        // rather than 0.
        const float r = (float) k / (float) centre;
        const float window = kaiserWindow (r, kKaiserBeta);
        h[(size_t) i] = ideal * window;
        sum += h[(size_t) i];
    }

    // Dividing by the sum sets the DC gain to one.
    if (std::abs (sum) > 1.0e-9f)
        for (auto& tap : h)
            tap /= sum;
}
} // namespace kt
