/*
 * Turns the render tool's argument list into RenderOptions, derives each render's input, output
 * and plot files from those options, and detects runs whose files would collide.
 * parseRenderCommandLine walks the arguments once, filling options and collecting bare file names,
 * then assigns those names to INPUT or OUTPUT by mode and calls checkStreaming, which both sets
 * options.streaming and rejects combinations a stream cannot do. The inputFileFor, outputFileFor
 * and plotFileFor helpers all resolve names against the same working folder. findOutputClash and
 * findFileClash rely on those helpers and on the streaming flag, so they are meaningful only on
 * options that have already been parsed.
 */
#include "RenderOptions.h"
#include "common/SafeFile.h"

#include "Parameters.h"
#include "dsp/Presets.h"

#include <climits>
#include <cstdlib>
#include <map>
#include <sys/stat.h>

namespace kt::tools
{
namespace
{
// Upper bound accepted by --block; the lower bound is 1.
constexpr int kMaxBlockSize = 65536;
// Upper bound accepted by -j/--jobs, also printed in the help text.
constexpr int kMaxJobs = 64;
// Matched case-insensitively by --raw, which then stores the lower-case spelling.
const juce::StringArray kRawFormats { "s16le", "s24le", "s32le", "f32le" };

/** Error text and the usage exit code. */
ParsedCommandLine usageError (const juce::String& message)
{
    ParsedCommandLine result;
    result.error = message;
    // Every command-line mistake returns through here, so all of them share the usage exit code.
    result.exitCode = kExitUsage;
    return result;
}

/** The stage IDs for the help text, four to a line under the option descriptions. */
juce::String stageIdColumns()
{
    // Each line starts with the help text's 24-space indent. With six IDs the output is "a, b, c,
    // d,\n" followed by the indent and "e, f\n".
    juce::String text;
    for (size_t i = 0; i < kStageSwitchParameters.size(); ++i)
    {
        if (i % 4 == 0)
            text << "                        ";
        text << kStageSwitchParameters[i].id;
        const bool last = i + 1 == kStageSwitchParameters.size();
        text << (last ? "\n" : (i % 4 == 3 ? ",\n" : ", "));
    }
    return text;
}
/** Works out whether the run streams, and what streaming rules out; an error line or empty. */
juce::String checkStreaming (RenderOptions& options, const juce::StringArray& fileNames)
{
    // Raw input has no header, so --raw needs both --rate and --channels; a zero in either means
    // it was not given.
    const bool raw = options.rawFormat.isNotEmpty();
    if (raw && (options.rawRate == 0 || options.rawChannels == 0))
        return "--raw needs --rate HZ and --channels N too";
    if (! raw && (options.rawRate != 0 || options.rawChannels != 0))
        return "--rate and --channels describe raw input: give --raw FORMAT too";

    // A "-" anywhere among the file names, not just as INPUT, counts as standard input for
    // deciding whether the run streams.
    const bool stdinNamed = fileNames.contains ("-"), stdoutNamed = options.outputPath == "-";
    options.streaming = raw || stdinNamed || stdoutNamed;
    // Outside streaming, --meters is the only option this function rejects; an empty result means
    // the options are acceptable.
    if (! options.streaming)
        return options.metersPath.isNotEmpty() ? "--meters is for streaming: give '-' as INPUT or OUTPUT (or --raw)" : juce::String();

    // Raw input given with no file name also fails here, because inputPaths must hold exactly one
    // entry.
    if (options.demo || options.outputFolder.isNotEmpty() || options.inputPaths.size() != 1)
        return "streaming takes one INPUT and one OUTPUT ('-' for standard input or output), without --demo or -o";
    if (options.outputPath.isEmpty())
        return "give OUTPUT too when streaming ('-' for standard output)";
    // This compares names only; two different names that reach the same file are caught later by
    // findFileClash. "- -" is allowed because it means standard input to standard output.
    if (options.outputPath == options.inputPaths[0] && options.outputPath != "-")
        return "OUTPUT is the same file as INPUT; choose another name";
    // When several of these options are given, only the first in this list is reported.
    for (const auto& [given, option] : { std::pair { options.plotPath.isNotEmpty(), "--plot" }, std::pair { options.jsonPath.isNotEmpty(), "--json" },
                                         std::pair { options.flacOutput, "--format flac" }, std::pair { options.saveStateFile.isNotEmpty(), "--save-state" } })
        if (given)
            return juce::String (option) + " cannot be used when streaming (see --meters for what is measured as it goes)";
    return {};
}
} // namespace

//==================================================================================================
ParsedCommandLine parseRenderCommandLine (const juce::StringArray& arguments)
{
    ParsedCommandLine result;
    auto& options = result.options;
    juce::StringArray fileNames;
    // Once "--" has been seen, every later argument is a file name, even one that starts with "-".
    bool optionsEnded = false;

    // Parsing stops at the first bad option, so later arguments are not checked.
    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        // A lone "-" is a file name meaning standard input or output, not an option.
        if (optionsEnded || ! argument.startsWith ("-") || argument == "-")
        {
            fileNames.add (argument);
            continue;
        }
        if (argument == "--")
        {
            optionsEnded = true;
            continue;
        }

        // --name=value and --name value are the same.
        auto name = argument;
        juce::String inlineValue;
        // Only long options are split at "=". A short form such as "-j=4" stays whole and is
        // reported as an unknown option.
        const bool hasInlineValue = argument.startsWith ("--") && argument.containsChar ('=');
        if (hasInlineValue)
        {
            name = argument.upToFirstOccurrenceOf ("=", false, false);
            inlineValue = argument.fromFirstOccurrenceOf ("=", false, false);
        }

        juce::String value;
        // Without "=", the next argument is taken whatever it looks like, so "--input-db -6" reads
        // -6 as the value. The index is advanced so the loop does not see that argument again.
        auto takeValue = [&]() -> bool
        {
            if (hasInlineValue)
            {
                value = inlineValue;
                return true;
            }
            if (i + 1 >= arguments.size())
                return false;
            value = arguments[++i];
            return true;
        };

        // Flags take no value, so "--quiet=1" is an error rather than being read as true.
        auto flag = [&] (bool& target) -> juce::String
        {
            if (hasInlineValue)
                return "option " + name + " takes no value";
            target = true;
            return {};
        };

        // The switch is appended to options.settings at its position among the command line's
        // arguments, together with the entries added by --preset, --stage and --param.
        auto switchOn = [&] (const char* id) -> juce::String
        {
            if (hasInlineValue)
                return "option " + name + " takes no value";
            addSwitchOn (options.settings, id);
            return {};
        };

        static const juce::StringArray optionsWithValue { "--preset", "--input-db", "--stage", "--param", "--state",
                                                          "--save-state", "--block", "-o", "--output-dir", "--json",
                                                          "--plot", "-j", "--jobs", "--format",
                                                          "--raw", "--rate", "--channels", "--meters" };
        // A missing value is caught here once for all these options, so the branches below can
        // assume `value` has been filled, although it may be empty after "--name=".
        if (optionsWithValue.contains (name) && ! takeValue())
            return usageError ("option " + name + " needs a value");

        juce::String error;
        if (name == "-h" || name == "--help")
            error = flag (options.showHelp);
        else if (name == "--quiet" || name == "-q")
            error = flag (options.quiet);
        else if (name == "--float")
            error = flag (options.floatOutput);
        else if (name == "--format")
        {
            // Accepted in any case. A later "--format wav" clears an earlier flac choice, so the
            // last one given counts.
            if (value.equalsIgnoreCase ("wav") || value.equalsIgnoreCase ("flac"))
                options.flacOutput = value.equalsIgnoreCase ("flac");
            else
                error = "--format must be wav or flac, not '" + value + "'";
        }
        else if (name == "--keep-latency")
            error = flag (options.keepLatency);
        else if (name == "--demo")
            error = flag (options.demo);
        else if (name == "--extreme")
            error = switchOn (ParameterIds::extreme);
        else if (name == "--bypass")
            error = switchOn (ParameterIds::bypass);
        else if (name == "--auto-input")
            error = switchOn (ParameterIds::autoInput);
        else if (name == "--preset")
            error = addPreset (options.settings, value);
        else if (name == "--input-db")
            error = addInputDb (options.settings, value);
        else if (name == "--stage")
            error = addStage (options.settings, value);
        else if (name == "--param")
            error = addParameter (options.settings, value);
        else if (name == "--state" || name == "--save-state")
        {
            // The ternary yields a reference to whichever field this option names, and the value
            // is assigned to it.
            if (value.isEmpty())
                error = "option " + name + " needs a file name";
            else
                (name == "--state" ? options.stateFile : options.saveStateFile) = value;
        }
        else if (name == "-o" || name == "--output-dir")
        {
            if (value.isEmpty())
                error = "option " + name + " needs a folder name";
            else
                options.outputFolder = value;
        }
        else if (name == "--json" || name == "--plot")
        {
            if (value.isEmpty())
                error = "option " + name + " needs a file name";
            else if (name == "--json")
                options.jsonPath = value;
            else
                options.plotPath = value;
        }
        else if (name == "-j" || name == "--jobs")
        {
            // The range check keeps options.jobs from 1 to kMaxJobs.
            if (! parseWholeNumber (value, 1, kMaxJobs, options.jobs))
                error = name + " must be a whole number from 1 to " + juce::String (kMaxJobs) + ", not '" + value + "'";
        }
        else if (name == "--raw")
        {
            if (kRawFormats.contains (value, true))
                options.rawFormat = value.toLowerCase();
            else
                error = "--raw must be one of " + kRawFormats.joinIntoString (", ") + ", not '" + value + "'";
        }
        else if (name == "--rate")
        {
            // These are the same bounds as kMinSampleRate and kMaxSampleRate in RenderJob.h.
            if (! parseWholeNumber (value, 8000, 192000, options.rawRate))
                error = "--rate must be a whole number of Hz from 8000 to 192000, not '" + value + "'";
        }
        else if (name == "--channels")
        {
            // The upper bound of 2 means raw input is only ever mono or stereo.
            if (! parseWholeNumber (value, 1, 2, options.rawChannels))
                error = "--channels must be 1 or 2, not '" + value + "'";
        }
        else if (name == "--meters")
        {
            if (value.isEmpty())
                error = "option " + name + " needs a file name";
            else
                options.metersPath = value;
        }
        else if (name == "--block")
        {
            if (! parseWholeNumber (value, 1, kMaxBlockSize, options.blockSize))
                error = "--block must be a whole number from 1 to " + juce::String (kMaxBlockSize) + ", not '" + value + "'";
        }
        else
        {
            // The whole argument is quoted, including any "=value", so the user sees exactly what
            // was typed.
            error = "unknown option '" + argument + "' (see --help)";
        }

        if (error.isNotEmpty())
            return usageError (error);
    }

