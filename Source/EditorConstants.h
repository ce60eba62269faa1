#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

/** Colours, geometry and names shared by the editor's drawing code. */
namespace editorconstants
{
inline const juce::Colour amber { 0xffff9f16 };
inline const juce::Colour amberDim { 0xff5b2c05 };
inline const juce::Colour redLed { 0xffff3322 };

/** The lit area of the graph display. */
inline const juce::Rectangle<float> graphInner { 146.0f, 352.0f, 429.0f, 109.0f };

/** How bright the displays are while the processor is bypassed. */
inline constexpr float kDimmedBrightness = 0.28f;
} // namespace editorconstants
