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

void ProcessTree (CrossoverTree& tree, const float* left, const float* right, int n, CrossoverTree::BandRuns& bands)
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
        bands[0][(size_t) i] = { c[0], c[1] };
        bands[1][(size_t) i] = { a[2], a[3] };
        bands[2][(size_t) i] = { c[2], c[3] };
        bands[3][(size_t) i] = { out[3][0], out[3][1] };
        bands[4][(size_t) i] = { x[0], x[1] };
    }
    for (size_t k = 0; k < 8; ++k)
        split[k].store (tree.splits[k]);
    for (size_t k = 0; k < 3; ++k)
        align[k].store (tree.alignment[k]);
}
#else
using D = hn::FixedTag<float, 4>;
using V = decltype (hn::Zero (D()));

/** One section of four lanes held in vector registers for the run. Multiplies and adds stay
    separate (no fused multiply-add) so every lane rounds as a scalar Biquad does. */
struct Lanes
{
    explicit Lanes (const BiquadLanes& s)
        : b0 (hn::Load (D(), s.b0.data())), b1 (hn::Load (D(), s.b1.data())), b2 (hn::Load (D(), s.b2.data())),
          a1 (hn::Load (D(), s.a1.data())), a2 (hn::Load (D(), s.a2.data())), z1 (hn::Load (D(), s.z1.data())),
          z2 (hn::Load (D(), s.z2.data()))
    {
    }
    V b0, b1, b2, a1, a2, z1, z2;

    HWY_INLINE V step (V x) noexcept
    {
        const V y = hn::Add (hn::Mul (b0, x), z1);
        z1 = hn::Add (hn::Sub (hn::Mul (b1, x), hn::Mul (a1, y)), z2);
        z2 = hn::Sub (hn::Mul (b2, x), hn::Mul (a2, y));
        return y;
    }
    void store (BiquadLanes& s) const noexcept
    {
        hn::Store (z1, D(), s.z1.data());
        hn::Store (z2, D(), s.z2.data());
    }
};

void ProcessTree (CrossoverTree& tree, const float* left, const float* right, int n, CrossoverTree::BandRuns& bands)
{
    const D d;
    const hn::Half<D> dh;
    Lanes s0 (tree.splits[0]), s1 (tree.splits[1]), s2 (tree.splits[2]), s3 (tree.splits[3]);
    Lanes s4 (tree.splits[4]), s5 (tree.splits[5]), s6 (tree.splits[6]), s7 (tree.splits[7]);
    Lanes al0 (tree.alignment[0]), al1 (tree.alignment[1]), al2 (tree.alignment[2]);
    const auto storePair = [&] (auto half, int band, int i) {
        hn::StoreU (half, dh, &bands[(size_t) band][(size_t) i].left);
    };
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
    const Lanes* split[8] = { &s0, &s1, &s2, &s3, &s4, &s5, &s6, &s7 };
    for (size_t k = 0; k < 8; ++k)
        split[k]->store (tree.splits[k]);
    al0.store (tree.alignment[0]);
    al1.store (tree.alignment[1]);
    al2.store (tree.alignment[2]);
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

void CrossoverTree::process (const float* left, const float* right, int n, BandRuns& bands) noexcept
{
    HWY_DYNAMIC_DISPATCH (ProcessTree) (*this, left, right, n, bands);
}
} // namespace kt
#endif
