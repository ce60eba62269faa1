#pragma once

// The processor settings the tools take on their command lines (--preset, --extreme, --stage,
// --param and the like): read one way for every tool, kept in command-line order and set on the
// processor as a host sets them. Each tool keeps its own option names, help and error wording.

#include <juce_core/juce_core.h>

#include <vector>

class KorvaneTarvikAudioProcessor;

namespace kt::tools
{
/** One parameter value to set as a host would, in the parameter's plain units: dB for "input",
    the preset index for "preset", 0 or 1 for a switch. */
struct ParameterSetting
{
    juce::String id;
    float value = 0.0f;
};

/** Parameter values in command-line order: a later one wins. */
using ParameterSettings = std::vector<ParameterSetting>;

/** The preset index for a name (case-insensitive; '-' or '_' may stand for a space) or an index
    written as a number; -1 when there is no such preset. */
int presetIndexFromText (const juce::String& text);

/** The stage switch a text names: its exact ID in any case, or the ID without its "stage" prefix
    ("agc" for stageAgc). Empty when there is none. */
juce::String findStageId (const juce::String& text);

// Each of these reads one option's value and adds the setting it stands for. When the value is no
// good they add nothing and return the error line.

/** --preset NAME|INDEX */
juce::String addPreset (ParameterSettings& settings, const juce::String& text);

/** --input-db DB: -18 to +18 dB. */
juce::String addInputDb (ParameterSettings& settings, const juce::String& text);

/** --stage ID=on|off */
juce::String addStage (ParameterSettings& settings, const juce::String& idAndValue);

/** --stage-off ID */
juce::String addStageOff (ParameterSettings& settings, const juce::String& id);

/** --param ID=VALUE: input (dB), preset (name or index), a switch or a stage (on|off). */
juce::String addParameter (ParameterSettings& settings, const juce::String& idAndValue);

/** A switch turned on: --extreme, --bypass, --auto-input. */
void addSwitchOn (ParameterSettings& settings, const char* id);

/** Sets each value on the processor as a host would, in order. Returns an error line for a
    setting the processor has no parameter for (and stops there); empty when all were set. */
juce::String applySettings (KorvaneTarvikAudioProcessor& processor, const ParameterSettings& settings);

/** A parameter's current value in its plain units; 0 for an unknown ID. */
float plainValue (KorvaneTarvikAudioProcessor& processor, const char* id);
} // namespace kt::tools
