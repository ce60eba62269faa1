/*
 * Runs one render. A programme, either the built-in demo or a streamed audio file, is fed block by
 * block through a processor that is set up the way a host sets up a plug-in. The audio is metered
 * before and after, trimmed for latency, and written to a temporary file that reaches its target
 * only on commit. RenderJob is used in order: the constructor works out the file names, prepare()
 * builds everything into one Parts bundle, process() runs the blocks, and finish() draws the
 * optional plot and commits. close(), also run by the destructor, drops Parts, so uncommitted
 * output is discarded.
 */
#include "RenderJob.h"

#include <tuple>

#include "AudioInput.h"
#include "LatencyAlignment.h"
#include "PluginProcessor.h"
#include "common/DemoProgramme.h"
#include "common/SafeFile.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>

namespace kt::tools
{
namespace
{
// Every failure in this file leaves as RenderFailure; without a code it counts as an I/O failure.
[[noreturn]] void fail (const juce::String& message, int exitCode = kExitIo)
{
    throw RenderFailure { message, exitCode };
}

juce::String quoted (const juce::File& file) { return "'" + file.getFullPathName() + "'"; }

// Any count other than 1 is called stereo.
juce::String channelsText (int channels) { return channels == 1 ? "mono" : "stereo"; }


//==================================================================================================
/** Where the programme comes from: the demo generator or an audio file, read block by block. */
class Programme
{
public:
    virtual ~Programme() = default;

    /** Reads up to numSamples of the next samples into the start of buffer (which has numChannels
        channels); returns how many there were, fewer than asked only at the end. */
    virtual int read (juce::AudioBuffer<float>& buffer, int numSamples) = 0;

    // These defaults suit the demo; FileProgramme's constructor overwrites them from the file.
    int numChannels = 2;
    double sampleRate = kDemoSampleRate;
    juce::int64 length = 0; ///< as far as is known before reading: for progress only

    /** Samples read that were not finite numbers, and the frame of the first (-1: none). */
    virtual std::pair<juce::int64, juce::int64> nonFinite() const { return { 0, -1 }; }
};

class DemoProgramme final : public Programme
{
public:
    // The whole demo is generated up front, so reading is a copy, and sampleRate keeps its default
    // of that same rate.
    DemoProgramme() : audio (makeDemoProgramme (kDemoSampleRate, kDemoSeconds))
    {
        numChannels = audio.getNumChannels();
        length = audio.getNumSamples();
    }

    int read (juce::AudioBuffer<float>& buffer, int numSamples) override
    {
        // Clamped to what remains: with length 1000, position 900 and 256 asked, 100 are copied.
        // At the end 0 comes back, which process() takes as the programme's end.
        const int count = (int) std::min<juce::int64> (numSamples, length - position);
        for (int ch = 0; ch < numChannels; ++ch)
            buffer.copyFrom (ch, 0, audio, ch, (int) position, count);
        position += count;
        return count;
    }

private:
    juce::AudioBuffer<float> audio;
    juce::int64 position = 0;
};

/** An audio file, streamed: only the decoder's own small buffers and one block are held. */
class FileProgramme final : public Programme
{
public:
    FileProgramme (const juce::File& file, const std::atomic<bool>& stop) : input (file, stop)
    {
        numChannels = input.numChannels;
        sampleRate = input.sampleRate;
        // A negative claimed length counts as unknown, 0.
        length = std::max<juce::int64> (0, input.claimedLength);
    }

    int read (juce::AudioBuffer<float>& buffer, int numSamples) override
    {
        // The channel pointers go straight to the decoder, so the buffer needs numChannels
        // channels and room for numSamples.
        return input.read (buffer.getArrayOfWritePointers(), numSamples);
    }

