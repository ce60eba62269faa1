// Vector helpers for code compiled once per vector target by Highway (include it after
// foreach_target.h): a run walked in whole vectors and then one lane at a time, and the decibel
// conversions. The array forms in VectorMath.h use the same conversions, so a value converted
// inside a stage's own vector loop equals the same value converted by the arrays.
#if defined(KT_VECTOR_MATH_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef KT_VECTOR_MATH_INL_H_
#undef KT_VECTOR_MATH_INL_H_
#else
#define KT_VECTOR_MATH_INL_H_
#endif

#include "dsp/DspMath.h"

#include <hwy/contrib/math/math-inl.h>
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace kt
{
namespace HWY_NAMESPACE
{
/** Calls f (d, i) over a run of n values: whole vectors first, then the rest through the same
    operations on vectors of one lane, so a value's result never depends on where it falls. */
template <typename F>
HWY_INLINE void ForEachChunk (int n, F&& f)
{
    namespace hn = hwy::HWY_NAMESPACE;
    const hn::ScalableTag<float> d;
    const int lanes = (int) hn::Lanes (d);
    int i = 0;
    for (; i + lanes <= n; i += lanes)
        f (d, i);
    const hn::CappedTag<float, 1> one;
    for (; i < n; ++i)
        f (one, i);
}

/** 10^(dB / 20), lane by lane. */
template <class D, class V>
HWY_INLINE V DbToGain (D d, V db)
{
    namespace hn = hwy::HWY_NAMESPACE;
    return hn::Exp (d, hn::Mul (db, hn::Set (d, kDbToGainFactor)));
}

/** 20 log10 (max (gain, 1e-9)), lane by lane. */
template <class D, class V>
HWY_INLINE V GainToDb (D d, V gain)
{
    namespace hn = hwy::HWY_NAMESPACE;
    return hn::Mul (hn::Log (d, hn::Max (gain, hn::Set (d, 1.0e-9f))), hn::Set (d, kGainToDbFactor));
}
} // namespace HWY_NAMESPACE
} // namespace kt
HWY_AFTER_NAMESPACE();

#endif
