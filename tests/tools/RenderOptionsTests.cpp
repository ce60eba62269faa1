// The renderer's command-line reading, without running the renderer.

#include "Parameters.h"
#include "dsp/Presets.h"
#include "render/RenderOptions.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
using kt::tools::parseRenderCommandLine;

// Copies the arguments in order into the array form that parseRenderCommandLine takes.
juce::StringArray toArray (const std::vector<const char*>& args)
{
    juce::StringArray a;
    for (const char* s : args)
        a.add (s);
    return a;
}

// Brackets each argument and separates them with spaces, so empty strings and embedded spaces
// show; {"--", "-odd name.wav"} becomes "[--] [-odd name.wav]", and an empty list becomes "(no
// arguments)".
std::string describe (const std::vector<const char*>& args)
{
    std::string s;
    for (const char* a : args)
        s += std::string (s.empty() ? "" : " ") + "[" + a + "]";
    return s.empty() ? "(no arguments)" : s;
}

// Linear search for an exact, case-sensitive name; it returns -1 when none matches, so a misspelt
// name in a case table would expect preset -1.
int presetIndex (const char* name)
{
    for (int i = 0; i < kt::kPresetCount; ++i)
        if (juce::String (kt::kPresets[(size_t) i].name) == name)
            return i;
    return -1;
}

//==================================================================================================
struct GoodCase
{
    // The arguments as they would follow the program name.
    std::vector<const char*> args;
    // Expected settings as (id, value) pairs, in the order the parser must record them; duplicates
    // are kept as separate entries.
    std::vector<std::pair<const char*, float>> settings {};
    std::vector<const char*> inputs {};
    // The expected values below default to what the parser must report when the matching option is
    // absent: empty strings, a block size of 512, zero jobs and a zero raw rate and channel count.
    const char* output = "";
    bool demo = false;
    int block = 512;
    bool keepLatency = false;
    bool floatOutput = false;
    bool quiet = false;
    // When set, the test skips the inputs, the output, the demo flag and the render count.
    bool help = false;
    const char* state = "";
    const char* saveState = "";
    const char* outputFolder = "";
    const char* json = "";
    const char* plot = "";
    // 0 stands for -j not given; a -j that is given must be from 1 to 64.
    int jobs = 0;
    bool streaming = false;
    const char* raw = "";
    int rate = 0, channels = 0;
    const char* meters = "";
};

