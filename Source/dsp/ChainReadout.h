#pragma once

#include "dsp/Presets.h"
#include "dsp/StageTable.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace kt
{
/** What the chain shows the editor and the renderer's report, as of the end of one run. Units:
    linear peaks (1.0 = full scale), dB with gain reductions as positive numbers, Hz, microseconds,
    and 0/1 for flags. Every member is a float, so a copy can be checked and repaired as a whole. */
struct ChainReadout
{
    std::array<float, kMeterTapCount> stageMeters {};
    float inputPeakHold = 0.0f, outputPeakHold = 0.0f;
    float inputPeak = 0.0f, outputPeak = 0.0f;
    float agcGainDb = 0.0f;
    std::array<float, kBandCount> bandGainReductionDb {};
    std::array<float, kBandCount> bandCompReductionDb {};
    std::array<float, kBandCount> bandLimitReductionDb {};
    float bandLinkPercent = 0.0f;
    float stereoCorrelation = 1.0f, outputCorrelation = 1.0f;
    float truePeakActive = 0.0f, truePeakReductionDb = 0.0f;
    float extremeAmount = 0.0f;
    float lfShelfGainDb = 0.0f;
    float postCompReductionDb = 0.0f;
    float inputHpfHz = 20.0f;
    float finalLowpassHz = 16000.0f;
    float monoBassHz = 120.0f;
    float preEmphasisUs = 0.0f;
    float clipperDriveDb = 0.0f;
    float hfLimiterReductionDb = 0.0f;
    float fmClipperActivityDb = 0.0f;
    float bassClipperReductionDb = 0.0f;
    float inputTrimDb = 0.0f;
    float autoInputOn = 0.0f, autoInputState = 0.0f, lowInputWarning = 0.0f;
    float processingActivity = 0.0f;

    /** The same readout with every value that is not a finite number replaced by its default. */
    ChainReadout withNonFiniteAsDefaults() const noexcept
    {
        constexpr size_t count = sizeof (ChainReadout) / sizeof (float);
        float values[count], defaults[count];
        std::memcpy (values, this, sizeof (values));
        const ChainReadout fresh {};
        std::memcpy (defaults, &fresh, sizeof (defaults));
        for (size_t i = 0; i < count; ++i)
            if (! std::isfinite (values[i]))
                values[i] = defaults[i];
        ChainReadout repaired;
        std::memcpy (static_cast<void*> (&repaired), values, sizeof (values));
        return repaired;
    }
};
static_assert (std::is_trivially_copyable_v<ChainReadout> && sizeof (ChainReadout) % sizeof (float) == 0);

/** Hands a plain value from one writer thread to readers on others without locks (a sequence
    lock): the writer never waits, and a reader always gets one whole write, never a mix of two.
    A reader that overlaps a write simply reads again. */
template <typename T>
class SeqLockValue
{
public:
    SeqLockValue() noexcept { write (T {}); }

    /** The writer's side (one thread only). */
    void write (const T& value) noexcept
    {
        Words source;
        std::memcpy (source.data(), &value, sizeof (T));
        const auto start = sequence.load (std::memory_order_relaxed);
        sequence.store (start + 1, std::memory_order_relaxed); // odd: a write is under way
        std::atomic_thread_fence (std::memory_order_release);
        for (size_t i = 0; i < kWords; ++i)
            words[i].store (source[i], std::memory_order_relaxed);
        sequence.store (start + 2, std::memory_order_release);
    }

    /** Any thread: the latest complete write. */
    T read() const noexcept
    {
        Words copy;
        for (;;)
        {
            const auto before = sequence.load (std::memory_order_acquire);
            if ((before & 1u) == 0u)
            {
                for (size_t i = 0; i < kWords; ++i)
                    copy[i] = words[i].load (std::memory_order_relaxed);
                std::atomic_thread_fence (std::memory_order_acquire);
                if (sequence.load (std::memory_order_relaxed) == before)
                    break;
            }
        }
        T value;
        std::memcpy (static_cast<void*> (&value), copy.data(), sizeof (T));
        return value;
    }

private:
    static_assert (std::is_trivially_copyable_v<T> && sizeof (T) % sizeof (std::uint32_t) == 0);
    static constexpr size_t kWords = sizeof (T) / sizeof (std::uint32_t);
    using Words = std::array<std::uint32_t, kWords>;

    std::atomic<std::uint32_t> sequence { 0 };
    std::array<std::atomic<std::uint32_t>, kWords> words {};
    static_assert (std::atomic<std::uint32_t>::is_always_lock_free);
};
} // namespace kt