    std::pair<juce::int64, juce::int64> nonFinite() const override { return { input.nonFiniteSamples, input.firstNonFiniteFrame }; }

private:
    AudioInput input;
};

//==================================================================================================
/** Writes the audio (WAV, or 24-bit FLAC) through a SafeFile: nothing reaches the target until
    commit(), so a failed render never leaves a partial file or harms an existing one. */
class SafeAudioWriter
{
public:
    SafeAudioWriter (const juce::File& target, double sampleRate, int numChannels, int bitsPerSample, bool flac)
    {
        try
        {
            file = std::make_unique<SafeFile> (target);
        }
        catch (const WriteError& e)
        {
            fail (e.what());
        }
        // The stream records its first failure in streamError rather than throwing, so write() and
        // close() check it afterwards.
        auto out = std::make_unique<SafeFileStream> (*file, streamError);
        std::unique_ptr<juce::AudioFormat> format;
        if (flac)
            format = std::make_unique<juce::FlacAudioFormat>();
        else
            format = std::make_unique<juce::WavAudioFormat>();
        writer.reset (format->createWriterFor (out.get(), sampleRate, (unsigned int) numChannels, bitsPerSample, {}, flac ? 5 : 0));
        // A null writer means the format rejected this rate, channel count or depth; out still
        // owns the stream here and deletes it as fail() throws.
        if (writer == nullptr)
            fail ("cannot write " + quoted (target) + ": " + format->getFormatName() + " does not support this format");
        out.release(); // now owned by the writer
    }

    void write (const juce::AudioBuffer<float>& buffer, int start, int numSamples)
    {
        // A false return becomes RenderFailure, with the stream's own message when it recorded
        // one.
        if (! writer->writeFromAudioSampleBuffer (buffer, start, numSamples))
            failed();
    }

    /** Finishes the file (the header is written as the writer closes); it is still the temporary one. */
    void close()
    {
        // A second call returns at once: process() closes, and commit() closes again.
        if (writer == nullptr)
            return;
        writer.reset(); // writes the header: its failures land in streamError too
        // Only a recorded stream failure throws here.
        failed (false);
    }

    void commit()
    {
        close();
        try
        {
            // The finished file reaches the target only here.
            file->commit();
        }
        catch (const WriteError& e)
        {
            fail (e.what());
        }
    }

private:
    /** Throws the stream's failure, if any (with `always`, a generic one when there is none). */
    void failed (bool always = true)
    {
        if (! streamError.empty())
            fail (juce::String (streamError));
        if (always)
            fail ("cannot write " + quoted (file->target()) + ": write failed");
    }

    std::unique_ptr<SafeFile> file;                 // declared first: deleted after the writer closes
    std::string streamError;                        // the stream's first failure; outlives it
    std::unique_ptr<juce::AudioFormatWriter> writer;
};

//==================================================================================================
void loadState (KorvaneTarvikAudioProcessor& processor, const juce::File& file)
{
    // stat first, so a missing path, a folder or an oversized file is refused with a clear message
    // before anything is opened.
    const auto path = file.getFullPathName().toStdString();
    struct stat info {};
    if (::stat (path.c_str(), &info) != 0)
        fail ("cannot read state " + quoted (file) + ": " + (errno == ENOENT ? juce::String ("no such file") : juce::String (std::strerror (errno))));
    if (! S_ISREG (info.st_mode))
        fail ("cannot read state " + quoted (file) + ": it is not a regular file");
    if (info.st_size > KorvaneTarvikAudioProcessor::maxStateBlockBytes)
        fail (quoted (file) + " is not a KORVANE Tarvik state block: it is larger than a state block can be ("
              + juce::String ((juce::int64) info.st_size) + " bytes; at most " + juce::String (KorvaneTarvikAudioProcessor::maxStateBlockBytes) + ")");

    juce::MemoryBlock data;
    {
        juce::FileInputStream in (file);
        if (in.failedToOpen())
            fail ("cannot read state " + quoted (file) + ": " + in.getStatus().getErrorMessage());
        // Never more than the limit, even should the file have grown since.
        in.readIntoMemoryBlock (data, KorvaneTarvikAudioProcessor::maxStateBlockBytes + 1);
    }

    // The block is checked before the processor sees it, so a rejected file leaves the processor
    // unchanged.
    if (const auto problem = KorvaneTarvikAudioProcessor::problemWithStateBlock (data.getData(), data.getSize()); problem.isNotEmpty())
        fail (quoted (file) + " is not a KORVANE Tarvik state block: " + problem);
    processor.setStateInformation (data.getData(), (int) data.getSize());
}

/** Writes a PNG through a SafeFile, moved into place by commit(). */
class SafePngWriter
{
public:
    SafePngWriter (const juce::File& target, const juce::Image& image)
    {
        try
        {
            // Failures here and in commit() keep their message, with "cannot write " turned into
            // "cannot write picture ".
            file = std::make_unique<SafePngFile> (target, image);
        }
        catch (const WriteError& e)
        {
            failed (e);
        }
    }