// Designated initialisers must follow the member order of GoodCase, and any member left out keeps
// its default. Limits here meet the bad cases below: --input-db accepts 18 and -18 but not 19 or
// -18.5, --block accepts 1 and 65536, preset indexes 0 and 8 are accepted, and values such as
// "-6.5" are read as values, not as options. Preset text is matched without regard to case and
// with '-' for a space, so "classic-hits" finds the preset named "CLASSIC HITS".
const GoodCase goodCases[] = {
    { .args = {} },
    { .args = { "song.flac" }, .inputs = { "song.flac" } },
    { .args = { "song.flac", "out/result.wav" }, .inputs = { "song.flac" }, .output = "out/result.wav" },
    { .args = { "--demo" }, .demo = true },
    { .args = { "--demo", "demo.wav" }, .output = "demo.wav", .demo = true },
    { .args = { "--", "-odd name.wav" }, .inputs = { "-odd name.wav" } },
    { .args = { "in.wav", "--float", "out.wav" }, .inputs = { "in.wav" }, .output = "out.wav", .floatOutput = true },

    // With -o every file name is an input, wherever -o stands.
    { .args = { "a.wav", "b.flac", "c.ogg", "-o", "out" }, .inputs = { "a.wav", "b.flac", "c.ogg" }, .outputFolder = "out" },
    { .args = { "--output-dir=out", "a.wav", "b.wav" }, .inputs = { "a.wav", "b.wav" }, .outputFolder = "out" },
    { .args = { "-o", "out", "a.wav" }, .inputs = { "a.wav" }, .outputFolder = "out" },
    { .args = { "--demo", "-o", "out" }, .demo = true, .outputFolder = "out" },
    { .args = { "-o", "out" }, .outputFolder = "out" },
    { .args = { "--json", "r.json", "--plot", "p.png" }, .json = "r.json", .plot = "p.png" },
    { .args = { "--json=-", "--plot=pictures" }, .json = "-", .plot = "pictures" },
    { .args = { "-j", "3" }, .jobs = 3 },
    { .args = { "--jobs=64" }, .jobs = 64 },

    // Presets by name in any case, with '-' or '_' for the space, or by index.
    { .args = { "--preset", "dance" }, .settings = { { "preset", (float) presetIndex ("DANCE") } } },
    { .args = { "--preset", "Classic Hits" }, .settings = { { "preset", (float) presetIndex ("CLASSIC HITS") } } },
    { .args = { "--preset", "classic-hits" }, .settings = { { "preset", (float) presetIndex ("CLASSIC HITS") } } },
    { .args = { "--preset=talk" }, .settings = { { "preset", (float) presetIndex ("TALK") } } },
    { .args = { "--preset", "0" }, .settings = { { "preset", 0.0f } } },
    { .args = { "--preset", "8" }, .settings = { { "preset", 8.0f } } },

    // Switches and values become settings, in command-line order.
    { .args = { "--extreme", "--bypass", "--auto-input" },
      .settings = { { "extreme", 1.0f }, { "bypass", 1.0f }, { "autoInput", 1.0f } } },
    { .args = { "--input-db", "-6.5" }, .settings = { { "input", -6.5f } } },
    { .args = { "--input-db=18" }, .settings = { { "input", 18.0f } } },
    { .args = { "--input-db", "-18" }, .settings = { { "input", -18.0f } } },
    { .args = { "--stage", "stageAgc=off", "--stage", "FmClipper=ON", "--stage=stageTruePeak=0" },
      .settings = { { "stageAgc", 0.0f }, { "stageFmClipper", 1.0f }, { "stageTruePeak", 0.0f } } },
    { .args = { "--param", "input=3", "--param", "preset=HOT", "--param", "extreme=true", "--param", "stageinputhpf=no" },
      .settings = { { "input", 3.0f }, { "preset", (float) presetIndex ("HOT") }, { "extreme", 1.0f }, { "stageInputHpf", 0.0f } } },
    { .args = { "--preset", "DANCE", "--param", "preset=2" }, .settings = { { "preset", (float) presetIndex ("DANCE") }, { "preset", 2.0f } } },

    { .args = { "--state", "a.bin", "--save-state", "b.bin" }, .state = "a.bin", .saveState = "b.bin" },
    { .args = { "--block", "64" }, .block = 64 },
    { .args = { "--block=1" }, .block = 1 },
    { .args = { "--block", "65536" }, .block = 65536 },
    { .args = { "--keep-latency", "--float", "--quiet" }, .keepLatency = true, .floatOutput = true, .quiet = true },
    { .args = { "-q" }, .quiet = true },
    { .args = { "--help" }, .help = true },
    { .args = { "in.wav", "-h" }, .inputs = { "in.wav" }, .help = true },

    // A '-' on either side, or raw input, streams.
    { .args = { "-", "-" }, .inputs = { "-" }, .output = "-", .streaming = true },
    { .args = { "--preset", "DANCE", "--extreme", "-", "-" }, .settings = { { "preset", (float) presetIndex ("DANCE") }, { "extreme", 1.0f } },
      .inputs = { "-" }, .output = "-", .streaming = true },
    { .args = { "in.wav", "-" }, .inputs = { "in.wav" }, .output = "-", .streaming = true },
    { .args = { "-", "out.wav", "--float" }, .inputs = { "-" }, .output = "out.wav", .floatOutput = true, .streaming = true },
    { .args = { "--raw", "S24LE", "--rate", "44100", "--channels=1", "-", "-" }, .inputs = { "-" }, .output = "-", .streaming = true,
      .raw = "s24le", .rate = 44100, .channels = 1 },
    { .args = { "--raw=f32le", "--rate=8000", "--channels", "2", "in.raw", "out.raw" }, .inputs = { "in.raw" }, .output = "out.raw",
      .streaming = true, .raw = "f32le", .rate = 8000, .channels = 2 },
    { .args = { "--meters", "-", "-", "-" }, .inputs = { "-" }, .output = "-", .streaming = true, .meters = "-" },
    { .args = { "--meters=m.jsonl", "--keep-latency", "-", "-" }, .inputs = { "-" }, .output = "-", .keepLatency = true, .streaming = true,
      .meters = "m.jsonl" },
};

