#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The faceplate's custom controls: each replaces only the drawing of a framework button or slider. */
namespace faceplate
{
/** Draws the input knob: the cap image, which never turns, and a glowing amber pointer. */
class KnobLookAndFeel : public juce::LookAndFeel_V4
{
public:
    explicit KnobLookAndFeel (juce::Image knobImage) : knob (std::move (knobImage)) {}
    ~KnobLookAndFeel() override = default;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float position, float startAngle,
                           float endAngle, juce::Slider&) override;

    /** Pointer angle in radians, 0 straight up, clockwise positive: -135 ... +135 degrees. */
    static float pointerAngle (float position) noexcept;

private:
    juce::Image knob;
};

/** A key drawn from a rest and a pressed image; keys named "display" are invisible click areas. */
class ImageButton : public juce::Button
{
public:
    ImageButton (const juce::String& name, juce::Image rest, juce::Image pressed);
    ~ImageButton() override = default;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    juce::Image restImage, pressedImage;
};

/** A two-image toggle: the EXTREME key switch. */
class ImageToggle : public juce::Button
{
public:
    ImageToggle (const juce::String& name, juce::Image off, juce::Image on);
    ~ImageToggle() override = default;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    juce::Image offImage, onImage;
};

/** The BYPASS rocker: a face cut from the strip image, mapped onto a tilting trapezoid. */
class RockerToggle : public juce::Button
{
public:
    RockerToggle (const juce::String& name, juce::Image strip);
    ~RockerToggle() override = default;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    juce::Image strip, face, litFace;
};

/** The small AUTO input pill with its LED. */
class AutoInputToggle : public juce::Button
{
public:
    explicit AutoInputToggle (const juce::String& name) : juce::Button (name) {}
    ~AutoInputToggle() override = default;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

/** The underlined "See chain" text link. */
class ChainLink : public juce::TextButton
{
public:
    explicit ChainLink (const juce::String& name) : juce::TextButton (name) {}
    ~ChainLink() override = default;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};
} // namespace faceplate
