#pragma once

#include "dsp/Presets.h"
#include "dsp/StereoSample.h"
#include "dsp/VectorMath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>

namespace kt
{
/** Index of each stage switch, in signal order. */
enum StageSwitch : int
{
    stageInputHpf,
    stagePhase,
    stageAgc,
    stagePostComp,
    stageLfShelf,
    stageMultiband,
    stageStereo,
    stageFmPreFilter,
    stageFmPhase,
    stagePreEmphasis,
    stageHfLimiter,
    stageFmClipper,
    stageDeEmphasis,
    stageBassClipper,
    stageOutputHpf,
    stageFinal15k,
    stageTruePeak,
    kStageSwitchCount
};

using StageSwitches = std::array<bool, kStageSwitchCount>;

inline StageSwitches allStagesOn() noexcept
{
    StageSwitches on {};
    on.fill (true);
    return on;
}

/** The longest run of samples the chain hands a stage at once: the distance between two settings
    refreshes. */
inline constexpr int kMaxRunLength = 64;

/** A run of stereo samples processed in place by one stage, with the ramped EXTREME amount of each
    of its samples (null where the caller has no ramp: read as 0). */
struct StereoBlock
{
    float* left = nullptr;
    float* right = nullptr;
    int size = 0;
    const float* extreme = nullptr;

    StereoSample get (int i) const noexcept { return { left[i], right[i] }; }
    void set (int i, StereoSample s) noexcept
    {
        left[i] = s.left;
        right[i] = s.right;
    }
    float extremeAt (int i) const noexcept { return extreme != nullptr ? extreme[i] : 0.0f; }

    /** True when every sample of the run is finite. The peak found on the way is kept for the
        next peak(), so a stage's last check of its output also serves that output's meter; whoever
        writes the run after a check must forget it (the chain does, with each meter reading). */
    bool allFinite() const noexcept
    {
        checkedPeak = finitePeak (left, right, size);
        return checkedPeak >= 0.0f;
    }

    /** The larger absolute value of both channels over the run (a NaN pair is passed over). */
    float peak() const noexcept { return checkedPeak >= 0.0f ? checkedPeak : largestMagnitude (left, right, size); }

    void forgetPeak() const noexcept { checkedPeak = -1.0f; }

    mutable float checkedPeak = -1.0f; // the run's peak as its last finiteness check found it, or -1
};

/** What a stage's settings are made from: the current preset, the EXTREME amount at the refresh and
    every stage switch. Every stage takes them the same way, in applySettings (at preparation, on a
    preset change and at each 64-sample refresh); a stage reads the switches it has. */
struct StageSettings
{
    const PresetRecord& preset;
    float extremeAmount = 0.0f;
    StageSwitches switches = allStagesOn();
    bool presetChanged = false; // applied because a new preset was chosen (or at preparation)

    bool on (StageSwitch s) const noexcept { return switches[(size_t) s]; }
};

/** After a run: a stage whose output is no longer finite (a NaN or infinity came in, or its state
    overflowed) starts again from silence, so it plays on normally once the input is finite again. */
template <typename Stage>
inline void recoverIfNotFinite (Stage& stage, const StereoBlock& block) noexcept
{
    if (! block.allFinite())
        stage.reset();
}

/** Hands a block to f in pieces of at most kMaxRunLength samples, the length of a stage's
    working arrays. */
template <typename F>
inline void forEachRun (StereoBlock& block, F&& f) noexcept
{
    for (int start = 0; start < block.size; start += kMaxRunLength)
    {
        StereoBlock run { block.left + start, block.right + start, std::min (kMaxRunLength, block.size - start),
                          block.extreme != nullptr ? block.extreme + start : nullptr };
        f (run);
    }
}

/** One sample through a stage that works on runs: the same as a run of one. */
template <typename Stage>
inline StereoSample processOneSample (Stage& stage, StereoSample x) noexcept
{
    StereoBlock one { &x.left, &x.right, 1 };
    stage.process (one);
    return x;
}

/** The per-sample step of a stage that works sample by sample, given the sample's EXTREME amount
    whether or not the stage uses it. */
template <typename Stage>
inline StereoSample stepOf (Stage& stage, StereoSample x, float extremeAmount) noexcept
{
    if constexpr (requires { stage.process (x, extremeAmount); })
        return stage.process (x, extremeAmount);
    else
        return stage.process (x);
}

/** Runs a stage's per-sample step over a block in place, then the NaN check. A small stage that is
    plain data runs from a copy held on the stack: the compiler keeps its state in registers
    instead of reloading it after every store to the block (which, as far as it knows, might have
    overwritten it). Same operations in the same order, so the same result. */
template <typename Stage>
inline void processEachSample (Stage& stage, StereoBlock& block) noexcept
{
    const auto run = [&block] (Stage& s) {
        for (int i = 0; i < block.size; ++i)
            block.set (i, stepOf (s, block.get (i), block.extremeAt (i)));
        recoverIfNotFinite (s, block);
    };
    if constexpr (std::is_trivially_copyable_v<Stage> && sizeof (Stage) <= 256)
    {
        Stage local = stage;
        run (local);
        stage = local;
    }
    else
    {
        run (stage);
    }
}

/** Room for the output of the first of two stages run together, over a run. */
struct RunOutputs
{
    std::array<float, kMaxRunLength> left {}, right {};

    StereoBlock of (const StereoBlock& block) noexcept { return { left.data(), right.data(), block.size, block.extreme }; }
};

/** Two per-sample stages in a row over a run of at most kMaxRunLength samples, each sample through
    both before the next: their feedback loops overlap instead of each waiting on its own sample
    after sample. Each stage does the same operations in the same order as on its own, runs from a
    copy on the stack (its state stays in registers) and starts again from silence after a run
    whose output was not finite, exactly as it does alone; the first one's output is kept in
    `firstOutput` for its meter. */
template <typename First, typename Second>
inline void processEachSampleTogether (StereoBlock& block, RunOutputs& firstOutput, First& first, Second& second) noexcept
{
    static_assert (std::is_trivially_copyable_v<First> && std::is_trivially_copyable_v<Second>);
    if (block.size > kMaxRunLength)
    {
        forEachRun (block, [&] (StereoBlock& run) { processEachSampleTogether (run, firstOutput, first, second); });
        return;
    }
    First a = first;
    Second b = second;
    StereoBlock between = firstOutput.of (block);
    for (int i = 0; i < block.size; ++i)
    {
        const float e = block.extremeAt (i);
        const StereoSample x = stepOf (a, block.get (i), e);
        between.set (i, x);
        block.set (i, stepOf (b, x, e));
    }
    recoverIfNotFinite (a, between);
    recoverIfNotFinite (b, block);
    first = a;
    second = b;
}
} // namespace kt
