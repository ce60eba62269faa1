// The built tarvik-shot: the editor drawn into a PNG, which is written whole or not at all.

#include "ToolTestSupport.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

namespace
{
using tooltest::describe;
using tooltest::RunResult;
using tooltest::ScratchFolder;

// Runs the built tool, whose path comes from the TARVIK_SHOT_PATH macro, in the given folder, with
// its exit code, stdout and stderr collected.
RunResult shot (const std::vector<juce::String>& args, const juce::File& folder)
{
    return tooltest::runTool (TARVIK_SHOT_PATH, args, folder);
}

/** The names in a folder, hidden ones (where a temporary file would be) included. */
juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    // Links are not followed, so a link is listed under its own name.
    for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        names.add (file.getFileName());
    // A case-sensitive sort, so comparing with an expected StringArray does not depend on
    // directory order.
    names.sort (false);
    return names;
}

TEST (Shot, NumbersThatAreNotPlainAreUsageErrorsAndNothingIsWritten)
{
    // Each case is one flag with a value that is not a plain number in range: hex, an exponent, a
    // sign, zero, a word, or a crop with the wrong number of parts.
    const std::vector<std::vector<juce::String>> cases { { "--page", "0x2" }, { "--page", "7" }, { "--audio", "1e999" }, { "--audio", "-1" },
                                                         { "--ticks", "0" }, { "--time-paint", "ten" }, { "--crop", "1,2,3" }, { "--crop", "0,0,0x10,5" } };
    for (auto args : cases)
    {
        // A fresh folder per case, so a file left by one case cannot hide or cause a failure in
        // the next.
        ScratchFolder folder;
        args.push_back ("editor.png");
        const auto result = shot (args, folder.path());
        EXPECT_EQ (result.exitCode, 2) << args[0] << " " << args[1] << "\n" << describe (result);
        // stderr must name the flag at fault.
        EXPECT_NE (result.err.find (args[0].toStdString()), std::string::npos) << result.err;
        EXPECT_TRUE (namesIn (folder.path()).isEmpty()) << args[0];
    }
}

TEST (Shot, DrawsTheEditorIntoAPngInPlaceOfAnOldOne)
{
    ScratchFolder folder;
    (folder / "editor.png").replaceWithText ("an earlier picture");
    // Many settings at once, ending with a crop of 300 by 200 at 10,20; the crop's size sets the
    // picture's bounds.
    const auto result = shot ({ "--preset", "dance", "--extreme", "--stage", "stageAgc=off", "--input-db", "-3",
                                "--then-preset", "talk", "--crop", "10,20,300,200", "editor.png" },
                              folder.path());
    ASSERT_EQ (result.exitCode, 0) << describe (result);
    // stdout carries only the full path of the written file and a newline.
    EXPECT_EQ (result.out, (folder / "editor.png").getFullPathName() + "\n");

    const auto image = juce::ImageFileFormat::loadFrom (folder / "editor.png");
    ASSERT_TRUE (image.isValid()) << "a PNG";
    EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 300, 200)) << "the crop asked for";
    // Only the picture remains, with no temporary file beside it.
    EXPECT_EQ (namesIn (folder.path()), juce::StringArray ("editor.png"));
}

TEST (Shot, AFailedWriteKeepsTheOldPictureAndLeavesNoTemporaryFile)
{
    ScratchFolder folder;
    (folder / "editor.png").replaceWithText ("an earlier picture");

    // A file-size limit far below a picture's size stands in for a full disk.
    const auto result = tooltest::runTool ("/bin/sh", { "-c", "trap '' XFSZ; ulimit -f 8; exec \"$0\" \"$@\"", TARVIK_SHOT_PATH, "editor.png" },
                                           folder.path());
    // The shell wrapper ignores SIGXFSZ, so an oversize write fails with an error instead of
    // killing the process. It sets the file-size limit to 8, then execs the tool with $0 as its
    // path and $@ as its arguments. The tool must report exit 1.
    EXPECT_EQ (result.exitCode, 1) << describe (result);
    // The error is exactly one line naming the full path that could not be written.
    EXPECT_EQ (result.err, "tarvik-shot: cannot write " + (folder / "editor.png").getFullPathName() + "\n");
    EXPECT_EQ ((folder / "editor.png").loadFileAsString(), "an earlier picture");
    EXPECT_EQ (namesIn (folder.path()), juce::StringArray ("editor.png"));
}

TEST (Shot, BadProcessorSettingsAreUsageErrorsAndDrawNothing)
{
    ScratchFolder folder;
    const std::vector<std::pair<std::vector<juce::String>, std::string>> cases {
        { { "--preset", "JAZZ" }, "tarvik-shot: unknown preset\n" },
        { { "--then-preset", "9" }, "tarvik-shot: unknown preset\n" },
        { { "--stage", "stageReverb=on" }, "tarvik-shot: unknown stage stageReverb\n" },
        { { "--stage", "stageAgc=maybe" }, "tarvik-shot: bad value 'maybe' for stageAgc: use on or off\n" },
        { { "--input-db", "loud" }, "tarvik-shot: --input-db must be a number of dB from -18 to 18, not 'loud'\n" },
    };
    // The structured binding copies each pair, so push_back on args leaves the table unchanged.
    for (auto [args, firstLine] : cases)
    {
        args.push_back ("editor.png");
        const auto result = shot (args, folder.path());
        EXPECT_EQ (result.exitCode, 2) << describe (result);
        // rfind from position 0 succeeds only when stderr starts with the expected first line.
        EXPECT_EQ (result.err.rfind (firstLine, 0), 0u) << describe (result);
        // The usage text must follow the specific complaint.
        EXPECT_NE (result.err.find ("usage: tarvik-shot"), std::string::npos) << describe (result);
        EXPECT_EQ (result.out, "");
        // One folder serves all cases and must stay empty throughout.
        EXPECT_TRUE (namesIn (folder.path()).isEmpty()) << describe (result);
    }
}
} // namespace
