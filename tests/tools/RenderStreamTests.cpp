// The renderer on a live pipe: audio written to its standard input through a real pipe, in pieces
// that split sample frames, comes back on its standard output sample for sample as a file render
// of the same audio gives it; and every way a stream ends (end of input, a reader that goes away,
// a signal, damage) ends the run as a station's operator expects. Every run has a time limit.

#include "ToolTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <optional>
#include <cstring>
#include <functional>

namespace
{
using tooltest::ScratchFolder;
using Bytes = std::string;
using StreamSetup = tooltest::PipedSetup;
using StreamRun = tooltest::PipedRun;
using tooltest::describe;

StreamRun runStream (const std::vector<juce::String>& arguments, const Bytes& input, const juce::File& folder, const StreamSetup& setup = {})
{
    return tooltest::runPiped (TARVIK_RENDER_PATH, arguments, folder, input, setup);
}

//==================================================================================================
// Streams as the clients write them.

enum class Format
{
    s16,
    s24,
    s32,
    f32
};

int bytesOf (Format f) { return f == Format::s16 ? 2 : f == Format::s24 ? 3 : 4; }
int bitsOf (Format f) { return 8 * bytesOf (f); }

void put16 (Bytes& b, unsigned v) { b += (char) (v & 0xFF), b += (char) ((v >> 8) & 0xFF); }
void put32 (Bytes& b, juce::uint32 v) { put16 (b, v & 0xFFFF), put16 (b, v >> 16); }

/** How a header gives its sizes. */
enum class Sizes
{
    unknown,     ///< 0xFFFFFFFF, as ffmpeg writes on a pipe
    liquidsoap,  ///< RIFF 0xEFFFFFFF, data 0xEFFFFFDB
    real         ///< the real sizes
};

/** A WAV header: plain, or WAVE_FORMAT_EXTENSIBLE, with a LIST chunk before the audio. */
Bytes wavHeader (Format format, int channels, int rate, Sizes sizes, juce::uint64 dataBytes, bool extensible = false)
{
    const int align = channels * bytesOf (format);
    const int tag = format == Format::f32 ? 3 : 1;
    Bytes fmt;
    put16 (fmt, extensible ? 0xFFFEu : (unsigned) tag);
    put16 (fmt, (unsigned) channels);
    put32 (fmt, (juce::uint32) rate);
    put32 (fmt, (juce::uint32) (rate * align));
    put16 (fmt, (unsigned) align);
    put16 (fmt, (unsigned) bitsOf (format));
    if (extensible)
    {
        put16 (fmt, 22);
        put16 (fmt, (unsigned) bitsOf (format));
        put32 (fmt, channels == 1 ? 4u : 3u);
        put16 (fmt, (unsigned) tag);
        const unsigned char tail[14] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71 };
        fmt.append (reinterpret_cast<const char*> (tail), sizeof (tail));
    }
    const Bytes list = Bytes ("LIST") + Bytes ("\x05\0\0\0", 4) + Bytes ("INFOx\0", 6); // odd size: padded

    Bytes body = "WAVEfmt ";
    put32 (body, (juce::uint32) fmt.size());
    body += fmt + list + "data";
    const juce::uint32 data = sizes == Sizes::unknown ? 0xFFFFFFFFu : sizes == Sizes::liquidsoap ? 0xEFFFFFDBu : (juce::uint32) dataBytes;
    put32 (body, data);
    const juce::uint32 riffSize = sizes == Sizes::unknown ? 0xFFFFFFFFu : sizes == Sizes::liquidsoap ? 0xEFFFFFFFu : (juce::uint32) (body.size() + dataBytes);
    Bytes b ("RIFF");
    put32 (b, riffSize);
    return b + body;
}

/** Interleaved little-endian samples of `audio`, as a client writes them (integers rounded and
    clipped). */
