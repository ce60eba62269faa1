// The renderer against damaged and hostile input, failing writes and signals: every run has a
// time limit, so a hang fails the test instead of stalling the suite.

#include "ToolTestSupport.h"
#include "render/AudioInput.h"
#include "render/RenderJob.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <malloc.h>
#include <map>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
using tooltest::ScratchFolder;

using LimitedRun = tooltest::PipedRun;
using RunSetup = tooltest::PipedSetup;
using tooltest::describe;

/** Runs the renderer in `folder` with stdout and stderr on pipes (which no file-size limit
    touches), killing it when it outlives the timeout. */
LimitedRun renderLimited (const std::vector<juce::String>& arguments, const juce::File& folder, const RunSetup& setup = {})
{
    // The empty braces leave runPiped's fourth argument at its default. setup carries what a test
    // sets: a timeout, a file-size limit, or a signal and when to send it.
    return tooltest::runPiped (TARVIK_RENDER_PATH, arguments, folder, {}, setup);
}

//==================================================================================================
// One small generator of files, good and damaged.

using Bytes = std::string;

// Little-endian unless big is set for AIFF: 0x1234 gives the bytes 34 12, or 12 34 when big.
void put16 (Bytes& b, unsigned v, bool big = false)
{
    if (big) b += (char) (v >> 8), b += (char) v;
    else b += (char) v, b += (char) (v >> 8);
}

// The same rule for four bytes: shifts of 0, 8, 16 and 24 for little-endian, and 24 down to 0 for
// big.
void put32 (Bytes& b, juce::uint32 v, bool big = false)
{
    for (int i = 0; i < 4; ++i)
        b += (char) (big ? v >> (24 - 8 * i) : v >> (8 * i));
}

// A negative claimedSize writes the true length. Any other value becomes the size field while the
// real data still follows, which is how the cases make chunks that lie about their size.
Bytes chunk (const char* id, const Bytes& data, bool big = false, juce::int64 claimedSize = -1)
{
    Bytes b (id, 4);
    put32 (b, (juce::uint32) (claimedSize >= 0 ? claimedSize : (juce::int64) data.size()), big);
    b += data;
    // Odd-sized data gets one zero pad byte, not counted in the size field, so the next chunk
    // starts at an even offset.
    if (data.size() % 2 != 0)
        b += '\0';
    return b;
}

// Interleaved 16-bit frames of a sine at amplitude 8000, advancing 0.05 rad per frame, with each
// channel one radian ahead; 4800 stereo frames make 19200 bytes.
Bytes pcm16 (int frames, int channels, bool big = false)
{
    Bytes b;
    for (int n = 0; n < frames; ++n)
        for (int ch = 0; ch < channels; ++ch)
            put16 (b, (unsigned) (juce::int16) (8000.0 * std::sin (n * 0.05 + ch)), big);
    return b;
}

// Block align and byte rate are derived from channels, bits and rate, with tag 1 by default and 3
// in the float cases. For 2 channels at 16 bits, align is 4 and the byte rate 192000; with 0
// channels both are 0.
Bytes fmt (int channels, int bits, int tag = 1, int rate = 48000)
{
    Bytes f;
    const int align = channels * ((bits + 7) / 8);
    put16 (f, (unsigned) tag);
    put16 (f, (unsigned) channels);
    put32 (f, (juce::uint32) rate);
    put32 (f, (juce::uint32) (rate * align));
    put16 (f, (unsigned) align);
    put16 (f, (unsigned) bits);
    return chunk ("fmt ", f);
}

// The size counts "WAVE" and the body, not the eight bytes of "RIFF" and the size itself.
Bytes riff (const Bytes& body)
{
    Bytes b ("RIFF");
    put32 (b, (juce::uint32) (4 + body.size()));
    return b + "WAVE" + body;
}

// The same for AIFF, with the size big-endian and the form type "AIFF".
Bytes aiff (const Bytes& body)
{
    Bytes b ("FORM");
    put32 (b, (juce::uint32) (4 + body.size()), true);
    return b + "AIFF" + body;
}

// COMM chunk, all big-endian: channels, frame count, 16 bits, then the fixed rate.
Bytes comm (int channels, juce::uint32 frames)
{
    Bytes c;
    put16 (c, (unsigned) channels, true);
    put32 (c, frames, true);
    put16 (c, 16, true);
    c += Bytes ("\x40\x0e\xbb\x80\0\0\0\0\0\0", 10); // 48000 as an 80-bit float
    return chunk ("COMM", c, true);
}

// The offset comes first, then a block size of 0, then the samples; the offset is the number of
// bytes a reader must skip before the first frame.
Bytes ssnd (juce::uint32 offset, const Bytes& samples)
{
    Bytes s;
    put32 (s, offset, true);
    put32 (s, 0, true);
    return chunk ("SSND", s + samples, true);
}

