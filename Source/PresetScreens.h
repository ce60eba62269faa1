#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** The two dot-matrix text screens of the preset selector: the preset's name and its four-line
    description, in amber dots, dimmed while the processor is bypassed. They change only with the
    preset and the dimming, so each is drawn once into an image and composited from there. It
    reads the preset and bypass parameters when it paints, and draws in the faceplate's
    coordinates. */
class PresetScreens : public juce::Component
{
public:
    explicit PresetScreens (juce::AudioProcessorValueTreeState& parameters);

    void paint (juce::Graphics&) override;

private:
    void drawTextScreen (juce::Graphics&, juce::Rectangle<float> area, const juce::StringArray& lines, float dotSize, float pitch,
                         float advance, float lineHeight, bool centreFirstLine) const;
    void drawDotText (juce::Graphics&, const juce::String& text, float x, float y, float dotSize, float pitch, float advance,
                      juce::Colour colour) const;
    void redraw();

    juce::AudioProcessorValueTreeState& parameters;
    int preset = -1;
    float brightness = -1.0f;
    juce::Image nameScreen { juce::Image::ARGB, 160, 34, true };
    juce::Image descriptionScreen { juce::Image::ARGB, 220, 60, true };
};
