#pragma once

#include <juce_graphics/juce_graphics.h>

/** Blends an ARGB image over an ARGB image of the same size at an opacity, pixel for pixel as the
    framework's software renderer does for Graphics::setOpacity (opacity) then drawImageAt (source,
    0, 0), but without building an edge table and in plain integer arithmetic the compiler can
    vectorise. The graph display composes its afterglow frames with it. */
void blendImageOver (juce::Image& destination, const juce::Image& source, float opacity) noexcept;