/** Encodes a test signal with libsndfile in any format it writes. */
Bytes encoded (int format, int frames, int rate = 48000, int channels = 2)
{
    const juce::TemporaryFile temp (".snd");
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    auto* file = sf_open (temp.getFile().getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    // Empty when libsndfile will not open the format for writing; CodecRoundTrip catches that with
    // its size check.
    if (file == nullptr)
        return {};
    // Each frame holds one sample per channel in turn, the layout sf_writef_float takes.
    const auto signal = tooltest::testSignal (channels, frames, rate, 7);
    std::vector<float> interleaved ((size_t) frames * (size_t) channels);
    for (int n = 0; n < frames; ++n)
        for (int ch = 0; ch < channels; ++ch)
            interleaved[(size_t) (n * channels + ch)] = signal.getSample (ch, n);
    sf_writef_float (file, interleaved.data(), frames);
    sf_close (file);
    juce::MemoryBlock data;
    temp.getFile().loadFileAsData (data);
    // The encoded file's bytes, or empty when it came out empty.
    return data.toString().isEmpty() && data.getSize() == 0 ? Bytes() : Bytes (static_cast<const char*> (data.getData()), data.getSize());
}

// 16-bit stereo FLAC at the default 48000 Hz, so 96000 frames make 2 s.
Bytes flac (int frames) { return encoded (SF_FORMAT_FLAC | SF_FORMAT_PCM_16, frames); }

// XORs count bytes at positions from `from` to the end. The fixed seed makes every run damage the
// same bytes, and a position picked twice is restored.
Bytes flipped (Bytes b, int count, size_t from)
{
    juce::Random random (99);
    for (int i = 0; i < count; ++i)
        b[from + (size_t) random.nextInt ((int) (b.size() - from))] ^= (char) 0xa5;
    return b;
}

void write (const juce::File& file, const Bytes& bytes) { file.replaceWithData (bytes.data(), bytes.size()); }

/** Names and contents of what is in a folder (hidden files too); only regular files are read, so
    a FIFO among them cannot block the test. */
std::map<std::string, std::string> contentsOf (const juce::File& folder)
{
    // Keys are paths relative to folder, so two snapshots compare by name and content.
    std::map<std::string, std::string> files;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
    {
        struct stat info {};
        const auto path = entry.getFile().getFullPathName();
        std::string contents = "(not a regular file)";
        // lstat does not follow links, so a link to /dev/zero or a FIFO is recorded without being
        // opened.
        if (lstat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode))
        {
            juce::MemoryBlock data;
            entry.getFile().loadFileAsData (data);
            contents = data.toString().toStdString();
        }
        files[entry.getFile().getRelativePathFrom (folder).toStdString()] = contents;
    }
    return files;
}

//==================================================================================================
struct HostileCase
{
    const char* name;
    std::function<void (const ScratchFolder&)> make; ///< makes "in" (and anything else it needs)
    int exitCode;
    const char* messagePart; ///< nullptr: must succeed
};

void PrintTo (const HostileCase& c, std::ostream* os) { *os << c.name; }

