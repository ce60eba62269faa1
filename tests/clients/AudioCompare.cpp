// Compares a client's output with a reference render, sample for sample: the output may start later
// (a client's latency, or a real-time recording's start) by a fixed number of frames, or by a lag
// found within a range. Prints the lag, the frames compared and the largest difference in dB
// relative to full scale; exits 1 when that is above the tolerance or too little audio overlaps.
// Usage: audio-compare REFERENCE OUTPUT [--lag N | --find-lag MAX] [--tolerance-db DB] [--min-seconds S]

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
struct Audio
{
    int channels = 0;
    int rate = 0;
    std::vector<float> samples; // interleaved
    long frames() const { return channels > 0 ? (long) samples.size() / channels : 0; }
};

bool load (const char* path, Audio& audio)
{
    SF_INFO info {};
    SNDFILE* file = sf_open (path, SFM_READ, &info);
    if (file == nullptr)
    {
        std::fprintf (stderr, "audio-compare: cannot read %s: %s\n", path, sf_strerror (nullptr));
        return false;
    }
    audio.channels = info.channels;
    audio.rate = info.samplerate;
    audio.samples.resize ((size_t) info.frames * (size_t) info.channels);
    const auto read = sf_readf_float (file, audio.samples.data(), info.frames);
    audio.samples.resize ((size_t) read * (size_t) info.channels);
    sf_close (file);
    return true;
}

/** The sum of squared differences of the first frames, the output lagging by lag frames. */
double mismatch (const Audio& reference, const Audio& output, long lag, long frames)
{
    double sum = 0.0;
    const long channels = reference.channels;
    for (long n = 0; n < frames; ++n)
        for (long c = 0; c < channels; ++c)
        {
            const double d = (double) output.samples[(size_t) ((n + lag) * channels + c)] - reference.samples[(size_t) (n * channels + c)];
            sum += d * d;
        }
    return sum;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: audio-compare REFERENCE OUTPUT [--lag N | --find-lag MAX] [--tolerance-db DB] [--min-seconds S]\n");
        return 2;
    }
    long lag = 0, findLag = -1;
    double toleranceDb = -120.0, minSeconds = 1.0;
    for (int i = 3; i + 1 < argc; i += 2)
    {
        const std::string option = argv[i];
        if (option == "--lag")
            lag = std::atol (argv[i + 1]);
        else if (option == "--find-lag")
            findLag = std::atol (argv[i + 1]);
        else if (option == "--tolerance-db")
            toleranceDb = std::atof (argv[i + 1]);
        else if (option == "--min-seconds")
            minSeconds = std::atof (argv[i + 1]);
        else
        {
            std::fprintf (stderr, "audio-compare: unknown option %s\n", option.c_str());
            return 2;
        }
    }

    Audio reference, output;
    if (! load (argv[1], reference) || ! load (argv[2], output))
        return 1;
    if (reference.channels != output.channels || reference.rate != output.rate)
    {
        std::printf ("FAIL: reference %d ch %d Hz, output %d ch %d Hz\n", reference.channels, reference.rate, output.channels, output.rate);
        return 1;
    }

    if (findLag >= 0)
    {
        // The lag whose first second (or less) matches best.
        const long probe = std::min<long> (reference.rate, reference.frames());
        double best = -1.0;
        for (long candidate = 0; candidate <= findLag && candidate + probe <= output.frames(); ++candidate)
        {
            const double m = mismatch (reference, output, candidate, probe);
            if (best < 0.0 || m < best)
                best = m, lag = candidate;
        }
    }

    const long frames = std::min (reference.frames(), output.frames() - lag);
    if (lag < 0 || frames < (long) (minSeconds * reference.rate))
    {
        std::printf ("FAIL: only %ld frames overlap at lag %ld (reference %ld, output %ld)\n", frames, lag, reference.frames(), output.frames());
        return 1;
    }

    double largest = 0.0, peak = 0.0;
    long at = 0;
    for (long n = 0; n < frames; ++n)
        for (long c = 0; c < reference.channels; ++c)
        {
            const double r = reference.samples[(size_t) (n * reference.channels + c)];
            const double d = std::fabs ((double) output.samples[(size_t) ((n + lag) * reference.channels + c)] - r);
            peak = std::max (peak, std::fabs (r));
            if (d > largest)
                largest = d, at = n;
        }
    const double largestDb = largest > 0.0 ? 20.0 * std::log10 (largest) : -999.0;
    const bool ok = largestDb <= toleranceDb && peak > 1e-3;
    std::printf ("%s: lag %ld frames, %ld frames compared (reference peak %.2f dBFS), largest difference %.1f dBFS at %.3f s (tolerance %.1f dB)\n",
                 ok ? "ok" : "FAIL", lag, frames, 20.0 * std::log10 (std::max (peak, 1e-12)), largestDb, (double) at / reference.rate, toleranceDb);
    return ok ? 0 : 1;
}