Bytes pcm (const juce::AudioBuffer<float>& audio, Format format)
{
    Bytes b;
    b.reserve ((size_t) audio.getNumSamples() * (size_t) audio.getNumChannels() * (size_t) bytesOf (format));
    for (int n = 0; n < audio.getNumSamples(); ++n)
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        {
            const float x = audio.getSample (ch, n);
            if (format == Format::f32)
            {
                juce::uint32 v;
                std::memcpy (&v, &x, 4);
                put32 (b, v);
                continue;
            }
            const double full = std::ldexp (1.0, bitsOf (format) - 1);
            const auto v = (juce::int64) juce::jlimit (-full, full - 1.0, std::round (x * full));
            for (int i = 0; i < bytesOf (format); ++i)
                b += (char) ((juce::uint64) v >> (8 * i));
        }
    return b;
}

/** Samples of interleaved little-endian PCM, converted as the renderer's decoder does (integers
    by 2^-(bits-1)). */
juce::AudioBuffer<float> samplesOf (const Bytes& bytes, size_t from, Format format, int channels)
{
    const auto frameBytes = (size_t) (channels * bytesOf (format));
    const int frames = (int) ((bytes.size() - from) / frameBytes);
    juce::AudioBuffer<float> audio (channels, frames);
    const auto* p = reinterpret_cast<const unsigned char*> (bytes.data() + from);
    for (int n = 0; n < frames; ++n)
        for (int ch = 0; ch < channels; ++ch, p += bytesOf (format))
        {
            juce::uint32 v = 0;
            for (int i = 0; i < bytesOf (format); ++i)
                v |= (juce::uint32) p[i] << (8 * i);
            float x;
            if (format == Format::f32)
                std::memcpy (&x, &v, 4);
            else
            {
                v <<= 32 - bitsOf (format);
                x = (float) (juce::int32) v * (1.0f / 2147483648.0f);
            }
            audio.setSample (ch, n, x);
        }
    return audio;
}

/** Checks a WAV stream header the renderer wrote: plain PCM (format tag 1) or float (3), the
    format asked, sizes unknown, 44 bytes. */
void expectStreamHeader (const Bytes& out, Format format, int channels, int rate)
{
    ASSERT_GE (out.size(), 44u);
    const auto u16 = [&] (size_t at) { return (unsigned) (unsigned char) out[at] | ((unsigned) (unsigned char) out[at + 1] << 8); };
    const auto u32 = [&] (size_t at) { return (juce::uint32) u16 (at) | ((juce::uint32) u16 (at + 2) << 16); };
    EXPECT_EQ (out.substr (0, 4), "RIFF");
    EXPECT_EQ (u32 (4), 0xFFFFFFFFu);
    EXPECT_EQ (out.substr (8, 8), "WAVEfmt ");
    EXPECT_EQ (u32 (16), 16u);
    EXPECT_EQ (u16 (20), format == Format::f32 ? 3u : 1u) << "plain PCM or float, never extensible";
    EXPECT_EQ (u16 (22), (unsigned) channels);
    EXPECT_EQ (u32 (24), (juce::uint32) rate);
    EXPECT_EQ (u32 (28), (juce::uint32) (rate * channels * bytesOf (format)));
    EXPECT_EQ (u16 (32), (unsigned) (channels * bytesOf (format)));
    EXPECT_EQ (u16 (34), (unsigned) bitsOf (format));
    EXPECT_EQ (out.substr (36, 4), "data");
    EXPECT_EQ (u32 (40), 0xFFFFFFFFu);
}

juce::String renderer() { return TARVIK_RENDER_PATH; }

/** stderr holds `part`; with "" it must hold nothing at all. */
void expectMessage (const StreamRun& run, const char* part)
{
    if (*part == '\0')
        EXPECT_EQ (run.err, "");
    else
        EXPECT_NE (run.err.find (part), std::string::npos) << describe (run);
}

//==================================================================================================
// Minutes of programme through a pipe against the file render of the same audio.

struct IdentityCase
{
    const char* name;
    Format format;
    int channels, rate;
    double seconds;
    bool raw;                 ///< raw PCM in and out, else a WAV stream
    Sizes sizes = Sizes::unknown;
    bool extensible = false;
    std::vector<juce::String> options {}; ///< for both renders
    Format outFormat = format;
};

