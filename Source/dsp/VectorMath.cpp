// Compiled once per vector target by Highway; the exported functions dispatch to the best one.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/VectorMath.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include "dsp/DspMath.h"
#include "dsp/SoftClip.h"
#include "dsp/VectorMath.h"
#include "dsp/VectorMath-inl.h"

#include <hwy/highway.h>

#include <algorithm>
#include <cmath>

HWY_BEFORE_NAMESPACE();
namespace kt
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

void DbToGains (const float* db, float* gain, int n)
{
    ForEachChunk (n, [&] (auto d, int i) { hn::StoreU (DbToGain (d, hn::LoadU (d, db + i)), d, gain + i); });
}

void GainsToDb (const float* gain, float* db, int n)
{
    ForEachChunk (n, [&] (auto d, int i) { hn::StoreU (GainToDb (d, hn::LoadU (d, gain + i)), d, db + i); });
}

void SoftClipRun (const float* in, float* out, float* depthDb, int n, float ceiling, float knee)
{
    // Most of the time every value of a vector lies on the straight line below the knee: it passes
    // and its depth is 0. A vector with a value above the knee goes through the scalar law value by
    // value (tanh and log from the C library), so the result is the scalar law's exactly.
    const hn::ScalableTag<float> d;
    const int lanes = (int) hn::Lanes (d);
    const auto kneeV = hn::Set (d, knee);
    const auto scalar = [&] (int from, int to) {
        for (int i = from; i < to; ++i)
        {
            out[i] = softClip (in[i], ceiling, knee);
            depthDb[i] = softClipDepthDb (in[i], out[i], knee);
        }
    };
    int i = 0;
    for (; i + lanes <= n; i += lanes)
    {
        const auto x = hn::LoadU (d, in + i);
        if (hn::AllFalse (d, hn::Gt (hn::Abs (x), kneeV)))
        {
            hn::StoreU (x, d, out + i);
            hn::StoreU (hn::Zero (d), d, depthDb + i);
        }
        else
        {
            scalar (i, i + lanes);
        }
    }
    scalar (i, n);
}

void ApplyGains (const float* gain, float* left, float* right, int n)
{
    ForEachChunk (n, [&] (auto d, int i) {
        const auto g = hn::LoadU (d, gain + i);
        hn::StoreU (hn::Mul (hn::LoadU (d, left + i), g), d, left + i);
        hn::StoreU (hn::Mul (hn::LoadU (d, right + i), g), d, right + i);
    });
}

bool AllZero (const float* x, int n)
{
    const hn::ScalableTag<float> d;
    const int lanes = (int) hn::Lanes (d);
    const auto zero = hn::Zero (d);
    int k = 0;
    for (; k + lanes <= n; k += lanes)
        if (! hn::AllTrue (d, hn::Eq (hn::LoadU (d, x + k), zero)))
            return false;
    for (; k < n; ++k)
        if (x[k] != 0.0f)
            return false;
    return true;
}

float FinitePeak (const float* a, const float* b, int n)
{
    // x * 0 is 0 for every finite x and NaN for an infinity or a NaN; one NaN makes the sum NaN.
    const hn::ScalableTag<float> d;
    const int lanes = (int) hn::Lanes (d);
    const auto zero = hn::Zero (d);
    auto sum = zero, peak = zero;
    int k = 0;
    for (; k + lanes <= n; k += lanes)
    {
        const auto x = hn::LoadU (d, a + k), y = hn::LoadU (d, b + k);
        sum = hn::Add (sum, hn::Add (hn::Mul (x, zero), hn::Mul (y, zero)));
        peak = hn::Max (hn::Max (hn::Abs (x), hn::Abs (y)), peak);
    }
    if (! hn::AllFalse (d, hn::IsNaN (sum)))
        return -1.0f;
    float result = hn::GetLane (hn::MaxOfLanes (d, peak));
    for (; k < n; ++k)
    {
        if (! std::isfinite (a[k]) || ! std::isfinite (b[k]))
            return -1.0f;
        result = std::max (result, std::max (std::abs (a[k]), std::abs (b[k])));
    }
    return result;
}

float LargestMagnitude (const float* a, const float* b, int n)
{
    const hn::ScalableTag<float> d;
    const int lanes = (int) hn::Lanes (d);
    auto peak = hn::Zero (d);
    int k = 0;
    for (; k + lanes <= n; k += lanes)
        peak = hn::Max (hn::Max (hn::Abs (hn::LoadU (d, a + k)), hn::Abs (hn::LoadU (d, b + k))), peak); // a NaN pair is skipped
    float result = hn::GetLane (hn::MaxOfLanes (d, peak));
    for (; k < n; ++k)
        result = std::max (result, std::max (std::abs (a[k]), std::abs (b[k])));
    return result;
}

