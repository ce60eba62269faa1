// Compiled once per vector target by Highway; CrossoverTree::process dispatches to the best one.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/CrossoverTree.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include "dsp/CrossoverTree.h"

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace kt
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR
/** One section of four lanes in plain floats, for processors without vectors of four. */
struct Lanes
{
    explicit Lanes (const BiquadLanes& s) : b0 (s.b0), b1 (s.b1), b2 (s.b2), a1 (s.a1), a2 (s.a2), z1 (s.z1), z2 (s.z2) {}
    std::array<float, 4> b0, b1, b2, a1, a2, z1, z2;

    std::array<float, 4> step (std::array<float, 4> x) noexcept
    {
        std::array<float, 4> y;
        for (size_t k = 0; k < 4; ++k)
        {
            y[k] = b0[k] * x[k] + z1[k];
            z1[k] = b1[k] * x[k] - a1[k] * y[k] + z2[k];
            z2[k] = b2[k] * x[k] - a2[k] * y[k];
        }
        return y;
    }
    void store (BiquadLanes& s) const noexcept { s.z1 = z1, s.z2 = z2; }
};

void ProcessTree (CrossoverTree& tree, const float* left, const float* right, int n, StereoSample* const* bands)
{
    std::array<Lanes, 8> split { Lanes (tree.splits[0]), Lanes (tree.splits[1]), Lanes (tree.splits[2]), Lanes (tree.splits[3]),
                                 Lanes (tree.splits[4]), Lanes (tree.splits[5]), Lanes (tree.splits[6]), Lanes (tree.splits[7]) };
    std::array<Lanes, 3> align { Lanes (tree.alignment[0]), Lanes (tree.alignment[1]), Lanes (tree.alignment[2]) };
    for (int i = 0; i < n; ++i)
    {
        std::array<float, 4> x { left[i], right[i], left[i], right[i] };
        std::array<std::array<float, 4>, 4> out;
        for (size_t k = 0; k < 4; ++k)
        {
            out[k] = split[2 * k + 1].step (split[2 * k].step (x));
            x = { out[k][2], out[k][3], out[k][2], out[k][3] };
        }
        const auto a = align[1].step (align[0].step ({ out[0][0], out[0][1], out[1][0], out[1][1] }));
        const auto c = align[2].step ({ a[0], a[1], out[2][0], out[2][1] });
        bands[0][i] = { c[0], c[1] };
        bands[1][i] = { a[2], a[3] };
        bands[2][i] = { c[2], c[3] };
        bands[3][i] = { out[3][0], out[3][1] };
        bands[4][i] = { x[0], x[1] };
    }
    for (size_t k = 0; k < 8; ++k)
        split[k].store (tree.splits[k]);
    for (size_t k = 0; k < 3; ++k)
        align[k].store (tree.alignment[k]);
}
#else
using D = hn::FixedTag<float, 4>;
using V = decltype (hn::Zero (D()));

/** One section of four lanes (or, where the processor has vectors of eight, two sections side by
    side) held in vector registers for the run. Multiplies and adds stay separate (no fused
    multiply-add) so every lane rounds as a scalar Biquad does. */
template <class DT>
struct Lanes
{
    using VT = decltype (hn::Zero (DT()));

    explicit Lanes (const BiquadLanes& s)
        : b0 (load (s.b0)), b1 (load (s.b1)), b2 (load (s.b2)), a1 (load (s.a1)), a2 (load (s.a2)), z1 (load (s.z1)), z2 (load (s.z2))
    {
    }
    /** Two sections: the first in the lower four lanes, the second in the upper four. */
    Lanes (const BiquadLanes& lower, const BiquadLanes& upper)
        : b0 (join (lower.b0, upper.b0)), b1 (join (lower.b1, upper.b1)), b2 (join (lower.b2, upper.b2)), a1 (join (lower.a1, upper.a1)),
          a2 (join (lower.a2, upper.a2)), z1 (join (lower.z1, upper.z1)), z2 (join (lower.z2, upper.z2))
    {
    }
    VT b0, b1, b2, a1, a2, z1, z2;

