/*
 * Turns the values of the tools' processor options into ParameterSetting entries and later sets
 * them on the processor. Each add function checks its text, through readParameterValue or
 * findStageId, and appends exactly one entry only when the text is good; otherwise it returns an
 * error line and leaves the list as it was. Lookups ignore case but store the parameter's own ID,
 * so applySettings can find it by exact name. Settings are applied in list order, so a later entry
 * for the same ID overrides an earlier one.
 */
#include "ProcessorSetup.h"

#include "CommandLine.h"
#include "Parameters.h"
#include "PluginProcessor.h"
#include "dsp/Presets.h"

#include <cmath>

namespace kt::tools
{
namespace
{
// Checked with std::abs, so the limit holds both ways: -18 and 18 pass, 18.5 does not.
constexpr float kInputDbLimit = 18.0f;

// The on/off parameters that are not stages; readParameterValue reads them, like stages, with
// parseSwitch.
const char* const kSwitchIds[] = { ParameterIds::autoInput, ParameterIds::extreme, ParameterIds::bypass };

juce::String presetNameList()
{
    juce::StringArray names;
    for (const auto& record : kt::kPresets)
        names.add (record.name);
    return names.joinIntoString (", ");
}

juce::String stageIdList()
{
    juce::StringArray ids;
    for (const auto& stage : kStageSwitchParameters)
        ids.add (stage.id);
    return ids.joinIntoString (", ");
}

juce::String allParameterIds()
{
    juce::StringArray ids { ParameterIds::input, ParameterIds::preset };
    for (const char* id : kSwitchIds)
        ids.add (id);
    // Stage IDs come last, in the same order findParameterId searches.
    return ids.joinIntoString (", ") + ", " + stageIdList();
}

/** The parameter an ID names, in any case; empty when none. */
juce::String findParameterId (const juce::String& text)
{
    // Returns the stored ID rather than the typed text, so "INPUT" is stored as the parameter's
    // own spelling.
    for (const char* id : { ParameterIds::input, ParameterIds::preset })
        if (text.equalsIgnoreCase (id))
            return id;
    for (const char* id : kSwitchIds)
        if (text.equalsIgnoreCase (id))
            return id;
    for (const auto& stage : kStageSwitchParameters)
        if (text.equalsIgnoreCase (stage.id))
            return stage.id;
    return {};
}

/** Reads VALUE for parameter `id` (already known to exist); an error line when it is no good. */
juce::String readParameterValue (const juce::String& id, const juce::String& text, float& value)
{
    if (id == ParameterIds::input)
    {
        double db = 0.0;
        if (! parseNumber (text, db) || std::abs (db) > kInputDbLimit)
            return "input must be a number of dB from -18 to 18, not '" + text + "'";
        value = (float) db;
        return {};
    }

    if (id == ParameterIds::preset)
    {
        const int index = presetIndexFromText (text);
        if (index < 0)
            return "unknown preset '" + text + "' (presets: " + presetNameList() + ", or 0 to "
                   + juce::String (kt::kPresetCount - 1) + ")";
        value = (float) index;
        return {};
    }

    // Every other known ID is a switch or a stage, stored as 1 or 0.
    if (! parseSwitch (text, value))
        return "bad value '" + text + "' for " + id + ": use on or off";
    return {};
}

/** Reads ID=VALUE for --stage (stage switches only) or --param (any parameter). */
juce::String addIdAndValue (ParameterSettings& settings, const juce::String& idAndValue, bool stageOnly)
{
    // Split at the first '=': "a=b=c" gives key "a" and value "b=c", which then fails the value
    // check; "a=" is refused for its empty value.
    const auto key = idAndValue.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto text = idAndValue.fromFirstOccurrenceOf ("=", false, false).trim();
    if (! idAndValue.containsChar ('=') || key.isEmpty() || text.isEmpty())
        return stageOnly ? "--stage needs ID=on or ID=off, not '" + idAndValue + "'"
                         : "--param needs ID=VALUE, not '" + idAndValue + "'";

    // --stage also accepts the short form findStageId allows ("agc"); --param needs a full ID but
    // covers every parameter.
    const auto id = stageOnly ? findStageId (key) : findParameterId (key);
    if (id.isEmpty())
        return stageOnly ? "unknown stage '" + key + "' (stages: " + stageIdList() + ")"
                         : "unknown parameter '" + key + "' (parameters: " + allParameterIds() + ")";

    float value = 0.0f;
    if (auto error = readParameterValue (id, text, value); error.isNotEmpty())
        return error;
    settings.push_back ({ id, value });
    return {};
}
} // namespace

//==================================================================================================
int presetIndexFromText (const juce::String& text)
{
    const auto trimmed = text.trim();
    int index = -1;
    // Digits within range are an index; digits out of range, such as "99", fall through to the
    // name search and fail there.
    if (parseWholeNumber (trimmed, 0, kt::kPresetCount - 1, index))
        return index;

    // Dashes and underscores become spaces, so "a-b_c" is compared as "a b c".
    const auto wanted = trimmed.replaceCharacters ("-_", "  ");
    for (int i = 0; i < kt::kPresetCount; ++i)
        if (wanted.equalsIgnoreCase (kt::kPresets[(size_t) i].name))
            return i;
    return -1;
}

juce::String findStageId (const juce::String& text)
{
    for (const auto& stage : kStageSwitchParameters)
    {
        const juce::String id (stage.id);
        // "agc" matches stageAgc because "stageagc" equals it when case is ignored.
        if (text.equalsIgnoreCase (id) || ("stage" + text).equalsIgnoreCase (id))
            return id;
    }
    return {};
}

juce::String addPreset (ParameterSettings& settings, const juce::String& text)
{
    float index = 0.0f;
    if (auto error = readParameterValue (ParameterIds::preset, text, index); error.isNotEmpty())
        return error;
    settings.push_back ({ ParameterIds::preset, index });
    return {};
}

juce::String addInputDb (ParameterSettings& settings, const juce::String& text)
{
    float db = 0.0f;
    // The generic input error is replaced by one that names the option the user typed.
    if (readParameterValue (ParameterIds::input, text, db).isNotEmpty())
        return "--input-db must be a number of dB from -18 to 18, not '" + text + "'";
    settings.push_back ({ ParameterIds::input, db });
    return {};
}

juce::String addStage (ParameterSettings& settings, const juce::String& idAndValue)
{
    return addIdAndValue (settings, idAndValue, true);
}

// Takes a bare stage name, no "=value", and always stores 0.
juce::String addStageOff (ParameterSettings& settings, const juce::String& text)
{
    const auto id = findStageId (text);
    if (id.isEmpty())
        return "unknown stage '" + text + "' (stages: " + stageIdList() + ")";
    settings.push_back ({ id, 0.0f });
    return {};
}

juce::String addParameter (ParameterSettings& settings, const juce::String& idAndValue)
{
    return addIdAndValue (settings, idAndValue, false);
}

void addSwitchOn (ParameterSettings& settings, const char* id)
{
    settings.push_back ({ id, 1.0f });
}

juce::String applySettings (KorvaneTarvikAudioProcessor& processor, const ParameterSettings& settings)
{
    for (const auto& setting : settings)
    {
        // addSwitchOn stores its ID unchecked, so a miss can happen; the loop stops there and
        // settings already applied stay set.
        auto* parameter = processor.parameters.getParameter (setting.id);
        if (parameter == nullptr)
            return "unknown parameter '" + setting.id + "'";
        // The host-facing setter takes the normalised 0 to 1 value, so the plain value is
        // converted with the parameter's own range first.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (setting.value));
    }
    return {};
}

float plainValue (KorvaneTarvikAudioProcessor& processor, const char* id)
{
    auto* value = processor.parameters.getRawParameterValue (id);
    // A null raw value means the ID is unknown, which reads as 0.
    return value != nullptr ? value->load() : 0.0f;
}
} // namespace kt::tools