/** G filters of the same length over one input: four output vectors of each at a time. Each
    input vector is loaded once per tap for all G filters (a convolution is bound by its loads),
    and each output's own sum still runs k = 0, 1, ... in order, the same as alone. */
template <int G>
HWY_INLINE void ConvolveBank (const float* const* h, int taps, const float* x, float* const* y, int n)
{
    const hn::ScalableTag<float> d;
    using V = decltype (hn::Zero (d));
    const int lanes = (int) hn::Lanes (d);
    static_assert (hn::MaxLanes (hn::ScalableTag<float>()) * 4 <= kConvolutionPadding);
    HWY_ALIGN float tail[hn::MaxLanes (d)];
    const auto store = [&] (V sum, float* to, int j) {
        if (j + lanes <= n)
        {
            hn::StoreU (sum, d, to + j);
        }
        else if (j < n)
        {
            hn::Store (sum, d, tail);
            std::copy (tail, tail + (n - j), to + j);
        }
    };
    for (int j = 0; j < n; j += 4 * lanes)
    {
        V sum[G][4];
        for (int g = 0; g < G; ++g)
            for (int m = 0; m < 4; ++m)
                sum[g][m] = hn::Zero (d);
        const float* at = x + j;
        for (int k = 0; k < taps; ++k, --at)
        {
            V in[4];
            for (int m = 0; m < 4; ++m)
                in[m] = hn::LoadU (d, at + m * lanes);
            for (int g = 0; g < G; ++g)
            {
                const auto tap = hn::Set (d, h[g][k]);
                for (int m = 0; m < 4; ++m)
                    sum[g][m] = hn::MulAdd (tap, in[m], sum[g][m]);
            }
        }
        for (int g = 0; g < G; ++g)
            for (int m = 0; m < 4; ++m)
                store (sum[g][m], y[g], j + m * lanes);
    }
}

void Convolve (const float* h, int taps, const float* x, float* y, int n)
{
    ConvolveBank<1> (&h, taps, x, &y, n);
}

void ConvolveThree (const float* const* h, int taps, const float* x, float* const* y, int n)
{
    ConvolveBank<3> (h, taps, x, y, n);
}
} // namespace HWY_NAMESPACE
} // namespace kt
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace kt
{
HWY_EXPORT (ApplyGains);
HWY_EXPORT (AllZero);
HWY_EXPORT (DbToGains);
HWY_EXPORT (GainsToDb);
HWY_EXPORT (SoftClipRun);
HWY_EXPORT (FinitePeak);
HWY_EXPORT (LargestMagnitude);
HWY_EXPORT (Convolve);
HWY_EXPORT (ConvolveThree);

void dbToGains (const float* db, float* gain, int n) noexcept { HWY_DYNAMIC_DISPATCH (DbToGains) (db, gain, n); }
void gainsToDb (const float* gain, float* db, int n) noexcept { HWY_DYNAMIC_DISPATCH (GainsToDb) (gain, db, n); }
void softClipRun (const float* in, float* out, float* depthDb, int n, float ceiling, float knee) noexcept
{
    HWY_DYNAMIC_DISPATCH (SoftClipRun) (in, out, depthDb, n, ceiling, knee);
}
void applyGains (const float* gain, float* left, float* right, int n) noexcept { HWY_DYNAMIC_DISPATCH (ApplyGains) (gain, left, right, n); }
bool allZero (const float* x, int n) noexcept { return HWY_DYNAMIC_DISPATCH (AllZero) (x, n); }
float finitePeak (const float* a, const float* b, int n) noexcept { return HWY_DYNAMIC_DISPATCH (FinitePeak) (a, b, n); }
bool allFinite (const float* a, const float* b, int n) noexcept { return finitePeak (a, b, n) >= 0.0f; }
float largestMagnitude (const float* a, const float* b, int n) noexcept { return HWY_DYNAMIC_DISPATCH (LargestMagnitude) (a, b, n); }
void convolve (const float* h, int taps, const float* x, float* y, int n) noexcept { HWY_DYNAMIC_DISPATCH (Convolve) (h, taps, x, y, n); }
void convolveThree (const float* const* h, int taps, const float* x, float* const* y, int n) noexcept
{
    HWY_DYNAMIC_DISPATCH (ConvolveThree) (h, taps, x, y, n);
}
} // namespace kt
#endif
