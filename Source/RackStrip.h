#pragma once

#include "dsp/ChainReadout.h"
#include "dsp/StageTable.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

/** The rack along the bottom of the faceplate: one module per stage of the chain, from the input
    trim to the output, each with its label, switch window, activity bars and round lamp. A click
    anywhere on a module asks for its switch to be toggled (onModuleClicked); the EXTREME FM
    modules are covered by blank panels and do nothing while EXTREME is off. It draws in the
    faceplate's coordinates. */
class RackStrip : public juce::Component
{
public:
    RackStrip (juce::AudioProcessorValueTreeState& parameters, juce::Image blankCover);

    /** Called with the module (its row in the stage table) whose switch was clicked. */
    std::function<void (int module)> onModuleClicked;

    /** One editor tick: the activity bars follow the readout (instant rise, 0.8 decay per tick),
        and the EXTREME modules take clicks only while EXTREME is on. Repaints the modules whose
        picture changes (a bar's colour, a lamp, a cover) and returns their area, in the parent's
        coordinates (empty when nothing changed). */
    juce::Rectangle<int> tick (const kt::ChainReadout& readout);

    /** Activity of each module, 0 ... 1, as the bars show it. */
    const std::array<float, kt::kMeterTapCount>& activity() const noexcept { return levels; }

    void paint (juce::Graphics&) override;

    /** Centre of module k in faceplate coordinates. */
    static float slotCentre (int k) noexcept;
    /** What module k draws on, in the strip's coordinates. */
    static juce::Rectangle<int> moduleArea (int k) noexcept;

private:
    /** An invisible click area over a whole module. */
    class ModuleButton : public juce::Button
    {
    public:
        explicit ModuleButton (const juce::String& name) : juce::Button (name) { setWantsKeyboardFocus (false); }
        void paintButton (juce::Graphics&, bool, bool) override {}
    };

    bool isOn (const char* parameterId) const;

    /** What module k shows: covered (-1), dark (0) or lit (1), and its two bars' colours. */
    struct ModuleLook
    {
        int state = 0;
        juce::Colour lowerBar, upperBar;
        bool operator== (const ModuleLook& o) const noexcept { return state == o.state && lowerBar == o.lowerBar && upperBar == o.upperBar; }
    };
    ModuleLook lookOf (int k, bool extremeOn, bool bypassed) const;
    std::array<ModuleLook, kt::kMeterTapCount> shown {};
    std::array<juce::Image, kt::kMeterTapCount> labels; // each module's lettered label plate

    juce::AudioProcessorValueTreeState& parameters;
    juce::Image blank;
    std::array<float, kt::kMeterTapCount> levels {};
    // One click area per module with a switch: all but the output.
    std::array<std::unique_ptr<ModuleButton>, kt::kMeterTapCount - 1> buttons;
};