// Every case writes its input as "in", with no extension, so the renderer must tell the format
// from the bytes alone.
const HostileCase hostileCases[] = {
    { "fifo", [] (const ScratchFolder& f) { mkfifo ((f / "in").getFullPathName().toRawUTF8(), 0644); }, 1, "named pipe (FIFO), not a regular file" },
    { "folder", [] (const ScratchFolder& f) { (f / "in").createDirectory(); }, 1, "it is a folder" },
    { "device", [] (const ScratchFolder& f) { juce::File ("/dev/zero").createSymbolicLink (f / "in", true); }, 1, "it is a device" },
    { "adtlCutShortAfterData", [] (const ScratchFolder& f) {
          // The LIST chunk below claims 200 bytes but comes after the data chunk. The audio is
          // read before the false claim matters, so this case must succeed.
          Bytes adtl ("adtllabl");
          put32 (adtl, 100);
          adtl += Bytes ("\1\0\0\0abc", 7);
          write (f / "in", riff (fmt (2, 16) + chunk ("data", pcm16 (4800, 2)) + chunk ("LIST", adtl, false, 200)));
      }, 0, nullptr },
    { "adtlCutShortBeforeData", [] (const ScratchFolder& f) {
          // Here the oversized LIST comes first, and its claim reaches past where the data chunk
          // starts, hence "No 'data' chunk".
          write (f / "in", riff (fmt (2, 16) + chunk ("LIST", Bytes ("adtllabl\x64\0\0\0", 12), false, 200) + chunk ("data", pcm16 (4800, 2))));
      }, 1, "No 'data' chunk" },
    { "bextClaims4GB", [] (const ScratchFolder& f) { write (f / "in", riff (fmt (2, 16) + chunk ("bext", Bytes (602, '\0'), false, 0xfffffff0) + chunk ("data", pcm16 (4800, 2)))); }, 1, "damaged header" },
    { "smplClaims4GB", [] (const ScratchFolder& f) { write (f / "in", riff (fmt (2, 16) + chunk ("smpl", Bytes (36, '\x7f'), false, 0xfffffff0) + chunk ("data", pcm16 (4800, 2)))); }, 1, "damaged header" },
    { "dataCutBehindBigJunk", [] (const ScratchFolder& f) {
          // 48000 stereo frames are 192000 bytes. Cutting the last 96000 leaves half, 0.500 s of
          // the promised 1.000 s, behind 200000 bytes of JUNK.
          const auto whole = riff (fmt (2, 16) + chunk ("JUNK", Bytes (200000, '\0')) + chunk ("data", pcm16 (48000, 2)));
          write (f / "in", whole.substr (0, whole.size() - 96000));
      }, 1, "damaged or cut short: its header promises 1.000 s of audio but the file holds at most 0.500 s" },
    { "float16", [] (const ScratchFolder& f) { write (f / "in", riff (fmt (2, 16, 3) + chunk ("data", pcm16 (4800, 2)))); }, 1, "not a readable" },
    { "float24", [] (const ScratchFolder& f) { write (f / "in", riff (fmt (2, 24, 3) + chunk ("data", Bytes (6 * 4800, '\1')))); }, 1, "not a readable" },
    { "aiffWithoutSsnd", [] (const ScratchFolder& f) { write (f / "in", aiff (comm (2, 4800))); }, 1, "not a readable" },
    { "aiffSsndOffsetOutside", [] (const ScratchFolder& f) { write (f / "in", aiff (comm (2, 4800) + ssnd (0x7ffffff0, pcm16 (4800, 2, true)))); }, 1, "damaged or cut short" },
    { "aiffSsndOffsetInside", [] (const ScratchFolder& f) { write (f / "in", aiff (comm (2, 4800) + ssnd (10000, pcm16 (4800, 2, true)))); }, 1, "promises 0.100 s of audio but the file holds 0.048 s" },
    { "aiffWhole", [] (const ScratchFolder& f) { write (f / "in", aiff (comm (2, 4800) + ssnd (0, pcm16 (4800, 2, true)))); }, 0, nullptr },
    { "flacFlippedBytes", [] (const ScratchFolder& f) { const auto b = flac (96000); write (f / "in", flipped (b, 30, b.size() / 4)); }, 1, "decode error" },
    { "flacCutAfter100Bytes", [] (const ScratchFolder& f) { write (f / "in", flac (96000).substr (0, 100)); }, 1, "at 0.000 s" },
    { "flacCutInHalf", [] (const ScratchFolder& f) { const auto b = flac (96000); write (f / "in", b.substr (0, b.size() / 2)); }, 1, "cannot read" },
    { "flacClaims2To36Samples", [] (const ScratchFolder& f) {
          // 96000 frames, 2 s at 48000 Hz.
          auto b = flac (96000);
          b[21] = (char) ((b[21] & 0xf0) | 0x0f); // STREAMINFO's 36-bit total sample count
          // With the low nibble of byte 21 and bytes 22 to 25 all ones, the count is 2^36 - 1 =
          // 68719476735 samples, or 1431655.765 s at 48000 Hz.
          for (int i = 22; i < 26; ++i)
              b[(size_t) i] = (char) 0xff;
          write (f / "in", b);
      }, 1, "its header promises 1431655.765 s of audio but the audio ends at 2.000 s" },
    { "mp3CutInHalf", [] (const ScratchFolder& f) { const auto b = encoded (SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 96000); write (f / "in", b.substr (0, b.size() / 2)); }, 1, "cut short" },
    { "opusCutInHalf", [] (const ScratchFolder& f) { const auto b = encoded (SF_FORMAT_OGG | SF_FORMAT_OPUS, 96000); write (f / "in", b.substr (0, b.size() / 2)); }, 1, "damaged" },
    { "vorbisCutInHalf", [] (const ScratchFolder& f) { const auto b = encoded (SF_FORMAT_OGG | SF_FORMAT_VORBIS, 96000); write (f / "in", b.substr (0, b.size() / 2)); }, 1, "cut short" },
    { "noise", [] (const ScratchFolder& f) { Bytes b; juce::Random r (3); for (int i = 0; i < 5000; ++i) b += (char) r.nextInt (256); write (f / "in", b); }, 1, "not a readable" },
    { "flacNamedWav", [] (const ScratchFolder& f) { write (f / "in", flac (4800)); }, 0, nullptr },
    // What a header declares is checked against the file from the chunks themselves, however many
    // come first, and a FLAC stream is counted whatever its header says.
    { "dataCutBehind150SmallChunks", [] (const ScratchFolder& f) {
          Bytes chunks;
          for (int i = 0; i < 150; ++i)
              chunks += chunk ("note", Bytes (10, 'x'));
          const auto whole = riff (fmt (2, 16) + chunks + chunk ("data", pcm16 (48000, 2)));
          write (f / "in", whole.substr (0, whole.size() - 96000));
      }, 1, "its header promises 1.000 s of audio but the file holds at most 0.500 s" },
    { "w64CutInHalf", [] (const ScratchFolder& f) { const auto b = encoded (SF_FORMAT_W64 | SF_FORMAT_PCM_16, 96000); write (f / "in", b.substr (0, b.size() / 2)); }, 1, "damaged or cut short" },
    { "rf64CutInHalf", [] (const ScratchFolder& f) { const auto b = encoded (SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 96000); write (f / "in", b.substr (0, b.size() / 2)); }, 1, "damaged or cut short" },
    { "rf64Claims2To62Bytes", [] (const ScratchFolder& f) {
          // 4800 frames, written as RF64 by libsndfile.
          auto b = encoded (SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 4800);
          const auto ds64 = b.find ("ds64");
          // The 8 bytes at 16 past the "ds64" tag follow its tag, its size and the 8-byte RIFF
          // size. Without the tag the file is written unchanged.
          if (ds64 != Bytes::npos)
              for (int i = 0; i < 8; ++i) // the data size: 2^62 bytes
                  b[ds64 + 16 + (size_t) i] = i == 7 ? (char) 0x40 : '\0';
          write (f / "in", b);
      }, 1, "damaged or cut short" },
    { "flacClaimsHalf", [] (const ScratchFolder& f) {
          auto b = flac (96000);
          b[22] = (char) 0x00, b[23] = (char) 0x00, b[24] = (char) 0xbb, b[25] = (char) 0x80; // 48000 of 96000 samples
          // Clearing byte 21's low nibble zeroes the count's upper bits, leaving exactly the value
          // set in bytes 22 to 25.
          b[21] = (char) (b[21] & 0xf0);
          write (f / "in", b);
      }, 1, "it says 1.000 s of audio but the file holds 2.000 s" },
    { "mp3WithBytesBetweenFrames", [] (const ScratchFolder& f) {
          auto b = encoded (SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 96000);
          // Searches for a frame sync pair from the middle on, so the 300 inserted bytes land
          // between audio frames, away from the file's start.
          const auto frame = b.find ("\xff\xfb", b.size() / 2);
          b.insert (frame, Bytes (300, '\x55'));
          write (f / "in", b);
      }, 1, "bytes between its MP3 frames that are not audio" },
    { "mp3InfoFrameCountsFewer", [] (const ScratchFolder& f) {
          // 288000 frames, 6 s at 48000 Hz.
          auto b = encoded (SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 288000);
          // The VBR tag is looked for as "Xing", then "Info"; if neither is found, the file is
          // written undamaged.
          auto info = b.find ("Xing");
          if (info == Bytes::npos)
              info = b.find ("Info");
          if (info != Bytes::npos) // its frame count, big-endian, after the flags: a tenth of it
              b[info + 10] = (char) 0, b[info + 11] = (char) 25;
          write (f / "in", b);
      }, 1, "damaged header: it says" },
    { "chainedOgg", [] (const ScratchFolder& f) {
          // Two whole Ogg files back to back, Vorbis then Opus, make a chain of two links.
          write (f / "in", encoded (SF_FORMAT_OGG | SF_FORMAT_VORBIS, 48000) + encoded (SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000));
      }, 1, "chained Ogg stream of 2 links" },
    { "chainedOggOfTwoRates", [] (const ScratchFolder& f) {
          // Both links are Vorbis, the second at 44100 Hz.
          write (f / "in", encoded (SF_FORMAT_OGG | SF_FORMAT_VORBIS, 48000) + encoded (SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 44100));
      }, 1, "chained Ogg stream of 2 links" },
    { "wavAtRate0", [] (const ScratchFolder& f) { write (f / "in", riff (fmt (2, 16, 1, 0) + chunk ("data", pcm16 (4800, 2)))); }, 1, "its sample rate is 0 Hz" },
    { "wavWithNoChannels", [] (const ScratchFolder& f) { write (f / "in", riff (fmt (0, 16) + chunk ("data", pcm16 (4800, 2)))); }, 1, "damaged header" },
    { "mp3OfOneFrame", [] (const ScratchFolder& f) {
          // An MPEG-1 layer III frame header (128 kb/s, 44.1 kHz, stereo) and its 417 bytes, alone.
          Bytes frame ("\xff\xfb\x90\x64", 4);
          // The 4 header bytes and 413 zero bytes make the frame's 417.
          frame += Bytes (413, '\0');
          write (f / "in", frame);
      }, 1, "too little in it to decode" },
};

