// Compiled once per vector target by Highway; a dot's pixels are blended by the best one.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "DotRasterizer.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include "DotRasterizer.h"

#include <hwy/highway.h>

#include <cmath>
#include <cstdint>

HWY_BEFORE_NAMESPACE();
namespace dots
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

/** One dot of span x span pixels from (left, top), keep[k] the share of pixel k's colour that stays
    (1 where the dot does not reach), blended in the dot's colour: each channel becomes
    colour * (1 - keep) * 255 + channel * keep, rounded to the nearest integer (ties to even) and
    limited to 0 ... 255. colour holds the four channels in the pixel's byte order. */
void BlendDot (const juce::Image::BitmapData& bitmap, int left, int top, int span, const float* keep, const float* colour)
{
#if HWY_TARGET != HWY_SCALAR
    // The four channels of a pixel as the lanes of one vector.
    const hn::FixedTag<float, 4> df;
    const hn::FixedTag<std::int32_t, 4> di;
    const hn::FixedTag<std::uint8_t, 4> d8;
    const auto source = hn::LoadU (df, colour);
#endif
    for (int j = 0; j < span; ++j)
    {
        const int yy = top + j;
        if (yy < 0 || yy >= bitmap.height)
            continue;
        for (int i = 0; i < span; ++i)
        {
            const int xx = left + i;
            if (xx < 0 || xx >= bitmap.width)
                continue;
            const float stays = keep[j * span + i];
            const float a = 1.0f - stays;
            if (a <= 0.0f)
                continue;
            auto* p = bitmap.getPixelPointer (xx, yy);
#if HWY_TARGET != HWY_SCALAR
            const auto destination = hn::ConvertTo (df, hn::PromoteTo (di, hn::LoadU (d8, p)));
            const auto mixed = hn::Add (hn::Mul (hn::Mul (source, hn::Set (df, a)), hn::Set (df, 255.0f)),
                                        hn::Mul (destination, hn::Set (df, stays)));
            const auto rounded = hn::Min (hn::Max (hn::NearestInt (mixed), hn::Zero (di)), hn::Set (di, 255));
            hn::StoreU (hn::DemoteTo (d8, rounded), d8, p);
#else
            for (int c = 0; c < 4; ++c)
                p[c] = (std::uint8_t) juce::jlimit (0, 255, juce::roundToInt (colour[c] * a * 255.0f + (float) p[c] * stays));
#endif
        }
    }
}
} // namespace HWY_NAMESPACE
} // namespace dots
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace dots
{
HWY_EXPORT (BlendDot);
} // namespace dots

namespace
{
/** Fraction of the pixel (px, py) covered by a shape, by 8 x 8 supersampling. */
template <typename Inside>
float pixelCoverage (int px, int py, Inside inside)
{
    constexpr int n = 8;
    int hits = 0;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            if (inside ((float) px + ((float) i + 0.5f) / n, (float) py + ((float) j + 0.5f) / n))
                ++hits;
    return (float) hits / (float) (n * n);
}

bool inEllipse (float x, float y, float left, float top, float diameter)
{
    const float r = diameter * 0.5f;
    const float dx = x - (left + r), dy = y - (top + r);
    return dx * dx + dy * dy <= r * r;
}

bool inRoundedSquare (float x, float y, float left, float top, float size, float corner)
{
    if (x < left || y < top || x > left + size || y > top + size)
        return false;
    const float cx = juce::jlimit (left + corner, left + size - corner, x);
    const float cy = juce::jlimit (top + corner, top + size - corner, y);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= corner * corner;
}
} // namespace

DotRasterizer::DotRasterizer()
{
    // The dot of size s = 0.66: outer glow 2.6 wide, inner glow 1.7 s, core s with corner 0.22 s,
    // all centred on the core.
    constexpr float s = 0.66f;
    for (int py = 0; py < phases; ++py)
        for (int px = 0; px < phases; ++px)
        {
            auto& c = coverage[(size_t) (py * phases + px)];
            const float x = (float) px / phases, y = (float) py / phases;
            for (int j = 0; j < span; ++j)
                for (int i = 0; i < span; ++i)
                {
                    const int pxl = origin + i, pyl = origin + j;
                    const size_t k = (size_t) (j * span + i);
                    c.outer[k] = pixelCoverage (pxl, pyl, [&] (float u, float v) { return inEllipse (u, v, x - 0.97f, y - 0.97f, 2.6f); });
                    c.inner[k] = pixelCoverage (pxl, pyl, [&] (float u, float v) { return inEllipse (u, v, x - 0.35f * s, y - 0.35f * s, 1.7f * s); });
                    c.core[k] = pixelCoverage (pxl, pyl, [&] (float u, float v) { return inRoundedSquare (u, v, x, y, s, 0.22f * s); });
                }
        }
}

void DotRasterizer::draw (juce::Image::BitmapData& bitmap, float x, float y, juce::Colour colour, float level) const noexcept
{
    level = juce::jlimit (0.0f, 1.0f, level);
    if (level <= 0.0f)
        return;

    int ix = (int) std::floor (x), iy = (int) std::floor (y);
    int fx = juce::roundToInt ((x - (float) ix) * phases), fy = juce::roundToInt ((y - (float) iy) * phases);
    if (fx == phases)
        fx = 0, ++ix;
    if (fy == phases)
        fy = 0, ++iy;
    const auto& c = coverage[(size_t) (fy * phases + fx)];

    // The three layers painted one over another in the same colour: the share of each pixel's
    // colour that stays.
    std::array<float, span * span> keep;
    for (size_t k = 0; k < keep.size(); ++k)
        keep[k] = (1.0f - 0.12f * level * c.outer[k]) * (1.0f - 0.3f * level * c.inner[k]) * (1.0f - level * c.core[k]);

    float channels[4];
    channels[juce::PixelARGB::indexA] = 1.0f;
    channels[juce::PixelARGB::indexR] = colour.getFloatRed();
    channels[juce::PixelARGB::indexG] = colour.getFloatGreen();
    channels[juce::PixelARGB::indexB] = colour.getFloatBlue();
    HWY_DYNAMIC_DISPATCH (dots::BlendDot) (bitmap, ix + origin, iy + origin, span, keep.data(), channels);
}
#endif
