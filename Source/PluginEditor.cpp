/*
 * Builds the fixed 720 by 614 editor. It loads the faceplate art, adds the self-drawing parts
 * under the controls, binds the knob and switches to host parameters through attachments, and
 * hands the graph display a copy of the faceplate beneath it. Button handlers change parameters
 * inside a host gesture through setParameterInGesture. A timer ticks the rack strip, the graph and
 * the meters with the chain's readout, and repaints the faceplate only when its FaceplateLook
 * changes. After 30 ticks in which nothing moved, the timer drops to the idle interval.
 */
#include "PluginEditor.h"

#include "EditorConstants.h"
#include "EditorResources.h"
#include "Parameters.h"
#include "PluginProcessor.h"

#include <cmath>

using namespace editorconstants;

namespace
{
using editorresources::loadImage;

} // namespace

//==================================================================================================
KorvaneTarvikAudioProcessorEditor::KorvaneTarvikAudioProcessorEditor (KorvaneTarvikAudioProcessor& p)
    : AudioProcessorEditor (p),
      processor (p),
      faceplate (loadImage ("faceplate_png")),
      lampOff (loadImage ("lamp_off_png")),
      lampOn (loadImage ("lamp_on_png")),
      ovlOff (loadImage ("ovl_off_png")),
      ovlOn (loadImage ("ovl_on_png")),
      keyCleanup (loadImage ("key_cleanup_png")),
      nameBase (loadImage ("name_base_png")),
      explanationBase (loadImage ("explanation_base_png")),
      knobLookAndFeel (loadImage ("knob_body_png")),
      prevPresetButton ("Previous preset", loadImage ("left_rest_png"), loadImage ("left_pressed_png")),
      nextPresetButton ("Next preset", loadImage ("right_rest_png"), loadImage ("right_pressed_png")),
      prevDisplayButton ("Previous display", loadImage ("left_rest_png"), loadImage ("left_pressed_png")),
      nextDisplayButton ("Next display", loadImage ("right_rest_png"), loadImage ("right_pressed_png")),
      extremeKey ("Extreme", loadImage ("key_off_png"), loadImage ("key_on_png")),
      bypassRocker ("Bypass", loadImage ("bypass_rocker_strip_png")),
      autoInputToggle ("Auto Input"),
      chainLink ("See chain"),
      presetScreens (p.parameters),
      graph (p),
      inputMeter (LevelMeter::Side::input, faceplate),
      outputMeter (LevelMeter::Side::output, faceplate),
      rackStrip (p.parameters, loadImage ("rack3_master_empty_png"))
{
    // These three flip their own state on each click; their attachments carry that state to the
    // parameters.
    for (auto* toggle : { static_cast<juce::Button*> (&extremeKey), static_cast<juce::Button*> (&bypassRocker),
                          static_cast<juce::Button*> (&autoInputToggle) })
        toggle->setClickingTogglesState (true);

    setOpaque (true);
    setResizable (false, false);
    setSize (720, 614);

    // The parts that draw themselves lie under the controls.
    for (auto* part : { static_cast<juce::Component*> (&presetScreens), static_cast<juce::Component*> (&graph),
                        static_cast<juce::Component*> (&inputMeter), static_cast<juce::Component*> (&outputMeter),
                        static_cast<juce::Component*> (&rackStrip) })
        addAndMakeVisible (part);

    // The knob spans -18 to 18 in 0.1 steps, and a double-click returns it to 0.
    inputKnob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    inputKnob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    inputKnob.setRange (-18.0, 18.0, 0.1);
    inputKnob.setDoubleClickReturnValue (true, 0.0);
    inputKnob.setLookAndFeel (&knobLookAndFeel);
    addAndMakeVisible (inputKnob);

    for (auto* child : { static_cast<juce::Component*> (&prevPresetButton), static_cast<juce::Component*> (&nextPresetButton),
                         static_cast<juce::Component*> (&prevDisplayButton), static_cast<juce::Component*> (&nextDisplayButton),
                         static_cast<juce::Component*> (&extremeKey), static_cast<juce::Component*> (&bypassRocker) })
        addAndMakeVisible (child);

    bypassRocker.setTooltip ("Bypass processing. Amber lamp lit: bypass is ON; you hear the unprocessed signal");

    addAndMakeVisible (autoInputToggle);
    addAndMakeVisible (chainLink);
    chainLink.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    chainLink.setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
    chainLink.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffdedbd5));
    chainLink.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    chainLink.setTooltip ("Show the complete processing chain");

    chainLink.onClick = [this]
    {
        // Made on the first click, hidden rather than destroyed when closed, shown again on the next.
        if (chainWindow == nullptr)
        {
            chainWindow = std::make_unique<TarvikChainWindow> (processor);
            addChildComponent (*chainWindow);
        }
        chainWindow->setBounds (getLocalBounds());
        chainWindow->setVisible (true);
        chainWindow->toFront (true); // and takes the keyboard focus, for Escape
    };
    prevPresetButton.onClick = [this] { changePreset (-1); };
    nextPresetButton.onClick = [this] { changePreset (+1); };
    // The display buttons only step the graph's page; no parameter is involved.
    prevDisplayButton.onClick = [this] { graph.changePage (-1); };
    nextDisplayButton.onClick = [this] { graph.changePage (+1); };

    auto& state = processor.parameters;
    // Each attachment is made only when its parameter exists, so a missing ID leaves that control
    // unbound.
    if (state.getParameter (ParameterIds::input) != nullptr)
        inputAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, ParameterIds::input, inputKnob);
    if (state.getParameter (ParameterIds::extreme) != nullptr)
        extremeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (state, ParameterIds::extreme, extremeKey);
    if (state.getParameter (ParameterIds::bypass) != nullptr)
        bypassAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (state, ParameterIds::bypass, bypassRocker);
    if (state.getParameter (ParameterIds::autoInput) != nullptr)
        autoInputAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (state, ParameterIds::autoInput, autoInputToggle);

    // Besides the attachment's update, a click also runs autoInputChanged to lock or free the
    // knob.
    autoInputToggle.onClick = [this] { autoInputChanged(); };

    rackStrip.onModuleClicked = [this] (int module) { rackModuleClicked (module); };

    // Lays the controls out before the underlay is captured and before the first paint.
    resized();

    // The graph display keeps a copy of what the faceplate paints beneath it and blends its frames
    // over that itself, row by row, instead of the renderer blending four frames onto the screen.
    {
        const auto area = graph.getBounds();
        juce::Image beneath (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
        juce::Graphics g (beneath);
        // The origin shift puts the graph's area at the image's 0,0. Only the editor's own paint
        // runs here, so no child component lands in the copy.
        g.setOrigin (-area.getPosition());
        paint (g);
        graph.setUnderlay (beneath);
    }

    // The knob ignores the mouse if auto input starts on; the timer keeps this in step from then
    // on.
    inputKnob.setInterceptsMouseClicks (! autoInputToggle.getToggleState(), false);
    startTimer (kTickMs);
}