    void commit()
    {
        try
        {
            file->commit();
        }
        catch (const WriteError& e)
        {
            failed (e);
        }
    }

private:
    [[noreturn]] static void failed (const WriteError& e)
    {
        fail (juce::String (e.what()).replace ("cannot write ", "cannot write picture "));
    }

    std::unique_ptr<SafePngFile> file;
};
} // namespace

//==================================================================================================
RenderSettings readSettings (KorvaneTarvikAudioProcessor& processor, const RenderOptions& options)
{
    RenderSettings s;
    // The preset fields are filled only when the preset parameter is a choice parameter.
    if (auto* preset = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter (ParameterIds::preset)))
    {
        s.preset = preset->getCurrentChoiceName();
        s.presetIndex = preset->getIndex();
    }
    // A switch reads as on above 0.5 of its plain value.
    s.extreme = plainValue (processor, ParameterIds::extreme) > 0.5f;
    s.bypass = plainValue (processor, ParameterIds::bypass) > 0.5f;
    s.autoInput = plainValue (processor, ParameterIds::autoInput) > 0.5f;
    s.inputDb = plainValue (processor, ParameterIds::input);
    for (const auto& stage : kStageSwitchParameters)
        s.stages.emplace_back (stage.id, plainValue (processor, stage.id) > 0.5f);
    s.blockSize = options.blockSize;
    s.keepLatency = options.keepLatency;
    s.floatOutput = options.floatOutput;
    s.flacOutput = options.flacOutput;
    return s;
}

//==================================================================================================
std::unique_ptr<KorvaneTarvikAudioProcessor> makeProcessor (const RenderOptions& options, int channels, double sampleRate,
                                                            const juce::File& workingFolder, RenderSettings& settings,
                                                            juce::MemoryBlock& stateBlock)
{
    // Set up as a host sets up a plug-in: layout, state, parameters, then prepare.
    auto processor = std::make_unique<KorvaneTarvikAudioProcessor>();
    // One channel gets mono buses, anything else stereo, on input and output alike.
    const auto channelSet = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSet);
    layout.outputBuses.add (channelSet);
    if (! processor->setBusesLayout (layout))
        fail ("the processor does not accept " + channelsText (channels) + " audio");

    // State is loaded before the settings, so the options override what the state holds.
    if (options.stateFile.isNotEmpty())
        loadState (*processor, workingFolder.getChildFile (options.stateFile));
    if (const auto error = applySettings (*processor, options.settings); error.isNotEmpty())
        fail (error, kExitUsage);

    // Settings and the state block are read after both were applied, so they describe what is
    // actually rendered.
    settings = readSettings (*processor, options);
    processor->getStateInformation (stateBlock);

    processor->setNonRealtime (true);
    processor->setRateAndBufferSizeDetails (sampleRate, options.blockSize);
    processor->prepareToPlay (sampleRate, options.blockSize);
    return processor;
}

//==================================================================================================
struct RenderJob::Parts
{
    // Everything prepare() builds lives here, so close() drops it in one step.
    std::unique_ptr<Programme> programme;
    std::unique_ptr<KorvaneTarvikAudioProcessor> processor;
    std::unique_ptr<SafeAudioWriter> writer;
    std::unique_ptr<LoudnessMeter> inputMeter, outputMeter;
    std::unique_ptr<ActivityTimeline> timeline;
    juce::int64 latency = 0;
};

