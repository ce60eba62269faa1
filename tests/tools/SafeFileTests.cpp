// Files written whole or not at all, and what a path points at respected: devices and FIFOs are
// written through, links followed, read-only files refused, modes and owners kept.

#include "ToolTestSupport.h"
#include "common/SafeFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
using kt::tools::SafeFile;
using kt::tools::WriteError;
using tooltest::ScratchFolder;

/** Writes the text as a header, a body, then goes back to mend the header as audio writers do. */
void writeLikeAnAudioWriter (SafeFile& file, const std::string& header, const std::string& body, const std::string& mendedHeader)
{
    // The header and body go out first, then a seek back to 0 writes the mended header, then a
    // seek lands past both (8 bytes for "HEAD" and "body") so commit sees the full length. The
    // FIFO test expects only the forward stream, "HEADbody".
    file.write (header.data(), header.size());
    file.write (body.data(), body.size());
    file.seek (0);
    file.write (mendedHeader.data(), mendedHeader.size());
    file.seek ((juce::int64) (header.size() + body.size()));
    file.commit();
}

// Uses lstat, not stat, so a symlink is reported as itself; the link test relies on this to see
// S_ISLNK. A failed call becomes a test failure, and a zeroed struct is returned.
struct stat statOf (const juce::File& f)
{
    struct stat st {};
    EXPECT_EQ (::lstat (f.getFullPathName().toRawUTF8(), &st), 0) << f.getFullPathName();
    return st;
}

// Writing to a device must go to the device itself, and the character device must still be one
// afterwards.
TEST (SafeFile, DevicesAreWrittenThroughAndStayDevices)
{
    {
        SafeFile file (juce::File ("/dev/null"));
        EXPECT_TRUE (file.writesThrough());
        writeLikeAnAudioWriter (file, "HEAD", "body", "MEND");
    }
    // Checked after the SafeFile's scope has ended, so its destructor has already run.
    EXPECT_TRUE (S_ISCHR (statOf (juce::File ("/dev/null")).st_mode));

    // A full device is a write error with the system's reason, not a success.
    try
    {
        SafeFile file (juce::File ("/dev/full"));
        const std::string data (1 << 16, 'x');
        // The failure may surface in write or in commit; either way it must arrive as a
        // WriteError.
        file.write (data.data(), data.size());
        file.commit();
        FAIL() << "a write to /dev/full succeeded";
    }
    catch (const WriteError& e)
    {
        // The message must contain the system's text for a full device, not a generic failure.
        EXPECT_NE (std::string (e.what()).find ("No space left on device"), std::string::npos) << e.what();
    }
    EXPECT_TRUE (S_ISCHR (statOf (juce::File ("/dev/full")).st_mode));
}

TEST (SafeFile, AFifoGetsTheStreamInOrderAndStaysAFifo)
{
    ScratchFolder folder;
    const auto fifo = folder / "pipe";
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    std::string received;
    // The reader runs on its own thread because opening a FIFO for writing waits for a reader, and
    // the pipe's buffer is finite. It reads until end of file, which comes when the writer side
    // closes.
    std::thread reader ([&] {
        const int fd = ::open (fifo.getFullPathName().toRawUTF8(), O_RDONLY);
        char buffer[256];
        for (ssize_t n; (n = ::read (fd, buffer, sizeof (buffer))) > 0;)
            received.append (buffer, (size_t) n);
        ::close (fd);
    });
    {
        SafeFile file (fifo);
        EXPECT_TRUE (file.writesThrough());
        writeLikeAnAudioWriter (file, "HEAD", "body", "MEND");
    }
    // Joined after the SafeFile's scope has ended, so its close has already ended the reader's
    // loop.
    reader.join();
    EXPECT_EQ (received, "HEADbody") << "the stream goes forward only";
    EXPECT_TRUE (S_ISFIFO (statOf (fifo).st_mode));
    // Only the FIFO itself may remain; a second entry would be a temporary file left beside it.
    EXPECT_EQ (folder.path().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << "no temporary file";
}

TEST (SafeFile, LinksAreFollowedAndTheFileTheyNameReplaced)
{
    ScratchFolder folder;
    (folder / "real").createDirectory();
    const auto target = folder / "real/out.wav";
    target.replaceWithText ("old");
    const auto link = folder / "out.wav";
    // A relative link target resolves against the link's own folder, so "real/out.wav" names
    // folder/real/out.wav.
    ASSERT_EQ (::symlink ("real/out.wav", link.getFullPathName().toRawUTF8()), 0);
    // A link to a file not there yet creates it where the link points.
    const auto dangling = folder / "new.wav";
    ASSERT_EQ (::symlink ("real/new.wav", dangling.getFullPathName().toRawUTF8()), 0);

    SafeFile::writeWhole (link, "new", 3);
    SafeFile::writeWhole (dangling, "made", 4);

    EXPECT_TRUE (S_ISLNK (statOf (link).st_mode)) << "the link stays a link";
    EXPECT_EQ (target.loadFileAsString(), "new");
    EXPECT_TRUE (S_ISLNK (statOf (dangling).st_mode));
    EXPECT_EQ ((folder / "real/new.wav").loadFileAsString(), "made");
    // The ".*" pattern counts only hidden names, where a temporary file would be; out.wav and
    // new.wav are not counted.
    EXPECT_EQ ((folder / "real").getNumberOfChildFiles (juce::File::findFilesAndDirectories, ".*"), 0) << "no temporary file";
}

TEST (SafeFile, AReadOnlyFileIsRefusedAndAReplacedOneKeepsItsModeAndOwner)
{
    ScratchFolder folder;
    const auto readOnly = folder / "locked.wav";
    readOnly.replaceWithText ("keep me");
    ::chmod (readOnly.getFullPathName().toRawUTF8(), 0444);
    try
    {
        SafeFile::writeWhole (readOnly, "lost", 4);
        FAIL() << "a read-only file was replaced";
    }
    catch (const WriteError& e)
    {
        // The refusal must name the cause rather than fail with some other error.
        EXPECT_NE (std::string (e.what()).find ("read-only"), std::string::npos) << e.what();
    }
    // The refused write must leave the old contents in place.
    EXPECT_EQ (readOnly.loadFileAsString(), "keep me");

    const auto shared = folder / "shared.wav";
    shared.replaceWithText ("old");
    ::chmod (shared.getFullPathName().toRawUTF8(), 0640);
    // Another owner, where this process may give files away (as root it may).
    const bool mayChown = ::chown (shared.getFullPathName().toRawUTF8(), 4321, 4321) == 0;
    SafeFile::writeWhole (shared, "new", 3);
    const auto st = statOf (shared);
    // Masked with 07777 to compare the permission, setuid, setgid and sticky bits while ignoring
    // the file-type bits.
    EXPECT_EQ (st.st_mode & 07777, 0640u);
    // The owner is checked only when chown worked, so an unprivileged run still tests the mode.
    if (mayChown)
    {
        EXPECT_EQ (st.st_uid, 4321u);
        EXPECT_EQ (st.st_gid, 4321u);
    }
    EXPECT_EQ (shared.loadFileAsString(), "new");
}

TEST (SafeFile, AnyNameTheFileSystemTakesWorks)
{
    ScratchFolder folder;
    // 250 n's plus ".wav" make a 254-character name, next to the common 255-byte limit for one
    // name. Any temporary name the writer derives from it must stay within that limit.
    const auto longName = folder / (juce::String::repeatedString ("n", 250) + ".wav");
    SafeFile::writeWhole (longName, "data", 4);
    EXPECT_EQ (longName.loadFileAsString(), "data");
}
} // namespace