// Gives gtest a readable form of each parameter for failure messages.
void PrintTo (const GoodCase& c, std::ostream* os) { *os << describe (c.args); }

class GoodCommandLine : public ::testing::TestWithParam<GoodCase> {};

TEST_P (GoodCommandLine, GivesTheOptionsAsked)
{
    const auto& c = GetParam();
    const auto parsed = parseRenderCommandLine (toArray (c.args));
    SCOPED_TRACE (describe (c.args));

    // ASSERT stops the case here, so the options of a failed parse are never compared; the
    // parser's error is printed instead.
    ASSERT_TRUE (parsed.ok()) << parsed.error;
    EXPECT_EQ (parsed.exitCode, 0);
    const auto& o = parsed.options;
    if (! c.help)
    {
        EXPECT_EQ (o.inputPaths, toArray (c.inputs));
        EXPECT_EQ (o.outputPath, juce::String (c.output));
        // A run with no inputs renders the demo even without --demo, and the demo counts as one
        // render, so the expected render count is never below 1; {"-o", "out"} renders the demo
        // once.
        EXPECT_EQ (o.rendersDemo(), c.demo || c.inputs.empty());
        EXPECT_EQ (o.renderCount(), std::max<int> (1, (int) c.inputs.size()));
    }
    EXPECT_EQ (o.outputFolder, juce::String (c.outputFolder));
    EXPECT_EQ (o.jsonPath, juce::String (c.json));
    EXPECT_EQ (o.plotPath, juce::String (c.plot));
    EXPECT_EQ (o.jobs, c.jobs);
    EXPECT_EQ (o.blockSize, c.block);
    EXPECT_EQ (o.keepLatency, c.keepLatency);
    EXPECT_EQ (o.floatOutput, c.floatOutput);
    EXPECT_EQ (o.quiet, c.quiet);
    EXPECT_EQ (o.showHelp, c.help);
    EXPECT_EQ (o.stateFile, juce::String (c.state));
    EXPECT_EQ (o.saveStateFile, juce::String (c.saveState));
    EXPECT_EQ (o.streaming, c.streaming);
    EXPECT_EQ (o.rawFormat, juce::String (c.raw));
    EXPECT_EQ (o.rawRate, c.rate);
    EXPECT_EQ (o.rawChannels, c.channels);
    EXPECT_EQ (o.metersPath, juce::String (c.meters));

    // The sizes must match before the loop indexes both lists.
    ASSERT_EQ (o.settings.size(), c.settings.size());
    for (size_t i = 0; i < c.settings.size(); ++i)
    {
        // Order is part of the contract: "--preset DANCE --param preset=2" must yield two preset
        // entries, in that order, not one merged value.
        EXPECT_EQ (o.settings[i].id, juce::String (c.settings[i].first)) << "setting " << i;
        EXPECT_FLOAT_EQ (o.settings[i].value, c.settings[i].second) << "setting " << i;
    }
}

// No name generator is given, so these cases are named by their index; describe() supplies the
// readable form through PrintTo and SCOPED_TRACE.
INSTANTIATE_TEST_SUITE_P (RenderOptions, GoodCommandLine, ::testing::ValuesIn (goodCases));

//==================================================================================================
struct BadCase
{
    std::vector<const char*> args;
    // Matched as a substring, so a case can pin the whole message or only the part that names the
    // problem.
    const char* messagePart; ///< the error line must mention this
};

