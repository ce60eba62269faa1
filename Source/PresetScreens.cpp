/*
 * Draws the preset's name and description as 5x7 dot-matrix text into two cached images and
 * composites them. paint reads the preset index and the bypass state; only when either differs
 * from what was last drawn does redraw clear both images and render them again. drawTextScreen
 * lays out the lines: it centres the block vertically, closes up the letters of lines too long for
 * the window and can centre the first line. drawDotText then draws one glowing dot for each set
 * bit of each character's glyph rows, all in faceplate coordinates.
 */
#include "PresetScreens.h"

#include "DotMatrixFont.h"
#include "EditorConstants.h"
#include "Parameters.h"
#include "dsp/Presets.h"

using namespace editorconstants;

namespace
{
/** The colour with its alpha byte replaced: 0 at or below 0, 255 at or above 1, else the nearest. */
juce::Colour atAlpha (juce::Colour c, float a) { return c.withAlpha (juce::jlimit (0.0f, 1.0f, a)); }

/** A lit dot of size s at level (0 ... 1): outer glow, inner glow and core. */
void drawDot (juce::Graphics& g, float x, float y, float s, juce::Colour colour, float level)
{
    // The outer glow is 3.2 dot sizes wide but never under 2.6 px, centred on the dot: for s = 1.1
    // it is 3.52 wide, starting 1.21 before the dot.
    const float outer = juce::jmax (3.2f * s, 2.6f);
    g.setColour (atAlpha (colour, 0.12f * level));
    g.fillEllipse (x - (outer - s) / 2.0f, y - (outer - s) / 2.0f, outer, outer);
    g.setColour (atAlpha (colour, 0.3f * level));
    // 1.7 dot sizes wide and starting 0.35 s before the dot, so it is centred on the core.
    g.fillEllipse (x - 0.35f * s, y - 0.35f * s, 1.7f * s, 1.7f * s);
    g.setColour (atAlpha (colour, level));
    g.fillRoundedRectangle (x, y, s, s, 0.22f * s);
}

// Top-left corners of the two cached images in faceplate coordinates; they match the 160 x 34 and
// 220 x 60 image sizes.
const juce::Point<int> namePosition { 259, 98 }, descriptionPosition { 229, 164 };
} // namespace

PresetScreens::PresetScreens (juce::AudioProcessorValueTreeState& state) : parameters (state)
{
    // Clicks pass through to the faceplate controls underneath.
    setInterceptsMouseClicks (false, false);
    // The union of both screens: x 229 to 449, y 98 to 224.
    setBounds (juce::Rectangle<int> (namePosition.x, namePosition.y, 160, 34)
                   .getUnion (juce::Rectangle<int> (descriptionPosition.x, descriptionPosition.y, 220, 60)));
}

void PresetScreens::paint (juce::Graphics& g)
{
    // preset and brightness start at -1, so the first paint always redraws.
    const int presetNow = parameterview::presetIndex (parameters);
    const float brightnessNow = parameterview::isOn (parameters, ParameterIds::bypass) ? kDimmedBrightness : 1.0f;
    if (presetNow != preset || brightnessNow != brightness)
    {
        preset = presetNow;
        brightness = brightnessNow;
        redraw();
    }

    // Each image is drawn at its faceplate position after this shift.
    g.setOrigin (-getX(), -getY()); // faceplate coordinates from here on
    g.setOpacity (1.0f); // images take the context's opacity: never the last fill colour's alpha
    g.drawImageAt (nameScreen, namePosition.x, namePosition.y);
    g.drawImageAt (descriptionScreen, descriptionPosition.x, descriptionPosition.y);
}

