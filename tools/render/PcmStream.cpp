/*
 * Moves PCM audio between file descriptors and float arrays. ByteSource reads with a 100 ms poll
 * so that a stop flag is noticed. readWavStreamHeader walks the RIFF chunks up to the data chunk
 * and checks the format through parseFmt, while wavStreamHeader builds the matching 44-byte header
 * for output. decodeSamples and encodeSamples convert between interleaved little-endian bytes and
 * one float array per channel, and writeAll pushes bytes out until every one is written. A reader
 * calls readWavStreamHeader once, which leaves the source at the first audio byte, and then reads
 * whole frames of format.frameBytes() to decode.
 */
#include "PcmStream.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <poll.h>
#include <unistd.h>

namespace kt::tools
{
namespace
{
/** How much a header may hold before its audio (other chunks are read past, never kept). */
constexpr juce::uint64 kMaxHeaderBytes = 16u << 20;

/** A WAV size field that means "not known": what streaming writers put there. */
constexpr std::uint32_t kUnknownSize = 0xFFFFFFFFu;

// Little-endian reads, byte 0 lowest: the bytes 44 AC 00 00 give 0xAC44 from u32. In u16 the shift
// works on int after promotion, and the cast keeps the low 16 bits.
std::uint16_t u16 (const std::uint8_t* p) { return (std::uint16_t) (p[0] | (p[1] << 8)); }
std::uint32_t u32 (const std::uint8_t* p) { return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16) | ((std::uint32_t) p[3] << 24); }

// Appends the low 16 bits of v, low byte first; put32 builds on it with the low half first, so
// put32 (out, 16) appends 10 00 00 00.
void put16 (std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back ((std::uint8_t) (v & 0xFF));
    out.push_back ((std::uint8_t) ((v >> 8) & 0xFF));
}

void put32 (std::vector<std::uint8_t>& out, std::uint32_t v)
{
    put16 (out, v & 0xFFFF);
    put16 (out, v >> 16);
}

void putId (std::vector<std::uint8_t>& out, const char* id) { out.insert (out.end(), id, id + 4); }

/** A four-byte chunk ID as text, with anything unprintable as \xNN. */
juce::String idText (const std::uint8_t* id)
{
    juce::String text ("'");
    // Only bytes 0x20 to 0x7E print as themselves, so binary junk such as 0x01 appears as \x01,
    // always padded to two hex digits.
    for (int i = 0; i < 4; ++i)
        text << (id[i] >= 0x20 && id[i] < 0x7F ? juce::String::charToString ((juce::juce_wchar) id[i])
                                               : "\\x" + juce::String::toHexString ((int) id[i]).paddedLeft ('0', 2));
    return text + "'";
}

// Every header inconsistency leaves through here, so each such message carries the same prefix and
// ends the read with StreamError.
[[noreturn]] void damaged (const juce::String& why) { throw StreamError (("damaged WAV header: " + why).toStdString()); }

/** The format in a fmt chunk of `size` bytes (already bounds-checked to 16 … 1024). */
PcmFormat parseFmt (const std::uint8_t* fmt, size_t size)
{
    // Offsets follow the fmt chunk layout: the tag at 0, channels at 2, rate at 4, block align at
    // 12 and bits at 14, all inside the 16 bytes the caller guarantees.
    std::uint16_t tag = u16 (fmt);
    const int channels = u16 (fmt + 2);
    const std::uint32_t rate = u32 (fmt + 4);
    const int blockAlign = u16 (fmt + 12);
    const int bits = u16 (fmt + 14);

    if (tag == 0xFFFE) // WAVE_FORMAT_EXTENSIBLE: the real format is the sub-format GUID's first two bytes
    {
        static constexpr std::uint8_t guidTail[14] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71 };
        // The extensible fields read below reach offset 40 (size field at 16, tag at 24, a 14-byte
        // comparison from 26), so both the chunk size and its own extension size must cover them
        // first.
        if (size < 40 || u16 (fmt + 16) < 22)
            damaged ("an extensible fmt chunk of " + juce::String ((int) size) + " bytes, too short for its sub-format");
        if (std::memcmp (fmt + 26, guidTail, sizeof (guidTail)) != 0)
            throw StreamError ("unsupported WAV encoding: an extensible sub-format that is neither PCM nor float");
        // The tag is replaced only after the comparison matched, so the checks below see 1 or 3
        // and apply the usual bit-depth rules.
        tag = u16 (fmt + 24);
    }

