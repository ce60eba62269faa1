/*
 * Draws the chain diagram on the fixed design area and scales it to the view. boxArea places the
 * boxes in a snake, moduleInBox maps a box to its stage-table row, and the parameters decide each
 * box's title and whether it is dimmed. Invisible hover boxes laid out to the same scaled
 * rectangles carry the tooltips. A timer repaints while the view is showing, so the picture
 * follows parameter changes made elsewhere.
 */
#include "TarvikChainView.h"

#include "Parameters.h"
#include "PluginProcessor.h"

namespace
{
// Engaged boxes are white, engaged EXTREME-section boxes are blue-tinted, and disengaged boxes are
// grey whatever their section; the outline marks the section either way.
const juce::Colour background { 0xfff4f5f7 };
const juce::Colour headingColour { 0xff202936 };
const juce::Colour subHeadingColour { 0xff5c6778 };
const juce::Colour footerColour { 0xff536176 };
const juce::Colour extremeFill { 0xffe8f0ff };
const juce::Colour engagedFill { 0xffffffff };
const juce::Colour dimmedFill { 0xffe9ebee };
const juce::Colour extremeOutline { 0xff7ba5e8 };
const juce::Colour outline { 0xffcbd0d8 };
const juce::Colour numberColour { 0xff3c6dab };
const juce::Colour dimmedNumberColour { 0xff939ba6 };
const juce::Colour titleColour { 0xff253246 };
const juce::Colour dimmedTitleColour { 0xff818994 };
const juce::Colour arrowColour { 0xff8490a0 };

// With the steps in boxArea (145 across, 85 down), these sizes leave gaps of 13 and 20 design
// units between boxes for the arrows.
constexpr int boxesPerRow = 5;
constexpr float boxWidth = 132.0f, boxHeight = 65.0f, cornerSize = 7.0f;

/** Box 0 is the source; box i > 0 shows module i - 1 of the chain. */
const kt::StageDescriptor* moduleInBox (int box) noexcept
{
    // Box 0 and any box past the table give null, which the callers treat as the source.
    return box >= 1 && box <= (int) kt::kStageTable.size() ? &kt::kStageTable[(size_t) box - 1] : nullptr;
}

constexpr const char* inputTitle = "Input";
constexpr const char* inputExplanation = "The source audio entering the processor, before input gain and processing.";

// Built at compile time: box 0 gets the input text, and each stage's text goes to box tap + 1, so
// placement follows the stage's tap rather than its row in the table; a box that no stage fills
// stays null.
constexpr std::array<const char*, TarvikChainView::numBoxes> explanations()
{
    std::array<const char*, TarvikChainView::numBoxes> text { inputExplanation };
    for (const auto& stage : kt::kStageTable)
        text[(size_t) stage.tap + 1] = stage.explanation;
    return text;
}
} // namespace

const std::array<const char*, TarvikChainView::numBoxes> TarvikChainView::stageExplanations = explanations();

bool TarvikChainView::isExtremeSectionBox (int box) noexcept
{
    const auto* stage = moduleInBox (box);
    return stage != nullptr && stage->extremeSection;
}

//==================================================================================================
TarvikChainView::TarvikChainView (KorvaneTarvikAudioProcessor& p)
    : processor (p),
      tooltipWindow (this, 400)
{
    // Box i's tooltip is its explanation; the tooltip window created above shows it after 400 ms
    // of hovering.
    for (size_t i = 0; i < boxes.size(); ++i)
    {
        boxes[i].setTooltip (stageExplanations[i]);
        addAndMakeVisible (boxes[i]);
    }
    setSize ((int) designWidth, (int) designHeight);
    // About 15 repaints a second, so the titles and the dimming follow parameter changes made
    // elsewhere.
    startTimer (66);
}

TarvikChainView::~TarvikChainView() = default;

//==================================================================================================
juce::Rectangle<float> TarvikChainView::boxArea (int box) noexcept
{
    // Even rows run left to right and odd rows right to left: box 7 is in row 1, column 4 - 2 = 2,
    // at (314, 173).
    const int row = box / boxesPerRow;
    const int column = row % 2 == 0 ? box % boxesPerRow : boxesPerRow - 1 - box % boxesPerRow;
    return { 24.0f + 145.0f * (float) column, 88.0f + 85.0f * (float) row, boxWidth, boxHeight };
}

float TarvikChainView::getScale() const noexcept
{
    // The smaller ratio keeps the aspect: a 380 x 500 view gives 0.5 and leaves empty space below.
    return juce::jmin ((float) getWidth() / designWidth, (float) getHeight() / designHeight);
}

bool TarvikChainView::isOn (const char* parameterId) const { return parameterview::isOn (processor.parameters, parameterId); }

juce::String TarvikChainView::boxTitle (int box) const
{
    const auto* stage = moduleInBox (box);
    if (stage == nullptr)
        return inputTitle;
    // Two boxes change their titles with a switch: the trim with auto input, and the clipper with
    // EXTREME.
    if (stage->tap == kt::tapInputTrim)
        return isOn (ParameterIds::autoInput) ? "Auto input trim" : "Manual input trim";
    if (stage->tap == kt::tapFmClipper)
        return isOn (ParameterIds::extreme) ? "FM clipper" : "Clipper";
    return stage->chainTitle;
}

