/*
 * Draws the graph display as amber dots with an afterglow. tick() runs once per editor timer tick.
 * It takes the readout unless bypassed, decays the band and AGC peaks, fills two 120-entry level
 * rings, and times the banner and messages. It then collects the page and overlay cells and
 * compares everything they depend on with the last tick's Inputs to decide whether a paint is
 * needed. paint() draws the cells into the next of four rotating frames and blends the three older
 * frames and the newest over a copy of the faceplate beneath. steadyFrames ties the two: a change
 * resets it, each paint counts it up to four, and tick keeps asking for paints until it gets
 * there.
 */
#include "GraphScreen.h"

#include "EditorConstants.h"
#include "ImageBlend.h"
#include "Parameters.h"
#include "PluginProcessor.h"

#include <cstring>

using namespace editorconstants;

namespace
{
// Maps a cell to faceplate coordinates on a grid 1.8 pixels wide and 1.29 pixels tall, inset 2
// pixels from the display's corner; column 10, row 5 lands 20 pixels right of and 8.45 pixels
// below graphInner's top-left.
juce::Point<float> cellPosition (int column, int row) noexcept
{
    return { graphInner.getX() + 2.0f + 1.8f * (float) column, graphInner.getY() + 2.0f + 1.29f * (float) row };
}
} // namespace

GraphScreen::GraphScreen (KorvaneTarvikAudioProcessor& p) : processor (p)
{
    // The display only draws; clicks over it go to whatever lies behind it.
    setInterceptsMouseClicks (false, false);
    const auto inner = graphInner.toNearestInt();
    setBounds (inner);
    // Frames start fully transparent, so nothing glows before the first paints fill them.
    for (auto& frame : frames)
        frame = juce::Image (juce::Image::ARGB, inner.getWidth(), inner.getHeight(), true);
    composite = juce::Image (juce::Image::ARGB, inner.getWidth(), inner.getHeight(), true);
    underlay = juce::Image (juce::Image::ARGB, inner.getWidth(), inner.getHeight(), true);
    // Black until setUnderlay supplies the faceplate, so the composite is opaque from the very
    // first paint.
    underlay.clear (underlay.getBounds(), juce::Colours::black);
    // Starting from the current switch and preset means opening the editor neither flashes the
    // EXTREME message nor shows the preset banner.
    lastExtremeOn = isOn (ParameterIds::extreme);
    lastPresetIndex = currentPresetIndex();
}

void GraphScreen::setUnderlay (const juce::Image& faceplateBeneath)
{
    jassert (faceplateBeneath.getBounds() == underlay.getBounds());
    // Clearing to black first makes any transparent pixels of the given image come out black,
    // keeping the underlay opaque.
    underlay.clear (underlay.getBounds(), juce::Colours::black);
    juce::Graphics g (underlay);
    g.drawImageAt (faceplateBeneath, 0, 0);
}

bool GraphScreen::isOn (const char* parameterId) const { return parameterview::isOn (processor.parameters, parameterId); }

int GraphScreen::currentPresetIndex() const { return parameterview::presetIndex (processor.parameters); }

void GraphScreen::changePage (int delta)
{
    // Clamped first so the modular step below only ever sees 1 to 6.
    displayPage = juce::jlimit (1, 6, displayPage);
    // A positive delta steps forward and anything else steps back, wrapping round: from 6 forward
    // gives (12 % 6) + 1 = 1, and from 1 back gives (5 % 6) + 1 = 6.
    displayPage = delta > 0 ? ((displayPage + 6) % 6) + 1 : ((displayPage + 4) % 6) + 1;
    // The new page's dots need four fresh paints before the afterglow settles.
    steadyFrames = 0;
    repaint();
}

