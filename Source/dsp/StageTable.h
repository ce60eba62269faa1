#pragma once

#include "dsp/Stage.h"

#include <array>
#include <string_view>

namespace kt
{
/** Index of each module of the chain in signal order: the input trim, the seventeen switchable
    stages, the output. It is the module's rack slot, its meter tap and its row in kStageTable. */
enum MeterTap : int
{
    tapInputTrim,
    tapInputHpf,
    tapPhaseRotator,
    tapAgc,
    tapPostComp,
    tapLfShelf,
    tapMultiband,
    tapStereo,
    tapFmPreFilter,
    tapFmPhase,
    tapPreEmphasis,
    tapHfLimiter,
    tapFmClipper,
    tapDeEmphasis,
    tapBassClipper,
    tapOutputHpf,
    tapFinal15k,
    tapTruePeak,
    tapOutput,
    kMeterTapCount
};

/** The reading that shows how hard a module works (its rack bars scale with it). */
enum class WorkReadout
{
    none,
    agcGain,
    postCompReduction,
    deepestBandReduction,
    hfLimiterReduction,
    fmClipperActivity,
    bassClipperReduction,
    truePeakReduction,
};

/** Everything the product says about one module, in one place. */
struct StageDescriptor
{
    MeterTap tap;
    /** The stage switch, or kStageSwitchCount for the input trim and the output. */
    StageSwitch stageSwitch;
    /** The parameter the module's rack switch toggles: its stage switch, or "autoInput" for the
        input trim; null for the output. */
    const char* parameterId;
    /** The switch parameter's name in hosts (null without a stage switch). */
    const char* hostName;
    /** The accessible name of the module's rack switch (null for the output, which has none). */
    const char* rackName;
    /** The label printed on the rack module, two lines where it needs them. */
    const char* rackLabel;
    /** The title of its box in the chain window; null where it follows the parameters. */
    const char* chainTitle;
    /** What its box in the chain window explains on hover. */
    const char* explanation;
    /** Part of the EXTREME FM section: inert in the rack and dimmed in the chain while EXTREME is off. */
    bool extremeSection;
    /** Dims in the chain window when its switch is off (the clipper always runs: its switch only
        adds the EXTREME drive). */
    bool chainFollowsSwitch;
    WorkReadout readout;

