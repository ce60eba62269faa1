#pragma once

#include "dsp/BroadcastChain.h"
#include "dsp/ParameterTable.h"
#include "dsp/StereoDelayLine.h"

#include <array>

namespace kt
{
/** Flush-to-zero and denormals-are-zero for the lifetime of the object; the previous mode comes
    back when it ends. Filters decaying into denormals would otherwise cost a hundred times more. */
class ScopedFlushDenormals
{
public:
    ScopedFlushDenormals() noexcept;
    ~ScopedFlushDenormals() noexcept;
    ScopedFlushDenormals (const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator= (const ScopedFlushDenormals&) = delete;

private:
    unsigned long long previous = 0;
};

/** What every plug-in format runs for a host block: the 22 parameter values become the chain's
    controls (trim, AUTO, preset, EXTREME, stage switches), the chain processes the block in pieces
    of a fixed size, and the result is cross-faded over 20 ms with the input delayed by the chain's
    latency when bypassed. Works in place or from separate buffers, mono or stereo, on any block
    length; allocates nothing after prepare(). */
class BlockDriver
{
public:
    /** The chain sees at most this many samples at once, whatever the host's block. */
    static constexpr int kPieceLength = 256;

    /** Takes the values as the starting settings (preset, trim, switches and bypass in effect from
        the first sample, no fade), prepares the chain at the rate and sizes the dry delay.
        Allocates: call while audio is stopped. */
    void prepare (double sampleRate, const ParameterValues& values);

    /** The next process() starts afresh from the values it is given, as prepare() at the same rate
        would (a plug-in's activation: the host may set its values only after it). Starting again at
        the prepared rate reuses every buffer: nothing is allocated. */
    void startAtNextBlock() noexcept { startPending = true; }

    /** Processes numSamples of one or two channels. The outputs may be the inputs. Values that are
        not finite read as their defaults and all are held to their ranges; hostBypassed fades to
        the dry signal as "bypass" does. Before prepare() the audio passes through untouched. */
    void process (const float* const* inputs, float* const* outputs, int numChannels, int numSamples,
                  const ParameterValues& values, bool hostBypassed) noexcept;

    /** The fixed latency of the processed and the bypassed signal, in samples. */
    int latency() const noexcept { return chain.totalLatency; }
    bool isPrepared() const noexcept { return prepared; }

    BroadcastChain chain;

private:
    /** Hands the chain its controls and returns the bypass target (0 or 1). */
    float applyControls (const ParameterValues& values, bool hostBypassed) noexcept;

    StereoDelayLine dryDelay;
    std::array<float, kPieceLength> wetLeft {}, wetRight {}, dryLeft {}, dryRight {}, mix {};
    float bypassMix = 0.0f;
    float bypassStep = 0.0f;
    bool prepared = false;
    bool startPending = false;
};
} // namespace kt