    HWY_INLINE VT step (VT x) noexcept
    {
        const VT y = hn::Add (hn::Mul (b0, x), z1);
        z1 = hn::Add (hn::Sub (hn::Mul (b1, x), hn::Mul (a1, y)), z2);
        z2 = hn::Sub (hn::Mul (b2, x), hn::Mul (a2, y));
        return y;
    }
    void store (BiquadLanes& s) const noexcept
    {
        hn::Store (z1, DT(), s.z1.data());
        hn::Store (z2, DT(), s.z2.data());
    }
    void store (BiquadLanes& lower, BiquadLanes& upper) const noexcept
    {
        const hn::Half<DT> dh;
        hn::Store (hn::LowerHalf (dh, z1), dh, lower.z1.data());
        hn::Store (hn::UpperHalf (dh, z1), dh, upper.z1.data());
        hn::Store (hn::LowerHalf (dh, z2), dh, lower.z2.data());
        hn::Store (hn::UpperHalf (dh, z2), dh, upper.z2.data());
    }

private:
    static VT load (const std::array<float, 4>& values) noexcept { return hn::Load (DT(), values.data()); }
    static VT join (const std::array<float, 4>& lower, const std::array<float, 4>& upper) noexcept
    {
        const hn::Half<DT> dh;
        return hn::Combine (DT(), hn::Load (dh, upper.data()), hn::Load (dh, lower.data()));
    }
};

