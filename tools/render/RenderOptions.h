#pragma once

#include "common/CommandLine.h"
#include "common/ProcessorSetup.h"

#include <juce_core/juce_core.h>

namespace kt::tools
{
/** Everything tarvik-render was asked to do. Paths are kept as typed; the caller resolves them
    against the working folder. */
struct RenderOptions
{
    juce::StringArray inputPaths; ///< empty: render the built-in demo programme
    juce::String outputPath;      ///< one input without -o: OUTPUT as typed; empty for the default name
    juce::String outputFolder;    ///< -o DIR: every output goes into this folder
    juce::String stateFile;       ///< loaded before any setting below
    juce::String saveStateFile;
    juce::String jsonPath;        ///< --json: the report's file, or "-" for stdout
    juce::String plotPath;        ///< --plot: a .png file, or a folder for one picture per input

    juce::String metersPath;      ///< --meters: a file for one JSON line per second, or "-" for stderr

    /** --raw: the input is raw PCM in this format (s16le, s24le, s32le, f32le), at rawRate with
        rawChannels; empty for a WAV input. */
    juce::String rawFormat;
    int rawRate = 0, rawChannels = 0;

    /** Parameter values in command-line order, applied on top of the state: a later one wins. */
    ParameterSettings settings;

    int blockSize = 512;
    bool keepLatency = false;
    bool floatOutput = false;
    bool flacOutput = false;     ///< --format flac: 24-bit FLAC instead of WAV
    bool quiet = false;
    bool showHelp = false;
    bool demo = false;           ///< --demo: no INPUT, the one file name is OUTPUT
    int jobs = 0;                ///< files rendered at once; 0: one per core

    /** Audio streams through as it arrives: INPUT or OUTPUT is "-" (standard input or output), or
        the input is raw PCM. */
    bool streaming = false;

    bool rendersDemo() const { return demo || inputPaths.isEmpty(); }

    /** How many files this run renders: the demo counts as one. */
    int renderCount() const { return rendersDemo() ? 1 : inputPaths.size(); }

    /** Several files: one summary line each and a table at the end instead of the full summary. */
    bool isBatch() const { return renderCount() > 1; }

    bool jsonToStdout() const { return jsonPath == "-"; }

    /** The extension of the audio files written, with its dot. */
    const char* outputExtension() const { return flacOutput ? ".flac" : ".wav"; }
};

/** The result of reading a command line: options, or an error line and the exit code to use. */
struct ParsedCommandLine
{
    RenderOptions options;
    juce::String error;   ///< empty on success
    int exitCode = 0;     ///< 0 on success, 2 for a usage error

    bool ok() const { return error.isEmpty(); }
};

/** Reads tarvik-render's arguments (without the program name). Pure: touches no file. */
ParsedCommandLine parseRenderCommandLine (const juce::StringArray& arguments);

/** Where render `index` (an index into inputPaths; 0 for the demo) goes: OUTPUT as given, else
    NAME.tarvik.wav (.flac with --format flac) beside the input or, with -o DIR, in DIR; the demo's default name is
    tarvik-demo.wav in the working folder or in DIR. */
juce::File outputFileFor (const RenderOptions& options, int index, const juce::File& workingFolder);

/** The input file of render `index`; juce::File() for the demo. */
juce::File inputFileFor (const RenderOptions& options, int index, const juce::File& workingFolder);

/** Where render `index`'s picture goes when --plot names a folder: NAME.png in it (the demo's is
    tarvik-demo.png); otherwise the --plot file itself. */
juce::File plotFileFor (const RenderOptions& options, int index, const juce::File& workingFolder, bool plotPathIsFolder);

/** An error line when two renders of one run would write the same file; empty when none do. */
juce::String findOutputClash (const RenderOptions& options, const juce::File& workingFolder);

/** An error line when a file the run writes (an OUTPUT, the --json report, the --plot picture,
    --save-state) is a file it reads (an INPUT, --state) or another file it writes. Files are
    compared by what they are (device and inode, links followed; where a file is not there yet,
    by its folder's real path and its name), not by how they are written; character devices such
    as /dev/null may be written more than once. Empty when nothing clashes. */
juce::String findFileClash (const RenderOptions& options, const juce::File& workingFolder, bool plotPathIsFolder);

/** The --help text. */
juce::String renderHelpText();
} // namespace kt::tools