//==================================================================================================
bool GraphScreen::tick (const kt::ChainReadout& readout)
{
    const bool bypassed = isOn (ParameterIds::bypass);
    if (! bypassed)
    {
        // A value that is not a finite number shows as its default.
        shown = readout.withNonFiniteAsDefaults();
        // Each band's peak falls 0.06 dB per tick but jumps at once to any larger gain reduction.
        for (size_t k = 0; k < bandPeakDb.size(); ++k)
            bandPeakDb[k] = juce::jmax (bandPeakDb[k] - 0.06f, shown.bandGainReductionDb[k]);
        // The AGC peak falls 0.05 dB per tick, never below zero, and holds the magnitude of the
        // AGC gain, so boosts and cuts both raise it.
        agcGainPeakDb = juce::jmax (juce::jmax (agcGainPeakDb - 0.05f, 0.0f), std::abs (shown.agcGainDb));

        // History is written every fourth tick: the counter runs 0, 1, 2, 3 and the write happens
        // on the tick that finds 3. The 120-entry rings therefore span 480 ticks, and historyIndex
        // then points at the oldest entry.
        if (historyTickCount >= 3)
        {
            historyTickCount = 0;
            inputLevels[(size_t) historyIndex] = shown.inputPeakHold;
            outputLevels[(size_t) historyIndex] = shown.outputPeakHold;
            historyIndex = (historyIndex + 1) % (int) inputLevels.size();
        }
        else
        {
            ++historyTickCount;
        }
    }
    // Runs even while bypassed, so the banner and message timers keep counting while the readings
    // hold still.
    advanceMessages (currentPresetIndex(), isOn (ParameterIds::extreme), bypassed);

    // Nothing the dots are made from changed (no audio, nothing touched): neither did the dots.
    const auto inputs = currentInputs (bypassed);
    // Nothing changed, but paints are still requested until four have followed the last change, so
    // the afterglow fades out.
    if (inputs == tickInputs)
        return steadyFrames < (int) frames.size();
    // Bypass alters the page's brightness at paint time rather than its cells, so it forces a
    // refresh even when the cells match.
    const bool brightnessChanged = inputs.bypassed != tickInputs.bypassed;
    tickInputs = inputs;

    // The newest frame and the three glowing under it: once four frames show the same dots, more
    // of them would paint the same pixels. The next paint draws these cells unless something
    // changed before it.
    collectCells (pageCells, overlayCells);
    if (brightnessChanged || pageCells != tickPage || overlayCells != tickOverlay)
    {
        // Swapping keeps both pairs' storage: the new cells become the tick's, and the old ones
        // become scratch for the next collect, without allocating.
        std::swap (pageCells, tickPage);
        std::swap (overlayCells, tickOverlay);
        steadyFrames = 0;
    }
    return steadyFrames < (int) frames.size();
}

GraphScreen::Inputs GraphScreen::currentInputs (bool bypassed) const
{
    return { shown, bandPeakDb, agcGainPeakDb, historyIndex, displayPage, bannerTicks, graphMessage, graphMessageAge, currentPresetIndex(),
             bypassed };
}

bool GraphScreen::Inputs::operator== (const Inputs& o) const noexcept
{
    // The readout is compared byte for byte, the rest field by field.
    return std::memcmp (&shown, &o.shown, sizeof (shown)) == 0 && bandPeakDb == o.bandPeakDb && agcGainPeakDb == o.agcGainPeakDb
           && historyIndex == o.historyIndex && page == o.page && bannerTicks == o.bannerTicks && message == o.message
           && messageAge == o.messageAge && preset == o.preset && bypassed == o.bypassed;
}

