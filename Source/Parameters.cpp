/*
 * Builds the host parameters from the shared parameter table and gives the editor two readers of
 * their live values.
 */
#include "Parameters.h"

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    constexpr int versionHint = 1;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& p : kt::kParameterTable)
    {
        // Every parameter carries version hint 1.
        const juce::ParameterID id { p.id, versionHint };
        switch (p.kind)
        {
            case kt::ParameterKind::decibels:
                // A linear range (skew 1) with the table's step, labelled in dB.
                layout.add (std::make_unique<juce::AudioParameterFloat> (id, p.name, juce::NormalisableRange<float> (p.minimum, p.maximum, p.step, 1.0f),
                                                                         p.defaultValue, juce::AudioParameterFloatAttributes().withLabel ("dB")));
                break;
            case kt::ParameterKind::presetChoice:
            {
                juce::StringArray presetNames;
                // Choice names come from the factory preset table in order, so a choice index is a
                // preset index; the default is the table value taken as an index.
                for (const auto& record : kt::kPresets)
                    presetNames.add (record.name);
                layout.add (std::make_unique<juce::AudioParameterChoice> (id, p.name, presetNames, (int) p.defaultValue));
                break;
            }
            case kt::ParameterKind::toggle:
                // A toggle defaults to on when its table value is above 0.5.
                layout.add (std::make_unique<juce::AudioParameterBool> (id, p.name, p.defaultValue > 0.5f));
                break;
        }
    }
    return layout;
}

bool parameterview::isOn (const juce::AudioProcessorValueTreeState& state, const char* id)
{
    const auto* value = state.getRawParameterValue (id);
    return value != nullptr && value->load() > 0.5f;
}

int parameterview::presetIndex (const juce::AudioProcessorValueTreeState& state)
{
    const auto* value = state.getRawParameterValue (ParameterIds::preset);
    const float v = value != nullptr ? value->load() : 1.0f;
    // Rounds, then clamps: 2.6 reads as preset 3, anything past the end reads as the last preset,
    // and NaN or infinity reads as 1.
    return std::isfinite (v) ? juce::jlimit (0, kt::kPresetCount - 1, (int) std::lround (v)) : 1;
}