    // Help short-circuits the remaining checks: "--help" together with a bad file layout still
    // returns the help request.
    if (options.showHelp)
        return result;

    // This catches an explicitly empty argument such as "", which would otherwise resolve to the
    // working folder itself.
    for (const auto& fileName : fileNames)
        if (fileName.isEmpty())
            return usageError ("empty file name");

    const bool toFolder = options.outputFolder.isNotEmpty();
    if (options.demo)
    {
        // With --demo and -o no file name is allowed; with --demo alone at most one, which becomes
        // OUTPUT.
        const int maxFileNames = toFolder ? 0 : 1;
        if (fileNames.size() > maxFileNames)
            return usageError ("too many file names: '" + fileNames[maxFileNames] + "' (with --demo, the only file name is OUTPUT"
                               + (toFolder ? juce::String (", and -o gives its folder instead)") : juce::String (")")));
        // An out-of-range index into a juce::StringArray yields an empty string, so with no name
        // outputPath stays empty and outputFileFor picks the default name.
        options.outputPath = fileNames[0];
    }
    else if (toFolder)
    {
        // outputPath stays empty, so each output's name is derived from its input by
        // outputFileFor.
        options.inputPaths = fileNames; // every file name is an INPUT
    }
    else
    {
        if (fileNames.size() > 2)
            return usageError ("too many file names: '" + fileNames[2] + "' (to render several files, give an output folder with -o DIR)");
        if (! fileNames.isEmpty())
            options.inputPaths.add (fileNames[0]);
        // As above, with a single name fileNames[1] is empty, so OUTPUT falls back to the default
        // beside INPUT.
        options.outputPath = fileNames[1];
    }