void GraphScreen::advanceMessages (int presetIndex, bool extremeOn, bool bypassed)
{
    // A preset change restarts the banner for 75 ticks; otherwise the banner counts down to zero.
    if (presetIndex != lastPresetIndex)
    {
        lastPresetIndex = presetIndex;
        bannerTicks = 75;
    }
    else if (bannerTicks > 0)
    {
        --bannerTicks;
    }

    // Only the switch's off-to-on edge starts the EXTREME message (1), for 150 ticks, replacing
    // any message already shown.
    if (extremeOn && ! lastExtremeOn)
    {
        graphMessage = 1;
        graphMessageTicks = 150;
        graphMessageAge = 0;
    }
    lastExtremeOn = extremeOn;

    // While bypassed, the advisory's cooldown and its heavy-processing count hold still.
    if (! bypassed)
    {
        if (cooldown > 0)
            --cooldown;
        // Heavy processing without the low-input warning counts up one per tick. Anything else
        // counts down two, floored at zero: jmax (1, 2) - 2 = 0.
        if (shown.processingActivity > 0.5f && shown.lowInputWarning < 0.5f)
            ++heavyProcessingCount;
        else
            heavyProcessingCount = juce::jmax (heavyProcessingCount, 2) - 2;

        // The advisory (2) needs 46 net heavy ticks, no message showing and the 360-tick cooldown
        // spent; it then shows for 120 ticks and the count restarts from zero.
        if (heavyProcessingCount >= 46 && cooldown == 0 && graphMessage == 0)
        {
            cooldown = 360;
            graphMessage = 2;
            graphMessageTicks = 120;
            graphMessageAge = 0;
            heavyProcessingCount = 0;
        }
    }

    // A message set during this call already ages to 1 and loses one tick here; it is cleared on
    // the call that takes its ticks to zero.
    if (graphMessage != 0)
    {
        ++graphMessageAge;
        if (graphMessageTicks > 0)
        {
            if (--graphMessageTicks == 0)
                graphMessage = 0;
        }
        else
        {
            graphMessage = 0;
        }
    }
}

//==================================================================================================
void GraphScreen::collectCells (GraphCells& page, GraphCells& overlay) const
{
    page.clear();
    overlay.clear();
    const bool bypassed = isOn (ParameterIds::bypass);

    // The banner replaces the page until it runs out, but never while bypassed.
    if (bannerTicks > 0 && ! bypassed)
    {
        graphpages::presetBanner (page, currentPresetIndex());
    }
    else
    {
        // GraphInputs points into this object's arrays rather than holding copies of them.
        GraphInputs in;
        in.snapshot = &shown;
        in.inputHistory = inputLevels.data();
        in.outputHistory = outputLevels.data();
        in.historyWriteIndex = historyIndex;
        in.bandGainReductionPeakDb = bandPeakDb.data();
        in.agcGainPeakDb = agcGainPeakDb;
        in.crossoverHz = kt::MultibandProcessor::crossoverHz;
        in.lfShelfHz = processor.chain.currentPreset().lfShelfHz;
        // The page number is clamped again so draw only sees 1 to 6.
        graphpages::draw (page, juce::jlimit (1, 6, displayPage), in);
    }

    // The bypass marker takes precedence over any message.
    if (bypassed)
        graphpages::bypassMarker (overlay);
    else if (graphMessage != 0)
        graphpages::messageText (overlay, graphMessage, graphMessageAge);
}

// Cells are placed in faceplate coordinates and shifted by the display's rounded origin into the
// frame's own; each dot's intensity is scaled by brightness.
void GraphScreen::drawCells (juce::Image& frame, const GraphCells& cells, float brightness) const
{
    const auto inner = graphInner.toNearestInt();
    juce::Image::BitmapData bitmap (frame, 0, 0, frame.getWidth(), frame.getHeight(), juce::Image::BitmapData::readWrite);
    for (const auto& cell : cells.all())
    {
        const auto p = cellPosition (cell.column, cell.row);
        dotRasterizer.draw (bitmap, p.x - (float) inner.getX(), p.y - (float) inner.getY(), cell.colour, brightness * cell.intensity);
    }
}