RenderJob::RenderJob (const RenderOptions& o, int i, const juce::File& folder, bool plotPathIsFolder)
    : options (o), index (i), workingFolder (folder), plotToFolder (plotPathIsFolder)
{
    // An empty File stands for the built-in demo throughout.
    report.inputFile = inputFileFor (options, index, workingFolder);
    report.inputName = report.inputFile == juce::File() ? juce::String ("built-in demo programme") : options.inputPaths[index];
    report.outputFile = outputFileFor (options, index, workingFolder);
    report.plotFile = plotFileFor (options, index, workingFolder, plotToFolder);
}

RenderJob::~RenderJob() { close(); }

void RenderJob::close()
{
    parts.reset(); // the writer's temporary file goes with it unless it was moved into place
}

void RenderJob::prepare (const std::atomic<bool>& stop)
{
    // A fresh Parts on each prepare() replaces anything left over.
    parts = std::make_unique<Parts>();
    auto& p = *parts;

    const auto& inputFile = report.inputFile;
    const auto& outputFile = report.outputFile;
    if (inputFile != juce::File() && outputFile == inputFile)
        fail ("OUTPUT is the same file as INPUT; choose another name", kExitUsage);

    if (inputFile == juce::File())
        p.programme = std::make_unique<DemoProgramme>();
    else
        p.programme = std::make_unique<FileProgramme> (inputFile, stop);

    report.sampleRate = p.programme->sampleRate;
    report.channels = p.programme->numChannels;
    report.lengthInSamples = p.programme->length;

    // Output checks run after the input opened, so input errors come first, and before the
    // processor and writer exist.
    if (outputFile.isDirectory())
        fail ("cannot write " + quoted (outputFile) + ": it is a folder");
    const auto outputFolder = outputFile.getParentDirectory();
    if (outputFolder.existsAsFile())
        fail ("cannot write " + quoted (outputFile) + ": " + quoted (outputFolder) + " is a file, not a folder");
    if (! outputFolder.isDirectory())
        fail ("cannot write " + quoted (outputFile) + ": folder " + quoted (outputFolder) + " does not exist");

    p.processor = makeProcessor (options, p.programme->numChannels, p.programme->sampleRate, workingFolder, settings, stateBlock);
    // A negative reported latency counts as none.
    p.latency = std::max (0, p.processor->getLatencySamples());
    const int channels = p.programme->numChannels;

    // Meter errors become RenderFailure so they carry an exit code.
    try
    {
        p.inputMeter = std::make_unique<LoudnessMeter> (channels, p.programme->sampleRate);
        p.outputMeter = std::make_unique<LoudnessMeter> (channels, p.programme->sampleRate);
    }
    catch (const std::exception& e)
    {
        fail (e.what());
    }
    if (report.plotFile != juce::File())
        p.timeline = std::make_unique<ActivityTimeline> (p.programme->length, p.programme->sampleRate);

    // Built last, so its temporary file exists only once every other part succeeded; float output
    // writes 32 bits, otherwise 24.
    p.writer = std::make_unique<SafeAudioWriter> (outputFile, p.programme->sampleRate, channels, options.floatOutput ? 32 : 24, options.flacOutput);
}

