#pragma once

// Audio on a pipe: a WAV stream or raw PCM read from a file descriptor as it arrives and written
// to one as it is produced. A WAV stream's sizes are not trusted on a pipe (the audio runs to the
// end of the stream), and every header field is checked before it is used, since the input may
// be anything. Sample conversion is the one the file renderer's decoder and writer use, so a
// stream and a file of the same audio give the same samples.

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

namespace kt::tools
{
enum class SampleFormat
{
    s16,
    s24,
    s32,
    f32
};

int bytesPerSample (SampleFormat format);

/** "s16le" … "f32le", as --raw takes them. */
const char* rawFormatName (SampleFormat format);
std::optional<SampleFormat> rawFormatFromName (const juce::String& name);

/** "16-bit", "24-bit", "32-bit", "32-bit float". */
juce::String formatDescription (SampleFormat format);

struct PcmFormat
{
    SampleFormat sampleFormat = SampleFormat::s16;
    int channels = 2;
    int sampleRate = 48000;

    int frameBytes() const { return bytesPerSample (sampleFormat) * channels; }
};

/** A stream that cannot be read: the reason, one line. */
struct StreamError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

/** The reader of the output went away (EPIPE). */
struct ReaderGone
{
};

/** Reads bytes from a file descriptor, waiting for data in short steps so a stop request is seen
    within a tenth of a second even when the writer is silent. */
class ByteSource
{
public:
    ByteSource (int fileDescriptor, const std::atomic<bool>& stopRequest) : fd (fileDescriptor), stop (stopRequest) {}

    /** Reads until `size` bytes are in or the input ends; returns how many were read. Throws
        StreamError on a read error. Returns early, with what it has, once stop is set. */
    size_t readUpTo (void* destination, size_t size);

    /** Exactly `size` bytes, or StreamError "<what>: the input ended ...". */
    void readExactly (void* destination, size_t size, const char* what);

    /** Discards `size` bytes; false when the input ended first. */
    bool skip (juce::uint64 size);

    juce::uint64 bytesRead() const { return total; }

private:
    int fd;
    const std::atomic<bool>& stop;
    juce::uint64 total = 0;
};

/** What a WAV header said. `dataBytes` is the data chunk's size when it can be trusted (a regular
    file that holds that much); otherwise the audio runs to the end of the stream. */
struct WavStreamHeader
{
    PcmFormat format;
    std::optional<juce::uint64> dataBytes;
};

/** Reads a RIFF/WAVE (or RF64) header up to the start of the audio: the fmt chunk, plain or
    WAVE_FORMAT_EXTENSIBLE, 16/24/32-bit integer or 32-bit float, mono or stereo, 8 to 192 kHz;
    every other chunk before the audio is skipped. `fileSize` is the input's size when it is a
    regular file: a data chunk's size that fits in it is the audio's length (a chunk after the
    audio is not audio). On a pipe, or when the file cannot hold it (a recording of a stream keeps
    the stream's made-up sizes), the size is ignored and the audio runs to the end. Throws StreamError naming
    what is wrong. Returns nothing when the input was empty (not one byte). */
std::optional<WavStreamHeader> readWavStreamHeader (ByteSource& source, std::optional<juce::uint64> fileSize);

/** The 44-byte header of a WAV stream of unknown length: a plain PCM header (format tag 1) for
    integer samples, format tag 3 for float, RIFF and data sizes at their "unknown" maximum. With
    `dataBytes` the sizes are the real ones (for rewriting a file's header at its end). */
std::vector<std::uint8_t> wavStreamHeader (const PcmFormat& format, std::optional<juce::uint64> dataBytes = std::nullopt);

/** Interleaved little-endian samples to one float array per channel, converted exactly as the
    file renderer's decoder converts them. */
void decodeSamples (const std::uint8_t* bytes, const PcmFormat& format, float* const* channels, int frames);

/** One float array per channel to interleaved little-endian samples, converted exactly as the
    file renderer's WAV writer converts them (integers: clipped at full scale and rounded). */
void encodeSamples (const float* const* channels, const PcmFormat& format, int frames, std::uint8_t* bytes);

/** Writes all of `size` bytes to a file descriptor; throws ReaderGone on EPIPE and StreamError on
    any other failure. */
void writeAll (int fd, const void* data, size_t size);
} // namespace kt::tools
