// Stage modules, blank covers, meter scales and the rack pieces built from them.

#include "Art.h"

#include <cmath>

namespace artgen
{

// Draws the pieces of the rack, the stage modules and their blank covers, as images, plus the
// meter scales of the middle housings. The module and cover images place each plate at its
// absolute faceplate position and take a fixed seed, so the metal texture, the light falloff and
// the screw angles come out identical on every run. drawModuleFront lays the plate and
// drawModuleWindows adds the label, lamp window, activity bar and lamp on top. The sprite sheet,
// the rack strip and the empty master row repeat them at a 36 px pitch. The middle housing sets
// its origin so that it can draw the meter scale in faceplate coordinates.
juce::String stageName (int module)
{
    // The rack label on one line.
    return juce::String (kt::kStageTable[(size_t) module].rackLabel).replaceCharacter ('\n', ' ');
}

//==================================================================================================
void drawModuleFront (juce::Graphics& g, juce::Rectangle<int> absArea, std::uint32_t seed, float screwRadius)
{
    // The shadow is drawn before the plate so it shows only as a 1 px darker rim below it (offset
    // 0, 1). The texture is cut at absArea itself, so its position in the faceplate's light
    // falloff matches the panel around it.
    const auto r = absArea.toFloat();
    juce::Path plate;
    plate.addRoundedRectangle (r, 1.0f);
    dropShadow (g, plate, juce::Colours::black.withAlpha (0.7f), 2, { 0, 1 });
    fillTextured (g, plate, metalTexture (finish::module(), absArea, seed), absArea.getPosition());
    raisedBevel (g, r, 1.0f, 1.0f);

    // Derived from the seed, so each module keeps the same screw angles on every run, and a lit
    // and an unlit frame drawn with one seed match.
    Rng rng (seed * 7u + 3u);
    // Screws sit on the centre line, 0.8 px further in than their radius: with radius 2.1 their
    // centres are 2.9 px from the top and bottom edges.
    const auto inset = screwRadius + 0.8f;
    screw (g, { r.getCentreX(), r.getY() + inset }, screwRadius, ScrewHead::phillips, rng.range (0.0f, 3.0f));
    screw (g, { r.getCentreX(), r.getBottom() - inset }, screwRadius, ScrewHead::phillips, rng.range (0.0f, 3.0f));
}

void drawModuleWindows (juce::Graphics& g, float cx, float top, const juce::String& name, float lit)
{
    // lit is a float, but anything above 0.5 counts as on; the callers pass 1 or 0.
    const auto on = lit > 0.5f;

    // Label plate.
    const auto label = juce::Rectangle<float> (cx - 15.5f, top + 6.0f, 31.0f, 20.0f);
    g.setColour (juce::Colour (0xff121315));
    g.fillRoundedRectangle (label, 1.5f);
    // A faint 1 px catch light along the bottom edge of the label plate, 1 px short at each side.
    g.setColour (juce::Colours::white.withAlpha (0.10f));
    g.fillRect (label.getX() + 1.0f, label.getBottom(), label.getWidth() - 2.0f, 1.0f);
    g.setColour (on ? palette::amber : palette::silkGrey.withAlpha (0.55f));
    g.setFont (legendFont (6.6f, true, 0.0f, 0.86f));
    // Up to three lines, squeezed down to 70% width, so two-word stage names fit the 31 px plate.
    g.drawFittedText (name, label.reduced (1.0f, 1.5f).toNearestInt(), juce::Justification::centred, 3, 0.7f);

    // Lamp window.
    const auto lamp = juce::Rectangle<float> (cx - 6.0f, top + 34.0f, 12.0f, 8.0f);
    g.setColour (juce::Colours::black);
    g.fillRect (lamp.expanded (1.0f));
    if (on)
    {
        // The final true makes the gradient radial: whitened amber at the window's centre, fading
        // to darker amber at its bottom-right corner.
        g.setGradientFill (juce::ColourGradient (palette::amber.interpolatedWith (juce::Colours::white, 0.35f), lamp.getCentreX(),
                                                 lamp.getCentreY(), palette::amber.darker (0.3f), lamp.getRight(), lamp.getBottom(), true));
    }
    else
    {
        g.setColour (palette::amberDim.darker (0.5f));
    }
    g.fillRect (lamp);

    // Activity bar: five segments.
    const auto bar = juce::Rectangle<float> (cx - 8.0f, top + 48.0f, 16.0f, 10.0f);
    g.setColour (juce::Colours::black);
    g.fillRect (bar.expanded (1.0f));
    for (int i = 0; i < 5; ++i)
    {
        // Segments are 2 px wide at a 3 px pitch starting 1 px in, so they run from x+1 to x+15
        // inside the 16 px bar.
        const auto seg = juce::Rectangle<float> (bar.getX() + 1.0f + (float) i * 3.0f, bar.getY() + 2.0f, 2.0f, bar.getHeight() - 4.0f);
        // When on, only the first three of the five light; this gives a fixed activity picture,
        // not a level.
        g.setColour (on && i < 3 ? palette::amber : palette::amberDim);
        g.fillRect (seg);
    }

    drawLamp (g, { cx - 5.0f, top + 60.0f, 10.0f, 10.0f }, palette::amber, on);
}

void drawBlankCover (juce::Graphics& g, juce::Rectangle<int> absArea, std::uint32_t seed)
{
    // Same construction as drawModuleFront, with a larger corner, slightly darker shadow, and
    // fixed 2.5 px screws 6 px from the ends.
    const auto r = absArea.toFloat();
    juce::Path plate;
    plate.addRoundedRectangle (r, 1.5f);
    dropShadow (g, plate, juce::Colours::black.withAlpha (0.75f), 2, { 0, 1 });
    fillTextured (g, plate, metalTexture (finish::module(), absArea, seed), absArea.getPosition());
    raisedBevel (g, r, 1.5f, 1.0f);
    // A different seed derivation from drawModuleFront, so a cover and a module with the same seed
    // do not share screw angles.
    Rng rng (seed + 5u);
    screw (g, { r.getCentreX(), r.getY() + 6.0f }, 2.5f, ScrewHead::phillips, rng.range (0.0f, 3.0f));
    screw (g, { r.getCentreX(), r.getBottom() - 6.0f }, 2.5f, ScrewHead::phillips, rng.range (0.0f, 3.0f));
}

void drawMeterScale (juce::Graphics& g, float meterLeft, float meterRight, bool scaleOnLeft)
{
    // Segment i (0 bottom ... 19 top) sits at y = 444 - 4 i and is 3 dB; the top one is 0 dB.
    for (int i = 7; i <= 19; ++i)
    {
        // i = 7..19 gives -36 dB up to 0 dB, in 3 dB steps.
        const auto db = -3 * (19 - i);
        // Major every second step, so every 6 dB: 0, -6 ... -36, seven labels.
        const auto major = (19 - i) % 2 == 0;
        // Example: i = 19 gives floor(369.1) = 369, i = 7 gives 417. The +1.1 moves the tick just
        // below the segment's position.
        const auto row = std::floor (444.0f - 4.0f * (float) i + 1.1f);
        const auto len = major ? 4.0f : 2.0f;
        // Ticks stand 1 px clear of the meter recess, on the side chosen by scaleOnLeft.
        const auto x = scaleOnLeft ? meterLeft - 1.0f - len : meterRight + 1.0f;
        g.setColour (major ? palette::silk : palette::silk.withAlpha (0.6f));
        g.fillRect (juce::Rectangle<float> (x, row, len, 1.0f));
        if (major)
        {
            // Negative values are written as the prefix character from the UTF-8 bytes followed by
            // the magnitude; 0 is written alone.
            const auto text = db < 0 ? juce::String::fromUTF8 ("\xe2\x88\x92") + juce::String (-db) : juce::String (db);
            // The 9 px box is centred on the tick row, with a 7 px gap to the meter. On the left
            // it is right-justified so the numbers line up against the ticks.
            const auto box = scaleOnLeft ? juce::Rectangle<float> (meterLeft - 30.0f, row - 4.0f, 23.0f, 9.0f)
                                         : juce::Rectangle<float> (meterRight + 7.0f, row - 4.0f, 23.0f, 9.0f);
            legend (g, text, box, 8.0f, false, palette::silk,
                    scaleOnLeft ? juce::Justification::centredRight : juce::Justification::centredLeft, 0.0f);
        }
    }
}

//==================================================================================================
juce::Image drawMasterEmpty()
{
    // 19 covers at a 36 px pitch fill exactly 684 px; each is 32 px wide with 2 px margins.
    juce::Image image (juce::Image::ARGB, 684, 78, false);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff0b0b0c));
    for (int i = 0; i < 19; ++i)
        drawBlankCover (g, { 36 * i + 2, 2, 32, 72 }, (std::uint32_t) (1300 + i));
    return image;
}

