// tarvik-shot: renders the editor to a PNG for a given state, with no display needed.
//
//   tarvik-shot [--preset NAME|INDEX] [--extreme] [--bypass] [--auto-input] [--input-db DB]
//               [--stage ID=on|off]... [--audio SECONDS] [--page N] [--ticks N] [--time-paint N] [--crop X,Y,W,H]
//               [--then-preset NAME|INDEX] [--then-extreme] [--chain] OUTPUT.png
//
//   --chain opens the signal-chain window over the faceplate, as a click on "See chain" does.

#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "common/CommandLine.h"
#include "common/DemoProgramme.h"
#include "common/ProcessorSetup.h"
#include "common/SafeFile.h"

#include <iostream>

namespace
{
// Prints the message and the full synopsis to stderr and returns kExitUsage, so each argument
// check can end main with a single `return usage (...)`.
int usage (const juce::String& message)
{
    std::cerr << "tarvik-shot: " << message << "\n"
              << "usage: tarvik-shot [--preset NAME|INDEX] [--extreme] [--bypass] [--auto-input] [--input-db DB]\n"
                 "                   [--stage ID=on|off]... [--audio SECONDS] [--page N] [--ticks N] [--time-paint N]\n"
                 "                   [--crop X,Y,W,H] [--then-preset NAME|INDEX] [--then-extreme] [--chain]\n"
                 "                   OUTPUT.png\n";
    return kt::tools::kExitUsage;
}
} // namespace

