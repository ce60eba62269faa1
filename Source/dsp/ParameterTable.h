#pragma once

#include "dsp/Presets.h"
#include "dsp/StageTable.h"

#include <array>
#include <cmath>
#include <cstddef>

namespace kt
{
/** What a host parameter is: a level in dB, a choice among the presets, or an on/off switch. */
enum class ParameterKind
{
    decibels,
    presetChoice,
    toggle
};

/** One host parameter as every plug-in format shows it: its ID (also its port symbol), the name a
    host shows, its kind, range and default in plain units (dB, preset index, 0 or 1). */
struct ParameterDescriptor
{
    const char* id;
    const char* name;
    ParameterKind kind;
    float minimum;
    float maximum;
    float defaultValue;
    float step; // the knob's resolution (0: none)

    constexpr bool isToggle() const noexcept { return kind == ParameterKind::toggle; }

    /** A value as the block driver takes it: one that is not finite reads as the default, and
        anything outside the range is held to it. */
    float sanitise (float value) const noexcept
    {
        if (! std::isfinite (value))
            return defaultValue;
        return value < minimum ? minimum : (value > maximum ? maximum : value);
    }
};

/** The parameters in host index order; the stage switches follow the five global ones. */
enum ParameterIndex : int
{
    paramInput,
    paramPreset,
    paramAutoInput,
    paramExtreme,
    paramBypass,
    paramFirstStageSwitch,
    kParameterCount = paramFirstStageSwitch + kStageSwitchCount
};

/** Every host parameter, in host index order: the JUCE parameter layout, the LV2 and LADSPA ports
    and the tools' options are all made from this one list. */
constexpr std::array<ParameterDescriptor, kParameterCount> parameterTable() noexcept
{
    std::array<ParameterDescriptor, kParameterCount> table {};
    table[paramInput] = { "input", "Input", ParameterKind::decibels, -18.0f, 18.0f, 0.0f, 0.1f };
    table[paramPreset] = { "preset", "Preset", ParameterKind::presetChoice, 0.0f, (float) (kPresetCount - 1), 1.0f, 1.0f };
    table[paramAutoInput] = { "autoInput", "Auto Input", ParameterKind::toggle, 0.0f, 1.0f, 0.0f, 1.0f };
    table[paramExtreme] = { "extreme", "Extreme", ParameterKind::toggle, 0.0f, 1.0f, 0.0f, 1.0f };
    table[paramBypass] = { "bypass", "Bypass", ParameterKind::toggle, 0.0f, 1.0f, 0.0f, 1.0f };
    for (const auto& stage : kStageTable)
        if (stage.hasStageSwitch())
            table[(size_t) paramFirstStageSwitch + (size_t) stage.stageSwitch]
                = { stage.parameterId, stage.hostName, ParameterKind::toggle, 0.0f, 1.0f, 1.0f, 1.0f };
    return table;
}

inline constexpr auto kParameterTable = parameterTable();

/** One plain value per host parameter, in host index order. */
using ParameterValues = std::array<float, kParameterCount>;

constexpr ParameterValues defaultParameterValues() noexcept
{
    ParameterValues values {};
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = kParameterTable[i].defaultValue;
    return values;
}

/** The index of the parameter with this ID, or -1. */
constexpr int parameterIndex (const char* id) noexcept
{
    for (size_t i = 0; i < kParameterTable.size(); ++i)
    {
        const char* a = kParameterTable[i].id;
        const char* b = id;
        while (*a != 0 && *a == *b)
            ++a, ++b;
        if (*a == 0 && *b == 0)
            return (int) i;
    }
    return -1;
}

static_assert (parameterIndex ("stageTruePeak") == kParameterCount - 1);
static_assert (parameterIndex ("stageInputHpf") == paramFirstStageSwitch);
} // namespace kt