juce::Image drawSpriteSheet()
{
    juce::Image image (juce::Image::ARGB, 684, 156, false);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff0b0b0c));
    // Row 0 is drawn lit and row 1 unlit, each 78 px tall. The seeds depend only on k, so a
    // module's two frames differ only in their windows.
    for (int row = 0; row < 2; ++row)
    {
        for (int k = 0; k < kt::kMeterTapCount; ++k)
        {
            const auto top = 78 * row + 1;
            drawModuleFront (g, { 36 * k + 1, top, 34, 76 }, (std::uint32_t) (1400 + k), 2.1f);
            drawModuleWindows (g, (float) (36 * k + 18), (float) top, stageName (k), row == 0 ? 1.0f : 0.0f);
        }
    }
    return image;
}

juce::Image drawRackStrip (bool lit)
{
    juce::Image image (juce::Image::ARGB, 684, 92, false);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff0b0b0c));
    // A black-to-transparent fade over the top 8 px, like a shadow cast from the edge above the
    // strip.
    g.setGradientFill (juce::ColourGradient (juce::Colours::black, 0.0f, 0.0f, juce::Colours::transparentBlack, 0.0f, 8.0f, false));
    g.fillRect (0, 0, 684, 8);
    for (int k = 0; k < kt::kMeterTapCount; ++k)
    {
        // When the strip is unlit, the stages marked extremeSection in the stage table show as
        // blank covers instead of modules.
        const auto blank = ! lit && kt::kStageTable[(size_t) k].extremeSection;
        if (blank)
        {
            // Covers sit 2 px lower and are narrower than the modules (32 × 76 at y 10 against 34
            // × 76 at y 8), with the same seed.
            drawBlankCover (g, { 36 * k + 2, 10, 32, 76 }, (std::uint32_t) (1500 + k));
            continue;
        }
        drawModuleFront (g, { 36 * k + 1, 8, 34, 76 }, (std::uint32_t) (1500 + k), 2.1f);
        drawModuleWindows (g, (float) (36 * k + 18), 8.0f, stageName (k), lit ? 1.0f : 0.0f);
    }
    return image;
}