    constexpr bool hasStageSwitch() const noexcept { return stageSwitch != kStageSwitchCount; }
};

inline constexpr std::array<StageDescriptor, kMeterTapCount> kStageTable { {
    { tapInputTrim, kStageSwitchCount, "autoInput", nullptr, "AUTO TRIM", "AUTO\nTRIM", nullptr,
      "Sets the level entering the chain. In AUTO mode, a slow adjustment keeps the main automatic gain stage near zero correction. "
      "In manual mode, you control the input knob.",
      false, false, WorkReadout::none },
    { tapInputHpf, stageInputHpf, "stageInputHpf", "Input HPF", "INPUT HPF", "INPUT\nHPF", "Input high-pass",
      "Removes very low frequencies such as rumble before they can drive the compressors unnecessarily. HPF means high-pass filter.",
      false, true, WorkReadout::none },
    { tapPhaseRotator, stagePhase, "stagePhase", "Phase Rotator", "PHASE ROTATOR", "PHASE", "Phase rotator",
      "Changes the phase relationship between frequencies to help manage uneven waveform peaks. It is not an equalizer.", false,
      true, WorkReadout::none },
    { tapAgc, stageAgc, "stageAgc", "AGC", "AGC", "AGC", "Automatic gain",
      "Automatic gain control (AGC) slowly raises quieter passages and lowers louder ones to keep the programme level consistent.",
      false, true, WorkReadout::agcGain },
    { tapPostComp, stagePostComp, "stagePostComp", "Post Compressor", "POST COMP", "POST\nCOMP", "Post compressor",
      "An additional compressor after the main gain control. It smooths shorter level changes before the multiband stage.", false,
      true, WorkReadout::postCompReduction },
    { tapLfShelf, stageLfShelf, "stageLfShelf", "LF Shelf", "LF SHELF", "LF\nSHELF", "Low shelf",
      "Shapes low-frequency weight with the preset's dynamic low-shelf processing. Its effect depends on both the programme and preset.",
      false, true, WorkReadout::none },
    { tapMultiband, stageMultiband, "stageMultiband", "Multiband", "MULTIBAND", "MULTI\nBAND", "Multiband",
      "Splits the audio into five frequency bands and controls each band separately. Band linking helps them move together and retain "
      "tonal balance.",
      false, true, WorkReadout::deepestBandReduction },
    { tapStereo, stageStereo, "stageStereo", "Stereo / Mono LF", "STEREO / MONO LF", "STEREO\nMONO LF", "Stereo / mono bass",
      "Controls stereo width and centres the low bass to make the low end more stable.", false, true, WorkReadout::none },
    { tapFmPreFilter, stageFmPreFilter, "stageFmPreFilter", "FM 15K Pre Filter", "15K PRE-FLTR", "15K\nPRE", "15 kHz pre-filter",
      "The EXTREME pre-filter reduces content above approximately 15 kHz before the FM processing stages.", true, true,
      WorkReadout::none },
    { tapFmPhase, stageFmPhase, "stageFmPhase", "FM Phase", "FM PHASE", "FM\nPHASE", "FM phase",
      "Adds gentle phase conditioning before the FM clipper to help prepare waveform peaks for clipping.", true, true,
      WorkReadout::none },
    { tapPreEmphasis, stagePreEmphasis, "stagePreEmphasis", "FM Pre Emphasis", "PRE-EMPHASIS", "PRE\nEMPH", "Pre-emphasis",
      "Boosts high frequencies before FM peak processing, following the preset's FM emphasis curve. De-emphasis later reverses this "
      "tonal boost.",
      true, true, WorkReadout::none },
    { tapHfLimiter, stageHfLimiter, "stageHfLimiter", "FM HF Limiter", "HF LIMITER", "HF\nLIMIT", "HF limiter",
      "High-frequency limiting controls bright peaks boosted by pre-emphasis before they reach the clipper, helping reduce harshness.",
      true, true, WorkReadout::hfLimiterReduction },
    { tapFmClipper, stageFmClipper, "stageFmClipper", "FM Clipper", "FM CLIPPER", "FM\nCLIP", nullptr,
      "Trims waveform peaks to increase density. EXTREME adds extra clipper drive; the underlying clipper also operates in normal mode.",
      true, false, WorkReadout::fmClipperActivity },
    { tapDeEmphasis, stageDeEmphasis, "stageDeEmphasis", "FM De Emphasis", "DE-EMPHASIS", "DE\nEMPH", "De-emphasis",
      "Applies the complementary tonal curve after clipping to restore balance following pre-emphasis.", true, true,
      WorkReadout::none },
    { tapBassClipper, stageBassClipper, "stageBassClipper", "Bass Clipper", "BASS CLIPPER", "BASS\nCLIP", "Bass clipper",
      "Controls strong bass peaks. This helps the low end stay firm without allowing it to dominate the rest of the processing.", false,
      true, WorkReadout::bassClipperReduction },
    { tapOutputHpf, stageOutputHpf, "stageOutputHpf", "Output HPF", "OUTPUT HPF", "OUTPUT\nHPF", "Output high-pass",
      "Removes residual very low frequencies near the end of the chain. Its cutoff follows the active processing configuration.", false,
      true, WorkReadout::none },
    { tapFinal15k, stageFinal15k, "stageFinal15k", "Final 15K LPF", "15K FINAL", "15K\nFINAL", "15 kHz final filter",
      "Applies the final band-limit filter. EXTREME uses an approximately 15 kHz broadcast bandwidth; normal-mode bandwidth follows the "
      "preset.",
      false, true, WorkReadout::none },
    { tapTruePeak, stageTruePeak, "stageTruePeak", "True Peak Limiter", "TRUE PEAK LIMIT", "TRUE PEAK\nLIMIT", "True-peak limiter",
      "The final true-peak limiter controls output peaks, including estimated peaks between digital samples.", false, true,
      WorkReadout::truePeakReduction },
    { tapOutput, kStageSwitchCount, nullptr, nullptr, nullptr, "OUTPUT", "Output",
      "The processed audio leaving the plugin. The output meter shows its level; the ceiling lamp indicates final limiter activity.",
      false, false, WorkReadout::none },
} };

/** The module a stage switch belongs to. */
constexpr const StageDescriptor& stageFor (StageSwitch s) noexcept { return kStageTable[(size_t) s + 1]; }

/** A stage switch's host parameter: its ID and the name the host shows. */
struct StageSwitchParameter
{
    const char* id;
    const char* name;
};

/** The stage switches' parameters in signal order (entry i is StageSwitch i). */
constexpr std::array<StageSwitchParameter, kStageSwitchCount> stageSwitchParameters() noexcept
{
    std::array<StageSwitchParameter, kStageSwitchCount> parameters {};
    for (const auto& stage : kStageTable)
        if (stage.hasStageSwitch())
            parameters[(size_t) stage.stageSwitch] = { stage.parameterId, stage.hostName };
    return parameters;
}

namespace detail
{
    constexpr bool tableIsInSignalOrder() noexcept
    {
        for (size_t k = 0; k < kStageTable.size(); ++k)
        {
            const auto& stage = kStageTable[k];
            if ((size_t) stage.tap != k)
                return false;
            // The switchable stages sit between the input trim and the output, in switch order.
            const bool switchable = k >= 1 && k + 1 < kStageTable.size();
            if (stage.hasStageSwitch() != switchable || (switchable && (size_t) stage.stageSwitch != k - 1))
                return false;
            if (switchable && std::string_view (stage.parameterId).substr (0, 5) != "stage")
                return false;
        }
        return true;
    }
} // namespace detail
static_assert (detail::tableIsInSignalOrder());
} // namespace kt
