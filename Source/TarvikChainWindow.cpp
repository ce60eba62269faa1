/*
 * A self-drawn panel that frames the chain view under a title bar with a close button. resized
 * puts the button at the bar's right and fills the rest, inside a one-pixel frame, with the view.
 * The close button and Escape both hide the panel rather than destroying it.
 */
#include "TarvikChainWindow.h"

#include "TarvikChainView.h"

namespace
{
const juce::Colour panelBackground { 0xfff4f5f7 };
const juce::Colour closeCross { 0xff9a131d };

/** The title bar's colour: the look-and-feel's widget background (grey without one). */
juce::Colour titleBarColour (juce::Component& c)
{
    // Only a V4 look-and-feel has a colour scheme to ask; any other gets grey.
    if (auto* lf = dynamic_cast<juce::LookAndFeel_V4*> (&c.getLookAndFeel()))
        return lf->getCurrentColourScheme().getUIColour (juce::LookAndFeel_V4::ColourScheme::widgetBackground);
    return juce::Colours::grey;
}
} // namespace

TarvikChainWindow::TarvikChainWindow (KorvaneTarvikAudioProcessor& processor)
    : chainView (std::make_unique<TarvikChainView> (processor)), close (std::make_unique<CloseButton>())
{
    // paint draws this name as the title.
    setName ("KORVANE Tarvik - Signal chain");
    setOpaque (true);
    // Keyboard focus is what lets keyPressed see Escape.
    setWantsKeyboardFocus (true);
    addAndMakeVisible (*chainView);
    addAndMakeVisible (*close);
    // The panel is only hidden; while it is hidden the chain view's timer skips its repaints.
    close->onClick = [this] { setVisible (false); };
}

TarvikChainWindow::~TarvikChainWindow() = default;

void TarvikChainWindow::resized()
{
    // A one-pixel frame, the title bar, then the view.
    const auto bar = titleBarArea();
    // The close button is 1.2 times as wide as the bar is tall.
    const int buttonWidth = (int) (titleBarHeight * 1.2);
    close->setBounds (bar.getRight() - buttonWidth, bar.getY(), buttonWidth, titleBarHeight);
    chainView->setBounds (getLocalBounds().reduced (1).withTrimmedTop (titleBarHeight));
}

void TarvikChainWindow::paint (juce::Graphics& g)
{
    g.fillAll (panelBackground);

    const auto bar = titleBarArea();
    // Clip and origin both move to the bar, so fillAll covers only the bar and the title's
    // coordinates are bar-local.
    g.reduceClipRegion (bar);
    g.setOrigin (bar.getPosition());
    g.setColour (titleBarColour (*this));
    g.fillAll();

    // The title centred in the room left of the close button.
    const juce::Font font ((float) bar.getHeight() * 0.65f, juce::Font::plain);
    g.setFont (font);
    const int spaceX = 6;
    // The title space ends short of the close button by an eighth of its x. With the button at 724
    // and a 760-wide bar, it ends at 634; a 600-wide title would centre at 80, overrun 634, and
    // move back to 34.
    const int spaceRight = juce::jmin (bar.getWidth() - 6, close->getX() - close->getX() / 8);
    const int spaceWidth = juce::jmax (1, spaceRight - spaceX);
    const int textWidth = juce::jmin (spaceWidth, font.getStringWidth (getName()));
    int textX = juce::jmax (spaceX, (bar.getWidth() - textWidth) / 2);
    if (textX + textWidth > spaceX + spaceWidth)
        textX = spaceX + spaceWidth - textWidth;

    auto* lf = dynamic_cast<juce::LookAndFeel_V4*> (&getLookAndFeel());
    g.setColour (lf != nullptr ? lf->getCurrentColourScheme().getUIColour (juce::LookAndFeel_V4::ColourScheme::defaultText)
                               : juce::Colours::black);
    g.drawText (getName(), textX, 0, textWidth, bar.getHeight(), juce::Justification::centredLeft, true);
}

void TarvikChainWindow::CloseButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto background = titleBarColour (*this);
    g.fillAll (background);
    // Pressing fades the cross to 60% opacity; hovering inverts it, a background-coloured cross on
    // a filled button.
    g.setColour (down ? closeCross.withAlpha (0.6f) : closeCross);
    if (highlighted)
    {
        g.fillAll();
        g.setColour (background);
    }

    juce::Path cross;
    cross.addLineSegment ({ 0.0f, 0.0f, 1.0f, 1.0f }, 0.15f);
    cross.addLineSegment ({ 1.0f, 0.0f, 0.0f, 1.0f }, 0.15f);
    // The cross is drawn in a unit square, then fitted to a centred square of the button's height
    // inset by 30% on each side, so it spans 40% of the height.
    const auto area = juce::Justification (juce::Justification::centred)
                          .appliedToRectangle (juce::Rectangle<int> (getHeight(), getHeight()), getLocalBounds())
                          .toFloat()
                          .reduced ((float) getHeight() * 0.3f);
    g.fillPath (cross, cross.getTransformToScaleToFit (area, true));
}

bool TarvikChainWindow::keyPressed (const juce::KeyPress& key)
{
    // Escape with any modifier, and every other key, returns false so that other handlers can take
    // it.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! key.getModifiers().isAnyModifierKeyDown())
    {
        setVisible (false);
        return true;
    }
    return false;
}