juce::Image drawRackModule (bool lit)
{
    // Cleared to transparent, unlike the strips, so only the module itself is opaque.
    juce::Image image (juce::Image::ARGB, 24, 44, true);
    juce::Graphics g (image);
    drawModuleFront (g, { 1, 0, 22, 44 }, 1600u, 1.8f);
    const auto window = juce::Rectangle<float> (6.0f, 8.0f, 12.0f, 8.0f);
    g.setColour (juce::Colours::black);
    g.fillRect (window.expanded (1.0f));
    g.setColour (lit ? palette::amber : palette::amberDim.darker (0.5f));
    g.fillRect (window);
    drawLamp (g, { 7.0f, 22.0f, 10.0f, 10.0f }, palette::amber, lit);
    return image;
}

juce::Image drawRackSwitch (bool on)
{
    juce::Image image (juce::Image::ARGB, 22, 16, true);
    juce::Graphics g (image);
    const auto housing = juce::Rectangle<float> (1.0f, 1.0f, 20.0f, 14.0f);
    g.setColour (juce::Colour (0xff1a1b1d));
    g.fillRoundedRectangle (housing, 2.0f);
    raisedBevel (g, housing, 2.0f, 0.8f);
    const auto bar = juce::Rectangle<float> (4.0f, 5.0f, 14.0f, 6.0f);
    g.setColour (juce::Colours::black);
    g.fillRect (bar.expanded (1.0f));
    if (on)
    {
        // A vertical linear gradient, brighter at the top of the bar.
        g.setGradientFill (juce::ColourGradient (palette::amber.brighter (0.3f), 0.0f, bar.getY(), palette::amber.darker (0.3f),
                                                 0.0f, bar.getBottom(), false));
    }
    else
    {
        g.setColour (palette::amberDim.darker (0.4f));
    }
    g.fillRect (bar);
    return image;
}

