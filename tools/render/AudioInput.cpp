#include "AudioInput.h"

#include "RenderJob.h"

#include <sndfile.h>
#include <FLAC/stream_decoder.h>
#include <mpg123.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kt::tools
{
namespace
{
juce::String quoted (const juce::File& file) { return "'" + file.getFullPathName() + "'"; }

[[noreturn]] void fail (const juce::String& message, int exitCode = kExitIo) { throw RenderFailure { message, exitCode }; }

[[noreturn]] void interrupted() { fail ("interrupted; nothing was written", kExitInterrupted); }

juce::String secondsText (double seconds) { return juce::String (seconds, 3) + " s"; }

const char* kindOf (mode_t mode)
{
    if (S_ISDIR (mode))
        return "it is a folder";
    if (S_ISFIFO (mode))
        return "it is a named pipe (FIFO), not a regular file";
    if (S_ISCHR (mode) || S_ISBLK (mode))
        return "it is a device, not a regular file";
    if (S_ISSOCK (mode))
        return "it is a socket, not a regular file";
    return "it is not a regular file";
}

int bytesPerSample (int format)
{
    switch (format & SF_FORMAT_SUBMASK)
    {
        case SF_FORMAT_PCM_S8: case SF_FORMAT_PCM_U8: case SF_FORMAT_ULAW: case SF_FORMAT_ALAW: return 1;
        case SF_FORMAT_PCM_16: return 2;
        case SF_FORMAT_PCM_24: return 3;
        case SF_FORMAT_PCM_32: case SF_FORMAT_FLOAT: return 4;
        case SF_FORMAT_DOUBLE: return 8;
        default: return 0;
    }
}

/** What is missing from a WAV header the library could not complete: its sample rate or its
    channel count, read from the fmt chunk in the first 4 KB. */
juce::String wavHeaderProblem (int fd)
{
    unsigned char head[4096] {};
    const auto got = ::pread (fd, head, sizeof (head), 0);
    for (ssize_t at = 12; got > 0 && at + 16 <= got; ++at)
    {
        if (std::memcmp (head + at, "fmt ", 4) != 0)
            continue;
        const auto* f = head + at + 8;
        const unsigned channels = (unsigned) f[2] | ((unsigned) f[3] << 8);
        const unsigned long rate = (unsigned long) f[4] | ((unsigned long) f[5] << 8) | ((unsigned long) f[6] << 16) | ((unsigned long) f[7] << 24);
        if (rate == 0)
            return "its sample rate is 0 Hz";
        if (channels == 0)
            return "it has 0 channels";
        break;
    }
    return "it gives no usable sample rate or channel count";
}

/** Where a PCM container's sound data starts and how many bytes its header says it holds, read
    from the chunks themselves (WAV, RF64, W64, AIFF/AIFC); nothing for other formats or when the
    chunk is not found. The library's own log of this is cut off after a couple of KB. */
struct DeclaredData
{
    juce::int64 start = -1, bytes = -1;
};

DeclaredData declaredData (int fd, juce::int64 fileSize)
{
    const auto readAt = [fd] (juce::int64 at, void* into, size_t n) { return ::pread (fd, into, n, (off_t) at) == (ssize_t) n; };
    const auto le = [] (const unsigned char* b, int n) { juce::uint64 v = 0; for (int i = n - 1; i >= 0; --i) v = (v << 8) | b[i]; return v; };
    const auto be = [] (const unsigned char* b, int n) { juce::uint64 v = 0; for (int i = 0; i < n; ++i) v = (v << 8) | b[i]; return v; };

    unsigned char head[16] {};
    if (! readAt (0, head, sizeof (head)))
        return {};
    const bool riff = std::memcmp (head, "RIFF", 4) == 0 && std::memcmp (head + 8, "WAVE", 4) == 0;
    const bool rf64 = (std::memcmp (head, "RF64", 4) == 0 || std::memcmp (head, "BW64", 4) == 0) && std::memcmp (head + 8, "WAVE", 4) == 0;
    const bool w64 = std::memcmp (head, "riff", 4) == 0;
    const bool aiff = std::memcmp (head, "FORM", 4) == 0 && (std::memcmp (head + 8, "AIFF", 4) == 0 || std::memcmp (head + 8, "AIFC", 4) == 0);

    juce::int64 ds64DataBytes = -1;
    // Chunks are walked one header at a time (at most a few thousand), never sized by a claim.
    juce::int64 at = w64 ? 40 : 12;
    for (int chunks = 0; chunks < 100000 && (riff || rf64 || w64 || aiff); ++chunks)
    {
        unsigned char c[24] {};
        const int headerBytes = w64 ? 24 : 8;
        if (at + headerBytes > fileSize || ! readAt (at, c, (size_t) headerBytes))
            return {};
        const bool isData = std::memcmp (c, aiff ? "SSND" : "data", 4) == 0;
        juce::uint64 size = w64 ? le (c + 16, 8) : aiff ? be (c + 4, 4) : le (c + 4, 4);
        if (rf64 && std::memcmp (c, "ds64", 4) == 0)
        {
            unsigned char d[16] {};
            if (readAt (at + 8, d, sizeof (d)))
                ds64DataBytes = (juce::int64) std::min<juce::uint64> (le (d + 8, 8), (juce::uint64) 1 << 62);
        }
        if (isData)
        {
            juce::int64 start = at + headerBytes;
            juce::int64 bytes = w64 ? (juce::int64) std::min<juce::uint64> (size, (juce::uint64) 1 << 62) - 24 : (juce::int64) size;
            if (rf64 && size == 0xffffffffu && ds64DataBytes >= 0)
                bytes = ds64DataBytes;
            if (aiff)
            {
                unsigned char offset[4] {};
                if (! readAt (start, offset, 4))
                    return {};
                start += 8 + (juce::int64) be (offset, 4);
                bytes -= 8 + (juce::int64) be (offset, 4);
            }
            return { start, bytes };
        }
        const juce::uint64 step = w64 ? ((size + 7) & ~(juce::uint64) 7) : (size + (size & 1)) + 8;
        if (step == 0 || step > (juce::uint64) fileSize)
            return {};
        at += (juce::int64) step;
    }
    return {};
}

/** How many chained links an Ogg file has: a link starts with beginning-of-stream pages, and one
    that comes after audio pages starts another. Pages are walked by their headers. */
int oggLinks (int fd, juce::int64 fileSize)
{
    int links = 0;
    bool inHeaders = false;
    juce::int64 at = 0;
    for (int pages = 0; pages < 10000000 && at + 27 <= fileSize; ++pages)
    {
        unsigned char header[27 + 255] {};
        if (::pread (fd, header, 27, (off_t) at) != 27 || std::memcmp (header, "OggS", 4) != 0)
            break;
        const int segments = header[26];
        if (::pread (fd, header + 27, (size_t) segments, (off_t) (at + 27)) != segments)
            break;
        juce::int64 body = 0;
        for (int i = 0; i < segments; ++i)
            body += header[27 + i];
        const bool beginsStream = (header[5] & 0x02) != 0;
        if (beginsStream && ! inHeaders)
            ++links;
        inHeaders = beginsStream;
        at += 27 + segments + body;
    }
    return links;
}

/** An MP3 file walked frame by frame with libmpg123, its own info frame ignored and no skipping
    over what is not a frame: the samples its frames hold, or -1 when it has bytes between its
    frames that are not MP3 (which the library's reader would skip, rendering the glitch). */
juce::int64 mp3SamplesHeld (int fd)
{
    int error = MPG123_OK;
    auto* handle = mpg123_new (nullptr, &error);
    if (handle == nullptr)
        return -2;
    mpg123_param (handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_NO_RESYNC | MPG123_IGNORE_INFOFRAME, 0.0);
    mpg123_param (handle, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
    const int own = ::dup (fd);
    juce::int64 samples = -2;
    if (own >= 0 && mpg123_open_fd (handle, own) == MPG123_OK)
    {
        // The walk stops where a frame does not follow the one before; the reason says why.
        const bool walked = mpg123_scan (handle) == MPG123_OK && mpg123_errcode (handle) != MPG123_OUT_OF_SYNC;
        samples = walked ? (juce::int64) mpg123_length (handle) : -1;
        mpg123_close (handle);
    }
    if (own >= 0)
        ::close (own);
    mpg123_delete (handle);
    return samples;
}

/** The samples a FLAC stream really holds, decoded frame by frame whatever its STREAMINFO says;
    -1 when it cannot be decoded to its end. */
juce::int64 flacSamplesHeld (int fd)
{
    const int own = ::dup (fd);
    FILE* stream = own >= 0 ? ::fdopen (own, "rb") : nullptr;
    if (stream == nullptr)
    {
        if (own >= 0)
            ::close (own);
        return -1;
    }
    struct Count
    {
        juce::int64 samples = 0;
        bool failed = false;
    } count;
    auto* decoder = FLAC__stream_decoder_new();
    if (decoder == nullptr)
    {
        std::fclose (stream);
        return -1;
    }
    const auto onFrame = [] (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const[], void* user) {
        static_cast<Count*> (user)->samples += frame->header.blocksize;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    const auto onError = [] (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* user) { static_cast<Count*> (user)->failed = true; };
    // The decoder owns the stream from here and closes it when it is deleted.
    const bool ok = FLAC__stream_decoder_init_FILE (decoder, stream, onFrame, nullptr, onError, &count) == FLAC__STREAM_DECODER_INIT_STATUS_OK
                    && FLAC__stream_decoder_process_until_end_of_stream (decoder);
    FLAC__stream_decoder_delete (decoder);
    return ok && ! count.failed ? count.samples : -1;
}

juce::String formatNameOf (int format)
{
    switch (format & SF_FORMAT_TYPEMASK)
    {
        case SF_FORMAT_WAV: case SF_FORMAT_WAVEX: return "WAV";
        case SF_FORMAT_RF64: return "RF64";
        case SF_FORMAT_W64: return "W64";
        case SF_FORMAT_AIFF: return "AIFF";
        case SF_FORMAT_FLAC: return "FLAC";
        case SF_FORMAT_MPEG: return "MP3";
        case SF_FORMAT_OGG: return (format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS ? "Opus" : "Ogg Vorbis";
        default: return "audio";
    }
}
} // namespace

//==================================================================================================
/** The file as libsndfile sees it: reads go through here, so a stop request ends a read (and
    with it header parsing) at once, and a read error is kept with its reason. */
struct AudioInput::Io
{
    int fd = -1;
    SNDFILE* sndfile = nullptr; // the decoder reading through this; closed first
    sf_count_t offset = 0;
    const std::atomic<bool>* stop = nullptr;
    bool stopped = false;
    int error = 0;

    // Also when the file is refused while it is checked: what was opened is closed.
    ~Io()
    {
        if (sndfile != nullptr)
            sf_close (sndfile);
        if (fd >= 0)
            ::close (fd);
    }

    static Io& of (void* user) { return *static_cast<Io*> (user); }

    static sf_count_t length (void* user)
    {
        struct stat s {};
        return fstat (of (user).fd, &s) == 0 ? (sf_count_t) s.st_size : 0;
    }

    static sf_count_t seek (sf_count_t to, int whence, void* user)
    {
        auto& io = of (user);
        const sf_count_t base = whence == SEEK_CUR ? io.offset : whence == SEEK_END ? length (user) : 0;
        io.offset = std::max<sf_count_t> (0, base + to);
        return io.offset;
    }

    static sf_count_t read (void* destination, sf_count_t count, void* user)
    {
        auto& io = of (user);
        if (io.stop != nullptr && io.stop->load())
        {
            io.stopped = true;
            return 0;
        }
        auto* bytes = static_cast<char*> (destination);
        sf_count_t done = 0;
        while (done < count)
        {
            const auto n = ::pread (io.fd, bytes + done, (size_t) (count - done), (off_t) (io.offset + done));
            if (n < 0 && errno == EINTR)
            {
                if (io.stop != nullptr && io.stop->load())
                {
                    io.stopped = true;
                    break;
                }
                continue;
            }
            if (n < 0)
            {
                io.error = errno;
                break;
            }
            if (n == 0)
                break;
            done += n;
        }
        io.offset += done;
        return done;
    }

    static sf_count_t write (const void*, sf_count_t, void*) { return 0; }
    static sf_count_t tell (void* user) { return of (user).offset; }
};

//==================================================================================================
AudioInput::AudioInput (const juce::File& f, const std::atomic<bool>& stop) : file (f), io (std::make_unique<Io>())
{
    const auto path = file.getFullPathName().toStdString();

    // What the path is, before anything opens it: opening a FIFO would wait for a writer.
    struct stat info {};
    if (::stat (path.c_str(), &info) != 0)
    {
        if (errno == ENOENT)
            fail ("cannot read " + quoted (file) + ": no such file");
        fail ("cannot read " + quoted (file) + ": " + juce::String (std::strerror (errno)));
    }
    if (! S_ISREG (info.st_mode))
        fail ("cannot read " + quoted (file) + ": " + kindOf (info.st_mode));

    // O_NONBLOCK: should the path have been swapped for a FIFO since, open() still returns.
    io->fd = ::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (io->fd < 0)
        fail ("cannot read " + quoted (file) + ": " + juce::String (std::strerror (errno)));
    if (::fstat (io->fd, &info) != 0 || ! S_ISREG (info.st_mode))
        fail ("cannot read " + quoted (file) + ": " + kindOf (info.st_mode));
    ::fcntl (io->fd, F_SETFL, ::fcntl (io->fd, F_GETFL) & ~O_NONBLOCK);
    if (info.st_size == 0)
        fail ("cannot read " + quoted (file) + ": the file is empty (0 bytes)");
    io->stop = &stop;

    SF_VIRTUAL_IO callbacks { &Io::length, &Io::seek, &Io::read, &Io::write, &Io::tell };
    SF_INFO sf {};
    SNDFILE* handle = nullptr;
    {
        // The MP3 decoder prints its own warnings on stderr while it reads a header; the reason
        // for a failure is ours to give, in one line. (Headers are read on the main thread, which
        // is also the only one that writes to stderr.)
        std::fflush (stderr);
        const int savedStderr = ::dup (STDERR_FILENO);
        const int devNull = ::open ("/dev/null", O_WRONLY | O_CLOEXEC);
        if (savedStderr >= 0 && devNull >= 0)
            ::dup2 (devNull, STDERR_FILENO);
        handle = sf_open_virtual (&callbacks, SFM_READ, &sf, io.get());
        if (savedStderr >= 0 && devNull >= 0)
            ::dup2 (savedStderr, STDERR_FILENO);
        if (devNull >= 0)
            ::close (devNull);
        if (savedStderr >= 0)
            ::close (savedStderr);
    }
    if (handle == nullptr)
    {
        if (io->stopped)
            interrupted();
        if (io->error != 0)
            fail ("cannot read " + quoted (file) + ": " + juce::String (std::strerror (io->error)));
        const int code = sf_error (nullptr);
        const juce::String reason (sf_strerror (nullptr));
        const auto what = "cannot read " + quoted (file) + ": not a readable WAV, AIFF, FLAC, Ogg Vorbis, Opus or MP3 file";
        if (code == SF_ERR_UNRECOGNISED_FORMAT)
            fail (what + " (unknown format)");
        if (code == SF_ERR_UNSUPPORTED_ENCODING)
            fail (what + " (unsupported encoding)");
        // The library's words for these two say something else ("File does not exist or is not a
        // regular file", "Internal error"): what they mean here is said instead.
        if (reason.contains ("possibly a pipe"))
            fail (what + " (too little in it to decode: " + juce::String ((juce::int64) info.st_size) + " bytes)");
        if (reason.contains ("SF_INFO struct incomplete"))
            fail (what + " (damaged header: " + wavHeaderProblem (io->fd) + ")");
        fail (what + " (damaged header: " + reason.trimCharactersAtEnd (".") + ")");
    }
    io->sndfile = handle;

    numChannels = sf.channels;
    sampleRate = (double) sf.samplerate;
    formatName = formatNameOf (sf.format);
    isOgg = (sf.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG;
    lengthKnown = sf.frames >= 0 && sf.frames < SF_COUNT_MAX;
    claimedLength = lengthKnown ? (juce::int64) sf.frames : -1;

    if (numChannels < 1 || numChannels > 2)
        fail (quoted (file) + " has " + juce::String (numChannels) + " channels: only mono and stereo files can be rendered");
    if (! (sampleRate >= kMinSampleRate && sampleRate <= kMaxSampleRate))
        fail (quoted (file) + " is at " + juce::String (sampleRate, 0) + " Hz: the processor runs at 8000 Hz to 192000 Hz; resample it first");

    // The library reads what is there and notes in its log where a header claims more: a data
    // chunk longer than the file, or a frame count the sound data cannot hold. That is a file cut
    // short or damaged, not one to render as if it were whole.
    std::vector<char> log (16384, 0);
    sf_command (handle, SFC_GET_LOG_INFO, log.data(), (int) log.size() - 1);
    juce::StringArray lines;
    lines.addLines (juce::String::fromUTF8 (log.data()));
    const int frameBytes = bytesPerSample (sf.format) * numChannels;
    int blockAlign = -1, bitWidth = -1;
    bool plainPcm = false;
    for (auto line : lines)
    {
        line = line.trim();
        if (line.startsWith ("Block Align"))
            blockAlign = line.fromFirstOccurrenceOf (":", false, false).getIntValue();
        if (line.startsWith ("Format") && line.contains ("WAVE_FORMAT_PCM"))
            plainPcm = true;
        if (line.startsWith ("Bit Width"))
            bitWidth = line.fromFirstOccurrenceOf (":", false, false).getIntValue();
        const bool dataChunk = line.startsWith ("data :") || line.startsWith ("SSND :") || line.startsWith ("data  :");
        if (dataChunk && line.contains ("(should be"))
        {
            const auto claimedBytes = line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
            const auto claimedSeconds = frameBytes > 0 ? (double) (claimedBytes / frameBytes) / sampleRate : 0.0;
            fail ("cannot read " + quoted (file) + ": damaged or cut short: its header promises " + secondsText (claimedSeconds)
                  + " of audio but the file holds at most " + secondsText ((double) std::max<sf_count_t> (0, sf.frames) / sampleRate));
        }
        if (line.contains ("Frame count read from 'COMM' chunk"))
        {
            const auto claimedFrames = line.fromFirstOccurrenceOf ("(", false, false).getLargeIntValue();
            fail ("cannot read " + quoted (file) + ": damaged or cut short: its header promises " + secondsText ((double) claimedFrames / sampleRate)
                  + " of audio but the file holds " + secondsText ((double) std::max<sf_count_t> (0, sf.frames) / sampleRate));
        }
    }
    // A sample size that does not fit the frame size the header gives: the samples would be read
    // out of step with the data.
    // A plain PCM header has whole bytes per sample (the extensible one says how many bits of them
    // are used in a field of its own).
    if ((blockAlign >= 0 && bitWidth >= 0 && frameBytes > 0 && blockAlign != frameBytes) || (plainPcm && bitWidth % 8 != 0))
        fail ("cannot read " + quoted (file) + ": damaged header (" + juce::String (bitWidth) + " bits per sample)");
    if (lengthKnown && sf.frames <= 0)
        fail ("cannot read " + quoted (file) + ": it holds no audio (0 samples)");

    // A chained Ogg file (links one after another, as a recorded stream makes) would be decoded
    // only as far as its first link goes.
    if (isOgg)
        if (const int links = oggLinks (io->fd, (juce::int64) info.st_size); links > 1)
            fail ("cannot read " + quoted (file) + ": it is a chained Ogg stream of " + juce::String (links)
                  + " links, of which only the first would be rendered; split it into its links first");

    // An MP3 whose info frame counts fewer frames than it has would end early; one with bytes
    // between its frames would be rendered with the glitch they make.
    if ((sf.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG && lengthKnown)
    {
        const auto held = mp3SamplesHeld (io->fd);
        if (held == -1)
            fail ("cannot read " + quoted (file) + ": damaged: there are bytes between its MP3 frames that are not audio");
        // Without gapless trimming the frames hold up to about two frames more than the audio.
        if (held > claimedLength + 3 * 1152)
            fail ("cannot read " + quoted (file) + ": damaged header: it says " + secondsText ((double) claimedLength / sampleRate)
                  + " of audio but the file holds " + secondsText ((double) held / sampleRate));
    }

    // A FLAC header that promises less than the stream holds would end the render early.
    if ((sf.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC && lengthKnown)
        if (const auto held = flacSamplesHeld (io->fd); held > claimedLength)
            fail ("cannot read " + quoted (file) + ": damaged header: it says " + secondsText ((double) claimedLength / sampleRate)
                  + " of audio but the file holds " + secondsText ((double) held / sampleRate));

    // The sound data the header declares, against what the file holds after it.
    if (const auto data = declaredData (io->fd, (juce::int64) info.st_size); data.start >= 0 && frameBytes > 0)
    {
        const auto available = std::max<juce::int64> (0, (juce::int64) info.st_size - data.start);
        if (data.bytes > available)
            fail ("cannot read " + quoted (file) + ": damaged or cut short: its header promises "
                  + secondsText ((double) (data.bytes / frameBytes) / sampleRate) + " of audio but the file holds at most "
                  + secondsText ((double) (available / frameBytes) / sampleRate));
    }

}

AudioInput::~AudioInput() = default;

void AudioInput::failAt (const juce::String& what) const
{
    fail ("cannot read " + quoted (file) + ": " + what + " at " + secondsText ((double) position / sampleRate)
          + " (" + juce::String (position) + " samples in)");
}

int AudioInput::read (float* const* channels, int maxFrames)
{
    if (ended || maxFrames <= 0)
        return 0;
    auto* handle = io->sndfile;
    interleaved.resize ((size_t) maxFrames * (size_t) numChannels); // the block size: bounded by the options

    const auto got = (int) sf_readf_float (handle, interleaved.data(), maxFrames);
    if (io->stopped)
        interrupted();
    if (io->error != 0)
        failAt ("read error (" + juce::String (juce::String (std::strerror (io->error))) + ")");
    if (sf_error (handle) != SF_ERR_NO_ERROR)
        failAt ("decode error (" + juce::String (sf_strerror (handle)).fromLastOccurrenceOf ("Error : ", false, false).trimCharactersAtEnd (".") + ")");

    for (int n = 0; n < got; ++n)
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const float x = interleaved[(size_t) (n * numChannels + ch)];
            channels[ch][n] = x;
            if (! std::isfinite (x))
            {
                if (nonFiniteSamples++ == 0)
                    firstNonFiniteFrame = position + n;
            }
        }
    position += got;

    if (got < maxFrames)
    {
        ended = true;
        checkEnd();
    }
    return got;
}

void AudioInput::checkEnd()
{
    if (position == 0)
        fail ("cannot read " + quoted (file) + ": it holds no audio (0 samples)");
    if (nonFiniteSamples == position * numChannels)
        fail ("cannot read " + quoted (file) + ": it holds no audio, only samples that are not numbers (not-a-number or infinite, "
              + juce::String (nonFiniteSamples) + " of them)");
    if (lengthKnown && position < claimedLength)
        failAt ("damaged or cut short: its header promises " + secondsText ((double) claimedLength / sampleRate)
                + " of audio but the audio ends");
    if (! lengthKnown && isOgg)
        failAt ("cut short: its last page is missing; the audio ends");
}
} // namespace kt::tools
