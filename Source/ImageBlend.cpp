// Compiled once per vector target by Highway; blendImageOver dispatches to the best one.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "ImageBlend.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include "ImageBlend.h"

#include <hwy/highway.h>

#include <algorithm>
#include <cstdint>

HWY_BEFORE_NAMESPACE();
namespace faceplate
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

/** The renderer's premultiplied blend of a source pixel over a destination pixel, the source's
    alpha scaled by extraAlpha / 256: two 8-bit channels at a time in the even and odd bytes of a
    32-bit pixel, exactly as the framework's PixelARGB::blend computes them. */
template <class D, class V>
HWY_INLINE V BlendPixels (D d, V destination, V source, V extraAlpha)
{
    const V channels = hn::Set (d, 0x00ff00ffu);
    const auto maskComponents = [&] (V x) { return hn::And (hn::ShiftRight<8> (x), channels); };
    const auto clampComponents = [&] (V x) {
        return hn::And (hn::Or (x, hn::Sub (hn::Set (d, 0x01000100u), maskComponents (x))), channels);
    };
    V rb = maskComponents (hn::Mul (extraAlpha, hn::And (source, channels)));
    V ag = maskComponents (hn::Mul (extraAlpha, hn::And (hn::ShiftRight<8> (source), channels)));
    const V alpha = hn::Sub (hn::Set (d, 0x100u), hn::ShiftRight<16> (ag));
    rb = hn::Add (rb, maskComponents (hn::Mul (hn::And (destination, channels), alpha)));
    ag = hn::Add (ag, maskComponents (hn::Mul (hn::And (hn::ShiftRight<8> (destination), channels), alpha)));
    return hn::Or (clampComponents (rb), hn::ShiftLeft<8> (clampComponents (ag)));
}

void BlendRow (std::uint32_t* destination, const std::uint32_t* source, int n, std::uint32_t extraAlpha)
{
    const hn::ScalableTag<std::uint32_t> d;
    const int lanes = (int) hn::Lanes (d);
    const auto extra = hn::Set (d, extraAlpha);
    int x = 0;
    for (; x + lanes <= n; x += lanes)
    {
        // Transparent source pixels leave the destination as it is: most of a frame is dark.
        const auto from = hn::LoadU (d, source + x);
        if (! hn::AllTrue (d, hn::Eq (from, hn::Zero (d))))
            hn::StoreU (BlendPixels (d, hn::LoadU (d, destination + x), from, extra), d, destination + x);
    }
    const hn::CappedTag<std::uint32_t, 1> one;
    for (; x < n; ++x)
        hn::StoreU (BlendPixels (one, hn::LoadU (one, destination + x), hn::LoadU (one, source + x), hn::Set (one, extraAlpha)), one,
                    destination + x);
}

/** Every row: its first pixel at firstAlpha, the rest at runAlpha (strides in bytes). */
void BlendRows (std::uint8_t* destination, int destinationStride, const std::uint8_t* source, int sourceStride, int width, int height,
                std::uint32_t firstAlpha, std::uint32_t runAlpha)
{
    for (int y = 0; y < height; ++y)
    {
        auto* d = reinterpret_cast<std::uint32_t*> (destination + y * destinationStride);
        const auto* s = reinterpret_cast<const std::uint32_t*> (source + y * sourceStride);
        BlendRow (d, s, std::min (1, width), firstAlpha);
        BlendRow (d + 1, s + 1, width - 1, runAlpha);
    }
}
} // namespace HWY_NAMESPACE
} // namespace faceplate
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace faceplate
{
HWY_EXPORT (BlendRows);
} // namespace faceplate

void blendImageOver (juce::Image& destination, const juce::Image& source, float opacity) noexcept
{
    jassert (destination.getFormat() == juce::Image::ARGB && source.getFormat() == juce::Image::ARGB);
    jassert (destination.getBounds() == source.getBounds());
    const int width = juce::jmin (destination.getWidth(), source.getWidth());
    const int height = juce::jmin (destination.getHeight(), source.getHeight());

    // The renderer's opacity is the colour's 8-bit alpha plus one. It draws the first pixel of a
    // row at that, the rest as a run of full coverage (255 / 256 of it), and a run it would draw
    // at 254 or more it copies with the source's own alpha only: the same as an extra alpha of 256.
    const auto extraAlpha = (std::uint32_t) juce::Colours::black.withAlpha (opacity).getAlpha() + 1u;
    if (extraAlpha <= 1u || width <= 0 || height <= 0)
        return;
    const auto runCoverage = (255u * extraAlpha) >> 8;
    const auto runAlpha = runCoverage >= 0xfeu ? 0x100u : runCoverage;

    auto sourceHandle = source; // shares the pixels: the framework reads them through a non-const image
    juce::Image::BitmapData to (destination, 0, 0, width, height, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData from (sourceHandle, 0, 0, width, height, juce::Image::BitmapData::readOnly);
    HWY_DYNAMIC_DISPATCH (faceplate::BlendRows) (to.getLinePointer (0), to.lineStride, from.getLinePointer (0), from.lineStride, width, height,
                                                 extraAlpha, runAlpha);
}
#endif