    // This runs after inputPaths and outputPath are set because it inspects them. It also sets
    // options.streaming, which findFileClash reads later.
    if (const auto problem = checkStreaming (options, fileNames); problem.isNotEmpty())
        return usageError (problem);

    if (options.flacOutput && options.floatOutput)
        return usageError ("--float writes a float WAV; FLAC holds 24-bit integers only (use one of --float and --format flac)");
    // The "-" check is made here because plotPath is not one of the names checkStreaming looks at
    // for standard output.
    if (options.plotPath == "-")
        return usageError ("--plot needs a file or folder name; a picture cannot go to stdout");
    return result;
}

juce::File inputFileFor (const RenderOptions& options, int index, const juce::File& workingFolder)
{
    // An empty File stands for the demo and for any index outside inputPaths. Callers test for
    // this against juce::File().
    if (options.rendersDemo() || ! juce::isPositiveAndBelow (index, options.inputPaths.size()))
        return {};
    return workingFolder.getChildFile (options.inputPaths[index]);
}

juce::File outputFileFor (const RenderOptions& options, int index, const juce::File& workingFolder)
{
    // An explicit OUTPUT is used for every index.
    if (options.outputPath.isNotEmpty())
        return workingFolder.getChildFile (options.outputPath);

    // For "song.flac" this gives "song.tarvik" plus outputExtension(), and for the demo
    // "tarvik-demo" plus the same extension.
    const auto input = inputFileFor (options, index, workingFolder);
    const auto name = input == juce::File() ? "tarvik-demo" + juce::String (options.outputExtension())
                                            : input.getFileNameWithoutExtension() + ".tarvik" + options.outputExtension();
    if (options.outputFolder.isNotEmpty())
        return workingFolder.getChildFile (options.outputFolder).getChildFile (name);
    // Without -o the output goes beside its input; the demo goes into the working folder.
    return input == juce::File() ? workingFolder.getChildFile (name) : input.getSiblingFile (name);
}