    PcmFormat format;
    // Four combinations are accepted; another depth with tag 1 or 3 gets a message naming the
    // depth, and any other tag a message giving it in hex.
    if (tag == 1 && bits == 16)
        format.sampleFormat = SampleFormat::s16;
    else if (tag == 1 && bits == 24)
        format.sampleFormat = SampleFormat::s24;
    else if (tag == 1 && bits == 32)
        format.sampleFormat = SampleFormat::s32;
    else if (tag == 3 && bits == 32)
        format.sampleFormat = SampleFormat::f32;
    else if (tag == 1 || tag == 3)
        throw StreamError (("unsupported WAV encoding: " + juce::String (bits) + "-bit " + (tag == 3 ? "float" : "integer")
                            + " samples (16, 24 or 32-bit integer or 32-bit float can be read)").toStdString());
    else
        throw StreamError (("unsupported WAV encoding (format tag 0x" + juce::String::toHexString ((int) tag).paddedLeft ('0', 4)
                            + "; 16, 24 or 32-bit integer or 32-bit float PCM can be read)").toStdString());

    if (channels < 1 || channels > 2)
        throw StreamError (("the stream has " + juce::String (channels) + " channels: only mono and stereo can be processed").toStdString());
    if (rate < 8000 || rate > 192000)
        throw StreamError (("the stream is at " + juce::String ((juce::int64) rate)
                            + " Hz: the processor runs at 8000 Hz to 192000 Hz; resample it first").toStdString());
    format.channels = channels;
    format.sampleRate = (int) rate;
    // Block align must equal bytes per sample times channels, for example 6 for stereo 24-bit,
    // because frames are stepped by frameBytes().
    if (blockAlign != format.frameBytes())
        damaged ("block align " + juce::String (blockAlign) + " for " + juce::String (channels) + " channels of " + juce::String (bits) + " bits");
    return format;
}
} // namespace

//==================================================================================================
int bytesPerSample (SampleFormat format)
{
    switch (format)
    {
        case SampleFormat::s16: return 2;
        case SampleFormat::s24: return 3;
        case SampleFormat::s32:
        case SampleFormat::f32: return 4;
    }
    return 2;
}

const char* rawFormatName (SampleFormat format)
{
    switch (format)
    {
        case SampleFormat::s16: return "s16le";
        case SampleFormat::s24: return "s24le";
        case SampleFormat::s32: return "s32le";
        case SampleFormat::f32: return "f32le";
    }
    return "";
}

std::optional<SampleFormat> rawFormatFromName (const juce::String& name)
{
    // Compares without regard to case, so "S24LE" gives s24; an unknown name gives nullopt for the
    // caller to report.
    for (auto f : { SampleFormat::s16, SampleFormat::s24, SampleFormat::s32, SampleFormat::f32 })
        if (name.equalsIgnoreCase (rawFormatName (f)))
            return f;
    return std::nullopt;
}

juce::String formatDescription (SampleFormat format)
{
    return format == SampleFormat::f32 ? "32-bit float" : juce::String (bytesPerSample (format) * 8) + "-bit";
}

//==================================================================================================
size_t ByteSource::readUpTo (void* destination, size_t size)
{
    auto* out = static_cast<char*> (destination);
    size_t done = 0;
    // stop is checked before each poll, so a request is seen within one 100 ms timeout even when
    // no data arrives.
    while (done < size && ! stop.load())
    {
        pollfd p { fd, POLLIN, 0 };
        const int ready = ::poll (&p, 1, 100);
        // A poll interrupted by a signal is retried, just like a timeout.
        if (ready < 0 && errno != EINTR)
            throw StreamError (std::string ("read error: ") + std::strerror (errno));
        if (ready <= 0)
            continue;
        // Asks only for what is still missing, so a pipe that delivers in pieces fills the
        // destination over several passes.
        const auto got = ::read (fd, out + done, size - done);
        if (got < 0)
        {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            throw StreamError (std::string ("read error: ") + std::strerror (errno));
        }
        // A read of 0 bytes is the end of input: the loop stops with a short count.
        if (got == 0)
            break;
        done += (size_t) got;
        // total runs across every call, so bytesRead() is the absolute offset in the stream.
        total += (juce::uint64) got;
    }
    return done;
}

void ByteSource::readExactly (void* destination, size_t size, const char* what)
{
    const auto got = readUpTo (destination, size);
    // A short count means stop or end of input; stop is reported as a bare "interrupted" so it is
    // not taken for a truncated stream.
    if (got < size)
        throw StreamError (stop.load() ? std::string ("interrupted") : std::string (what) + ": the input ended after " + std::to_string (total) + " bytes");
}

bool ByteSource::skip (juce::uint64 size)
{
    // Discards through a 4 KB stack buffer, so 10000 bytes go as 4096, 4096 and 1808 without any
    // allocation.
    char scratch[4096];
    while (size > 0)
    {
        const auto step = (size_t) std::min<juce::uint64> (size, sizeof (scratch));
        if (readUpTo (scratch, step) < step)
            return false;
        size -= step;
    }
    return true;
}