void ProcessTree (CrossoverTree& tree, const float* left, const float* right, int n, StereoSample* const* bands)
{
    const D d;
    const hn::Half<D> dh;
    Lanes<D> s0 (tree.splits[0]), s1 (tree.splits[1]), s2 (tree.splits[2]), s3 (tree.splits[3]);
    const auto storePair = [&] (auto half, int band, int i) {
        hn::StoreU (half, dh, &bands[band][i].left);
    };
#if HWY_TARGET == HWY_AVX2 || HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
    // Vectors of eight: once the second split is done, the rest of the splits and the phase
    // alignment are independent of each other, so each step runs a split section in the lower
    // four lanes and an alignment section in the upper four.
    using D8 = hn::FixedTag<float, 8>;
    const D8 d8;
    Lanes<D8> s4al0 (tree.splits[4], tree.alignment[0]), s5al1 (tree.splits[5], tree.alignment[1]);
    Lanes<D8> s6al2 (tree.splits[6], tree.alignment[2]);
    Lanes<D> s7 (tree.splits[7]);
    for (int i = 0; i < n; ++i)
    {
        HWY_ALIGN float in[4] = { left[i], right[i], left[i], right[i] };
        // Each split: lanes low left, low right, high left, high right; the highs go on.
        const V v0 = s1.step (s0.step (hn::Load (d, in)));
        const V v1 = s3.step (s2.step (hn::ConcatUpperUpper (d, v0, v0)));
        // Lower: the third split's two sections; upper: bands 0 and 1 through 420 / 1600 Hz, then
        // 1600 / 5200 Hz.
        const auto third = s5al1.step (s4al0.step (hn::Combine (d8, hn::ConcatLowerLower (d, v1, v0), hn::ConcatUpperUpper (d, v1, v1))));
        const V v2 = hn::LowerHalf (d, third), a = hn::UpperHalf (d, third);
        // Lower: the fourth split's first section; upper: bands 0 and 2 through 5200 Hz.
        const auto fourth = s6al2.step (hn::Combine (d8, hn::ConcatLowerLower (d, v2, a), hn::ConcatUpperUpper (d, v2, v2)));
        const V v3 = s7.step (hn::LowerHalf (d, fourth));
        const V c = hn::UpperHalf (d, fourth);
        storePair (hn::LowerHalf (dh, c), 0, i);
        storePair (hn::UpperHalf (dh, a), 1, i);
        storePair (hn::UpperHalf (dh, c), 2, i);
        storePair (hn::LowerHalf (dh, v3), 3, i);
        storePair (hn::UpperHalf (dh, v3), 4, i);
    }
    s4al0.store (tree.splits[4], tree.alignment[0]);
    s5al1.store (tree.splits[5], tree.alignment[1]);
    s6al2.store (tree.splits[6], tree.alignment[2]);
    s7.store (tree.splits[7]);
#else
    Lanes<D> s4 (tree.splits[4]), s5 (tree.splits[5]), s6 (tree.splits[6]), s7 (tree.splits[7]);
    Lanes<D> al0 (tree.alignment[0]), al1 (tree.alignment[1]), al2 (tree.alignment[2]);
    for (int i = 0; i < n; ++i)
    {
        HWY_ALIGN float in[4] = { left[i], right[i], left[i], right[i] };
        // Each split: lanes low left, low right, high left, high right; the highs go on.
        const V v0 = s1.step (s0.step (hn::Load (d, in)));
        const V v1 = s3.step (s2.step (hn::ConcatUpperUpper (d, v0, v0)));
        const V v2 = s5.step (s4.step (hn::ConcatUpperUpper (d, v1, v1)));
        const V v3 = s7.step (s6.step (hn::ConcatUpperUpper (d, v2, v2)));
        // Bands 0 and 1 through 420 / 1600 Hz, then 1600 / 5200 Hz; bands 0 and 2 through 5200 Hz.
        const V a = al1.step (al0.step (hn::ConcatLowerLower (d, v1, v0)));
        const V c = al2.step (hn::ConcatLowerLower (d, v2, a));
        storePair (hn::LowerHalf (dh, c), 0, i);
        storePair (hn::UpperHalf (dh, a), 1, i);
        storePair (hn::UpperHalf (dh, c), 2, i);
        storePair (hn::LowerHalf (dh, v3), 3, i);
        storePair (hn::UpperHalf (dh, v3), 4, i);
    }
    const Lanes<D>* rest[4] = { &s4, &s5, &s6, &s7 };
    for (size_t k = 0; k < 4; ++k)
        rest[k]->store (tree.splits[k + 4]);
    al0.store (tree.alignment[0]);
    al1.store (tree.alignment[1]);
    al2.store (tree.alignment[2]);
#endif
    const Lanes<D>* first[4] = { &s0, &s1, &s2, &s3 };
    for (size_t k = 0; k < 4; ++k)
        first[k]->store (tree.splits[k]);
}
#endif
} // namespace HWY_NAMESPACE
} // namespace kt
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace kt
{
HWY_EXPORT (ProcessTree);

void CrossoverTree::prepare (const std::array<float, 4>& crossoverHz, double sampleRate) noexcept
{
    for (size_t k = 0; k < 4; ++k)
    {
        StereoLR4Split split;
        split.setFrequency (crossoverHz[k], sampleRate);
        for (auto* stage : { &splits[2 * k], &splits[2 * k + 1] })
        {
            stage->setLane (0, split.lowSection());
            stage->setLane (1, split.lowSection());
            stage->setLane (2, split.highSection());
            stage->setLane (3, split.highSection());
        }
    }

    // A lower band passes the allpass of every split above its own.
    const auto allpass = [&] (size_t k) {
        StereoLR4Allpass a;
        a.setFrequency (crossoverHz[k], sampleRate);
        return a.section();
    };
    const Biquad at420 = allpass (1), at1600 = allpass (2), at5200 = allpass (3);
    const Biquad lanes[3][2] = { { at420, at1600 }, { at1600, at5200 }, { at5200, at5200 } };
    for (size_t step = 0; step < 3; ++step)
        for (int lane = 0; lane < 4; ++lane)
            alignment[step].setLane (lane, lanes[step][lane / 2]);
    reset();
}

void CrossoverTree::reset() noexcept
{
    for (auto& s : splits)
        s.reset();
    for (auto& s : alignment)
        s.reset();
}

void CrossoverTree::process (const float* left, const float* right, int n, StereoSample* const* bands) noexcept
{
    HWY_DYNAMIC_DISPATCH (ProcessTree) (*this, left, right, n, bands);
}
} // namespace kt
#endif
