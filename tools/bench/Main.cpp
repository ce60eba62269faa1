// tarvik-bench: how fast the processor runs. Processes generated stereo programme through the same
// processor class the plug-in ships, in fixed-size blocks after a warm-up, and reports the real-time
// factor and the cost per stereo sample. Only the processBlock calls are timed.

#include "PluginProcessor.h"
#include "common/CommandLine.h"
#include "common/DemoProgramme.h"
#include "common/ProcessorSetup.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cmath>
#include <iostream>

namespace
{
// A benchmark that runs the plug-in's processor on generated stereo programme and prints how fast
// it runs. parse turns the arguments into BenchOptions, and main applies the parameter settings
// and prepares the processor. It then loops the demo programme through fillBlock into fixed-size
// blocks: first a warm-up that is not measured, then the timed blocks, of which only the
// processBlock calls are timed. The report is built from the summed and the slowest block times. A
// running sum of output samples keeps the work from being skipped and catches output that is not
// finite. Processed before timing starts and not counted in any figure; rounded up to whole
// blocks.
constexpr double kWarmUpSeconds = 2.0;

struct BenchOptions
{
    kt::tools::ParameterSettings settings; ///< --preset, --extreme and --stage-off, in command-line order
    double sampleRate = 48000.0;
    int blockSize = 512;
    double seconds = 60.0;
    bool showHelp = false;
};

const char* const kHelp =
    "Usage: tarvik-bench [options]\n"
    "\n"
    "Processes generated stereo programme (the demo programme, looped) through KORVANE Tarvik in\n"
    "fixed-size blocks after a 2 s warm-up, and prints the real-time factor, the time per stereo\n"
    "sample and the slowest block.\n"
    "\n"
    "  --preset NAME|INDEX   factory preset (default BROADCAST)\n"
    "  --extreme             EXTREME on\n"
    "  --rate HZ             sample rate, 8000 to 384000 (default 48000)\n"
    "  --block N             samples per block, 1 to 65536 (default 512)\n"
    "  --seconds S           seconds of programme to time, 0.1 to 36000 (default 60)\n"
    "  --stage-off ID        switch one stage off, e.g. stageMultiband (repeatable): what it costs\n"
    "  -h, --help            show this text\n";

// Both ends are inclusive.
bool readNumber (const juce::String& text, double minimum, double maximum, double& value)
{
    return kt::tools::parseNumber (text, value) && value >= minimum && value <= maximum;
}

/** Fills options from the arguments; an error line when they are no good. */
juce::String parse (const juce::StringArray& arguments, BenchOptions& options)
{
    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];
        // Help does not end parsing: a later bad option still yields an error, and main reports
        // errors before showing help.
        if (argument == "-h" || argument == "--help")
        {
            options.showHelp = true;
            continue;
        }
        if (argument == "--extreme")
        {
            kt::tools::addSwitchOn (options.settings, ParameterIds::extreme);
            continue;
        }

        // Options not listed here are rejected before the value is checked, so an unknown option
        // is reported as unknown even when it is last.
        if (argument != "--preset" && argument != "--rate" && argument != "--block" && argument != "--seconds"
            && argument != "--stage-off")
            return "unknown option '" + argument + "' (see --help)";
        if (i + 1 >= arguments.size())
            return "option " + argument + " needs a value";
        // Consumes the value, so the loop's ++i moves on to the next option. A repeated --rate,
        // --block or --seconds keeps the last value.
        const auto value = arguments[++i];

        double number = 0.0;
        if (argument == "--stage-off")
        {
            if (kt::tools::addStageOff (options.settings, value).isNotEmpty())
                return "unknown stage '" + value + "'";
        }
        else if (argument == "--preset")
        {
            if (kt::tools::addPreset (options.settings, value).isNotEmpty())
                return "unknown preset '" + value + "'";
        }
        else if (argument == "--rate")
        {
            if (! readNumber (value, 8000.0, 384000.0, options.sampleRate))
                return "--rate must be a sample rate from 8000 to 384000 Hz, not '" + value + "'";
        }
        else if (argument == "--block")
        {
            // Rejects fractions such as 512.5 that pass the range check.
            if (! readNumber (value, 1.0, 65536.0, number) || number != std::floor (number))
                return "--block must be a whole number from 1 to 65536, not '" + value + "'";
            options.blockSize = (int) number;
        }
        else if (! readNumber (value, 0.1, 36000.0, options.seconds))
        {
            return "--seconds must be a number from 0.1 to 36000, not '" + value + "'";
        }
    }
    return {};
}

