#pragma once

// How the renderer lines its output up with its input, block by block, for a file and a stream
// alike: the processor's latency is flushed out with silence once the programme ends, and unless
// the latency is kept the first `latency` samples of output are dropped, so output sample n
// lines up with input sample n and the output is as long as the input.

#include <juce_core/juce_core.h>

#include <algorithm>

namespace kt::tools
{
class LatencyAlignment
{
public:
    LatencyAlignment (int samplesPerBlock, juce::int64 latencySamples, bool keepLatency)
        : blockSize (samplesPerBlock), latency (latencySamples), skip (keepLatency ? 0 : latencySamples)
    {
    }

    /** True once a block came back short of programme: from then on only the flush follows. */
    bool programmeEnded() const { return ended; }

    /** The length of the next block, given the programme samples at its start (fewer than a
        block: the programme ended there); the rest of the block up to the latency is silence
        that flushes the tail. 0 when everything is out. */
    int nextBlock (int fromProgramme)
    {
        ended = ended || fromProgramme < blockSize;
        if (! ended)
            return blockSize;
        const auto flush = (int) std::min<juce::int64> (blockSize - fromProgramme, latency - flushed);
        flushed += flush;
        return fromProgramme + flush;
    }

    struct Kept
    {
        int offset = 0, count = 0;
    };

    /** The part of the block just processed that belongs to the output; moves on past it. */
    Kept keep (int blockLength)
    {
        const auto keepFrom = std::max (position, skip);
        Kept kept { (int) (keepFrom - position), (int) std::max<juce::int64> (0, position + blockLength - keepFrom) };
        position += blockLength;
        return kept;
    }

private:
    const int blockSize;
    const juce::int64 latency, skip;
    juce::int64 position = 0, flushed = 0;
    bool ended = false;
};
} // namespace kt::tools
