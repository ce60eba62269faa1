/*
 * Renders one programme as a stream: audio is read from standard input or a file, processed block
 * by block and written out as it arrives. Ends opens both sides first. renderStream then takes the
 * format from --raw or a WAV header, builds the processor, the two loudness meters and
 * StreamMeters, and runs a loop that reads, decodes, processes, trims through LatencyAlignment,
 * encodes and writes. StreamMeters is fed after every block and writes one JSON line per second of
 * programme. Every failure ends as a stderr line and an exit code, and a WAV written to a regular
 * file gets its header sizes rewritten at the end.
 */
#include "StreamRender.h"

#include "LatencyAlignment.h"
#include "LoudnessMeter.h"
#include "PcmStream.h"
#include "PluginProcessor.h"
#include "RenderJob.h"
#include "RenderReport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace kt::tools
{
namespace
{
juce::String secondsText (juce::int64 samples, int sampleRate)
{
    // Gives three decimals of seconds: 72000 samples at 48000 Hz gives "1.500 s".
    return juce::String ((double) samples / sampleRate, 3) + " s";
}

/** --meters: one JSON line per second of audio, written and flushed as it is measured. A meters
    file that cannot be written is said once on stderr and then left alone: the audio goes on. */
class StreamMeters
{
public:
    // nextLine starts at one second's worth of samples, so the first line comes once a full second
    // has been read.
    StreamMeters (const juce::String& path, const juce::File& workingFolder, int sampleRate) : rate (sampleRate), nextLine (sampleRate)
    {
        // Without --meters, file stays null and add returns at once.
        if (path.isEmpty())
            return;
        if (path == "-")
        {
            // stderr is not owned, so it is never closed, and a write failure on it drops the
            // meters without a message.
            file = stderr;
            return;
        }
        name = workingFolder.getChildFile (path).getFullPathName();
        file = std::fopen (name.toRawUTF8(), "a"); // appended to, as a log: rotating it with copytruncate works
        // Unlike a later write failure, a meters file that cannot be opened stops the render
        // before any audio.
        if (file == nullptr)
            throw RenderFailure { "cannot write meters '" + name + "': " + juce::String (std::strerror (errno)), kExitIo };
        owned = true;
    }

    ~StreamMeters()
    {
        if (owned && file != nullptr)
            std::fclose (file);
    }

    StreamMeters (const StreamMeters&) = delete;
    StreamMeters& operator= (const StreamMeters&) = delete;

    /** After each block: `programmeSamples` read so far, the meters as they are now, the chain's
        readout of the block. */
    void add (juce::int64 programmeSamples, const LoudnessMeter& input, const LoudnessMeter& output, const kt::ChainReadout& readout)
    {
        if (file == nullptr)
            return;
        // Reductions and the true peak are gathered from every block, so each line covers all
        // blocks since the previous line, not just the last one.
        reductions.add (readout);
        truePeak = std::max (truePeak, output.lastTruePeak());
        // At 48000 Hz with 512-sample blocks, programmeSamples first reaches 48000 after 94 blocks
        // (48128). A line is then written at t = 48128 / 48000 ≈ 1.0 and nextLine moves to 96000;
        // a block spanning more than a second still gives only one line.
        if (programmeSamples < nextLine)
            return;
        nextLine += rate;

        auto* in = new juce::DynamicObject();
        in->setProperty ("momentaryLufs", jsonNumber (input.momentaryLufs()));
        in->setProperty ("shortTermLufs", jsonNumber (input.shortTermLufs()));
        auto* out = new juce::DynamicObject();
        out->setProperty ("momentaryLufs", jsonNumber (output.momentaryLufs()));
        out->setProperty ("shortTermLufs", jsonNumber (output.shortTermLufs()));
        // truePeak is kept linear and converted to dB only here; 0 means nothing above silence
        // since the last line.
        out->setProperty ("truePeakDbtp", jsonNumber (truePeak > 0.0 ? 20.0 * std::log10 (truePeak) : LoudnessFigures::none));
        auto* line = new juce::DynamicObject();
        line->setProperty ("t", jsonNumber ((double) programmeSamples / rate));
        line->setProperty ("input", in);
        line->setProperty ("output", out);
        line->setProperty ("agcGainDb", jsonNumber (readout.agcGainDb));
        line->setProperty ("largestGainReduction", reductionsJson (reductions));
        const auto text = juce::JSON::toString (juce::var (line), true) + "\n";

        // After a failed write or flush the pointer is dropped, so every later add returns at once
        // while the render goes on.
        if (std::fputs (text.toRawUTF8(), file) < 0 || std::fflush (file) != 0)
        {
            if (owned)
                std::cerr << "tarvik-render: cannot write meters '" << name << "': " << std::strerror (errno) << "; the audio goes on without them" << std::endl;
            file = nullptr;
        }
        // Reset so that the next line's largestGainReduction and truePeakDbtp cover only its own
        // stretch.
        reductions = {};
        truePeak = 0.0;
    }

private:
    const int rate;
    std::FILE* file = nullptr;
    bool owned = false;
    juce::String name;
    juce::int64 nextLine;
    StageReductions reductions;
    double truePeak = 0.0;
};

/** The ends of the stream: standard input and output, or files. */
struct Ends
{
    int in = STDIN_FILENO, out = STDOUT_FILENO;
    juce::String inName = "standard input", outName = "standard output";
    // Set whenever the input descriptor is a regular file, including standard input redirected
    // from a file. readWavStreamHeader gets it to decide whether to trust header sizes.
    std::optional<juce::uint64> inFileSize; ///< when the input is a regular file
    bool outIsFile = false;

    Ends (const RenderOptions& options, const juce::File& workingFolder)
    {
        // inputPaths must hold at least one entry, and only the first is streamed; "-" keeps
        // standard input.
        if (options.inputPaths[0] != "-")
        {
            const auto file = workingFolder.getChildFile (options.inputPaths[0]);
            inName = "'" + file.getFullPathName() + "'";
            in = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
            if (in < 0)
                throw RenderFailure { "cannot read " + inName + ": " + (errno == ENOENT ? juce::String ("no such file") : juce::String (std::strerror (errno))), kExitIo };
        }
        struct stat info {};
        if (::fstat (in, &info) == 0 && S_ISREG (info.st_mode))
            inFileSize = (juce::uint64) info.st_size;

        if (options.outputPath != "-")
        {
            const auto file = workingFolder.getChildFile (options.outputPath);
            outName = "'" + file.getFullPathName() + "'";
            // The output is created or truncated here, before the input's header is read.
            out = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (out < 0)
                throw RenderFailure { "cannot write " + outName + ": " + juce::String (std::strerror (errno)), kExitIo };
        }
        // Only a regular-file output can be written back to at offset 0, which fixFileHeader
        // needs; pipes and terminals cannot.
        outIsFile = ::fstat (out, &info) == 0 && S_ISREG (info.st_mode);
    }

    ~Ends()
    {
        // Standard input and output are left open; only descriptors opened by the constructor are
        // closed.
        if (in != STDIN_FILENO && in >= 0)
            ::close (in);
        if (out != STDOUT_FILENO && out >= 0)
            ::close (out);
    }

    Ends (const Ends&) = delete;
    Ends& operator= (const Ends&) = delete;
};

// Any channel count other than 1 is called stereo.
juce::String channelsText (int channels) { return channels == 1 ? "mono" : "stereo"; }
} // namespace

int renderStream (const RenderOptions& options, const juce::File& workingFolder, const std::atomic<bool>& stop)
{
    const bool raw = options.rawFormat.isNotEmpty();
    std::unique_ptr<Ends> ends;
    try
    {
        // Ends is built in its own try, so an open failure returns before any other setup.
        ends = std::make_unique<Ends> (options, workingFolder);
    }
    catch (const RenderFailure& f)
    {
        std::cerr << "tarvik-render: " << f.message << std::endl;
        return f.exitCode;
    }
    const auto say = [&] (const juce::String& message, int exitCode) {
        std::cerr << "tarvik-render: " << message << std::endl;
        return exitCode;
    };

    // The input's format: from --raw, or from the WAV header (its sizes trusted only in a file).
    ByteSource source (ends->in, stop);
    PcmFormat inFormat;
    std::optional<juce::uint64> dataBytes;
    if (raw)
    {
        // rawFormatFromName's result is dereferenced unchecked, so the option parser must have
        // accepted only format names it knows.
        inFormat = { *rawFormatFromName (options.rawFormat), options.rawChannels, options.rawRate };
    }
    else
    {
        try
        {
            const auto header = readWavStreamHeader (source, ends->inFileSize);
            if (stop.load())
                return say ("interrupted before the audio started", kExitInterrupted);
            // No header at all means the input was empty, which counts as success with exit code
            // 0.
            if (! header.has_value())
            {
                if (! options.quiet)
                    std::cerr << "tarvik-render: " << ends->inName << " was empty: no header and no audio, nothing written" << std::endl;
                return 0;
            }
            inFormat = header->format;
            dataBytes = header->dataBytes;
        }
        catch (const StreamError& e)
        {
            // A read error that comes while stop is set is reported as an interruption, not as an
            // input fault.
            if (stop.load())
                return say ("interrupted before the audio started", kExitInterrupted);
            return say ("cannot read " + ends->inName + ": " + e.what(), kExitIo);
        }
    }
    PcmFormat outFormat = inFormat;
    if (options.floatOutput)
        outFormat.sampleFormat = SampleFormat::f32;

    RenderSettings settings;
    juce::MemoryBlock stateBlock;
    std::unique_ptr<KorvaneTarvikAudioProcessor> processor;
    std::unique_ptr<LoudnessMeter> inputMeter, outputMeter;
    std::unique_ptr<StreamMeters> meters;
    try
    {
        // makeProcessor also fills settings and stateBlock, which the summary reads later.
        processor = makeProcessor (options, inFormat.channels, inFormat.sampleRate, workingFolder, settings, stateBlock);
        // Loudness is measured for the summary and --meters; with neither, the CPU is spared.
        if (! options.quiet || options.metersPath.isNotEmpty())
        {
            inputMeter = std::make_unique<LoudnessMeter> (inFormat.channels, inFormat.sampleRate);
            outputMeter = std::make_unique<LoudnessMeter> (inFormat.channels, inFormat.sampleRate);
        }
        // Made even without --meters: with an empty path it does nothing, but a meters file that
        // cannot be opened fails here, before any audio.
        meters = std::make_unique<StreamMeters> (options.metersPath, workingFolder, inFormat.sampleRate);
    }
    catch (const RenderFailure& f)
    {
        return say (f.message, f.exitCode);
    }
    catch (const std::exception& e)
    {
        return say (e.what(), kExitIo);
    }

    // Everything a block needs is made here, once: the loop itself allocates nothing.
    const int blockSize = options.blockSize;
    const int channels = inFormat.channels;
    // Each byte buffer holds one full block; outBytes is sized by outFormat, whose frames are
    // larger with float output.
    std::vector<std::uint8_t> inBytes ((size_t) blockSize * (size_t) inFormat.frameBytes());
    std::vector<std::uint8_t> outBytes ((size_t) blockSize * (size_t) outFormat.frameBytes());
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    // A negative latency from the processor is treated as none.
    LatencyAlignment alignment (blockSize, std::max (0, processor->getLatencySamples()), options.keepLatency);
    juce::int64 programmeSamples = 0;
    juce::uint64 bytesWritten = 0;
    juce::String damage;
    const double startMs = juce::Time::getMillisecondCounterHiRes();

    const auto fixFileHeader = [&] {
        // A file can be gone back to: its header gets the real sizes.
        if (! raw && ends->outIsFile)
        {
            const auto header = wavStreamHeader (outFormat, bytesWritten);
            // pwrite writes at offset 0 without moving the descriptor's position.
            [[maybe_unused]] const auto done = ::pwrite (ends->out, header.data(), header.size(), 0);
        }
    };

    try
    {
        // The header goes out first, before the data size is known; on a pipe it stays as first
        // written.
        if (! raw)
        {
            const auto header = wavStreamHeader (outFormat);
            writeAll (ends->out, header.data(), header.size());
        }

        for (;;)
        {
            // Restores the full block size without reallocating (the last argument) after the
            // previous block was shrunk, and clears it so frames the input did not fill are
            // silence.
            buffer.setSize (channels, blockSize, false, false, true);
            buffer.clear();

            int fromProgramme = 0;
            if (! alignment.programmeEnded())
            {
                auto wanted = inBytes.size();
                if (dataBytes.has_value())
                    wanted = (size_t) std::min<juce::uint64> (wanted, *dataBytes - std::min (*dataBytes, (juce::uint64) programmeSamples * (juce::uint64) inFormat.frameBytes()));
                const auto got = source.readUpTo (inBytes.data(), wanted);
                // On stop the block is not processed: the loop ends, and the header fix and the
                // interruption message follow.
                if (stop.load())
                    break;
                fromProgramme = (int) (got / (size_t) inFormat.frameBytes());
                // The trailing bytes of an incomplete frame are dropped and noted, and processing
                // still goes on.
                if (const auto partial = (int) (got % (size_t) inFormat.frameBytes()); partial != 0)
                    damage = "cut short: the input ends inside a sample frame (" + juce::String (partial) + " of its "
                             + juce::String (inFormat.frameBytes()) + " bytes) at " + secondsText (programmeSamples + fromProgramme, inFormat.sampleRate);
                decodeSamples (inBytes.data(), inFormat, buffer.getArrayOfWritePointers(), fromProgramme);
                programmeSamples += fromProgramme;
                // Checked only while damage is empty, so a partial-frame message takes precedence
                // over this one.
                if (got < wanted && dataBytes.has_value() && damage.isEmpty())
                    damage = "cut short: its header promises " + secondsText ((juce::int64) (*dataBytes / (juce::uint64) inFormat.frameBytes()), inFormat.sampleRate)
                             + " of audio but the input ends at " + secondsText (programmeSamples, inFormat.sampleRate);
            }
            // Once the programme has ended, fromProgramme stays 0 and the loop keeps feeding
            // silent blocks until nextBlock returns 0.
            const int blockLength = alignment.nextBlock (fromProgramme);
            if (blockLength == 0)
                break;
            // Shrinks the buffer to blockLength while keeping the decoded samples, so the
            // processor sees only the length the alignment asked for.
            buffer.setSize (channels, blockLength, true, false, true);

            // Only programme samples are metered on the input side, not the silence fed after the
            // programme.
            if (fromProgramme > 0 && inputMeter != nullptr)
                inputMeter->add (buffer, 0, fromProgramme);
            midi.clear();
            processor->processBlock (buffer, midi);

            if (const auto kept = alignment.keep (blockLength); kept.count > 0)
            {
                if (outputMeter != nullptr)
                    outputMeter->add (buffer, kept.offset, kept.count);
                const float* const* start = buffer.getArrayOfReadPointers();
                // encodeSamples gets two channel pointers; in mono both point at channel 0, so one
                // array serves both layouts.
                const float* from[2] = { start[0] + kept.offset, start[channels - 1] + kept.offset };
                encodeSamples (from, outFormat, kept.count, outBytes.data());
                const auto size = (size_t) kept.count * (size_t) outFormat.frameBytes();
                writeAll (ends->out, outBytes.data(), size);
                bytesWritten += size;
            }
            // inputMeter and outputMeter are always made together, so one check covers both;
            // meters itself returns at once when --meters is not set.
            if (inputMeter != nullptr)
                meters->add (programmeSamples, *inputMeter, *outputMeter, processor->chain.readout());
        }
    }
    catch (const ReaderGone&)
    {
        return 0; // whoever read the output is gone: nothing more to do, nothing to say
    }
    catch (const StreamError& e)
    {
        fixFileHeader();
        // The message's leading word tells whether the error came from reading or writing.
        const bool reading = juce::String (e.what()).startsWith ("read");
        return say ((reading ? "cannot read " + ends->inName : "cannot write " + ends->outName) + ": " + e.what(), kExitIo);
    }
    catch (const std::exception& e)
    {
        fixFileHeader();
        return say (e.what(), kExitIo);
    }
    // Reached both on a normal end and on stop, so a stopped file still gets a header with its
    // true sizes.
    processor->releaseResources();
    fixFileHeader();

    // An interruption is reported before any damage, and both exit without the summary.
    if (stop.load())
        return say ("interrupted after " + secondsText (programmeSamples, inFormat.sampleRate) + " of audio", kExitInterrupted);
    // Damage still leaves a processed output with a fixed header; it is reported only through the
    // exit code and this message.
    if (damage.isNotEmpty())
        return say ("cannot read " + ends->inName + ": " + damage + "; the audio before it was processed", kExitIo);

    if (! options.quiet)
    {
        // The summary runs only without quiet, which is also when both meters exist, so the
        // loudnessTable call can dereference them.
        const double seconds = (double) programmeSamples / inFormat.sampleRate;
        // The floor of one microsecond keeps the speed finite for a render too short for the
        // clock.
        const double renderSeconds = std::max (1.0e-6, (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0);
        juce::String text;
        text << "preset       " << settings.preset << (settings.extreme ? ", EXTREME" : "") << (settings.bypass ? ", bypassed" : "") << "\n";
        if (const auto off = settings.stagesOff(); ! off.isEmpty())
            text << "stages off   " << off.joinIntoString (", ") << "\n";
        text << "input        " << ends->inName << " (" << (raw ? "raw " : "WAV stream, ") << channelsText (channels) << ", "
             << inFormat.sampleRate << " Hz, " << formatDescription (inFormat.sampleFormat) << ", " << secondsText (programmeSamples, inFormat.sampleRate) << ")\n"
             << "output       " << ends->outName << " (" << (raw ? "raw " : "WAV stream, ") << formatDescription (outFormat.sampleFormat) << ", "
             << (options.keepLatency ? "latency kept" : "latency removed") << ")\n"
             << "speed        " << fixed (seconds / renderSeconds) << "x real time\n"
             << loudnessTable (inputMeter->figures(), outputMeter->figures());
        std::cerr << text << std::flush;
    }
    return 0;
}
} // namespace kt::tools