class HostileInput : public ::testing::TestWithParam<HostileCase> {};

// Makes the case's input, plants out.wav with "keep me", and runs with a 20 s limit. A case
// without a message must succeed with some audio. Any other must fail with one prefixed line,
// leaving every name and content in the folder as it was.
TEST_P (HostileInput, EndsInTimeWithOneLineOrARenderOfWhatIsThere)
{
    const auto& c = GetParam();
    ScratchFolder folder;
    c.make (folder);
    (folder / "out.wav").replaceWithText ("keep me");
    // Taken after out.wav is planted, so a failing run that wrote or removed it shows as a change.
    const auto before = contentsOf (folder.path());

    const auto result = renderLimited ({ "--quiet", "in", "out.wav" }, folder.path(), { .timeoutSeconds = 20.0, .signalWhen = {} });
    ASSERT_FALSE (result.timedOut) << describe (result);
    EXPECT_EQ (result.exitCode, c.exitCode) << describe (result);
    // A success replaces out.wav, so the folder comparison applies only to failures.
    if (c.messagePart == nullptr)
    {
        EXPECT_EQ (result.err, "");
        const auto out = tooltest::readAudio (folder / "out.wav");
        EXPECT_GT (out.samples.getNumSamples(), 0);
        return;
    }
    juce::StringArray lines;
    // Blank lines are dropped before counting, so a trailing newline is not a second line.
    lines.addLines (juce::String (result.err));
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), 1) << describe (result);
    EXPECT_TRUE (lines[0].startsWith ("tarvik-render: ")) << lines[0];
    EXPECT_TRUE (lines[0].contains (c.messagePart)) << lines[0];
    EXPECT_TRUE (contentsOf (folder.path()) == before) << "nothing written, nothing left behind";
}