juce::File plotFileFor (const RenderOptions& options, int index, const juce::File& workingFolder, bool plotPathIsFolder)
{
    if (options.plotPath.isEmpty())
        return {};
    const auto plot = workingFolder.getChildFile (options.plotPath);
    // A single plot path is returned unchanged for every index, so all renders name the same
    // picture.
    if (! plotPathIsFolder)
        return plot;
    const auto input = inputFileFor (options, index, workingFolder);
    // In folder mode each input gets its own base name plus ".png", for example "song.png" for
    // "song.wav".
    return plot.getChildFile ((input == juce::File() ? juce::String ("tarvik-demo") : input.getFileNameWithoutExtension()) + ".png");
}

juce::String findOutputClash (const RenderOptions& options, const juce::File& workingFolder)
{
    // Maps each full output path to the first render index that writes it.
    std::map<juce::String, int> firstWriter;
    for (int i = 0; i < options.renderCount(); ++i)
    {
        // With -o, "a/x.wav" and "b/x.flac" both map to the same x.tarvik file in DIR, which is
        // reported here.
        const auto output = outputFileFor (options, i, workingFolder).getFullPathName();
        const auto [where, inserted] = firstWriter.emplace (output, i);
        // The message names the earlier input first, using the index stored in the map.
        if (! inserted)
            return "'" + options.inputPaths[where->second] + "' and '" + options.inputPaths[i] + "' would both be written to '"
                   + output + "'; render them into different folders";
    }
    return {};
}

namespace
{
/** What a file is, for telling whether two names reach the same one; empty for a character
    device (written through, any number of times). */
std::string fileIdentity (const juce::File& file)
{
    // stat follows symbolic links, so a link and its target, or two hard links, give the same
    // device:inode pair.
    struct stat st {};
    if (::stat (file.getFullPathName().toRawUTF8(), &st) == 0)
        return S_ISCHR (st.st_mode) ? std::string() : "inode " + std::to_string (st.st_dev) + ":" + std::to_string (st.st_ino);

    // Not there yet: where it will be, once links are followed.
    const auto target = followLinks (file);
    // For a file that does not exist yet, only its parent folder can be resolved with realpath. If
    // that fails, the unresolved folder path is used as it stands.
    const auto folder = target.getParentDirectory().getFullPathName().toStdString();
    char real[PATH_MAX];
    const std::string base = ::realpath (folder.c_str(), real) != nullptr ? std::string (real) : folder;
    // The "inode" and "path" prefixes keep an existing file's identity from ever equalling a
    // not-yet-existing file's.
    return "path " + base + "/" + target.getFileName().toStdString();
}

juce::String quotedName (const juce::File& f) { return "'" + f.getFullPathName() + "'"; }
} // namespace