KorvaneTarvikAudioProcessorEditor::~KorvaneTarvikAudioProcessorEditor()
{
    // Detaches the look and feel so the knob holds no pointer to knobLookAndFeel while members are
    // destroyed.
    inputKnob.setLookAndFeel (nullptr);
}

//==================================================================================================
juce::RangedAudioParameter* KorvaneTarvikAudioProcessorEditor::parameter (const juce::String& id) const
{
    return processor.parameters.getParameter (id);
}

bool KorvaneTarvikAudioProcessorEditor::isOn (const char* id) const { return parameterview::isOn (processor.parameters, id); }

int KorvaneTarvikAudioProcessorEditor::currentPresetIndex() const { return parameterview::presetIndex (processor.parameters); }

void KorvaneTarvikAudioProcessorEditor::setParameterInGesture (const juce::String& id, float plainValue)
{
    auto* p = parameter (id);
    // A write that changes nothing is no gesture at all (the AUTO switch's handler can run right
    // after the AUTO TRIM module has already handed the trim over).
    if (p != nullptr && p->convertTo0to1 (plainValue) != p->getValue())
    {
        // Begin, set and end wrap the write so the host sees one complete gesture.
        p->beginChangeGesture();
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
        p->endChangeGesture();
    }
}

void KorvaneTarvikAudioProcessorEditor::changePreset (int delta)
{
    // Wraps both ways: adding kPresetCount keeps the sum non-negative, so -1 from preset 0 gives
    // kPresetCount - 1.
    const int next = (currentPresetIndex() + delta + kt::kPresetCount) % kt::kPresetCount;
    setParameterInGesture (ParameterIds::preset, (float) next);
}