INSTANTIATE_TEST_SUITE_P (Render, HostileInput, ::testing::ValuesIn (hostileCases), tooltest::CaseName());

// A FIFO and a cut FLAC each fail without stopping the batch. good.wav is still rendered, and the
// run ends with exit code 1 for the failures.
TEST (HostileInput, ABatchGoesOnPastAFifoAndADamagedFile)
{
    ScratchFolder folder;
    mkfifo ((folder / "pipe.wav").getFullPathName().toRawUTF8(), 0644);
    write (folder / "cut.flac", flac (96000).substr (0, 100));
    write (folder / "good.wav", riff (fmt (2, 16) + chunk ("data", pcm16 (4800, 2))));
    (folder / "out").createDirectory();

    const auto result = renderLimited ({ "-q", "pipe.wav", "cut.flac", "good.wav", "-o", "out" }, folder.path());
    ASSERT_FALSE (result.timedOut) << describe (result);
    EXPECT_EQ (result.exitCode, 1) << describe (result);
    // Only plain files directly in out/, without following links.
    const auto written = (folder / "out").findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no);
    ASSERT_EQ (written.size(), 1) << describe (result);
    EXPECT_EQ (written[0].getFileName(), "good.tarvik.wav");
}

//==================================================================================================
// Writes that fail: the file-size limit stands in for a full disk.

struct WriteCase
{
    const char* name;
    std::vector<juce::String> args;
    const char* target;      ///< the existing file that must survive
    // In bytes, given to the child as its file-size limit.
    rlim_t limit;
};

void PrintTo (const WriteCase& c, std::ostream* os) { *os << c.name; }

class FailingWrite : public ::testing::TestWithParam<WriteCase> {};