juce::Image drawRackBarsBlank()
{
    juce::Image image (juce::Image::ARGB, 22, 12, true);
    juce::Graphics g (image);
    recess (g, { 1.0f, 1.0f, 20.0f, 10.0f }, 1.0f, juce::Colour (0xff050505), 2, 0.6f);
    // Six 2 px bars at a 3 px pitch, from x 3 to x 20, inside the 20 px recess.
    for (int i = 0; i < 6; ++i)
    {
        g.setColour (palette::amberDim.withAlpha (0.6f));
        g.fillRect (juce::Rectangle<float> (3.0f + (float) i * 3.0f, 3.0f, 2.0f, 6.0f));
    }
    return image;
}

juce::Image drawMiddleScreenBezel()
{
    // Not cleared: the texture drawn next covers every pixel.
    juce::Image image (juce::Image::ARGB, 468, 138, false);
    juce::Graphics g (image);
    const auto all = juce::Rectangle<int> (0, 0, 468, 138);
    // The texture is cut from the faceplate area at (126, 338), so its light falloff continues
    // that of the panel beside it.
    g.drawImageAt (metalTexture (finish::panel(), all.translated (126, 338), 1700u), 0, 0);
    const auto cut = juce::Rectangle<float> (11.0f, 6.0f, 446.0f, 126.0f);
    recess (g, cut, 4.0f, juce::Colour (0xff0a0a0b), 4);
    const auto glass = cut.reduced (8.0f);
    // The bezel ring is 1 px inside the cut, and the glass is 8 px inside the cut.
    drawScreenBezel (g, cut.reduced (1.0f), glass, 1701u);
    g.setColour (palette::glass);
    g.fillRect (glass);
    juce::Path pane;
    pane.addRectangle (glass);
    // Offset (1, 2) puts the glass's shadow at its top and left edges, as if lit from the top
    // left.
    innerShadow (g, pane, juce::Colours::black, 6, { 1, 2 });
    return image;
}

juce::Image drawMiddleHousing (bool left)
{
    juce::Image image (juce::Image::ARGB, 94, 138, false);
    juce::Graphics g (image);
    const auto abs = juce::Rectangle<int> (left ? 12 : 614, 344, 94, 138);
    g.drawImageAt (metalTexture (finish::panel(), abs, left ? 1800u : 1801u), 0, 0);
    // From here on, drawing is in faceplate coordinates: meterLeft 49 lands 37 px into the left
    // housing, and 644 lands 30 px into the right one.
    g.setOrigin (-abs.getPosition());
    const auto meterLeft = left ? 49.0f : 644.0f;
    // The recess runs from y 363 to 450, enclosing the scale's rows 369 to 417.
    recess (g, { meterLeft, 363.0f, 26.0f, 87.0f }, 1.5f, juce::Colour (0xff050505), 3);
    drawMeterScale (g, meterLeft, meterLeft + 26.0f, left);
    const auto cx = meterLeft + 13.0f;
    legend (g, left ? "IN" : "OUT", { cx - 20.0f, 350.0f, 40.0f, 10.0f }, 9.0f, true, palette::silk,
            juce::Justification::centred, 0.12f);
    // On the left housing the knob recess is shifted 2 px left of the meter's centre.
    roundRecess (g, { cx - (left ? 2.0f : 0.0f), 461.0f }, 10.0f, juce::Colour (0xff080808), 3, 0.8f);
    legend (g, left ? "OVL" : "CEILING", { cx - 30.0f, 473.0f, 60.0f, 9.0f }, 8.0f, true, palette::silk,
            juce::Justification::centred, 0.1f);
    return image;
}

} // namespace artgen