void RenderJob::process (const std::atomic<bool>& stop)
{
    jassert (parts != nullptr);
    auto& p = *parts;
    auto& processor = *p.processor;
    auto& programme = *p.programme;
    const int channels = programme.numChannels;

    juce::AudioBuffer<float> buffer (channels, options.blockSize);
    juce::MidiBuffer midi;
    const double startMs = juce::Time::getMillisecondCounterHiRes();
    // The programme's end is where its samples really end, whatever a header said.
    LatencyAlignment alignment (options.blockSize, p.latency, options.keepLatency);
    juce::int64 programmeSamples = 0;

    for (;;)
    {
        if (stop.load())
            fail ("interrupted; nothing was written", kExitInterrupted);

        // Restores the full block each pass, since the last pass may have shrunk it; the flags
        // keep the allocation.
        buffer.setSize (channels, options.blockSize, false, false, true);
        // Anything the programme leaves unfilled is silence, which is what flushes the latency
        // once the programme ends.
        buffer.clear();

        // After the programme ends no more reads are made; later blocks carry only silence.
        const int fromProgramme = alignment.programmeEnded() ? 0 : programme.read (buffer, options.blockSize);
        programmeSamples += fromProgramme;
        // A length of 0 ends the loop.
        const int blockLength = alignment.nextBlock (fromProgramme);
        if (blockLength == 0)
            break;
        buffer.setSize (channels, blockLength, true, false, true);

        // The input meter sees only programme samples, never padding.
        if (fromProgramme > 0)
            p.inputMeter->add (buffer, 0, fromProgramme);

        midi.clear();
        processor.processBlock (buffer, midi);
        report.reductions.add (processor.chain.readout());

        // Only the part alignment keeps is metered and written, so output loudness describes
        // exactly the written audio.
        if (const auto kept = alignment.keep (blockLength); kept.count > 0)
        {
            p.outputMeter->add (buffer, kept.offset, kept.count);
            p.writer->write (buffer, kept.offset, kept.count);
        }
        if (p.timeline != nullptr)
            p.timeline->addBlock (fromProgramme, processor.chain.readout(), *p.inputMeter, *p.outputMeter);

        // Progress counts programme samples, not output samples.
        samplesDone.store (programmeSamples);
    }
    // The count actually read replaces the length known beforehand.
    report.lengthInSamples = programmeSamples;
    std::tie (report.nonFiniteSamples, report.firstNonFiniteFrame) = p.programme->nonFinite();

    processor.releaseResources();
    p.writer->close();
    // Kept above zero even for a render that took no measurable time.
    report.renderSeconds = std::max (1.0e-6, (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0);
    report.inputLoudness = p.inputMeter->figures();
    report.outputLoudness = p.outputMeter->figures();
}

void RenderJob::finish()
{
    jassert (parts != nullptr);
    auto& p = *parts;

    // The picture is built before the audio commit, so a failure creating it throws while the
    // audio target is untouched.
    std::unique_ptr<SafePngWriter> picture;
    if (p.timeline != nullptr)
    {
        const auto arrow = juce::String (juce::CharPointer_UTF8 (" \xe2\x86\x92 "));
        juce::String presetText = settings.preset + (settings.extreme ? ", EXTREME" : "") + (settings.bypass ? ", bypassed" : "");
        const auto dot = juce::String (juce::CharPointer_UTF8 ("  \xc2\xb7  "));
        const auto title = "KORVANE Tarvik " + juce::String (TARVIK_VERSION) + dot
                           + (report.inputFile == juce::File() ? report.inputName : report.inputFile.getFileName());
        const auto subtitle = presetText + "   " + durationText (report.seconds()) + ", " + juce::String (report.sampleRate / 1000.0, 1)
                              + " kHz " + channelsText (report.channels) + "   integrated " + fixed (report.inputLoudness.integratedLufs)
                              + arrow + fixed (report.outputLoudness.integratedLufs) + " LUFS   range " + fixed (report.inputLoudness.rangeLu)
                              + arrow + fixed (report.outputLoudness.rangeLu) + " LU   true peak " + fixed (report.inputLoudness.truePeakDbtp)
                              + arrow + fixed (report.outputLoudness.truePeakDbtp) + " dBTP";
        picture = std::make_unique<SafePngWriter> (report.plotFile, drawActivityPlot (*p.timeline, title, subtitle));
    }

    // Audio is committed first; if the picture's commit then fails, the audio is already in place.
    p.writer->commit();
    if (picture != nullptr)
        picture->commit();
    // ok is set only after every commit succeeded.
    report.ok = true;
}
} // namespace kt::tools