// The target holds "the old file" before the run. The write meant to replace it hits the size
// limit, so the run must fail with "File too large", name the target, and leave the old content.
TEST_P (FailingWrite, IsAnErrorThatLeavesTheOldFileAndNoTemporaryFile)
{
    const auto& c = GetParam();
    ScratchFolder folder;
    // 16 stereo frames, 64 bytes of audio.
    write (folder / "tiny.wav", riff (fmt (2, 16) + chunk ("data", pcm16 (16, 2))));  // ~100 bytes out
    // 48000 stereo frames, 192000 bytes, well past the 16384-byte limits.
    write (folder / "long.wav", riff (fmt (2, 16) + chunk ("data", pcm16 (48000, 2))));
    (folder / "out").createDirectory();
    (folder / c.target).replaceWithText ("the old file");
    const auto before = contentsOf (folder.path());

    const auto result = renderLimited (c.args, folder.path(), { .fileSizeLimit = c.limit, .signalWhen = {} });
    ASSERT_FALSE (result.timedOut) << describe (result);
    EXPECT_EQ (result.exitCode, 1) << describe (result);
    EXPECT_NE (result.err.find ("File too large"), std::string::npos) << describe (result);
    EXPECT_NE (result.err.find ((folder / c.target).getFileName().toStdString()), std::string::npos) << describe (result);
    EXPECT_EQ ((folder / c.target).loadFileAsString(), "the old file");

    // Nothing new but what a successful step put in place; above all no temporary file.
    for (const auto& entry : contentsOf (folder.path()))
    {
        // Entries that were there before are skipped. New ones may be results of steps that
        // succeeded, such as out/tiny.tarvik.wav in the batch case.
        if (before.count (entry.first) == 0)
        {
            // A new name starting with a dot counts as a left-over temporary file, the same
            // ".out.wav" pattern the signal test waits for.
            EXPECT_FALSE (juce::File::createFileWithoutCheckingPath (juce::String (entry.first)).getFileName().startsWithChar ('.'))
                << "left behind: " << entry.first;
        }
    }
}

// The 400- and 4096-byte limits let the roughly 100-byte audio from tiny.wav through, so that only
// the state, report or picture hits the limit.
INSTANTIATE_TEST_SUITE_P (Render, FailingWrite, ::testing::Values (
    WriteCase { "audio", { "-q", "long.wav", "out.wav" }, "out.wav", 16384 },
    WriteCase { "flac", { "-q", "--format", "flac", "long.wav", "out.flac" }, "out.flac", 16384 },
    WriteCase { "saveState", { "-q", "--save-state", "s.state", "tiny.wav", "out.wav" }, "s.state", 400 },
    WriteCase { "json", { "-q", "--json", "r.json", "tiny.wav", "out.wav" }, "r.json", 400 },
    WriteCase { "plot", { "-q", "--plot", "p.png", "tiny.wav", "out.wav" }, "p.png", 4096 },
    WriteCase { "batchOutput", { "-q", "long.wav", "tiny.wav", "-o", "out" }, "out/long.tarvik.wav", 16384 }),
    tooltest::CaseName());

//==================================================================================================
// Ctrl-C, SIGTERM and SIGHUP (the terminal or SSH session closed), in the middle of a render.

TEST (HostileInput, SigtermStopsALongRenderWithinHalfASecond)
{
    ScratchFolder folder;
    // 10 minutes of 8 kHz mono: far longer than the test waits.
    write (folder / "long.wav", riff (fmt (1, 16, 1, 8000) + chunk ("data", pcm16 (8000 * 600, 1))));
    // Each signal gets a fresh run on the same 9600000-byte input, and after each the folder must
    // hold no output.
    for (const int sig : { SIGTERM, SIGINT, SIGHUP })
    {
        // The predicate ignores its string and sends the signal once a ".out.wav*" file exists, so
        // the signal lands while the temporary output is being written.
        const auto result = renderLimited ({ "-q", "long.wav", "out.wav" }, folder.path(),
                                           { .signal = sig, .signalWhen = [&] (const std::string&) {
                                                 return folder.path().getNumberOfChildFiles (juce::File::findFiles, ".out.wav*") > 0;
                                             } });
        ASSERT_FALSE (result.timedOut) << describe (result);
        // 130 is expected for all three signals alike.
        EXPECT_EQ (result.exitCode, 130) << describe (result);
        EXPECT_LT (result.secondsToExit, 0.5) << describe (result);
        // "*out*" matches out.wav as well as any ".out.wav" temporary.
        EXPECT_EQ (folder.path().getNumberOfChildFiles (juce::File::findFiles, "*out*"), 0) << "no output, no temporary file";
    }
}

//==================================================================================================
// MP3 and Opus: encoded here with libsndfile, named for something else, rendered bypassed: the
// output must be exactly what the decoder makes of the file, at the same length.

std::vector<float> decodeInterleaved (const juce::File& file, SF_INFO& info)
{
    // info is cleared before sf_open fills it; when the open fails, an empty vector comes back.
    info = {};
    auto* f = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);
    std::vector<float> samples;
    if (f == nullptr)
        return samples;
    // Reads 4096 frames at a time and appends n frames of info.channels samples each, so a short
    // last read adds only what it holds.
    std::vector<float> block (4096 * (size_t) info.channels);
    sf_count_t n;
    while ((n = sf_readf_float (f, block.data(), 4096)) > 0)
        samples.insert (samples.end(), block.begin(), block.begin() + n * info.channels);
    sf_close (f);
    return samples;
}