// The ranges checked here: input dB from -18 to 18 written as a plain decimal number; --block a
// whole number from 1 to 65536; --jobs from 1 to 64; --rate from 8000 to 192000; --channels 1 or
// 2; preset indexes 0 to 8. Option names are case-sensitive ("--Preset" is unknown) even though
// preset names are not. Streaming rejects --plot, --json, --format and --save-state, and refuses
// to write back over its own input.
const BadCase badCases[] = {
    { { "--frobnicate" }, "unknown option '--frobnicate'" },
    { { "-x" }, "unknown option '-x'" },
    { { "--Preset", "DANCE" }, "unknown option" },
    { { "--preset" }, "--preset needs a value" },
    { { "in.wav", "--state" }, "--state needs a value" },
    { { "--preset", "JAZZ" }, "unknown preset 'JAZZ'" },
    { { "--preset", "9" }, "unknown preset" },
    { { "--preset", "-1" }, "unknown preset" },
    { { "--preset", "" }, "unknown preset" },
    { { "--input-db", "19" }, "--input-db" },
    { { "--input-db", "-18.5" }, "--input-db" },
    { { "--input-db", "loud" }, "--input-db" },
    { { "--input-db", "nan" }, "--input-db" },
    { { "--input-db", "inf" }, "--input-db" },
    { { "--input-db", "3dB" }, "--input-db" },
    { { "--input-db", "0x10" }, "--input-db" },
    { { "--input-db", "1e-999" }, "--input-db" },
    { { "--param", "input=0x1" }, "input" },
    { { "--stage", "stageReverb=on" }, "unknown stage 'stageReverb'" },
    { { "--stage", "input=3" }, "unknown stage 'input'" },
    { { "--stage", "stageAgc" }, "--stage needs ID=on or ID=off" },
    { { "--stage", "=on" }, "--stage needs" },
    { { "--stage", "stageAgc=maybe" }, "bad value 'maybe' for stageAgc" },
    { { "--param", "volume=3" }, "unknown parameter 'volume'" },
    { { "--param", "input" }, "--param needs ID=VALUE" },
    { { "--param", "input=30" }, "input must be" },
    { { "--param", "bypass=2" }, "bad value '2' for bypass" },
    { { "--param", "preset=JAZZ" }, "unknown preset" },
    { { "--block", "0" }, "--block" },
    { { "--block", "65537" }, "--block" },
    { { "--block", "1.5" }, "--block" },
    { { "--block", "-4" }, "--block" },
    { { "--block", "many" }, "--block" },
    { { "--extreme=on" }, "--extreme takes no value" },
    { { "--state=" }, "--state needs a file name" },
    { { "a.wav", "b.wav", "c.wav" }, "too many file names: 'c.wav' (to render several files, give an output folder with -o DIR)" },
    { { "--demo", "a.wav", "b.wav" }, "too many file names: 'b.wav'" },
    { { "--demo", "-o", "out", "a.wav" }, "too many file names: 'a.wav'" },
    { { "a.wav", "-o" }, "-o needs a value" },
    { { "a.wav", "--output-dir=" }, "--output-dir needs a folder name" },
    { { "--json" }, "--json needs a value" },
    { { "--json=" }, "--json needs a file name" },
    { { "--plot=" }, "--plot needs a file name" },
    { { "--plot", "-" }, "a picture cannot go to stdout" },
    { { "-j", "0" }, "-j must be a whole number from 1 to 64" },
    { { "--jobs", "65" }, "--jobs must be" },
    { { "--jobs", "two" }, "--jobs must be" },
    { { "" }, "empty file name" },
    { { "--raw", "s8", "-", "-" }, "--raw must be one of s16le, s24le, s32le, f32le, not 's8'" },
    { { "--raw", "s16le", "-", "-" }, "--raw needs --rate HZ and --channels N too" },
    { { "--raw", "s16le", "--rate", "48000", "-", "-" }, "--raw needs --rate HZ and --channels N too" },
    { { "--rate", "48000", "--channels", "2", "-", "-" }, "give --raw FORMAT too" },
    { { "--raw", "s16le", "--rate", "7999", "--channels", "2", "-", "-" }, "--rate must be a whole number of Hz from 8000 to 192000" },
    { { "--raw", "s16le", "--rate", "192001", "--channels", "2", "-", "-" }, "--rate must be" },
    { { "--raw", "s16le", "--rate", "48000", "--channels", "3", "-", "-" }, "--channels must be 1 or 2, not '3'" },
    { { "--meters", "m.jsonl", "in.wav", "out.wav" }, "--meters is for streaming" },
    { { "--meters=", "-", "-" }, "--meters needs a file name" },
    { { "-" }, "give OUTPUT too when streaming" },
    { { "-", "a.wav", "-o", "out" }, "streaming takes one INPUT and one OUTPUT" },
    { { "--demo", "-" }, "streaming takes one INPUT and one OUTPUT" },
    { { "x.wav", "x.wav", "--raw", "s16le", "--rate", "48000", "--channels", "2" }, "OUTPUT is the same file as INPUT" },
    { { "--plot", "p.png", "-", "-" }, "--plot cannot be used when streaming" },
    { { "--json", "r.json", "-", "-" }, "--json cannot be used when streaming" },
    { { "--format", "flac", "-", "-" }, "--format flac cannot be used when streaming" },
    { { "--save-state", "s.bin", "-", "-" }, "--save-state cannot be used when streaming" },
};

