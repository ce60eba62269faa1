#pragma once

#include "dsp/BroadcastChain.h"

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
