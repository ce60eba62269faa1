// The built tarvik-bench: it runs and reports its figures. Nothing here judges the figures.

#include "ToolTestSupport.h"

#include <gtest/gtest.h>

namespace
{
tooltest::RunResult bench (const std::vector<juce::String>& args)
{
    // Runs the built tool in the system temp folder.
    return tooltest::runTool (TARVIK_BENCH_PATH, args, juce::File::getSpecialLocation (juce::File::tempDirectory));
}

/** The number that starts the value of a summary line, or -1 when there is none. */
double leadingNumber (const std::string& text)
{
    const juce::String s (text);
    // Any character outside the set gives -1. Otherwise getDoubleValue reads the leading number,
    // so "52.3x" gives 52.3, "410 ns" gives 410 and "n/a" gives -1.
    return s.isNotEmpty() && s.containsOnly ("0123456789.xnsu %()ofitdra") ? s.getDoubleValue() : -1.0;
}

// One run of the tool: name labels the case, args is its command line, and headingPart must appear
// in its output.
struct BenchCase
{
    const char* name;
    std::vector<juce::String> args;
    const char* headingPart;
};

// Makes gtest print the case's name when it reports the case.
void PrintTo (const BenchCase& c, std::ostream* os) { *os << c.name; }

class BenchRun : public ::testing::TestWithParam<BenchCase> {};

TEST_P (BenchRun, PrintsItsFigures)
{
    const auto& c = GetParam();
    const auto result = bench (c.args);
    // Stops the case on a failed run and prints both streams, so the figure checks never run on
    // missing output.
    ASSERT_EQ (result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ (result.err, "");
    EXPECT_NE (result.out.find (c.headingPart), std::string::npos) << result.out;

    // The real-time factor must be a positive number ending in "x", the per-sample figure a
    // positive number ending in " ns", and the slowest block must be present.
    const auto factor = tooltest::summaryValue (result.out, "real-time factor");
    const auto perSample = tooltest::summaryValue (result.out, "per stereo sample");
    EXPECT_GT (leadingNumber (factor), 0.0) << result.out;
    EXPECT_EQ (juce::String (factor).getLastCharacter(), 'x') << result.out;
    EXPECT_GT (leadingNumber (perSample), 0.0) << result.out;
    EXPECT_TRUE (juce::String (perSample).endsWith (" ns")) << result.out;
    EXPECT_FALSE (tooltest::summaryValue (result.out, "slowest block").empty()) << result.out;
}

// The cases are the defaults, every option at once, a preset given by index, and stages turned off
// both by parameter id and by a short name.
INSTANTIATE_TEST_SUITE_P (
    Bench, BenchRun,
    ::testing::Values (BenchCase { "defaults", { "--seconds", "1" }, "BROADCAST, 48000 Hz, 512-sample blocks, 1.0 s" },
                       BenchCase { "everyOption", { "--preset", "dance", "--extreme", "--rate", "44100", "--block", "128", "--seconds", "0.5" },
                                   "DANCE, EXTREME, 44100 Hz, 128-sample blocks" },
                       BenchCase { "presetByIndex", { "--preset", "8", "--seconds", "0.2" }, "CLASSICAL" },
                       BenchCase { "stagesOff", { "--stage-off", "stageMultiband", "--stage-off", "agc", "--seconds", "0.2" }, "BROADCAST, 48000 Hz" }),
    tooltest::CaseName());

TEST (Bench, BadCommandLinesAreUsageErrors)
{
    // Covers unknown options, presets and stages, a zero or non-numeric rate, a zero or fractional
    // block, negative or missing seconds, and a parameter that is not a stage.
    const std::vector<std::vector<juce::String>> cases {
        { "--frobnicate" }, { "--preset", "JAZZ" }, { "--rate", "0" }, { "--rate", "fast" },
        { "--block", "0" }, { "--block", "2.5" }, { "--seconds", "-1" }, { "--seconds" },
        { "--stage-off", "stageReverb" }, { "--stage-off", "bypass" },
    };
    for (const auto& args : cases)
    {
        const auto result = bench (args);
        // Each case must exit 2 with a single stderr line starting "tarvik-bench: " and print
        // nothing on stdout. A failure message names the first and last argument.
        EXPECT_EQ (result.exitCode, 2) << args[0] << " " << args.back();
        ASSERT_EQ (result.errLines().size(), 1u) << result.err;
        EXPECT_EQ (result.errLines()[0].rfind ("tarvik-bench: ", 0), 0u) << result.err;
        EXPECT_EQ (result.out, "");
    }
}

TEST (Bench, HelpListsTheOptions)
{
    const auto result = bench ({ "--help" });
    EXPECT_EQ (result.exitCode, 0);
    // Each of these option names must appear in the help text.
    for (const char* option : { "--preset", "--extreme", "--rate", "--block", "--seconds" })
        EXPECT_NE (result.out.find (option), std::string::npos) << option;
}
} // namespace