bool TarvikChainView::isBoxEngaged (int box) const
{
    // Bypass dims every box, the input included.
    if (isOn (ParameterIds::bypass))
        return false;
    const auto* stage = moduleInBox (box);
    // The source, and stages whose box does not follow a switch, stay engaged unless bypassed.
    if (stage == nullptr || ! stage->chainFollowsSwitch)
        return true;
    // EXTREME-section boxes are dimmed while EXTREME is off, whatever their own switch says.
    if (stage->extremeSection && ! isOn (ParameterIds::extreme))
        return false;
    return isOn (stage->parameterId);
}

juce::String TarvikChainView::footerText() const
{
    return isOn (ParameterIds::bypass) ? "Processing is bypassed."
                                       : "Dimmed stages are disengaged. Normal-mode clipping remains available with EXTREME off.";
}

//==================================================================================================
void TarvikChainView::resized()
{
    // Hover areas get the same scaled rectangles that paint draws, rounded to pixels, so the
    // tooltips line up with the boxes.
    const auto scale = getScale();
    for (int i = 0; i < numBoxes; ++i)
        boxes[(size_t) i].setBounds ((boxArea (i) * scale).toNearestInt());
}

void TarvikChainView::timerCallback()
{
    if (isShowing())
        repaint();
}

void TarvikChainView::paint (juce::Graphics& g)
{
    g.fillAll (background);
    // Every coordinate after this is in design units.
    g.addTransform (juce::AffineTransform::scale (getScale()));

    g.setColour (headingColour);
    g.setFont (juce::Font (22.0f, juce::Font::bold));
    g.drawText ("The processing chain", juce::Rectangle<float> (24.0f, 16.0f, 710.0f, 32.0f), juce::Justification::centredLeft, true);

    g.setColour (subHeadingColour);
    g.setFont (juce::Font (12.0f));
    g.drawText ("Follow the numbered stages. Blue marks the EXTREME FM section.", juce::Rectangle<float> (24.0f, 50.0f, 710.0f, 22.0f),
                juce::Justification::centredLeft, true);

    for (int i = 0; i < numBoxes; ++i)
    {
        const auto area = boxArea (i);
        const bool engaged = isBoxEngaged (i);
        const bool extremeSection = isExtremeSectionBox (i);

        g.setColour (! engaged ? dimmedFill : extremeSection ? extremeFill : engagedFill);
        g.fillRoundedRectangle (area, cornerSize);
        g.setColour (extremeSection ? extremeOutline : outline);
        g.drawRoundedRectangle (area, cornerSize, 1.0f);

        g.setColour (engaged ? numberColour : dimmedNumberColour);
        g.setFont (juce::Font (10.0f, juce::Font::bold));
        // Numbers are one-based with two digits: box 0 shows "01", box 19 shows "20".
        g.drawText (juce::String (i + 1).paddedLeft ('0', 2), juce::Rectangle<float> (area.getX() + 9.0f, area.getY() + 9.0f, 114.0f, 13.0f),
                    juce::Justification::centredLeft, true);

        g.setColour (engaged ? titleColour : dimmedTitleColour);
        g.setFont (juce::Font (12.0f, juce::Font::bold));
        g.drawFittedText (boxTitle (i), juce::Rectangle<int> ((int) area.getX() + 9, (int) area.getY() + 24, 114, 32),
                          juce::Justification::centredLeft, 2);

        if (i + 1 < numBoxes)
        {
            const auto next = boxArea (i + 1);
            const int row = i / boxesPerRow;
            juce::Line<float> line;
            // The last box of a row gets a downward arrow from 2 units below its bottom centre to
            // 3 units above the next box, which lies directly beneath it because of the snake;
            // even rows point right and odd rows point left, each from 2 units outside the edge.
            if ((i + 1) / boxesPerRow != row)
                line = { area.getX() + 66.0f, area.getY() + 67.0f, next.getX() + 66.0f, next.getY() - 3.0f };
            else if (row % 2 == 0)
                line = { area.getX() + 134.0f, area.getY() + 32.5f, next.getX() - 2.0f, next.getY() + 32.5f };
            else
                line = { area.getX() - 2.0f, area.getY() + 32.5f, next.getX() + 134.0f, next.getY() + 32.5f };

            juce::Path arrow;
            // The arrow has a 1-unit shaft and a 4 by 4 head.
            arrow.addArrow (line, 1.0f, 4.0f, 4.0f);
            g.setColour (arrowColour);
            g.fillPath (arrow);
        }
    }

    // The footer colour also serves the two-line legend below it.
    g.setColour (footerColour);
    g.setFont (juce::Font (12.0f));
    g.drawText (footerText(), juce::Rectangle<float> (24.0f, 431.0f, 710.0f, 22.0f), juce::Justification::centredLeft, true);

    g.setFont (juce::Font (11.0f));
    g.drawFittedText ("Round amber lamp = stage ON. Bars = processing amount or signal level.\n"
                      "Hover over any stage for an explanation. Close this panel or press Escape to return.",
                      juce::Rectangle<int> (24, 457, 710, 35), juce::Justification::centredLeft, 2);
}
