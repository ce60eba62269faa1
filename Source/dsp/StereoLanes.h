#pragma once

#include "dsp/StereoSample.h"

namespace kt
{
/** Left and right side by side in one two-lane vector, for per-sample filters that do the same
    arithmetic on both channels: one operation does both, lane by lane exactly what two float
    operations would. A filter's per-sample step is inlined into its caller's loop, where a vector
    library's run-time dispatch cannot reach, so this is the compiler's own portable vector type
    (SSE on any x86-64, NEON on ARM). */
using StereoLanes = float __attribute__ ((vector_size (2 * sizeof (float))));

inline StereoLanes lanesOf (StereoSample s) noexcept { return StereoLanes { s.left, s.right }; }
inline StereoSample sampleOf (StereoLanes v) noexcept { return { v[0], v[1] }; }
} // namespace kt