void KorvaneTarvikAudioProcessorEditor::autoInputChanged()
{
    // Turning AUTO off hands the trim the chain settled on to the knob; turning it on only locks
    // the knob.
    const bool on = autoInputToggle.getToggleState();
    inputKnob.setInterceptsMouseClicks (! on, false);
    if (! on)
        showTrimOnKnob();
}

void KorvaneTarvikAudioProcessorEditor::showTrimOnKnob()
{
    // The chain keeps the trim where auto input left it; the knob goes there too, so the next turn
    // starts from what is heard.
    setParameterInGesture (ParameterIds::input, processor.chain.readout().inputTrimDb);
}

void KorvaneTarvikAudioProcessorEditor::rackModuleClicked (int module)
{
    // Modules in the EXTREME section ignore clicks while EXTREME is off.
    if (kt::kStageTable[(size_t) module].extremeSection && ! isOn (ParameterIds::extreme))
        return;

    const char* id = kt::kStageTable[(size_t) module].parameterId;
    if (id == nullptr || parameter (id) == nullptr)
        return;

    const bool wasOn = isOn (id);
    // Switching the AUTO TRIM module off first moves the knob to the trim it left, as the AUTO
    // switch does.
    if (module == kt::tapInputTrim && wasOn)
        showTrimOnKnob();
    // Toggles the switch, writing plain 1 for on and 0 for off.
    setParameterInGesture (id, wasOn ? 0.0f : 1.0f);
}

//==================================================================================================
void KorvaneTarvikAudioProcessorEditor::resized()
{
    // The chain window always covers the whole editor.
    if (chainWindow != nullptr)
        chainWindow->setBounds (getLocalBounds());

    inputKnob.setBounds (48, 105, 108, 108);
    prevPresetButton.setBounds (213, 91, 36, 48);
    nextPresetButton.setBounds (429, 91, 36, 48);
    prevDisplayButton.setBounds (88, 375, 46, 56);
    nextDisplayButton.setBounds (586, 375, 46, 56);
    extremeKey.setBounds (496, 99, 120, 150);
    bypassRocker.setBounds (632, 111, 48, 92);
    autoInputToggle.setBounds (64, 241, 62, 16);
    chainLink.setBounds (631, 594, 72, 19);
}