const IdentityCase identityCases[] = {
    { "WavStream24BitStereoUnknownLength", Format::s24, 2, 48000, 180.0, false, Sizes::unknown, false, { "--preset", "DANCE", "--extreme" } },
    { "RawS16StereoToFloat", Format::s16, 2, 44100, 150.0, true, Sizes::unknown, false, { "--float" }, Format::f32 },
    { "WavStreamLiquidsoapSizesMonoLatencyKept", Format::s16, 1, 32000, 30.0, false, Sizes::liquidsoap, false,
      { "--keep-latency", "--float", "--preset", "TALK" }, Format::f32 },
    { "WavStreamExtensibleFloat96k", Format::f32, 2, 96000, 30.0, false, Sizes::unknown, true, { "--preset", "HOT" } },
    { "WavStreamExtensible32BitBlock100", Format::s32, 2, 48000, 20.0, false, Sizes::unknown, true, { "--float", "--block", "100" }, Format::f32 },
    { "RawF32Mono8k", Format::f32, 1, 8000, 30.0, true, Sizes::unknown, false, { "--auto-input" } },
    { "WavStream16BitLiquidsoapSizes", Format::s16, 2, 44100, 20.0, false, Sizes::liquidsoap, false, { "--preset", "DANCE", "--extreme" } },
};

class StreamIdentity : public ::testing::TestWithParam<IdentityCase>
{
};

TEST_P (StreamIdentity, GivesTheFileRenderSampleForSample)
{
    const auto& c = GetParam();
    ScratchFolder folder;
    const int frames = (int) (c.seconds * c.rate);
    const auto audio = tooltest::testSignal (c.channels, frames, c.rate, 7);
    const Bytes samples = pcm (audio, c.format);

    // The file render's input: the same samples in a WAV file with its real sizes.
    const auto header = wavHeader (c.format, c.channels, c.rate, Sizes::real, samples.size(), c.extensible);
    ASSERT_TRUE ((folder / "in.wav").replaceWithData (Bytes (header + samples).data(), header.size() + samples.size()));
    std::vector<juce::String> fileArgs = c.options;
    if (c.outFormat == Format::f32)
        fileArgs.push_back ("--float");
    fileArgs.insert (fileArgs.end(), { "--quiet", "in.wav", "file.wav" });
    const auto fileRun = tooltest::runTool (renderer(), fileArgs, folder.path());
    ASSERT_EQ (fileRun.exitCode, 0) << tooltest::describe (fileRun);
    const auto fileRender = tooltest::readAudio (folder / "file.wav");

    std::vector<juce::String> streamArgs = c.options;
    if (c.raw)
    {
        const char* names[] = { "s16le", "s24le", "s32le", "f32le" };
        streamArgs.insert (streamArgs.end(), { "--raw", names[(int) c.format], "--rate", juce::String (c.rate), "--channels", juce::String (c.channels) });
    }
    streamArgs.insert (streamArgs.end(), { "-", "-" });
    const auto streamed = runStream (streamArgs, (c.raw ? Bytes() : wavHeader (c.format, c.channels, c.rate, c.sizes, 0, c.extensible)) + samples,
                                     folder.path());
    ASSERT_EQ (streamed.exitCode, 0) << describe (streamed);

    size_t audioStart = 0;
    if (! c.raw)
    {
        expectStreamHeader (streamed.out, c.outFormat, c.channels, c.rate);
        audioStart = 44;
    }
    const auto frameBytes = (size_t) (c.channels * bytesOf (c.outFormat));
    ASSERT_EQ ((streamed.out.size() - audioStart) % frameBytes, 0u);
    const auto out = samplesOf (streamed.out, audioStart, c.outFormat, c.channels);

    ASSERT_EQ (out.getNumSamples(), fileRender.samples.getNumSamples());
    const bool latencyKept = std::find (c.options.begin(), c.options.end(), "--keep-latency") != c.options.end();
    if (latencyKept)
        EXPECT_NEAR (out.getNumSamples() - frames, 0.008 * c.rate, 1.0) << "the latency kept at the start";
    else
        EXPECT_EQ (out.getNumSamples(), frames) << "samples in == samples out";

    // The file render writes 24-bit integers or float; a stream keeps its input's format, so a
    // 16 or 32-bit stream differs from the 24-bit file by less than the coarser one's step.
    const float tolerance = c.outFormat == Format::s16 ? 1.0f / 32768.0f : c.outFormat == Format::s32 ? 1.0f / 8388608.0f : 0.0f;
    EXPECT_LE (tooltest::maxDifference (out, 0, fileRender.samples, 0, out.getNumSamples()), tolerance);
    EXPECT_GT (tooltest::rmsDb (out), -40.0) << "the programme came through";
}