juce::String findFileClash (const RenderOptions& options, const juce::File& workingFolder, bool plotPathIsFolder)
{
    struct Named
    {
        juce::File file;
        juce::String role;
        std::string identity;
    };
    // Files that are read and files that are written are kept apart because a write clashing with
    // a read loses data, while two writes only overwrite each other.
    std::vector<Named> reads, writes;
    const auto add = [] (std::vector<Named>& list, const juce::File& f, const juce::String& role) {
        // Empty Files such as the demo's input, and any name with an empty identity, are never
        // added.
        if (f != juce::File())
            if (auto identity = fileIdentity (f); ! identity.empty())
                list.push_back ({ f, role, std::move (identity) });
    };

    for (int i = 0; i < options.renderCount(); ++i)
    {
        // A "-" INPUT or OUTPUT while streaming is a standard stream, not a file, so it is not
        // compared.
        if (! (options.streaming && options.inputPaths[i] == "-"))
            add (reads, inputFileFor (options, i, workingFolder), "INPUT");
        if (! (options.streaming && options.outputPath == "-"))
            add (writes, outputFileFor (options, i, workingFolder), "OUTPUT");
        // A single plot file is the same for every render, so it is added only for the first
        // render; in folder mode each render's picture is added.
        if (options.plotPath.isNotEmpty() && (plotPathIsFolder || i == 0))
            add (writes, plotFileFor (options, i, workingFolder, plotPathIsFolder), "the --plot picture");
    }
    if (options.stateFile.isNotEmpty())
        add (reads, workingFolder.getChildFile (options.stateFile), "the --state file");
    // A JSON report sent to standard output has no file to compare.
    if (options.jsonPath.isNotEmpty() && ! options.jsonToStdout())
        add (writes, workingFolder.getChildFile (options.jsonPath), "the --json report");
    if (options.saveStateFile.isNotEmpty())
        add (writes, workingFolder.getChildFile (options.saveStateFile), "the --save-state file");

    // The first clash found is returned, with write-against-read clashes checked before
    // write-against-write.
    for (size_t w = 0; w < writes.size(); ++w)
    {
        for (const auto& r : reads)
            if (writes[w].identity == r.identity)
                return writes[w].role + " " + quotedName (writes[w].file) + " is the same file as " + r.role + " " + quotedName (r.file)
                       + ": it would be lost; choose another name";
        // Only earlier writes are compared, so each pair is checked once. OUTPUT-against-OUTPUT
        // pairs are left to findOutputClash.
        for (size_t v = 0; v < w; ++v)
            if (writes[w].identity == writes[v].identity && ! (writes[w].role == "OUTPUT" && writes[v].role == "OUTPUT"))
                return writes[w].role + " " + quotedName (writes[w].file) + " is the same file as " + writes[v].role + " "
                       + quotedName (writes[v].file) + "; choose another name";
    }
    return {};
}

