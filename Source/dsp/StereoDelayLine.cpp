/*
 * Sizes each ring at capacity + 1 + kChunk samples, so the deepest delay plus a whole chunk fits,
 * and zeroes them.
 */
#include "dsp/StereoDelayLine.h"

#include <algorithm>

namespace kt
{
void StereoDelayLine::prepare (int newCapacity, int newDelay)
{
    capacity = std::max (0, newCapacity);
    left.assign ((size_t) (capacity + 1 + kChunk), 0.0f);
    right.assign ((size_t) (capacity + 1 + kChunk), 0.0f);
    writeIndex = 0;
    // Clamped after capacity is set, so it never exceeds the ring.
    delay = std::clamp (newDelay, 0, capacity);
}

void StereoDelayLine::reset() noexcept
{
    std::fill (left.begin(), left.end(), 0.0f);
    std::fill (right.begin(), right.end(), 0.0f);
    writeIndex = 0;
}
} // namespace kt
