#pragma once

// An audio file read with libsndfile, streamed block by block. The format is told from the
// content, not the name. Nothing is sized by what a header claims, and a file whose audio ends
// before its header says, or that fails to decode anywhere, is an error, never silence.

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <vector>

namespace kt::tools
{
class AudioInput
{
public:
    /** Opens and checks the file; throws RenderFailure with one line naming it. Reads give up
        (and throw the interrupted failure) as soon as `stop` is set. */
    AudioInput (const juce::File& file, const std::atomic<bool>& stop);
    ~AudioInput();

    int numChannels = 0;
    double sampleRate = 0.0;
    juce::int64 claimedLength = -1; ///< what the header says, -1 when it does not say; never trusted
    juce::String formatName;

    /** Reads up to maxFrames into the first channels of `channels` (each at least maxFrames
        long). Returns the frames read: fewer than asked at the end of the audio, where the length
        is checked against the header. Throws RenderFailure on a decode or read error. */
    int read (float* const* channels, int maxFrames);

    juce::int64 framesRead() const { return position; }

    /** Samples that were not finite numbers (not-a-number or infinite; the processor takes them
        as silence), and the frame of the first; -1 while there is none. */
    juce::int64 nonFiniteSamples = 0;
    juce::int64 firstNonFiniteFrame = -1;

private:
    struct Io;
    [[noreturn]] void failAt (const juce::String& what) const;
    void checkEnd();

    juce::File file;
    std::unique_ptr<Io> io; // the file and its decoder
    std::vector<float> interleaved;
    juce::int64 position = 0;
    bool ended = false, lengthKnown = false, isOgg = false;
};
} // namespace kt::tools