//==================================================================================================
std::optional<WavStreamHeader> readWavStreamHeader (ByteSource& source, std::optional<juce::uint64> fileSize)
{
    std::uint8_t riff[12];
    // readUpTo rather than readExactly, so an input of 0 bytes can be told apart and answered with
    // nullopt.
    const auto got = source.readUpTo (riff, sizeof (riff));
    if (got == 0)
        return std::nullopt;
    // The magic is judged as soon as 4 bytes exist, so short raw PCM gets the "not a WAV stream"
    // hint; under 4 bytes it falls to the length check.
    if (got >= 4 && std::memcmp (riff, "RIFF", 4) != 0 && std::memcmp (riff, "RF64", 4) != 0)
        throw StreamError (("not a WAV stream: it starts with " + idText (riff)
                            + " instead of 'RIFF' (for raw PCM give --raw FORMAT --rate HZ --channels N)").toStdString());
    if (got < sizeof (riff))
        damaged ("the input ended after " + juce::String ((int) got) + " bytes");
    if (std::memcmp (riff + 8, "WAVE", 4) != 0)
        throw StreamError (("not a WAV stream: a RIFF file of type " + idText (riff + 8) + ", not 'WAVE'").toStdString());
    const bool rf64 = std::memcmp (riff, "RF64", 4) == 0;

    std::optional<PcmFormat> format;
    for (;;)
    {
        std::uint8_t chunk[8];
        source.readExactly (chunk, sizeof (chunk), "damaged WAV header");
        const std::uint32_t size = u32 (chunk + 4);

        if (std::memcmp (chunk, "fmt ", 4) == 0)
        {
            // This range bounds the stack copy below and gives parseFmt its 16 basic bytes.
            if (size < 16 || size > 1024)
                damaged ("a fmt chunk of " + juce::String ((juce::int64) size) + " bytes");
            std::uint8_t fmt[1024 + 1];
            // An odd-sized chunk is followed by a pad byte, read here to keep the next header
            // aligned: size 19 reads 20.
            source.readExactly (fmt, size + (size & 1u), "damaged WAV header");
            // A later fmt chunk replaces an earlier one; the last before data wins.
            format = parseFmt (fmt, size);
        }
        else if (std::memcmp (chunk, "data", 4) == 0)
        {
            if (! format.has_value())
                damaged ("the audio starts before its format (no fmt chunk before the data chunk)");
            WavStreamHeader header { *format, std::nullopt };
            // The size is trusted only on a regular file that is not RF64, not marked unknown, and
            // within the file: after a 44-byte header, a 1000000-byte chunk fits a 1000044-byte
            // file but not a 1000000-byte one.
            if (fileSize.has_value() && ! rf64 && size != kUnknownSize && source.bytesRead() + size <= *fileSize)
                header.dataBytes = size;
            return header;
        }
        else
        {
            // Unknown chunks are skipped with their pad byte only while the whole header stays
            // within kMaxHeaderBytes, so a huge size cannot make the reader discard without bound.
            const juce::uint64 padded = (juce::uint64) size + (size & 1u);
            if (source.bytesRead() + padded > kMaxHeaderBytes)
                damaged ("a chunk " + idText (chunk) + " of " + juce::String ((juce::int64) size) + " bytes before the audio");
            if (! source.skip (padded))
                damaged ("the input ended inside the chunk " + idText (chunk) + " after " + juce::String ((juce::int64) source.bytesRead()) + " bytes");
        }
    }
}

std::vector<std::uint8_t> wavStreamHeader (const PcmFormat& format, std::optional<juce::uint64> dataBytes)
{
    const auto sampleBytes = (std::uint32_t) bytesPerSample (format.sampleFormat);
    const auto frameBytes = (std::uint32_t) format.frameBytes();
    std::uint32_t riffSize = kUnknownSize, dataSize = kUnknownSize;
    // Real sizes are written only when they fit below the unknown marker. 36 is what the RIFF size
    // counts besides the data: WAVE, the 24-byte fmt chunk and the 8-byte data header.
    if (dataBytes.has_value() && *dataBytes + 36 < kUnknownSize)
    {
        dataSize = (std::uint32_t) *dataBytes;
        riffSize = dataSize + 36 + (dataSize & 1u);
    }

    std::vector<std::uint8_t> h;
    h.reserve (44);
    putId (h, "RIFF");
    put32 (h, riffSize);
    putId (h, "WAVE");
    putId (h, "fmt ");
    put32 (h, 16);
    put16 (h, format.sampleFormat == SampleFormat::f32 ? 3 : 1);
    put16 (h, (std::uint32_t) format.channels);
    put32 (h, (std::uint32_t) format.sampleRate);
    // Byte rate is the rate times the frame size: 48000 Hz stereo 24-bit gives 288000.
    put32 (h, (std::uint32_t) format.sampleRate * frameBytes);
    put16 (h, frameBytes);
    put16 (h, sampleBytes * 8);
    putId (h, "data");
    put32 (h, dataSize);
    return h;
}

