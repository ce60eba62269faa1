// The processor settings every tool takes on its command line: read from text, then set on a real
// processor and read back from it.

#include "Parameters.h"
#include "PluginProcessor.h"
#include "common/ProcessorSetup.h"
#include "dsp/Presets.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace kt::tools;

// Settings apply in the order they were added, so a later setting overrides an earlier one for the
// same parameter.
TEST (ProcessorSetup, SettingsReachTheProcessorInCommandLineOrder)
{
    ParameterSettings settings;
    // An empty returned string means the setting was accepted.
    ASSERT_EQ (addPreset (settings, "classic-hits"), "");
    ASSERT_EQ (addInputDb (settings, "-6.5"), "");
    ASSERT_EQ (addStage (settings, "agc=off"), "");
    ASSERT_EQ (addStageOff (settings, "stageTruePeak"), "");
    // Stage names match without regard to case, so STAGEFMCLIPPER sets stageFmClipper.
    ASSERT_EQ (addStageOff (settings, "STAGEFMCLIPPER"), "");
    // Overrides the agc=off above, so stageAgc ends at 1.
    ASSERT_EQ (addParameter (settings, "stageAgc=on"), "") << "a later setting wins";
    // Overrides the "classic-hits" preset, so the processor ends on preset 2.
    ASSERT_EQ (addParameter (settings, "preset=2"), "");
    addSwitchOn (settings, ParameterIds::extreme);

    KorvaneTarvikAudioProcessor processor;
    ASSERT_EQ (applySettings (processor, settings), "");
    EXPECT_EQ (plainValue (processor, ParameterIds::preset), 2.0f);
    EXPECT_FLOAT_EQ (plainValue (processor, ParameterIds::input), -6.5f);
    EXPECT_EQ (plainValue (processor, ParameterIds::extreme), 1.0f);
    EXPECT_EQ (plainValue (processor, ParameterIds::bypass), 0.0f) << "not asked for, left as it was";
    EXPECT_EQ (plainValue (processor, "stageAgc"), 1.0f);
    EXPECT_EQ (plainValue (processor, "stageTruePeak"), 0.0f);
    EXPECT_EQ (plainValue (processor, "stageFmClipper"), 0.0f);
    EXPECT_EQ (plainValue (processor, "stageMultiband"), 1.0f);
}

TEST (ProcessorSetup, EveryStageAndPresetCanBeSet)
{
    // Turning one stage off must leave every other stage on.
    for (const auto& stage : kStageSwitchParameters)
    {
        ParameterSettings settings;
        ASSERT_EQ (addStageOff (settings, stage.id), "") << stage.id;
        KorvaneTarvikAudioProcessor processor;
        ASSERT_EQ (applySettings (processor, settings), "");
        for (const auto& other : kStageSwitchParameters)
            EXPECT_EQ (plainValue (processor, other.id), juce::String (other.id) == stage.id ? 0.0f : 1.0f) << stage.id << " off: " << other.id;
    }

    for (int i = 0; i < kt::kPresetCount; ++i)
    {
        ParameterSettings settings;
        // Each preset's name in lower case with spaces turned into underscores must select the
        // preset at its index, so "BROADCAST" becomes "broadcast".
        ASSERT_EQ (addPreset (settings, juce::String (kt::kPresets[(size_t) i].name).toLowerCase().replaceCharacter (' ', '_')), "");
        KorvaneTarvikAudioProcessor processor;
        ASSERT_EQ (applySettings (processor, settings), "");
        EXPECT_EQ (plainValue (processor, ParameterIds::preset), (float) i) << kt::kPresets[(size_t) i].name;
    }
}

TEST (ProcessorSetup, AValueThatIsNoGoodAddsNothing)
{
    using Add = std::function<juce::String (ParameterSettings&, const juce::String&)>;
    // Covers unknown names, empty text, out-of-range or non-numeric values, a stage without =on or
    // =off, a non-stage given as a stage, and a missing name.
    const std::vector<std::pair<Add, juce::String>> cases {
        { addPreset, "JAZZ" }, { addPreset, "" }, { addPreset, "9" }, { addPreset, "-1" },
        { addInputDb, "18.5" }, { addInputDb, "loud" }, { addInputDb, "nan" },
        { addStage, "stageReverb=on" }, { addStage, "input=3" }, { addStage, "stageAgc" }, { addStage, "stageAgc=maybe" },
        { addStageOff, "stageReverb" }, { addStageOff, "bypass" }, { addStageOff, "" },
        { addParameter, "volume=3" }, { addParameter, "input=30" }, { addParameter, "bypass=2" }, { addParameter, "=on" },
    };
    for (const auto& [add, text] : cases)
    {
        ParameterSettings settings;
        const auto error = add (settings, text);
        // Each case must give a one-line error and add nothing to settings.
        EXPECT_TRUE (error.isNotEmpty()) << "'" << text << "'";
        EXPECT_FALSE (error.containsAnyOf ("\r\n")) << error;
        EXPECT_TRUE (settings.empty()) << "'" << text << "'";
    }
}

TEST (ProcessorSetup, AnUnknownParameterStopsTheSetupThere)
{
    // The unknown parameter sits between two known ones.
    const ParameterSettings settings { { ParameterIds::extreme, 1.0f }, { "volume", 3.0f }, { ParameterIds::bypass, 1.0f } };
    KorvaneTarvikAudioProcessor processor;
    // The error names the unknown parameter. extreme, which comes before it, has been set, and
    // bypass, which comes after it, has not.
    EXPECT_TRUE (applySettings (processor, settings).contains ("'volume'"));
    EXPECT_EQ (plainValue (processor, ParameterIds::extreme), 1.0f);
    EXPECT_EQ (plainValue (processor, ParameterIds::bypass), 0.0f);
}
} // namespace