// The order matters: arguments are parsed, the first settings applied, the processor prepared, the
// editor created and fed audio, the later settings applied, then the timer is ticked, pages turned
// and the chain opened before the snapshot is taken and written.
int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    KorvaneTarvikAudioProcessor processor;

    double audioSeconds = 0.0;
    int page = -1, ticks = 3, timedPaints = 0;
    juce::Rectangle<int> crop;
    kt::tools::ParameterSettings settings, laterSettings; // laterSettings: --then-..., once the editor is open
    bool showChain = false;
    juce::File output;

    const auto arguments = kt::tools::commandLineArguments (argc, argv);
    // Options take effect in the order given. Any argument not starting with "-" is taken as the
    // output path relative to the current directory, and a later one replaces an earlier one.
    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& arg = arguments[i];
        // Consumes the following argument by advancing i, so the loop skips it. When there is none
        // it returns an empty string, and the option's own parser reports the error instead of
        // reading past the end.
        const auto next = [&]() -> juce::String { return i + 1 < arguments.size() ? arguments[++i] : juce::String(); };

        if (arg == "--preset" || arg == "--then-preset")
        {
            // addPreset signals failure with a non-empty string. That text is dropped here in
            // favour of a fixed message.
            if (kt::tools::addPreset (arg == "--preset" ? settings : laterSettings, next()).isNotEmpty())
                return usage ("unknown preset");
        }
        else if (arg == "--then-extreme")
            kt::tools::addSwitchOn (laterSettings, ParameterIds::extreme);
        else if (arg == "--chain")
            showChain = true;
        else if (arg == "--extreme")
            kt::tools::addSwitchOn (settings, ParameterIds::extreme);
        else if (arg == "--bypass")
            kt::tools::addSwitchOn (settings, ParameterIds::bypass);
        else if (arg == "--auto-input")
            kt::tools::addSwitchOn (settings, ParameterIds::autoInput);
        else if (arg == "--input-db")
        {
            if (const auto error = kt::tools::addInputDb (settings, next()); error.isNotEmpty())
                return usage (error);
        }
        else if (arg == "--stage")
        {
            const auto idAndValue = next();
            // The id is the text before the first "=", so "X=on" gives "X". It is checked first so
            // an unknown id gets its own message rather than addStage's.
            if (const auto id = idAndValue.upToFirstOccurrenceOf ("=", false, false); kt::tools::findStageId (id).isEmpty())
                return usage ("unknown stage " + id);
            if (const auto error = kt::tools::addStage (settings, idAndValue); error.isNotEmpty())
                return usage (error);
        }
        else if (arg == "--audio")
        {
            // A value of 0, the default, skips the audio pass below entirely.
            if (! kt::tools::parseNumber (next(), audioSeconds) || audioSeconds < 0.0 || audioSeconds > 3600.0)
                return usage ("--audio takes seconds, 0 to 3600");
        }
        else if (arg == "--page")
        {
            // page stays at -1 unless given, and the page-turning step below is skipped for any
            // value under 1.
            if (! kt::tools::parseWholeNumber (next(), 1, 6, page))
                return usage ("--page takes 1 to 6");
        }
        else if (arg == "--ticks" || arg == "--time-paint")
        {
            int count = 0;
            if (! kt::tools::parseWholeNumber (next(), 1, 100000, count))
                return usage (arg + " takes a whole number, 1 to 100000");
            (arg == "--ticks" ? ticks : timedPaints) = count;
        }
        else if (arg == "--crop")
        {
            const auto numbers = juce::StringArray::fromTokens (next(), ",", "");
            int x = 0, y = 0, w = 0, h = 0;
            // x and y may be 0, but w and h must be at least 1. A given crop is therefore never
            // empty, while the default empty rectangle means no cropping later on.
            if (numbers.size() != 4 || ! kt::tools::parseWholeNumber (numbers[0], 0, 100000, x) || ! kt::tools::parseWholeNumber (numbers[1], 0, 100000, y)
                || ! kt::tools::parseWholeNumber (numbers[2], 1, 100000, w) || ! kt::tools::parseWholeNumber (numbers[3], 1, 100000, h))
                return usage ("--crop takes X,Y,W,H in whole pixels");
            crop = { x, y, w, h };
        }
        else if (arg.startsWith ("-"))
            return usage ("unknown option " + arg);
        else
            output = juce::File::getCurrentWorkingDirectory().getChildFile (arg);
    }
    if (output == juce::File())
        return usage ("no output file");

    // These settings are applied before prepareToPlay and before the editor exists, so the editor
    // opens already showing that state.
    if (const auto error = kt::tools::applySettings (processor, settings); error.isNotEmpty())
        return usage (error);

    // Run programme through the processor first, so the meters, lamps and displays have something
    // to show.
    const double sampleRate = 48000.0;
    processor.setPlayConfigDetails (2, 2, sampleRate, 512);
    processor.prepareToPlay (sampleRate, 512);
    auto editor = std::unique_ptr<KorvaneTarvikAudioProcessorEditor> (
        dynamic_cast<KorvaneTarvikAudioProcessorEditor*> (processor.createEditor()));
    if (editor == nullptr)
        return usage ("no editor");

    if (audioSeconds > 0.0)
    {
        auto programme = kt::tools::makeDemoProgramme (sampleRate, audioSeconds);
        juce::MidiBuffer midi;
        // At 48000 Hz this is roundToInt (0.033 * 48000 / 512) = roundToInt (3.09) = 3, so the
        // timer runs about every 32 ms of audio. The jmax below guards against a result of 0.
        const int blocksPerTick = juce::roundToInt (0.033 * sampleRate / 512.0);
        int block = 0;
        // Only whole 512-sample blocks are processed; a tail shorter than a block is left out.
        for (int start = 0; start + 512 <= programme.getNumSamples(); start += 512)
        {
            // This buffer refers to the programme's own channel data at offset start instead of
            // copying it, so processBlock works on the programme in place.
            juce::AudioBuffer<float> view (programme.getArrayOfWritePointers(), 2, start, 512);
            processor.processBlock (view, midi);
            if (++block % juce::jmax (1, blocksPerTick) == 0)
                editor->timerCallback();
        }
    }

    // Changes made while the editor is open: the preset banner, the EXTREME message.
    kt::tools::applySettings (processor, laterSettings);

    // Ticks run after the later settings, so the banner and message they trigger get a chance to
    // appear.
    for (int t = 0; t < ticks; ++t)
        editor->timerCallback();
    // At most six forward steps are taken, stopping as soon as the screen shows the page, which
    // jlimit keeps within 1 to 6.
    if (page >= 1)
        for (int step = 0; step < 6 && editor->graphScreen().page() != juce::jlimit (1, 6, page); ++step)
            editor->graphScreen().changePage (+1);

    // Only the editor's direct children are searched, for a Button named "See chain", and its
    // onClick is invoked directly.
    if (showChain)
        for (auto* child : editor->getChildren())
            if (auto* link = dynamic_cast<juce::Button*> (child); link != nullptr && link->getName() == "See chain")
                link->onClick();

    if (timedPaints > 0)
    {
        // What the editor costs: timedPaints ticks of its timer with programme playing, each
        // painting only what that tick repainted (as a host's window would), then one full repaint.
        auto programme = kt::tools::makeDemoProgramme (sampleRate, timedPaints * 0.034 + 1.0);
        juce::MidiBuffer midi;
        juce::Image canvas (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        // At 48000 Hz this is 1600 samples. Because end is measured from the current start, each
        // tick processes three 512-sample blocks (1536 samples). The programme, at 0.034 s or 1632
        // samples per tick plus a second, is long enough for that.
        const int samplesPerTick = juce::roundToInt (sampleRate / 30.0);
        double tickMs = 0.0;
        int painted = 0;
        for (int t = 0, start = 0; t < timedPaints; ++t)
        {
            for (int end = start + samplesPerTick; start + 512 <= end && start + 512 <= programme.getNumSamples(); start += 512)
            {
                juce::AudioBuffer<float> view (programme.getArrayOfWritePointers(), 2, start, 512);
                processor.processBlock (view, midi);
            }
            // The clock starts after the audio, so tickMs counts only the timer callback and the
            // painting it causes.
            const auto tickStart = juce::Time::getMillisecondCounterHiRes();
            editor->timerCallback();
            const auto& areas = editor->areasRepaintedByLastTick();
            if (! areas.isEmpty())
            {
                ++painted;
                juce::Graphics g (canvas);
                // Clipping to the repainted areas means only what that tick invalidated is drawn,
                // as a host's window would do.
                g.reduceClipRegion (areas);
                editor->paintEntireComponent (g, false);
            }
            tickMs += juce::Time::getMillisecondCounterHiRes() - tickStart;
        }
        const auto fullStart = juce::Time::getMillisecondCounterHiRes();
        {
            juce::Graphics g (canvas);
            editor->paintEntireComponent (g, false);
        }
        const auto fullMs = juce::Time::getMillisecondCounterHiRes() - fullStart;
        // The average divides by timedPaints, which is at least 1 inside this branch.
        std::cout << "tick: " << juce::String (tickMs / timedPaints, 3) << " ms per tick over " << timedPaints << " ticks with programme ("
                  << painted << " painted something); a full repaint: " << juce::String (fullMs, 2) << " ms\n";
    }

    auto image = editor->createComponentSnapshot (editor->getLocalBounds());
    // The crop is intersected with the image first, so with an 800x600 image, a crop of
    // 700,500,200,200 becomes 700,500,100,100.
    if (! crop.isEmpty())
        image = image.getClippedImage (crop.getIntersection (image.getBounds()));
    // Written whole or not at all: a failed write leaves an existing picture as it was.
    try
    {
        // commit reports failure by throwing WriteError, caught below.
        kt::tools::SafePngFile (output, image).commit();
    }
    catch (const kt::tools::WriteError&)
    {
        std::cerr << "tarvik-shot: cannot write " << output.getFullPathName() << "\n";
        // This returns 1 rather than the usage code, since the arguments themselves were valid.
        return 1;
    }
    // On success, only the written file's full path goes to stdout.
    std::cout << output.getFullPathName() << "\n";
    return 0;
}
