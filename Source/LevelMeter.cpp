/*
 * Draws one level meter and its lamp directly in faceplate coordinates. setReading converts the
 * linear peak hold to a lit-segment count and checks whether the segments or the lamp changed,
 * repainting only then. paint redraws the segment column and the lamp, with its bezel and legend,
 * from the stored level and limiter state.
 */
#include "LevelMeter.h"

#include "EditorConstants.h"

using namespace editorconstants;

LevelMeter::LevelMeter (Side whichSide, juce::Image faceplateArt) : side (whichSide), faceplate (std::move (faceplateArt))
{
    setInterceptsMouseClicks (false, false);
    // The segments and the lamp with its surround and legend.
    const auto segments = juce::Rectangle<float> (meterX() - 11.0f, 365.0f, 22.0f, 83.0f);
    const auto lamp = juce::Rectangle<float> (lampX() - 22.0f, 451.0f, 44.0f, 32.0f);
    // On the input side (meterX 62, lampX 60) the union runs from x 38 to 82 and from y 365 to
    // 483.
    setBounds (segments.getUnion (lamp).getSmallestIntegerContainer());
}

bool LevelMeter::setReading (float peakHold, bool limiterActive)
{
    // Zero or below counts as -60 dB, which lights nothing.
    const auto segmentsFor = [] (float linear) { return litSegments (linear > 0.0f ? 20.0f * std::log10 (linear) : -60.0f); };
    // The output lamp follows the limiter; the input lamp lights at 0.999 linear or more.
    const bool lampChange = side == Side::output ? limiterActive != limiting : (peakHold >= 0.999f) != (level >= 0.999f);
    // A peak hold of 0.5 is about -6.02 dB, just under the -6 dB threshold, so 17 segments light.
    const bool changed = lampChange || segmentsFor (peakHold) != segmentsFor (level);
    // Stored even when nothing changed, so the next call compares against the latest reading.
    level = peakHold;
    limiting = limiterActive;
    if (changed)
        repaint();
    return changed;
}

int LevelMeter::litSegments (float dB) noexcept
{
    int lit = 0;
    // Thresholds climb by 3 dB from -57 to 0, so the last segment that passes gives the count; a
    // NaN passes none.
    for (int i = 0; i < 20; ++i)
        if (dB >= (float) (3 * (i + 1) - 60))
            lit = i + 1;
    return lit;
}

void LevelMeter::paint (juce::Graphics& g)
{
    g.setOrigin (-getX(), -getY()); // faceplate coordinates from here on
    const bool isOutput = side == Side::output;
    const float x = meterX();
    const float dB = level > 0.0f ? juce::jmax (-60.0f, 20.0f * std::log10 (level)) : -60.0f;

    const float left = x - 11.0f;
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (juce::roundToInt (left), 365, 22, 83);
        g.setColour (juce::Colour (0xff100b07));
        g.fillRect (juce::Rectangle<float> (left, 365.0f, 22.0f, 83.0f));
        const int lit = litSegments (dB);
        for (int i = 0; i < 20; ++i)
        {
            // Segments are drawn from the bottom at y 444 upward, 4 pixels apart; segments 18 and
            // 19 light red.
            g.setColour (i < lit ? (i >= 18 ? redLed : amber) : juce::Colour (0xff362312));
            g.fillRoundedRectangle ({ x - 5.0f, 444.0f - 4.0f * (float) i, 10.0f, 2.2f }, 0.5f);
        }
    }

    const float lx = lampX();
    const bool lampLit = isOutput ? limiting : level >= 0.999f;
    const juce::Colour lampColour (isOutput ? (lampLit ? 0xffffb326 : 0xff382714) : (lampLit ? 0xffff4b2b : 0xff361716));

    if (faceplate.isValid())
    {
        // The surround's gradient samples the faceplate art at x 690 or 78, at heights 451 and
        // 470, so the patch behind the lamp blends into the art around it.
        const int sx = isOutput ? 690 : 78;
        g.setGradientFill (juce::ColourGradient (faceplate.getPixelAt (sx, 451), lx, 451.0f, faceplate.getPixelAt (sx, 470), lx, 483.0f, false));
        g.fillRect ((int) lx - 22, 451, 44, 32);
    }

    g.setColour (juce::Colour (0xff3d3830));
    g.fillEllipse (lx - 8.0f, 453.0f, 16.0f, 16.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffc2b9a6), lx - 5.0f, 454.0f, juce::Colour (0xff544d43), lx + 5.0f, 468.0f, false));
    g.fillEllipse (lx - 7.5f, 453.5f, 15.0f, 15.0f);
    g.setColour (juce::Colour (0xff17130e));
    g.fillEllipse (lx - 6.5f, 454.5f, 13.0f, 13.0f);
    g.setGradientFill (juce::ColourGradient (lampColour, lx - 2.0f, 458.0f, lampColour.darker (0.65f), lx + 4.0f, 466.0f, true));
    g.fillEllipse (lx - 5.7f, 455.3f, 11.4f, 11.4f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (lampLit ? 0x61 : 0x1a)));
    g.fillEllipse (lx - 3.0f, 457.0f, 3.5f, 1.5f);

    g.setColour (juce::Colour (0xff38332c));
    g.setFont (juce::Font (6.5f, juce::Font::bold));
    g.drawText (isOutput ? "CEILING" : "OVL", juce::Rectangle<int> ((int) lx - 18, 474, 36, 9), juce::Justification::centred, false);
}
