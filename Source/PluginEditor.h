#pragma once

#include "EditorWidgets.h"
#include "GraphScreen.h"
#include "LevelMeter.h"
#include "PresetScreens.h"
#include "RackStrip.h"
#include "TarvikChainWindow.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class KorvaneTarvikAudioProcessor;

/** The faceplate: a fixed 720 x 614 broadcast rack drawn from embedded art, with the input knob,
    preset and display keys, the EXTREME key switch, the BYPASS rocker, the AUTO switch, the lamps,
    and the parts that draw themselves: the preset screens, the graph display, the two level meters
    and the rack of stage modules. A timer ticks the parts about 30 times a second. */
class KorvaneTarvikAudioProcessorEditor : public juce::AudioProcessorEditor,
                                          private juce::Timer
{
public:
    explicit KorvaneTarvikAudioProcessorEditor (KorvaneTarvikAudioProcessor&);
    ~KorvaneTarvikAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** One tick of the displays (the timer's work, callable by the tests and the picture tool). */
    void timerCallback() override;

    /** The preset keys: the next or previous factory preset, wrapping round, in one gesture. */
    void changePreset (int delta);

    /** The areas the last tick repainted (empty when nothing it shows moved). */
    const juce::RectangleList<int>& areasRepaintedByLastTick() const noexcept { return lastTickAreas; }

    GraphScreen& graphScreen() noexcept { return graph; }
    RackStrip& rack() noexcept { return rackStrip; }

private:
    juce::RangedAudioParameter* parameter (const juce::String& id) const;
    bool isOn (const char* id) const;
    int currentPresetIndex() const;
    void setParameterInGesture (const juce::String& id, float plainValue);
    void autoInputChanged();
    /** When auto input hands back: the knob shows the trim auto input left. */
    void showTrimOnKnob();
    void rackModuleClicked (int module);

    KorvaneTarvikAudioProcessor& processor;

    juce::Image faceplate, lampOff, lampOn, ovlOff, ovlOn, keyCleanup, nameBase, explanationBase;

    faceplate::KnobLookAndFeel knobLookAndFeel;
    juce::Slider inputKnob;
    faceplate::ImageButton prevPresetButton, nextPresetButton, prevDisplayButton, nextDisplayButton;
    faceplate::ImageToggle extremeKey;
    faceplate::RockerToggle bypassRocker;
    faceplate::AutoInputToggle autoInputToggle;
    faceplate::ChainLink chainLink;
    std::unique_ptr<TarvikChainWindow> chainWindow;

    PresetScreens presetScreens;
    GraphScreen graph;
    LevelMeter inputMeter, outputMeter;
    RackStrip rackStrip;

    /** What the faceplate's own drawing and the preset screens show. */
    struct FaceplateLook
    {
        bool autoInput = false, lowInput = false, extreme = false, bypassed = false;
        int preset = -1;
        bool operator== (const FaceplateLook& o) const noexcept
        {
            return autoInput == o.autoInput && lowInput == o.lowInput && extreme == o.extreme && bypassed == o.bypassed && preset == o.preset;
        }
    };
    FaceplateLook shownLook;
    juce::RectangleList<int> lastTickAreas;
    static constexpr int kTickMs = 33, kIdleTickMs = 100;
    int idleTicks = 0;

    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> inputAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> extremeAttachment, bypassAttachment, autoInputAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvaneTarvikAudioProcessorEditor)
};