void PrintTo (const IdentityCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P (Stream, StreamIdentity, ::testing::ValuesIn (identityCases), tooltest::CaseName());

//==================================================================================================
// How a stream ends: each way with its exit code, its message and what was written.

const juce::AudioBuffer<float>& shortSignal()
{
    static const auto audio = tooltest::testSignal (2, 48000, 48000.0, 3);
    return audio;
}

struct EndCase
{
    const char* name;
    std::function<Bytes()> input;
    std::vector<juce::String> options;
    int exitCode;
    const char* messagePart;     ///< on stderr; "" for nothing at all on stderr
    size_t outputBytes;          ///< exactly what must be on stdout
};

const Bytes sixteenBitSecond = pcm (shortSignal(), Format::s16);

const EndCase endCases[] = {
    { "EndOfInputFlushesTheTail", [] { return wavHeader (Format::s16, 2, 48000, Sizes::unknown, 0) + sixteenBitSecond; }, { "--quiet" }, 0, "",
      44 + 48000 * 4 },
    { "HeaderThenEndIsAnEmptyStream", [] { return wavHeader (Format::s16, 2, 44100, Sizes::liquidsoap, 0); }, { "--quiet" }, 0, "", 44 },
    { "EmptyRawInputIsAnEmptyStream", [] { return Bytes(); }, { "--quiet", "--raw", "s24le", "--rate", "48000", "--channels", "2" }, 0, "", 0 },
    { "SummaryGoesToStderr", [] { return wavHeader (Format::s16, 2, 48000, Sizes::unknown, 0) + sixteenBitSecond; }, {}, 0,
      "input        standard input (WAV stream, stereo, 48000 Hz, 16-bit, 1.000 s)", 44 + 48000 * 4 },
    { "HeaderThatIsNotWav", [] { return Bytes ("ID3\x04\0\0\0\0\0\0some mp3 data after it", 32); }, { "--quiet" }, 1,
      "cannot read standard input: not a WAV stream: it starts with 'ID3\\x04' instead of 'RIFF'", 0 },
    { "RiffThatIsNotWave", [] { return Bytes ("RIFF\x24\0\0\0AVI LIST", 16); }, {}, 1, "not a WAV stream: a RIFF file of type 'AVI ', not 'WAVE'", 0 },
    { "HeaderCutShort", [] { return wavHeader (Format::s16, 2, 48000, Sizes::unknown, 0).substr (0, 30); }, {}, 1,
      "damaged WAV header: the input ended after 30 bytes", 0 },
    { "AudioBeforeItsFormat", [] { return Bytes ("RIFF\xff\xff\xff\xffWAVEdata\xff\xff\xff\xff", 20) + sixteenBitSecond; }, {}, 1,
      "damaged WAV header: the audio starts before its format", 0 },
    { "BlockAlignThatDoesNotFit", [] { auto h = wavHeader (Format::s16, 2, 48000, Sizes::unknown, 0); h[32] = 6; return h + sixteenBitSecond; }, {}, 1,
      "damaged WAV header: block align 6 for 2 channels of 16 bits", 0 },
    { "EightBitSamples", [] { auto h = wavHeader (Format::s16, 1, 48000, Sizes::unknown, 0); h[32] = 1; h[34] = 8; return h + sixteenBitSecond; }, {}, 1,
      "unsupported WAV encoding: 8-bit integer samples", 0 },
    { "SixChannels", [] { auto h = wavHeader (Format::s16, 2, 48000, Sizes::unknown, 0); h[22] = 6; h[32] = 12; return h + sixteenBitSecond; }, {}, 1,
      "the stream has 6 channels: only mono and stereo can be processed", 0 },
    { "RateOutOfRange", [] { return wavHeader (Format::s16, 2, 384000, Sizes::unknown, 0) + sixteenBitSecond; }, {}, 1,
      "the stream is at 384000 Hz", 0 },
    { "HugeChunkBeforeTheAudio", [] { return wavHeader (Format::s16, 2, 48000, Sizes::unknown, 0).substr (0, 36) + Bytes ("junk\xff\xff\xff\x7f", 8); }, {}, 1,
      "damaged WAV header: a chunk 'junk' of 2147483647 bytes before the audio", 0 },
    { "LastFrameCutShort", [] { return wavHeader (Format::s16, 2, 48000, Sizes::unknown, 0) + sixteenBitSecond + Bytes ("\x01\x02\x03", 3); }, { "--quiet" },
      1, "cannot read standard input: cut short: the input ends inside a sample frame (3 of its 4 bytes) at 1.000 s", 44 + 48000 * 4 },
    { "RawLastFrameCutShort", [] { return pcm (shortSignal(), Format::s24) + Bytes ("\x01\x02", 2); },
      { "--quiet", "--raw", "s24le", "--rate", "48000", "--channels", "2" }, 1, "the input ends inside a sample frame (2 of its 6 bytes)", 48000 * 6 },
};

class StreamEnd : public ::testing::TestWithParam<EndCase>
{
};

TEST_P (StreamEnd, ExitsWithItsCodeAndReason)
{
    const auto& c = GetParam();
    ScratchFolder folder;
    auto args = c.options;
    args.insert (args.end(), { "-", "-" });
    StreamSetup setup;
    setup.timeoutSeconds = 20.0;
    const auto run = runStream (args, c.input(), folder.path(), setup);

    EXPECT_FALSE (run.timedOut);
    EXPECT_EQ (run.exitCode, c.exitCode) << describe (run);
    expectMessage (run, c.messagePart);
    if (c.exitCode != 0)
    {
        EXPECT_EQ (std::count (run.err.begin(), run.err.end(), '\n'), 1) << "one line: " << run.err;
    }
    EXPECT_EQ (run.out.size(), c.outputBytes);
}

void PrintTo (const EndCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P (Stream, StreamEnd, ::testing::ValuesIn (endCases), tooltest::CaseName());

//==================================================================================================
// A live stream that does not end by itself: a signal or a reader that goes away ends it.

struct StopCase
{
    const char* name;
    int signal;               ///< 0: the reader goes away instead
    bool readerStalls;        ///< the reader stops reading (the renderer's writes block) before the signal
    int exitCode;
    const char* messagePart;  ///< "" for nothing on stderr
};

const StopCase stopCases[] = {
    { "Sigterm", SIGTERM, false, 130, "tarvik-render: interrupted after " },
    { "Sigint", SIGINT, false, 130, "tarvik-render: interrupted after " },
    { "ReaderGoesAway", 0, false, 0, "" },
    { "SigtermWhileTheReaderIsStalled", SIGTERM, true, 130, "tarvik-render: interrupted" },
};

void PrintTo (const StopCase& c, std::ostream* os) { *os << c.name; }

class StreamStop : public ::testing::TestWithParam<StopCase>
{
};

TEST_P (StreamStop, EndsWithinHalfASecond)
{
    const auto& c = GetParam();
    ScratchFolder folder;
    // The writer keeps the input open and goes on writing (about 10 s of audio, then silence on
    // the pipe) while the renderer runs.
    const auto seconds = tooltest::testSignal (2, 10 * 48000, 48000.0, 5);
    StreamSetup setup;
    setup.timeoutSeconds = 20.0;
    setup.closeInput = false;
    if (c.signal != 0)
    {
        setup.signal = c.signal;
        setup.signalWhen = [] (const std::string& out) { return out.size() >= 44 + 48000 * 4; };
        if (c.readerStalls)
        {
            // Signalled a fifth of a second after the reader stopped, by when the renderer is
            // stuck in a write.
            setup.stallOutputAfter = 44 + 48000 * 4;
            setup.signalWhen = [stalledAt = std::optional<std::chrono::steady_clock::time_point>()] (const std::string& out) mutable {
                if (out.size() < 44 + 48000 * 4)
                    return false;
                if (! stalledAt)
                    stalledAt = std::chrono::steady_clock::now();
                return std::chrono::steady_clock::now() - *stalledAt > std::chrono::milliseconds (200);
            };
        }
    }
    else
    {
        setup.closeOutputAfter = 44 + 48000 * 4;
    }
    const auto run = runStream ({ "--quiet", "-", "-" }, wavHeader (Format::s16, 2, 48000, Sizes::unknown, 0) + pcm (seconds, Format::s16), folder.path(), setup);

    EXPECT_FALSE (run.timedOut) << describe (run);
    EXPECT_EQ (run.exitCode, c.exitCode) << describe (run);
    EXPECT_GE (run.secondsToExit, 0.0);
    EXPECT_LT (run.secondsToExit, 0.5);
    expectMessage (run, c.messagePart);
}

INSTANTIATE_TEST_SUITE_P (Stream, StreamStop, ::testing::ValuesIn (stopCases), tooltest::CaseName());

//==================================================================================================
TEST (Stream, EachBlockIsWrittenAsSoonAsItIsProcessed)
{
    // The input comes one 512-sample block at a time, the next only once the output of the one
    // before has arrived: each block's output must come out while the input is still open. The
    // first block gives 512 - 384 samples (the 8 ms latency removed), each one after a whole block.
    ScratchFolder folder;
    const auto audio = tooltest::testSignal (2, 512 * 20, 48000.0, 9);
    const Bytes samples = pcm (audio, Format::s16);
    constexpr size_t block = 512 * 4;
    size_t sent = block; // the first block goes with the header
    std::vector<size_t> outputWhenSent;

    StreamSetup setup;
    setup.timeoutSeconds = 20.0;
    setup.feedMore = [&] (const Bytes& out, Bytes& more) {
        if (sent >= samples.size())
            return false;
        const size_t expected = 44 + (sent / 4 - 384) * 4;
        if (out.size() < expected)
        {
            more.clear(); // nothing yet: wait for the output
            return true;
        }
        outputWhenSent.push_back (out.size());
        more = samples.substr (sent, block);
        sent += block;
        return true;
    };
    const auto run = runStream ({ "--quiet", "-", "-" }, wavHeader (Format::s16, 2, 48000, Sizes::unknown, 0) + samples.substr (0, block), folder.path(), setup);

    EXPECT_FALSE (run.timedOut) << "a block's output was held back: " << describe (run);
    EXPECT_EQ (run.exitCode, 0) << describe (run);
    ASSERT_EQ (outputWhenSent.size(), 19u);
    for (size_t i = 0; i < outputWhenSent.size(); ++i)
        EXPECT_EQ (outputWhenSent[i], 44 + (128 + 512 * i) * 4) << "after block " << i + 1;
    EXPECT_EQ (run.out.size(), 44 + samples.size());
}

//==================================================================================================
TEST (Stream, MetersWriteOneJsonLinePerSecondAndStdoutHoldsOnlyAudio)
{
    ScratchFolder folder;
    const auto audio = tooltest::testSignal (2, 10 * 44100, 44100.0, 4);
    const Bytes samples = pcm (audio, Format::s16);
    for (const auto* where : { "meters.jsonl", "-" })
    {
        SCOPED_TRACE (where);
        const auto run = runStream ({ "--quiet", "--preset", "DANCE", "--meters", where, "-", "-" },
                                    wavHeader (Format::s16, 2, 44100, Sizes::unknown, 0) + samples, folder.path());
        ASSERT_EQ (run.exitCode, 0) << describe (run);
        EXPECT_EQ (run.out.size(), 44 + samples.size()) << "nothing but audio on stdout";

        const auto text = juce::String (juce::String::fromUTF8 (
            juce::String (where) == "-" ? run.err.c_str() : (folder / "meters.jsonl").loadFileAsString().toRawUTF8()));
        const auto lines = juce::StringArray::fromLines (text.trimEnd());
        ASSERT_EQ (lines.size(), 10) << text;
        for (int i = 0; i < lines.size(); ++i)
        {
            const auto line = juce::JSON::parse (lines[i]);
            ASSERT_TRUE (line.isObject()) << lines[i];
            const double t = line["t"];
            EXPECT_NEAR (t, i + 1.0, 512.0 / 44100.0 + 0.006) << lines[i];
            const double inShort = line["input"]["shortTermLufs"], outShort = line["output"]["shortTermLufs"];
            const double outMomentary = line["output"]["momentaryLufs"], truePeak = line["output"]["truePeakDbtp"];
            EXPECT_LT (inShort, -5.0);
            EXPECT_GT (inShort, -40.0);
            EXPECT_GT (outShort, inShort) << "DANCE makes it louder";
            EXPECT_GT (outMomentary, -40.0);
            EXPECT_LE (truePeak, 0.5);
            EXPECT_GT (truePeak, -20.0);
            EXPECT_TRUE (line.hasProperty ("agcGainDb"));
            const auto reductions = line["largestGainReduction"];
            EXPECT_EQ (reductions["multibandDb"].size(), 5);
            for (const auto* stage : { "postCompressorDb", "hfLimiterDb", "fmClipperActivityDb", "bassClipperDb", "truePeakLimiterDb" })
                EXPECT_GE ((double) reductions[stage], 0.0) << stage;
            EXPECT_LE ((double) reductions["agcGainDb"]["minDb"], (double) reductions["agcGainDb"]["maxDb"]);
        }
    }
}

TEST (Stream, AFileOnEitherSideGetsTheSameAudio)
{
    // stdin to a file and a file to stdout give what stdin to stdout gives; the written file's
    // header then holds its real sizes.
    ScratchFolder folder;
    const auto audio = tooltest::testSignal (2, 3 * 48000, 48000.0, 11);
    const Bytes samples = pcm (audio, Format::s24);
    const Bytes streamIn = wavHeader (Format::s24, 2, 48000, Sizes::unknown, 0) + samples;
    const auto piped = runStream ({ "--quiet", "-", "-" }, streamIn, folder.path());
    ASSERT_EQ (piped.exitCode, 0) << describe (piped);

    const auto toFile = runStream ({ "--quiet", "-", "out.wav" }, streamIn, folder.path());
    ASSERT_EQ (toFile.exitCode, 0) << describe (toFile);
    EXPECT_EQ (toFile.out, "");
    const auto written = tooltest::readAudio (folder / "out.wav");
    EXPECT_EQ (written.samples.getNumSamples(), 3 * 48000) << "the file's header has its real length";
    EXPECT_EQ (tooltest::maxDifference (written.samples, 0, samplesOf (piped.out, 44, Format::s24, 2), 0, 3 * 48000), 0.0f);

    const auto fileHeader = wavHeader (Format::s24, 2, 48000, Sizes::real, samples.size());
    ASSERT_TRUE ((folder / "in.wav").replaceWithData (Bytes (fileHeader + samples + Bytes ("LIST\x04\0\0\0abcd", 12)).data(), fileHeader.size() + samples.size() + 12));
    const auto fromFile = runStream ({ "--quiet", "in.wav", "-" }, Bytes(), folder.path());
    ASSERT_EQ (fromFile.exitCode, 0) << describe (fromFile);
    EXPECT_EQ (fromFile.out.substr (44), piped.out.substr (44)) << "a chunk after the audio is not audio";

    // A recording of a stream keeps the stream's made-up sizes, more than the file holds: its
    // audio runs to the file's end.
    const Bytes recording = wavHeader (Format::s24, 2, 48000, Sizes::liquidsoap, 0) + samples;
    ASSERT_TRUE ((folder / "recording.wav").replaceWithData (recording.data(), recording.size()));
    const auto fromRecording = runStream ({ "--quiet", "recording.wav", "-" }, Bytes(), folder.path());
    ASSERT_EQ (fromRecording.exitCode, 0) << describe (fromRecording);
    EXPECT_EQ (fromRecording.out.substr (44), piped.out.substr (44));
}
} // namespace