void PrintTo (const BadCase& c, std::ostream* os) { *os << describe (c.args); }

class BadCommandLine : public ::testing::TestWithParam<BadCase> {};

TEST_P (BadCommandLine, IsAUsageErrorNamingTheProblem)
{
    const auto& c = GetParam();
    const auto parsed = parseRenderCommandLine (toArray (c.args));
    SCOPED_TRACE (describe (c.args));

    // Every bad command line must fail with the usage exit code rather than zero or some other
    // code.
    EXPECT_FALSE (parsed.ok());
    EXPECT_EQ (parsed.exitCode, kt::tools::kExitUsage);
    EXPECT_TRUE (parsed.error.contains (c.messagePart)) << "error was: " << parsed.error;
    // containsAnyOf tests each character on its own, so either a carriage return or a line feed
    // fails the check.
    EXPECT_FALSE (parsed.error.containsAnyOf ("\r\n")) << "the error must be one line";
}

INSTANTIATE_TEST_SUITE_P (RenderOptions, BadCommandLine, ::testing::ValuesIn (badCases));

//==================================================================================================
TEST (RenderOptions, EveryPresetAndStageCanBeNamed)
{
    // Every preset must be reachable three ways: by its exact name, by its name in lower case and
    // by its decimal index.
    for (int i = 0; i < kt::kPresetCount; ++i)
    {
        const juce::String name (kt::kPresets[(size_t) i].name);
        EXPECT_EQ (kt::tools::presetIndexFromText (name), i) << name;
        EXPECT_EQ (kt::tools::presetIndexFromText (name.toLowerCase()), i) << name;
        EXPECT_EQ (kt::tools::presetIndexFromText (juce::String (i)), i) << name;
    }

    // Each stage switch from Parameters.h, given as "--stage=ID=off" in a single argument, must
    // yield exactly one setting with that ID and the value 0.
    for (const auto& stage : kStageSwitchParameters)
    {
        const juce::String arg = juce::String ("--stage=") + stage.id + "=off";
        const auto parsed = parseRenderCommandLine (juce::StringArray (arg));
        ASSERT_TRUE (parsed.ok()) << arg << ": " << parsed.error;
        ASSERT_EQ (parsed.options.settings.size(), 1u);
        EXPECT_EQ (parsed.options.settings[0].id, juce::String (stage.id));
        EXPECT_EQ (parsed.options.settings[0].value, 0.0f);
    }
}

TEST (RenderOptions, OutputNamesFollowTheInputs)
{
    // The base against which relative paths on the command line are resolved; "../music/Song
    // Two.aiff" resolves to /work/music.
    const auto here = juce::File ("/work/folder");
    struct Case
    {
        std::vector<const char*> args;
        std::vector<const char*> expected; ///< one output per render, in order
    };
    // Without an explicit output, a render is written beside its input, with the input's last
    // extension replaced by the suffix shown, so "c.d.ogg" keeps "c.d"; an explicit output or a
    // relative -o folder is resolved against here, and an -o folder replaces the input's folder.
    const Case cases[] = {
        { {}, { "/work/folder/tarvik-demo.wav" } },
        { { "--demo" }, { "/work/folder/tarvik-demo.wav" } },
        { { "--demo", "x.wav" }, { "/work/folder/x.wav" } },
        { { "--demo", "-o", "/out" }, { "/out/tarvik-demo.wav" } },
        { { "song.flac" }, { "/work/folder/song.tarvik.wav" } },
        { { "../music/Song Two.aiff" }, { "/work/music/Song Two.tarvik.wav" } },
        { { "/data/in.ogg" }, { "/data/in.tarvik.wav" } },
        { { "/data/in.ogg", "out.wav" }, { "/work/folder/out.wav" } },
        { { "in.wav", "/tmp/out.wav" }, { "/tmp/out.wav" } },
        { { "a.wav", "../b.flac", "/data/c.d.ogg", "-o", "rendered" },
          { "/work/folder/rendered/a.tarvik.wav", "/work/folder/rendered/b.tarvik.wav", "/work/folder/rendered/c.d.tarvik.wav" } },
        { { "-o", "/out", "x/in.wav" }, { "/out/in.tarvik.wav" } },
    };
    for (const auto& c : cases)
    {
        const auto parsed = parseRenderCommandLine (toArray (c.args));
        ASSERT_TRUE (parsed.ok()) << describe (c.args);
        ASSERT_EQ (parsed.options.renderCount(), (int) c.expected.size()) << describe (c.args);
        for (int i = 0; i < (int) c.expected.size(); ++i)
            EXPECT_EQ (kt::tools::outputFileFor (parsed.options, i, here).getFullPathName(), juce::String (c.expected[(size_t) i]))
                << describe (c.args) << " render " << i;
        // An empty string means that no two renders share an output file.
        EXPECT_EQ (kt::tools::findOutputClash (parsed.options, here), "") << describe (c.args);
    }
}