/** Copies the next block of the looped programme into block. */
void fillBlock (const juce::AudioBuffer<float>& programme, juce::int64& position, juce::AudioBuffer<float>& block)
{
    const int length = programme.getNumSamples();
    for (int done = 0; done < block.getNumSamples();)
    {
        // Wraps around the programme. Example: length 1000, position 900, a 512-sample block: 100
        // samples from 900, then 412 from 0.
        const int start = (int) (position % length);
        const int count = std::min (block.getNumSamples() - done, length - start);
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            block.copyFrom (ch, done, programme, ch, start, count);
        done += count;
        position += count;
    }
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser; // the parameter tree needs a message manager

    BenchOptions options;
    if (const auto error = parse (kt::tools::commandLineArguments (argc, argv), options); error.isNotEmpty())
    {
        std::cerr << "tarvik-bench: " << error << std::endl;
        return kt::tools::kExitUsage;
    }
    if (options.showHelp)
    {
        std::cout << kHelp;
        return 0;
    }

    KorvaneTarvikAudioProcessor processor;
    if (const auto error = kt::tools::applySettings (processor, options.settings); error.isNotEmpty())
    {
        std::cerr << "tarvik-bench: " << error << std::endl;
        return kt::tools::kExitUsage;
    }
    // Preset and EXTREME are read back from the processor after the settings were applied, so the
    // report shows the state that results from them rather than the arguments.
    const auto preset = (size_t) std::lround (kt::tools::plainValue (processor, ParameterIds::preset));
    const bool extreme = kt::tools::plainValue (processor, ParameterIds::extreme) > 0.5f;
    // The channel layout is set before prepareToPlay, so the processor prepares for stereo at the
    // chosen rate and block size.
    processor.setPlayConfigDetails (2, 2, options.sampleRate, options.blockSize);
    processor.prepareToPlay (options.sampleRate, options.blockSize);

    // One pass of the arrangement, looped for as long as needed.
    const auto programme = kt::tools::makeDemoProgramme (options.sampleRate, kt::tools::kDemoCycleSeconds);
    juce::AudioBuffer<float> block (2, options.blockSize);
    juce::MidiBuffer midi;
    juce::int64 position = 0;

    const auto blocksFor = [&] (double seconds) {
        // Rounded up. Example: 2 s at 48000 Hz in 512-sample blocks is 187.5, so 188 blocks.
        return (juce::int64) std::ceil (seconds * options.sampleRate / options.blockSize);
    };

    for (juce::int64 b = blocksFor (kWarmUpSeconds); --b >= 0;)
    {
        fillBlock (programme, position, block);
        processor.processBlock (block, midi);
    }

    using Clock = std::chrono::steady_clock;
    // The duration reported is derived from this whole-block count, so it can slightly exceed
    // --seconds.
    const juce::int64 blocks = blocksFor (options.seconds);
    Clock::duration busy {}, slowest {};
    float check = 0.0f;
    for (juce::int64 b = 0; b < blocks; ++b)
    {
        fillBlock (programme, position, block);
        // Cleared outside the timed span, so the clearing does not count as processing time.
        midi.clear();
        const auto start = Clock::now();
        processor.processBlock (block, midi);
        const auto taken = Clock::now() - start;
        busy += taken;
        slowest = std::max (slowest, taken);
        check += block.getSample (0, 0); // keeps the work observable
    }
    processor.releaseResources();

    // Counts frames: one stereo sample is one frame of both channels.
    const double samples = (double) blocks * options.blockSize;
    const double audioSeconds = samples / options.sampleRate;
    // Floored at 1 ns so the real-time factor never divides by zero.
    const double busySeconds = std::max (1.0e-9, std::chrono::duration<double> (busy).count());
    // Example: 512 samples at 48000 Hz last 10.67 ms, so a slowest block of 1 ms prints as 9.4%.
    const double blockSeconds = options.blockSize / options.sampleRate;
    const double slowestSeconds = std::chrono::duration<double> (slowest).count();

    std::cout << "tarvik-bench: " << kt::kPresets[preset].name << (extreme ? ", EXTREME" : "") << ", "
              << juce::String (options.sampleRate, 0) << " Hz, " << options.blockSize << "-sample blocks, "
              << juce::String (audioSeconds, 1) << " s of stereo programme after a "
              << juce::String (kWarmUpSeconds, 0) << " s warm-up\n"
              << "real-time factor     " << juce::String (audioSeconds / busySeconds, 1) << "x\n"
              << "per stereo sample    " << juce::String (busySeconds * 1.0e9 / samples, 1) << " ns\n"
              << "slowest block        " << juce::String (slowestSeconds * 1.0e6, 1) << " us ("
              << juce::String (100.0 * slowestSeconds / blockSeconds, 1) << "% of its duration)\n";
    // Checked after the report, so the figures are still printed when the run fails with exit code
    // 1.
    if (! std::isfinite (check))
    {
        std::cerr << "tarvik-bench: the processor produced a value that is not finite" << std::endl;
        return 1;
    }
    return 0;
}