struct CodecCase
{
    const char* name;
    int format;
    int rate;
};

void PrintTo (const CodecCase& c, std::ostream* os) { *os << c.name; }

class CodecRoundTrip : public ::testing::TestWithParam<CodecCase> {};

// Encodes 2 s in the case's codec under a name with no known extension and renders it bypassed to
// a WAV. That output is compared with libsndfile's own decoding of the input.
TEST_P (CodecRoundTrip, RendersWhatTheFileHolds)
{
    const auto& c = GetParam();
    ScratchFolder folder;
    const int frames = c.rate * 2;
    const auto bytes = encoded (c.format, frames, c.rate);
    ASSERT_GT (bytes.size(), 1000u) << "the encoder wrote a file";
    write (folder / "programme.audio", bytes);

    const auto result = renderLimited ({ "-q", "--bypass", "programme.audio", "out.wav" }, folder.path());
    ASSERT_EQ (result.exitCode, 0) << describe (result);

    SF_INFO inInfo, outInfo;
    const auto in = decodeInterleaved (folder / "programme.audio", inInfo);
    const auto out = decodeInterleaved (folder / "out.wav", outInfo);
    ASSERT_EQ (outInfo.channels, 2);
    EXPECT_EQ (outInfo.samplerate, inInfo.samplerate);
    ASSERT_EQ (out.size(), in.size()) << "the output is as long as the decoded input";
    // At least frames * 2 samples: two channels over the whole 2 s.
    ASSERT_GE (in.size(), (size_t) frames * 2) << "the decoder gives back the whole programme";

    // The codec kept the programme (not silence), and the render is the decoded input (24-bit).
    double energy = 0.0, worst = 0.0;
    for (size_t i = 0; i < in.size(); ++i)
    {
        energy += (double) in[i] * in[i];
        worst = std::max (worst, (double) std::abs (in[i] - out[i]));
    }
    // The decoded input's mean square must be above -30 dB, so the codec did not turn it to
    // silence.
    EXPECT_GT (10.0 * std::log10 (energy / (double) in.size()), -30.0);
    // 8388608 is 2^23, so the bound is two steps of a 24-bit sample.
    EXPECT_LT (worst, 2.0 / 8388608.0);
}