void GraphScreen::drawFrame (juce::Image& frame, float brightness, bool bypassed)
{
    // The cells the last tick collected, unless something they are made from moved since.
    const bool collected = currentInputs (bypassed) == tickInputs;
    if (! collected)
        collectCells (pageCells, overlayCells);
    // The tick's cells are used when nothing has moved since; otherwise the freshly collected ones
    // in the scratch pair are drawn.
    const auto& page = collected ? tickPage : pageCells;
    const auto& overlay = collected ? tickOverlay : overlayCells;
    drawCells (frame, page, brightness);

    // Overlays are drawn at full brightness, also over a dimmed (bypassed) page.
    if (bypassed)
    {
        drawCells (frame, overlay, 1.0f);
    }
    else if (graphMessage != 0)
    {
        {
            // A message dims the whole page behind a translucent fill and sits in a framed panel
            // inset 16 by 12 pixels, with its text dots drawn over it afterwards.
            juce::Graphics g (frame);
            g.setOrigin (-getX(), -getY()); // faceplate coordinates
            g.reduceClipRegion (graphInner.toNearestInt());
            g.setColour (juce::Colour (0xb8080503));
            g.fillRect (graphInner);
            const juce::Rectangle<float> panel (graphInner.getX() + 16.0f, graphInner.getY() + 12.0f, juce::jmax (0.0f, graphInner.getWidth() - 32.0f),
                                                juce::jmax (0.0f, graphInner.getHeight() - 24.0f));
            g.setColour (juce::Colour (0xf20a0805));
            g.fillRect (panel);
            g.setColour (amber.withAlpha ((juce::uint8) 0xeb));
            g.drawRect (panel, 1.5f);
            g.setColour (amber.withAlpha ((juce::uint8) 0x2e));
            g.drawRect (juce::Rectangle<float> (panel.getX() + 5.0f, panel.getY() + 5.0f, juce::jmax (0.0f, panel.getWidth() - 10.0f),
                                                juce::jmax (0.0f, panel.getHeight() - 10.0f)),
                        1.0f);
        }
        drawCells (frame, overlay, 1.0f);
    }
}

void GraphScreen::paint (juce::Graphics& g)
{
    const bool bypassed = isOn (ParameterIds::bypass);
    // A new page or a bypass change wipes all four frames, so none of the previous picture glows
    // under the new one.
    if (displayPage != lastPage || bypassed != lastBypass)
    {
        for (auto& frame : frames)
            frame.clear (frame.getBounds());
        lastPage = displayPage;
        lastBypass = bypassed;
    }

    // The frame at frameIndex is the oldest of the four; it is cleared and redrawn as the newest.
    auto& current = frames[(size_t) frameIndex];
    current.clear (current.getBounds());
    drawFrame (current, bypassed ? kDimmedBrightness : 1.0f, bypassed);

    // The three older frames glow faintly under the new one, all over the faceplate beneath.
    const float opacities[] = { 0.082f, 0.052f, 0.03f };
    // Composing is skipped when nothing is clipped in, yet the frame still rotates and counts
    // toward settling below.
    if (! g.isClipEmpty())
    {
        {
            // Restarting from a row-by-row copy of the underlay on each paint keeps the blends
            // from piling up across paints.
            const juce::Image::BitmapData from (underlay, juce::Image::BitmapData::readOnly);
            juce::Image::BitmapData to (composite, juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < to.height; ++y)
                std::memcpy (to.getLinePointer (y), from.getLinePointer (y), (size_t) (to.width * to.pixelStride));
        }
        // The three older frames are blended first and the newest goes over them at full opacity.
        for (int age = 1; age <= 3; ++age)
            blendImageOver (composite, frames[(size_t) ((frameIndex + age) % 4)], opacities[age - 1]);
        blendImageOver (composite, current, 1.0f);
        g.drawImageAt (composite, 0, 0);
    }
    frameIndex = (frameIndex + 1) % 4;
    // Capped at four, the frame count that tick compares against.
    steadyFrames = juce::jmin (steadyFrames + 1, (int) frames.size());
}
