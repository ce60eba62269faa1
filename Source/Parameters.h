#pragma once

#include "dsp/BroadcastChain.h"
#include "dsp/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace ParameterIds
{
inline constexpr const char* input = "input";
inline constexpr const char* preset = "preset";
inline constexpr const char* autoInput = "autoInput";
inline constexpr const char* extreme = "extreme";
inline constexpr const char* bypass = "bypass";
} // namespace ParameterIds

/** The stage switches' parameters in signal order; entry i drives BroadcastChain::stageEnabled[i]. */
inline constexpr auto kStageSwitchParameters = kt::stageSwitchParameters();

/** The 22 host parameters in host index order. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

/** How the editor's parts read the parameters' current values. */
namespace parameterview
{
/** A switch is on above 0.5; a missing or not-a-number value reads as off. */
bool isOn (const juce::AudioProcessorValueTreeState&, const char* id);
/** The preset index, held to the factory table; 1 (BROADCAST) where the value is not a number. */
int presetIndex (const juce::AudioProcessorValueTreeState&);
} // namespace parameterview