//==================================================================================================
void decodeSamples (const std::uint8_t* bytes, const PcmFormat& format, float* const* channels, int frames)
{
    // The decoder's own scaling: integers to float, then by 2^-15 (16-bit) or, placed at the top
    // of 32 bits, by 2^-31.
    constexpr float from16 = 1.0f / 32768.0f, from32 = 1.0f / 2147483648.0f;
    // Channel ch starts ch samples into the first frame and then advances one frame each step: for
    // stereo 24-bit (step 3, stride 6), channel 1 reads offsets 3, 9 and 15.
    const int numChannels = format.channels;
    const int step = bytesPerSample (format.sampleFormat);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const std::uint8_t* p = bytes + ch * step;
        float* out = channels[ch];
        const int stride = format.frameBytes();
        switch (format.sampleFormat)
        {
            case SampleFormat::s16:
                for (int n = 0; n < frames; ++n, p += stride)
                    out[n] = (float) (std::int16_t) u16 (p) * from16;
                break;
            case SampleFormat::s24:
                for (int n = 0; n < frames; ++n, p += stride)
                    out[n] = (float) (std::int32_t) (((std::uint32_t) p[0] << 8) | ((std::uint32_t) p[1] << 16) | ((std::uint32_t) p[2] << 24)) * from32;
                break;
            case SampleFormat::s32:
                for (int n = 0; n < frames; ++n, p += stride)
                    out[n] = (float) (std::int32_t) u32 (p) * from32;
                break;
            case SampleFormat::f32:
                for (int n = 0; n < frames; ++n, p += stride)
                    std::memcpy (out + n, p, 4);
                break;
        }
    }
}

void encodeSamples (const float* const* channels, const PcmFormat& format, int frames, std::uint8_t* bytes)
{
    // The writer's own conversion: to 32-bit integers (full scale clipped, rounded), then the top
    // 16 or 24 bits.
    const auto toInt32 = [] (float sample) -> std::int32_t {
        // Works in double, and full scale is clipped first: 1.0 gives 0x7FFFFFFF and -1.0 gives
        // INT32_MIN.
        const double s = sample;
        if (s <= -1.0)
            return std::numeric_limits<std::int32_t>::min();
        if (s >= 1.0)
            return std::numeric_limits<std::int32_t>::max();
        return juce::roundToInt (std::numeric_limits<std::int32_t>::max() * s);
    };
    const int step = bytesPerSample (format.sampleFormat);
    const int stride = format.frameBytes();
    for (int ch = 0; ch < format.channels; ++ch)
    {
        const float* in = channels[ch];
        std::uint8_t* p = bytes + ch * step;
        for (int n = 0; n < frames; ++n, p += stride)
        {
            if (format.sampleFormat == SampleFormat::f32)
            {
                std::memcpy (p, in + n, 4);
                continue;
            }
            // Narrower formats keep the top bytes of the 32-bit value: -1.0 becomes 0x80000000,
            // written as 00 80 in s16 and 00 00 80 in s24.
            const auto v = (std::uint32_t) toInt32 (in[n]);
            if (format.sampleFormat == SampleFormat::s16)
            {
                p[0] = (std::uint8_t) (v >> 16);
                p[1] = (std::uint8_t) (v >> 24);
            }
            else if (format.sampleFormat == SampleFormat::s24)
            {
                p[0] = (std::uint8_t) (v >> 8);
                p[1] = (std::uint8_t) (v >> 16);
                p[2] = (std::uint8_t) (v >> 24);
            }
            else
            {
                p[0] = (std::uint8_t) v;
                p[1] = (std::uint8_t) (v >> 8);
                p[2] = (std::uint8_t) (v >> 16);
                p[3] = (std::uint8_t) (v >> 24);
            }
        }
    }
}

void writeAll (int fd, const void* data, size_t size)
{
    const auto* p = static_cast<const char*> (data);
    while (size > 0)
    {
        // write may take fewer bytes than offered; the pointer and count advance by what it took,
        // and the rest is tried again.
        const auto done = ::write (fd, p, size);
        if (done < 0)
        {
            if (errno == EINTR)
                continue;
            // EPIPE becomes ReaderGone rather than StreamError, so a caller can tell a closed
            // reader from a real failure.
            if (errno == EPIPE)
                throw ReaderGone {};
            throw StreamError (std::string ("write error: ") + std::strerror (errno));
        }
        p += done;
        size -= (size_t) done;
    }
}
} // namespace kt::tools