INSTANTIATE_TEST_SUITE_P (Render, CodecRoundTrip, ::testing::Values (
    CodecCase { "mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100 },
    CodecCase { "opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000 }),
    tooltest::CaseName());

// Both state files share one header. evil.state holds XML with an entity defined in terms of
// itself; deep.state has a body of nothing but '<'. Each must fail with exit 1 and name the file,
// and no out.wav may appear.
TEST (HostileInput, AHostileStateFileIsRefusedNamingIt)
{
    ScratchFolder folder;
    write (folder / "in.wav", riff (fmt (2, 16) + chunk ("data", pcm16 (4800, 2))));
    Bytes xml ("<!DOCTYPE s [<!ENTITY a \"&a;&a;\">]><STATE><PARAM id=\"preset\" value=\"&a;\"/></STATE>");
    Bytes block;
    // The header is a four-byte value, then the XML's length, both little-endian.
    put32 (block, 0x21324356);
    put32 (block, (juce::uint32) xml.size());
    // A NUL byte follows the XML.
    write (folder / "evil.state", block + xml + Bytes (1, '\0'));
    // Same header and length, but the body is as many '<' as the XML has characters.
    write (folder / "deep.state", block + Bytes (xml.size(), '<'));
    for (const char* name : { "evil.state", "deep.state" })
    {
        const auto result = renderLimited ({ "-q", "--state", name, "in.wav", "out.wav" }, folder.path());
        ASSERT_FALSE (result.timedOut);
        EXPECT_EQ (result.exitCode, 1) << describe (result);
        EXPECT_NE (result.err.find (name), std::string::npos) << describe (result);
        EXPECT_FALSE ((folder / "out.wav").exists());
    }
}

// Renders the same input once to WAV and once as FLAC, and the FLAC must decode to the WAV's exact
// 24-bit samples.
TEST (HostileInput, FlacOutputIs24BitAndHoldsTheRender)
{
    ScratchFolder folder;
    write (folder / "in.wav", riff (fmt (2, 16) + chunk ("data", pcm16 (9600, 2))));
    ASSERT_EQ (renderLimited ({ "-q", "in.wav", "w.wav" }, folder.path()).exitCode, 0);
    // With no output name, the FLAC goes to in.tarvik.flac.
    const auto result = renderLimited ({ "-q", "--format", "flac", "in.wav" }, folder.path());
    ASSERT_EQ (result.exitCode, 0) << describe (result);

    SF_INFO wavInfo, flacInfo;
    const auto wav = decodeInterleaved (folder / "w.wav", wavInfo);
    const auto flacSamples = decodeInterleaved (folder / "in.tarvik.flac", flacInfo);
    EXPECT_EQ (flacInfo.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
    ASSERT_EQ (flacSamples.size(), wav.size());
    EXPECT_TRUE (std::equal (wav.begin(), wav.end(), flacSamples.begin())) << "the same 24-bit samples as the WAV";
}
} // namespace

//==================================================================================================
// A file refused once it was opened gives back what opening it took: a batch of thousands of bad
// files must not grow.

TEST (HostileInput, RefusedFilesLeaveNothingOpen)
{
    ScratchFolder folder;
    const auto threeChannels = folder / "three.flac";
    // Three channels, refused for its channel count.
    write (threeChannels, encoded (SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 4800, 48000, 3));
    const auto tooFast = folder / "fast.wav";
    // 384000 Hz, refused for its rate.
    write (tooFast, encoded (SF_FORMAT_WAV | SF_FORMAT_PCM_16, 4800, 384000, 2));
    // Handed to every AudioInput and never set.
    const std::atomic<bool> stop { false };

    // Each round opens both files, and each AudioInput constructor must throw RenderFailure.
    const auto refuseAll = [&] (int times) {
        for (int i = 0; i < times; ++i)
            for (const auto& file : { threeChannels, tooFast })
                EXPECT_THROW (kt::tools::AudioInput (file, stop), kt::tools::RenderFailure) << file.getFileName();
    };
    // glibc's mallinfo2: the bytes malloc currently has handed out.
    const auto inUse = [] { return mallinfo2().uordblks; };

    // 40 refusals come first, so whatever the libraries allocate once and keep is already in the
    // baseline.
    refuseAll (20); // whatever the libraries keep for good
    const auto before = inUse();
    // 1000 more refusals. A growth under 64 KiB means at most about 65 bytes a file.
    refuseAll (500);
    const auto grown = (long long) inUse() - (long long) before;
    EXPECT_LT (grown, 64 * 1024) << "bytes still in use after 1000 refused files";
}

//==================================================================================================
// Samples that are not numbers: rendered as silence and said so, with how many and where; a file
// with nothing else is refused.

TEST (HostileInput, SamplesThatAreNotNumbersAreReportedAndAFileOfNothingElseRefused)
{
    ScratchFolder folder;
    // Mono 32-bit float WAV, format tag 3 at 48000 Hz, with each float's bits copied out and
    // written little-endian.
    const auto floatWav = [] (const std::vector<float>& samples) {
        Bytes data;
        for (float x : samples)
        {
            juce::uint32 bits;
            std::memcpy (&bits, &x, 4);
            put32 (data, bits, false);
        }
        return riff (fmt (1, 32, 3, 48000) + chunk ("data", data));
    };
    // One second of 0.25, with a NaN at sample 24000 and an infinity at 24001. That makes two bad
    // samples, the first at 24000 / 48000 = 0.500 s.
    std::vector<float> some (48000, 0.25f);
    some[24000] = std::numeric_limits<float>::quiet_NaN();
    some[24001] = std::numeric_limits<float>::infinity();
    write (folder / "some.wav", floatWav (some));
    write (folder / "all.wav", floatWav (std::vector<float> (4800, std::numeric_limits<float>::quiet_NaN())));

    // Without --quiet, the bad-sample line reaches stdout, and the JSON report holds the same
    // count and time.
    const auto some1 = renderLimited ({ "--json", "r.json", "some.wav", "out.wav" }, folder.path());
    EXPECT_EQ (some1.exitCode, 0) << describe (some1);
    EXPECT_NE (some1.out.find ("bad samples  2 input samples are not numbers"), std::string::npos) << some1.out;
    EXPECT_NE (some1.out.find ("the first at 0.500 s"), std::string::npos) << some1.out;
    const auto json = juce::JSON::parse (folder / "r.json");
    EXPECT_EQ ((int) json["files"][0]["nonFiniteSamples"], 2);
    EXPECT_DOUBLE_EQ ((double) json["files"][0]["firstNonFiniteSeconds"], 0.5);

    // all.wav holds 4800 NaNs and nothing else, so it must be refused with exit 1 and no output
    // file.
    const auto all = renderLimited ({ "all.wav", "out2.wav" }, folder.path());
    EXPECT_EQ (all.exitCode, 1) << describe (all);
    EXPECT_NE (all.err.find ("only samples that are not numbers"), std::string::npos) << all.err;
    EXPECT_FALSE ((folder / "out2.wav").exists());
}
