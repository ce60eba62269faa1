#pragma once

#include <vector>

namespace kt
{
/** Linear-phase low-pass: a Kaiser-windowed sinc (beta 8.6) normalised to unity DC gain. An even tap
    count gets one tap more; a cutoff of 0 or less gives a centred unit impulse (a pure delay of
    (taps - 1) / 2 samples). The cutoff is kept within 200 Hz ... 0.48 * sampleRate. The last
    argument is accepted for compatibility and has no effect. */
std::vector<float> designLowpassFIR (double sampleRate, float cutoffHz, int taps, bool unused = false);

/** The same design written into h, whose storage is reused when it is already large enough (so a
    second preparation at the same rate allocates nothing). */
void designLowpassFIR (double sampleRate, float cutoffHz, int taps, std::vector<float>& h);

/** Kaiser window at r = distance from the centre / half-width (1 at r = 0, falling toward |r| = 1,
    0 beyond). */
float kaiserWindow (float r, float beta) noexcept;
} // namespace kt