TEST (RenderOptions, PlotNamesFollowTheInputsInAFolder)
{
    const auto here = juce::File ("/work/folder");
    // Inputs in different folders: only the input's file name decides the picture name, so
    // "sub/b.flac" still gives "pics/b.png".
    const auto parsed = parseRenderCommandLine (toArray ({ "a.wav", "sub/b.flac", "-o", "out", "--plot", "pics" }));
    ASSERT_TRUE (parsed.ok()) << parsed.error;
    EXPECT_EQ (kt::tools::plotFileFor (parsed.options, 0, here, true).getFullPathName(), "/work/folder/pics/a.png");
    EXPECT_EQ (kt::tools::plotFileFor (parsed.options, 1, here, true).getFullPathName(), "/work/folder/pics/b.png");
    // With false as the last argument the result is the --plot path itself, resolved against here,
    // whatever the render index.
    EXPECT_EQ (kt::tools::plotFileFor (parsed.options, 0, here, false).getFullPathName(), "/work/folder/pics");

    const auto demo = parseRenderCommandLine (toArray ({ "--plot", "pics" }));
    // The demo is named like its default audio output, with a .png extension.
    EXPECT_EQ (kt::tools::plotFileFor (demo.options, 0, here, true).getFullPathName(), "/work/folder/pics/tarvik-demo.png");
    // An empty argument array means no --plot, and so a default juce::File rather than a path.
    EXPECT_EQ (kt::tools::plotFileFor (parseRenderCommandLine ({}).options, 0, here, false), juce::File()) << "no --plot, no picture";
}

TEST (RenderOptions, InputsThatWouldShareAnOutputAreFound)
{
    const auto here = juce::File ("/work/folder");
    // Three ways to collide: the same base name with different extensions, the same name in
    // different folders, and one file named two ways ("a.wav" and "./a.wav").
    const std::vector<std::vector<const char*>> clashing {
        { "a.wav", "a.flac", "-o", "out" },
        { "x/a.wav", "y/a.wav", "-o", "out" },
        { "a.wav", "b.wav", "./a.wav", "-o", "out" },
    };
    for (const auto& args : clashing)
    {
        const auto parsed = parseRenderCommandLine (toArray (args));
        ASSERT_TRUE (parsed.ok()) << describe (args);
        const auto clash = kt::tools::findOutputClash (parsed.options, here);
        // The message must quote the full output path that the two inputs would share.
        EXPECT_TRUE (clash.contains ("would both be written to '/work/folder/out/a.tarvik.wav'")) << describe (args) << ": " << clash;
    }
}

TEST (RenderOptions, HelpNamesEveryOptionAndEveryStage)
{
    const auto help = kt::tools::renderHelpText();
    // Only substrings are checked, so each option, stage ID and preset name merely has to appear
    // somewhere in the help text.
    for (const char* option : { "--preset", "--extreme", "--bypass", "--auto-input", "--input-db", "--stage", "--param",
                                "--state", "--save-state", "--block", "--keep-latency", "--float", "--quiet", "--help",
                                "--demo", "--output-dir", "--jobs", "--json", "--plot" })
        EXPECT_TRUE (help.contains (option)) << option;
    for (const auto& stage : kStageSwitchParameters)
        EXPECT_TRUE (help.contains (stage.id)) << stage.id;
    for (const auto& preset : kt::kPresets)
        EXPECT_TRUE (help.contains (preset.name)) << preset.name;
}
} // namespace