juce::String renderHelpText()
{
    // Presets run five to a line after the first: index 5 starts a new indented line, while other
    // indices follow a ", " on the same line.
    juce::String presets;
    for (int i = 0; i < kt::kPresetCount; ++i)
        presets << (i == 0 ? "" : (i % 5 == 0 ? ",\n                        " : ", ")) << i << " " << kt::kPresets[(size_t) i].name;

    juce::String text;
    text
        << "Usage: tarvik-render [options] [INPUT [OUTPUT]]\n"
        << "       tarvik-render [options] INPUT... -o DIR\n"
        << "       tarvik-render [options] --demo [OUTPUT]\n"
        << "       tarvik-render [options] - -      (a stream: standard input to standard output)\n"
        << "\n"
        << "Runs KORVANE Tarvik over an audio file offline, block by block, as a host would.\n"
        << "INPUT may be WAV, RF64, AIFF, FLAC, Ogg Vorbis, Opus or MP3 (told from the content, not\n"
        << "the name), mono or stereo, 8 to 192 kHz. A damaged or cut-short INPUT is refused, never\n"
        << "rendered as if it were whole. OUTPUT is a WAV (or FLAC) file at the input's sample rate and\n"
        << "channel count, by default NAME.tarvik.wav beside the\n"
        << "input. With -o DIR every file name is an INPUT and each output goes into DIR as\n"
        << "NAME.tarvik.wav; the files are rendered side by side, one per core (see --jobs), and a file\n"
        << "that fails is reported while the others go on.\n"
        << "With no INPUT, or with --demo, the built-in demo programme (20 s of synthesised stereo\n"
        << "music at 48 kHz with a quiet and a loud passage) is rendered, by default to\n"
        << "tarvik-demo.wav in the current folder. An existing OUTPUT is replaced only when the\n"
        << "render succeeds.\n"
        << "\n"
        << "Processing (--state first, then the others in the order given; a later one wins):\n"
        << "  --preset NAME|INDEX   factory preset, by name in any case or by index (default BROADCAST):\n"
        << "                        " << presets << "\n"
        << "  --extreme             EXTREME on\n"
        << "  --bypass              bypass on: the output is the input\n"
        << "  --auto-input          auto input on\n"
        << "  --input-db DB         input trim, -18 to +18 dB\n"
        << "  --stage ID=on|off     switch one stage; repeatable. ID is a stage's parameter ID (the\n"
        << "                        'stage' prefix may be left out):\n"
        << stageIdColumns()
        << "  --param ID=VALUE      set any parameter to a plain value; repeatable. ID is input (dB),\n"
        << "                        preset (name or index), autoInput, extreme, bypass (on|off) or a\n"
        << "                        stage ID (on|off)\n"
        << "  --state FILE          load a state block saved by --save-state or a host\n"
        << "  --save-state FILE     save the state this render used\n"
        << "\n"
        << "Output:\n"
        << "  -o, --output-dir DIR  render every INPUT into the existing folder DIR\n"
        << "  -j, --jobs N          render up to N files at once, 1 to " << kMaxJobs << " (default: one per core)\n"
        << "  --float               write 32-bit float samples instead of 24-bit\n"
        << "  --format wav|flac     the audio format written (default wav; flac is 24-bit FLAC)\n"
        << "  --keep-latency        keep the processor's 8 ms latency: the output starts with it and is\n"
        << "                        that much longer than the input, so the tail is still complete.\n"
        << "                        Without it the latency is removed and the tail flushed: the output\n"
        << "                        lines up sample for sample with the input and has its length.\n"
        << "  --block N             samples per processing block, 1 to " << kMaxBlockSize << " (default 512)\n"
        << "\n"
        << "Streaming (INPUT or OUTPUT '-' for standard input or output, or --raw):\n"
        << "  The audio is read, processed and written block by block as it arrives, for as long as\n"
        << "  it comes (a pipe from Liquidsoap, ffmpeg or sox). The input is a WAV stream (16, 24 or\n"
        << "  32-bit integer or 32-bit float; its sizes are ignored on a pipe) or raw PCM; the output\n"
        << "  has the input's sample format (--float: 32-bit float), as a WAV stream with a plain PCM\n"
        << "  header of unknown length, or raw when the input is raw. The output lines up with the\n"
        << "  input as a file render does. End of input flushes the tail; a reader that goes away\n"
        << "  ends the run quietly; the summary goes to stderr.\n"
        << "  --raw FORMAT          raw PCM input and output: s16le, s24le, s32le or f32le\n"
        << "  --rate HZ             the raw input's sample rate, 8000 to 192000\n"
        << "  --channels N          the raw input's channels, 1 or 2\n"
        << "  --meters FILE         append one JSON line per second of audio to FILE: loudness in\n"
        << "                        and out, output true peak, AGC gain, each stage's largest gain\n"
        << "                        reduction ('-': stderr)\n"
        << "\n"
        << "Reports:\n"
        << "  --json FILE           write the report as JSON to FILE, or to stdout with '-' (the summary\n"
        << "                        then goes to stderr): the settings, and for each file its loudness\n"
        << "                        before and after and the largest gain reduction of each stage\n"
        << "  --plot FILE.png       draw what the processor did over time as a PNG: loudness in and\n"
        << "                        out, AGC gain, the bands' gain reduction, the limiters. When FILE\n"
        << "                        is an existing folder (it must be, with several INPUTs) each input\n"
        << "                        gets NAME.png in it\n"
        << "  -q, --quiet           no progress bar and no summary\n"
        << "  -h, --help            show this text\n"
        << "\n"
        << "Loudness is measured with libebur128 (ITU-R BS.1770 / EBU R 128): integrated loudness,\n"
        << "loudness range, true peak (4x oversampled below 96 kHz) and sample peak; a mono file is\n"
        << "measured as if played on both speakers. A progress bar goes to stderr when it is a\n"
        << "terminal; the summary goes to stdout.\n"
        << "Exit status: 0 done, 1 a file could not be read or written (with several INPUTs: at least\n"
        << "one failed), 2 bad command line, 130 interrupted.\n";
    // The limits printed above come from kMaxJobs and kMaxBlockSize, so the help stays in step
    // with the parser.
    return text;
}
} // namespace kt::tools