void PresetScreens::redraw()
{
    const auto& p = kt::kPresets[(size_t) preset];

    // Both images are cleared first because the dots are partly transparent and would pile up over
    // the old text.
    nameScreen.clear (nameScreen.getBounds());
    {
        juce::Graphics sg (nameScreen);
        // Shifts faceplate coordinates into the image: this area is under 200 wide, so its window
        // is (259, 98, 160, 34), exactly the image.
        sg.setOrigin (-namePosition.x, -namePosition.y);
        drawTextScreen (sg, { 251.0f, 91.0f, 176.0f, 48.0f }, juce::StringArray (p.name), 1.1f, 1.82f, 11.3f, 14.0f, true);
    }

    juce::StringArray description;
    for (const char* line : p.descriptionLines)
        description.add (line);
    descriptionScreen.clear (descriptionScreen.getBounds());
    {
        juce::Graphics sg (descriptionScreen);
        sg.setOrigin (-descriptionPosition.x, -descriptionPosition.y);
        // Width 268 selects the large window (229, 164, 220, 60), again exactly this image.
        drawTextScreen (sg, { 205.0f, 147.0f, 268.0f, 95.0f }, description, 0.76f, 1.1f, 7.15f, 14.4f, false);
    }
}

void PresetScreens::drawDotText (juce::Graphics& g, const juce::String& text, float x, float y, float s, float p, float a,
                                 juce::Colour colour) const
{
    // Brightness scales every dot's alpha, which is how the bypass dimming shows.
    const float level = juce::jlimit (0.0f, 1.0f, brightness);
    for (int i = 0; i < text.length(); ++i)
    {
        const auto c = text[i];
        // Characters outside 1 ... 127 fall back to a space; a null glyph leaves an empty cell,
        // since x follows the character index.
        const auto* rows = dotfont::glyph5x7 (c > 0 && c < 128 ? (char) c : ' ');
        if (rows == nullptr)
            continue;
        // Each of the 7 rows holds 5 columns, bit 4 being the leftmost.
        for (int j = 0; j < 7; ++j)
            for (int k = 0; k < 5; ++k)
                if ((rows[j] >> (4 - k)) & 1)
                    drawDot (g, x + (float) i * a + (float) k * p, y + (float) j * p, s, colour, level);
    }
}

void PresetScreens::drawTextScreen (juce::Graphics& g, juce::Rectangle<float> area, const juce::StringArray& lines, float dotSize,
                                    float pitch, float advance, float lineHeight, bool centreFirstLine) const
{
    // The window is chosen by the area's width alone.
    const bool small = area.getWidth() < 200.0f;
    const juce::Rectangle<float> window = small ? juce::Rectangle<float> (area.getX() + 8.0f, area.getY() + 7.0f, 160.0f, 34.0f)
                                                : juce::Rectangle<float> (area.getX() + 24.0f, area.getY() + 17.0f, 220.0f, 60.0f);
    if (lines.isEmpty())
        return;

    // Restores the clip when the function returns.
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (window.toNearestInt());

    const int n = lines.size();
    // A line is 6 pitches plus one dot high: one name line at pitch 1.82 and dot 1.1 is 12.02
    // high, so top = 98 + 17 - 6.01 = 108.99.
    const float blockHeight = (float) (n - 1) * lineHeight + 6.0f * pitch + dotSize;
    const float top = window.getY() + window.getHeight() / 2.0f - blockHeight / 2.0f;
    // The last character adds 4 pitches plus one dot instead of a full advance.
    const auto widthOf = [&] (int characters, float a) { return characters > 0 ? (float) (characters - 1) * a + 4.0f * pitch + dotSize : 0.0f; };

    for (int i = 0; i < n; ++i)
    {
        const auto line = lines[i].toUpperCase();
        const int characters = line.length();
        float x = window.getX() + 2.0f;
        float a = advance;

        // A line too long for the window keeps its text and closes up its letters to fit.
        const float room = window.getWidth() - 2.0f;
        // For the description (advance 7.15, pitch 1.1, dot 0.76, room 218), lines of 31 or more
        // characters overflow; 32 characters get an advance of (218 - 5.16) / 31 = 6.87.
        if (characters > 1 && widthOf (characters, a) > room)
            a = (room - 4.0f * pitch - dotSize) / (float) (characters - 1);

        if (i == 0 && centreFirstLine)
            x = window.getX() + window.getWidth() / 2.0f - widthOf (characters, a) / 2.0f;
        // Each line sits lineHeight below the previous one.
        drawDotText (g, line, x, top + (float) i * lineHeight, dotSize, pitch, a, amber);
    }
}