void KorvaneTarvikAudioProcessorEditor::paint (juce::Graphics& g)
{
    // What changes here (lamps, the greyed knob scale) lies outside the graph display, which keeps
    // a copy of the pixels beneath it.
    g.fillAll (juce::Colours::black);

    if (faceplate.isValid())
        g.drawImageAt (faceplate, 0, 0);
    if (keyCleanup.isValid())
        g.drawImageAt (keyCleanup, 499, 89);
    if (nameBase.isValid())
        g.drawImageAt (nameBase, 251, 91);
    if (explanationBase.isValid())
        g.drawImageAt (explanationBase, 205, 147);

    const bool extremeOn = isOn (ParameterIds::extreme);

    // While auto input rides the trim, the knob's printed scale is greyed out.
    if (isOn (ParameterIds::autoInput))
    {
        // Even-odd filling of two concentric circles, radii 80.5 and 59.5 about (102.5, 159.5),
        // leaves only the ring between them.
        juce::Path ring;
        ring.addEllipse (22.0f, 79.0f, 161.0f, 161.0f);
        ring.addEllipse (43.0f, 100.0f, 119.0f, 119.0f);
        ring.setUsingNonZeroWinding (false);
        g.setColour (juce::Colour (0x4477736d));
        g.fillPath (ring);
    }

    // The LOW lamp reads the chain's readout directly and is scaled to 14 by 14 pixels.
    const auto& lowLamp = processor.chain.readout().lowInputWarning > 0.5f ? ovlOn : ovlOff;
    g.setOpacity (1.0f);
    if (lowLamp.isValid())
        g.drawImage (lowLamp, 137, 240, 14, 14, 0, 0, lowLamp.getWidth(), lowLamp.getHeight());
    g.setColour (juce::Colour (0xff403b35));
    g.setFont (juce::Font (7.5f, juce::Font::bold));
    g.drawText ("LOW", juce::Rectangle<int> (151, 239, 25, 16), juce::Justification::centredLeft, true);

    const auto& extremeLamp = extremeOn ? lampOn : lampOff;
    g.setOpacity (1.0f);
    if (extremeLamp.isValid())
        g.drawImageAt (extremeLamp, 580, 122);
}

//==================================================================================================
void KorvaneTarvikAudioProcessorEditor::timerCallback()
{
    // Each part repaints only when what it shows changed: with no audio and nothing touched the
    // editor draws nothing at all.
    lastTickAreas.clear();
    const auto readout = processor.chain.readout();
    // repaintPart repaints a part and records its area; parts that repaint themselves only have
    // their area recorded.
    const auto repaintPart = [this] (juce::Component& part) {
        part.repaint();
        lastTickAreas.add (part.getBounds());
    };
    if (const auto modules = rackStrip.tick (readout); ! modules.isEmpty())
        lastTickAreas.add (modules);

    const bool autoOn = isOn (ParameterIds::autoInput);
    // Re-applied on every tick, so the knob's mouse handling follows AUTO however it changed,
    // including from the host.
    inputKnob.setInterceptsMouseClicks (! autoOn, false);
    if (autoOn)
    {
        const double before = inputKnob.getValue();
        inputKnob.setValue (readout.inputTrimDb, juce::dontSendNotification); // repaints itself when it moves
        // Only a real move counts as activity for the idle timer.
        if (inputKnob.getValue() != before)
            lastTickAreas.add (inputKnob.getBounds());
    }

    // tick returns true while the dots move or the afterglow is still settling.
    if (graph.tick (readout))
        repaintPart (graph);
    if (inputMeter.setReading (readout.inputPeakHold, false))
        lastTickAreas.add (inputMeter.getBounds());
    if (outputMeter.setReading (readout.outputPeakHold, readout.truePeakActive > 0.5f))
        lastTickAreas.add (outputMeter.getBounds());

    // The faceplate's own drawing (greyed knob scale, LOW and EXTREME lamps) and the preset screens
    // follow parameters and the low-input warning.
    const FaceplateLook look { autoOn, readout.lowInputWarning > 0.5f, isOn (ParameterIds::extreme), isOn (ParameterIds::bypass),
                               currentPresetIndex() };
    // Any change in the faceplate's look repaints the whole editor.
    if (! (look == shownLook))
    {
        shownLook = look;
        repaint();
        lastTickAreas.add (getLocalBounds());
    }

    // After a second of stillness the timer slows to 10 ticks a second; the first tick that finds
    // something moving brings it back to 30.
    idleTicks = lastTickAreas.isEmpty() ? idleTicks + 1 : 0;
    // Any recorded area resets the count of still ticks; 30 in a row switch to kIdleTickMs.
    const int interval = idleTicks >= 30 ? kIdleTickMs : kTickMs;
    // The timer is restarted only when the interval differs, so a running countdown is not reset
    // on every tick.
    if (isTimerRunning() && getTimerInterval() != interval)
        startTimer (interval);
}
