// True-peak detector and limiter: the output's peak between samples stays under the ceiling, and
// the gain glides into a reduction instead of stepping.

#include "ChainTestUtils.h"
#include "dsp/LowpassFIR.h"
#include "dsp/TruePeakDetector.h"
#include "dsp/TruePeakLimiterStage.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace
{
using chaintest::dbToLinear;
using testsig::toDb;
using testsig::truePeak;

kt::TruePeakLimiterStage makeLimiter (float ceilingDb, float releaseMs = 100.0f, double fs = 48000.0)
{
    kt::PresetRecord p = kt::kPresets[1];
    p.truePeakCeilingDb = ceilingDb;
    p.truePeakReleaseMs = releaseMs;
    kt::TruePeakLimiterStage limiter;
    limiter.prepare (fs);
    limiter.applySettings (chaintest::settings (p));
    return limiter;
}

std::vector<float> runLimiter (kt::TruePeakLimiterStage& limiter, const std::vector<float>& in)
{
    std::vector<float> out;
    for (auto x : in)
        out.push_back (limiter.process ({ x, 0.0f }).left);
    return out;
}

testsig::Stereo runLimiter (kt::TruePeakLimiterStage& limiter, const testsig::Stereo& in)
{
    testsig::Stereo out (in.size());
    for (size_t n = 0; n < in.size(); ++n)
    {
        const auto y = limiter.process ({ in.left[n], in.right[n] });
        out.left[n] = y.left;
        out.right[n] = y.right;
    }
    return out;
}

std::vector<float> lowpass (const std::vector<float>& x, double fs, float hz)
{
    const auto h = kt::designLowpassFIR (fs, hz, 155);
    std::vector<float> y (x.size(), 0.0f);
    for (size_t n = 0; n < x.size(); ++n)
        for (size_t k = 0; k < h.size() && k <= n; ++k)
            y[n] += h[k] * x[n - k];
    return y;
}

std::vector<float> hardClip (std::vector<float> x, float limit)
{
    for (auto& v : x)
        v = std::clamp (v, -limit, limit);
    return x;
}

double stereoTruePeakDb (const testsig::Stereo& s, size_t from)
{
    return toDb (std::max (truePeak (s.left, from), truePeak (s.right, from)));
}

//==================================================================================================
TEST (TruePeakDetector, ReadsThePeakBetweenSamples)
{
    struct Case
    {
        const char* name;
        double hz; // 0: a quarter of the rate, phased so every sample misses the crest by 45 degrees
    };
    const Case cases[] = { { "1 kHz", 1000.0 }, { "5 kHz", 5000.0 }, { "11 kHz", 11000.0 }, { "fs/4 at 45 degrees", 0.0 } };

    for (double fs : { 44100.0, 48000.0, 96000.0 })
    {
        kt::TruePeakDetector detector;
        detector.prepare (fs, 24);
        EXPECT_EQ (detector.oversamplingFactor(), fs < 88000.0 ? 4 : 2);

        for (const auto& c : cases)
        {
            const double hz = c.hz > 0.0 ? c.hz : fs / 4.0;
            const auto x = testsig::sine (hz, fs, 4096, 0.5f, c.hz > 0.0 ? 0.3 : 0.25 * testsig::kTwoPi / 2.0);
            detector.reset();
            double estimate = 0.0;
            for (size_t n = 0; n < x.size(); ++n)
            {
                const float e = detector.process ({ x[n], -0.5f * x[n] });
                if (n >= 200)
                    estimate = std::max (estimate, (double) e);
            }
            const double reference = truePeak (x, 200);
            EXPECT_NEAR (toDb (estimate), toDb (reference), 0.05) << c.name << " at " << fs;
            if (c.hz == 0.0)
            {
                EXPECT_LT (testsig::peak (x, 200), 0.5 * 0.7072) << "samples miss the crest";
            }
        }
    }
}

TEST (TruePeakDetector, ItsPhaseZeroIsTheSampleItself)
{
    kt::TruePeakDetector detector;
    detector.prepare (48000.0, 24);
    std::vector<float> estimate;
    for (size_t n = 0; n < 100; ++n)
        estimate.push_back (detector.process ({ n == 30 ? 0.8f : 0.0f, 0.0f }));
    EXPECT_EQ (testsig::peakIndex (estimate), 30 + (size_t) detector.latency());
    EXPECT_GE (estimate[30 + (size_t) detector.latency()], 0.8f);
    EXPECT_NEAR (estimate[30 + (size_t) detector.latency()], 0.8f, 1.0e-6f);
    EXPECT_GT (detector.latency(), 0);
    EXPECT_LE (detector.latency(), 24);
}

//==================================================================================================
TEST (TruePeakLimiter, HoldsTheTruePeakUnderTheCeiling)
{
    struct Signal
    {
        const char* name;
        std::vector<float> (*make) (double fs, size_t n);
    };
    const Signal signals[] = {
        { "sine at fs/4, 45 degrees (samples -3 dBFS, true peak 0 dBTP)",
          [] (double fs, size_t n) { return testsig::sine (fs / 4.0, fs, n, 1.0f, testsig::kTwoPi / 8.0); } },
        { "sine at fs/6, +6 dB", [] (double fs, size_t n) { return testsig::sine (fs / 6.0, fs, n, 2.0f, 0.4); } },
        { "clipped square wave", [] (double fs, size_t n) { return hardClip (testsig::sine (1000.0, fs, n, 8.0f), 1.5f); } },
        { "hot noise (+12 dB, band-limited to 15 kHz)",
          [] (double fs, size_t n) { return lowpass (testsig::noise (n, 4.0f), fs, 15000.0f); } },
        { "11 kHz tone, +6 dB", [] (double fs, size_t n) { return testsig::sine (11000.0, fs, n, 2.0f, 0.1); } },
    };

    for (double fs : { 44100.0, 48000.0, 96000.0 })
        for (float ceilingDb : { -0.1f, -1.0f, -3.0f })
            for (const auto& s : signals)
            {
                const auto n = (size_t) (0.25 * fs);
                const auto x = s.make (fs, n);
                auto limiter = makeLimiter (ceilingDb, 50.0f, fs);
                const auto out = runLimiter (limiter, testsig::Stereo { x, hardClip (x, 0.9f) });
                const double over = stereoTruePeakDb (out, (size_t) limiter.latency()) - ceilingDb;
                EXPECT_LE (over, 0.1) << s.name << ", ceiling " << ceilingDb << " dB, " << fs << " Hz";
                EXPECT_GT (over, -1.0) << s.name << ": limited, not crushed";
            }
}

TEST (TruePeakLimiter, ThePeakBetweenTwoSamplesDecides)
{
    // Two equal samples stand for a crest about 2 dB above them halfway between; two of opposite
    // sign cross zero halfway but swing past both samples a quarter of a sample out.
    const float ceiling = dbToLinear (-1.0);
    for (auto [a, b] : { std::pair { 0.98f, 0.98f }, std::pair { 0.9f, -0.9f } })
    {
        auto limiter = makeLimiter (-1.0f);
        EXPECT_EQ (limiter.latency(), 72);
        std::vector<float> in (400, 0.0f);
        in[100] = a;
        in[101] = b;
        const auto out = runLimiter (limiter, in);
        EXPECT_LT (std::abs (out[172]), ceiling * 0.95f) << a << ", " << b;
        EXPECT_NEAR (toDb (truePeak (out)), -1.0, 0.1) << a << ", " << b;
    }
}

TEST (TruePeakLimiter, NothingLeavesAboveTheCeiling)
{
    // A short release used to let the gain recover inside the lookahead, before the peak left it.
    const float ceiling = dbToLinear (-1.0);
    struct Case
    {
        const char* name;
        std::vector<float> signal;
    };
    std::vector<Case> cases;
    cases.push_back ({ "a spike 6 dB over", testsig::impulse (2000, 500, 2.0f * ceiling) });
    std::vector<float> spikes (20000, 0.0f);
    for (size_t n = 100; n < spikes.size(); n += 37 + n % 23)
        spikes[n] = (n % 3 ? 1.0f : -1.0f) * (0.9f + (float) (n % 7) * 0.3f);
    cases.push_back ({ "spikes at random spacing", spikes });
    std::vector<float> square (20000);
    for (size_t n = 0; n < square.size(); ++n)
        square[n] = (n / 60) % 2 ? 1.5f : -1.5f;
    cases.push_back ({ "square wave", square });
    cases.push_back ({ "loud noise", testsig::noise (20000, 3.0f) });

    for (const auto& c : cases)
    {
        for (float release : { 5.0f, 30.0f, 200.0f })
        {
            auto limiter = makeLimiter (-1.0f, release);
            const auto out = runLimiter (limiter, c.signal);
            EXPECT_LE (testsig::peak (out), ceiling * (1.0 + 1.0e-6)) << c.name << ", release " << release;
        }
    }
}

TEST (TruePeakLimiter, EveryPresetHoldsItsCeilingInTruePeak)
{
    constexpr double fs = 48000.0;
    const auto n = (size_t) fs;
    const testsig::Stereo noise { testsig::noise (n, 4.0f, 7u), testsig::noise (n, 4.0f, 99u) };
    const auto tone = testsig::sine (11000.0, fs, n, 4.0f);
    const testsig::Stereo toneStereo { tone, tone };

    for (int preset = 0; preset < (int) kt::kPresets.size(); ++preset)
        for (float extreme : { 0.0f, 1.0f })
            for (const auto* input : { &noise, &toneStereo })
            {
                kt::BroadcastChain chain;
                chaintest::control (chain, [&] (kt::ChainControls& c) { c.preset = preset; });
                chain.extremeAmount = extreme;
                chaintest::control (chain, [&] (kt::ChainControls& c) { c.extreme = extreme; });
                chain.prepare (fs);
                testsig::Stereo out (n);
                for (size_t i = 0; i < n; ++i)
                {
                    const auto y = chain.process ({ input->left[i], input->right[i] });
                    out.left[i] = y.left;
                    out.right[i] = y.right;
                }
                const double over = stereoTruePeakDb (out, n / 4) - kt::kPresets[(size_t) preset].truePeakCeilingDb;
                EXPECT_LE (over, 0.1) << kt::kPresets[(size_t) preset].name << (extreme > 0.0f ? " EXTREME" : "")
                                      << (input == &noise ? ", noise" : ", 11 kHz");
            }
}

//==================================================================================================
/** The limiter as it was: gain from the sample peak and the midpoint of two samples, stepping at
    once to the smallest want in the lookahead. Kept here to compare the attack against. */
struct OneStepLimiter
{
    int lookahead;
    float ceiling, releaseCoeff;
    std::vector<float> wants, delayLine;
    size_t index = 0;
    float previous = 0.0f, gain = 1.0f;

    OneStepLimiter (int la, float c, float rc)
        : lookahead (la), ceiling (c), releaseCoeff (rc), wants ((size_t) la + 1, 1.0f), delayLine ((size_t) la + 1, 0.0f)
    {
    }

    float process (float x)
    {
        const float peak = std::max (std::abs (x), std::abs (0.5f * (previous + x)));
        previous = x;
        wants[index % wants.size()] = peak > ceiling ? ceiling / peak : 1.0f;
        const float target = *std::min_element (wants.begin(), wants.end());
        gain = gain > target ? target : target * (1.0f - releaseCoeff) + gain * releaseCoeff;
        delayLine[index % delayLine.size()] = x;
        ++index;
        return delayLine[index % delayLine.size()] * gain;
    }
};

/** Power further than 500 Hz from a 1 kHz tone, in dB relative to all of it, in one Hann-windowed
    frame: the splatter a gain change leaves around the tone. */
double splatterDb (const std::vector<float>& x, size_t from, size_t frame, double fs)
{
    const auto power = testsig::powerSpectrum (std::vector<float> (x.begin() + (long) from, x.begin() + (long) (from + frame)), 0, frame);
    double outside = 0.0, total = 0.0;
    for (size_t bin = 0; bin < power.size(); ++bin)
    {
        const double hz = (double) bin * fs / (double) frame;
        total += power[bin];
        if (std::abs (hz - 1000.0) > 500.0)
            outside += power[bin];
    }
    return 10.0 * std::log10 (outside / total);
}

TEST (TruePeakLimiter, TheGainGlidesIntoAReduction)
{
    // A 1 kHz tone that swells from 6 dB under the ceiling to 6 dB over it in 80 ms and stays there:
    // every cycle brings a higher crest, and the gain comes down 6 dB in as many moves. Stepping at
    // once, each move is a click; gliding over the attack, the moves stay close to the tone.
    constexpr double fs = 48000.0;
    const float ceiling = dbToLinear (-1.0);
    const size_t swellFrom = 4800, swellLength = 3840, n = 19200;
    auto in = testsig::sine (1000.0, fs, n, 1.0f);
    for (size_t k = 0; k < n; ++k)
    {
        const double t = std::clamp (((double) k - (double) swellFrom) / (double) swellLength, 0.0, 1.0);
        in[k] *= ceiling * (float) std::pow (10.0, (-6.0 + 12.0 * t) / 20.0);
    }

    auto limiter = makeLimiter (-1.0f, 100.0f);
    std::vector<float> smooth, gains;
    for (auto x : in)
    {
        smooth.push_back (limiter.process ({ x, x }).left);
        gains.push_back (limiter.gain);
    }
    OneStepLimiter stepping { 72, ceiling, kt::onePoleCoefficientMs (100.0, fs) };
    std::vector<float> stepped, steppedGains;
    for (auto x : in)
    {
        stepped.push_back (stepping.process (x));
        steppedGains.push_back (stepping.gain);
    }

    const auto largestStep = [] (const std::vector<float>& g) {
        float step = 0.0f;
        for (size_t k = 1; k < g.size(); ++k)
            step = std::max (step, std::abs (g[k] - g[k - 1]));
        return step;
    };
    EXPECT_NEAR (toDb (gains.back()), -6.0, 0.1);
    EXPECT_LT (largestStep (gains), 0.1f * largestStep (steppedGains));

    // One frame over the swell as it leaves the lookahead; the input alone shows what the swell
    // itself spreads.
    const size_t frame = 4096, from = swellFrom + 72;
    const double smoothDb = splatterDb (smooth, from, frame, fs), steppedDb = splatterDb (stepped, from, frame, fs);
    const double inputDb = splatterDb (in, swellFrom, frame, fs);
    std::printf ("largest gain step %.5f (one step: %.5f); distortion and noise %.1f dB (one step: %.1f dB, input %.1f dB)\n",
                 (double) largestStep (gains), (double) largestStep (steppedGains), smoothDb, steppedDb, inputDb);
    EXPECT_LT (smoothDb, steppedDb - 10.0);
    EXPECT_NEAR (toDb (testsig::peak (smooth, swellFrom + swellLength + 200)), -1.0, 0.05);
}

TEST (TruePeakLimiter, SwitchedOffItIsAPureDelayAndTheGainRelaxes)
{
    constexpr double fs = 48000.0;
    kt::BroadcastChain chain;
    chaintest::prepareWithOnly (chain, fs, 1, { kt::stageTruePeak });
    chaintest::SineSource { 1000.0, 1.0f }.run (chain, 0.2);
    EXPECT_EQ (chain.readout().truePeakActive, 1.0f);
    EXPECT_GT (chain.readout().truePeakReductionDb, 0.0f);

    chaintest::control (chain, [&] (kt::ChainControls& c) { c.stages[kt::stageTruePeak] = false; });
    chaintest::runSilence (chain, 1.0);
    EXPECT_EQ (chain.readout().truePeakActive, 0.0f);
    EXPECT_NEAR (chain.truePeak.gain, 1.0f, 1.0e-3f);

    auto limiter = makeLimiter (-1.0f);
    limiter.enabled = false;
    const auto in = testsig::noise (1000, 2.0f);
    const auto out = runLimiter (limiter, in);
    for (size_t n = 72; n < in.size(); ++n)
        ASSERT_EQ (out[n], in[n - 72]);
}
} // namespace

TEST (TruePeakLimiter, FollowsItsGainLawSampleBySampleThroughBurstsAndLongQuietStretches)
{
    // The gain law worked out sample by sample beside the stage: the wanted gain of every peak
    // estimate, its minimum over the attack plus one sample either side, the release, and the mean
    // of the last attack gains, applied to the input one lookahead late. Loud bursts make the
    // limiter work; the long quiet stretches between them let its gain come to rest, where the
    // stage takes whole runs at once. The output must be the law's, bit for bit, in runs of 64.
    auto limiter = makeLimiter (-1.0f, 60.0f);
    auto detector = limiter.getDetector();
    const int attack = limiter.getAttackSamples();
    const float c = limiter.releaseCoeff, ceiling = limiter.ceiling;

    testsig::Stereo in (48000 * 3);
    const auto left = testsig::noise (in.size(), 1.0f, 11u), right = testsig::noise (in.size(), 1.0f, 12u);
    for (size_t n = 0; n < in.size(); ++n)
    {
        const bool burst = (n / 24000) % 2 == 0 && n % 24000 < 4000;
        const float level = burst ? 2.0f : 0.05f;
        in.left[n] = level * left[n];
        in.right[n] = level * right[n];
    }

    std::vector<float> wants, gains;
    float released = 1.0f;
    for (size_t n = 0; n < in.size(); ++n)
    {
        const float peak = detector.process ({ in.left[n], in.right[n] });
        wants.push_back (peak > ceiling ? ceiling / peak : 1.0f);
        const size_t window = (size_t) attack + 2;
        const float target = *std::min_element (wants.end() - (long) std::min (wants.size(), window), wants.end());
        released = released > target ? target : target * (1.0f - c) + released * c;
        gains.push_back (released);
    }

    auto out = in;
    for (size_t start = 0; start < in.size(); start += 64)
    {
        kt::StereoBlock run { out.left.data() + start, out.right.data() + start, 64 };
        limiter.process (run);
    }

    const size_t delay = (size_t) limiter.latency();
    for (size_t n = delay; n < in.size(); ++n)
    {
        double sum = 0.0; // the last attack gains, ones before the start
        for (int k = 0; k < attack; ++k)
            sum += n >= (size_t) k ? (double) gains[n - (size_t) k] : 1.0;
        const float gain = std::min (1.0f, (float) (sum * (1.0 / attack)));
        ASSERT_EQ (out.left[n], in.left[n - delay] * gain) << n;
        ASSERT_EQ (out.right[n], in.right[n - delay] * gain) << n;
    }
}

TEST (TruePeakLimiter, HoldsItsCeilingWhenNothingBandLimitsItsInput)
{
    // Without the final band limit before it (or with every other stage off) the limiter meets
    // content up to the top of the band, where the peaks between samples are hardest to read.
    struct Configuration
    {
        const char* name;
        int preset;
        bool alone; // the limiter alone, else every stage but the final band limit
    };
    const Configuration configurations[] = { { "final band limit off, CLASSICAL", 8, false },
                                             { "true-peak limiter alone, DANCE", 6, true } };
    struct Signal
    {
        const char* name;
        testsig::Stereo (*make) (double fs, size_t n);
        bool reachesTheLimiterThroughTheChain; // else the stages before it hold it under the ceiling
    };
    const Signal signals[] = {
        { "hot white noise (+12 dB)",
          [] (double, size_t n) { return testsig::Stereo { testsig::noise (n, 4.0f, 3u), testsig::noise (n, 4.0f, 5u) }; },
          true },
        { "clipped square wave",
          [] (double fs, size_t n) {
              return testsig::Stereo { hardClip (testsig::sine (1000.0, fs, n, 8.0f), 1.5f),
                                       hardClip (testsig::sine (1300.0, fs, n, 8.0f, 0.7), 1.5f) };
          },
          true },
        { "19 kHz tone, +12 dB after silence",
          [] (double fs, size_t n) {
              testsig::Stereo x { testsig::sine (19000.0, fs, n, 4.0f, 0.3), testsig::sine (19000.0, fs, n, 4.0f, 1.9) };
              std::fill_n (x.left.begin(), n / 4, 0.0f);
              std::fill_n (x.right.begin(), n / 4, 0.0f);
              return x;
          },
          false },
    };

    for (double fs : { 44100.0, 48000.0, 96000.0 })
    {
        const int latency = (int) std::lround (0.008 * fs);
        for (const auto& c : configurations)
        {
            const auto prepare = [&] (kt::BroadcastChain& chain) {
                chaintest::control (chain, [&] (kt::ChainControls& s) {
                    s.preset = c.preset;
                    for (size_t k = 0; k < s.stages.size(); ++k)
                        s.stages[k] = c.alone ? k == (size_t) kt::stageTruePeak : k != (size_t) kt::stageFinal15k;
                });
                chain.prepare (fs);
            };

            // The latency: a quiet click through the limiter alone comes out lround(8 ms) later.
            if (c.alone)
            {
                kt::BroadcastChain chain;
                prepare (chain);
                EXPECT_EQ (chain.totalLatency, latency) << fs;
                chaintest::runSilence (chain, 0.05); // the band limit glides out over 20 ms
                const auto out = chaintest::run (chain, testsig::impulse ((size_t) (2 * latency), 10, 0.5f));
                EXPECT_EQ (testsig::peakIndex (out), (size_t) (10 + latency)) << fs;
            }

            for (const auto& s : signals)
            {
                kt::BroadcastChain chain;
                prepare (chain);
                EXPECT_EQ (chain.totalLatency, latency) << fs;
                const auto n = (size_t) fs;
                auto out = s.make (fs, n);
                float reductionDb = 0.0f;
                for (size_t start = 0; start < n; start += 512)
                {
                    chain.process (out.left.data() + start, out.right.data() + start, (int) std::min<size_t> (512, n - start));
                    reductionDb = std::max (reductionDb, chain.readout().truePeakReductionDb);
                }
                const double over = stereoTruePeakDb (out, (size_t) latency) - kt::kPresets[(size_t) c.preset].truePeakCeilingDb;
                std::printf ("%-32s %-26s %6.0f Hz: true peak %+.3f dB against the ceiling, largest reduction %.1f dB\n", c.name,
                             s.name, fs, over, (double) reductionDb);
                EXPECT_LE (over, 0.1) << c.name << ", " << s.name << ", " << fs << " Hz";
                if (c.alone || s.reachesTheLimiterThroughTheChain)
                {
                    EXPECT_GT (reductionDb, 0.5f) << c.name << ", " << s.name << ", " << fs << " Hz: the limiter had work";
                }
            }
        }
    }
}

TEST (TruePeakLimiter, WithTheBandLimitOutTheSameOutputForAnySplitIntoRuns)
{
    // Full-band noise with the band limit out, then in again (the high band is still counted for
    // 25 ms, an end that falls inside a run of 64): every split gives the output of runs of 64.
    constexpr double fs = 48000.0;
    const testsig::Stereo x { testsig::noise (9600, 3.0f, 21u), testsig::noise (9600, 3.0f, 22u) };
    const size_t switchAt = 3200;
    const auto runInPieces = [&] (const std::vector<int>& lengths) {
        kt::TruePeakLimiterStage limiter;
        limiter.prepare (fs);
        limiter.applySettings (chaintest::settings (kt::kPresets[6], 0.0f, kt::stageFinal15k, false));
        auto out = x;
        size_t at = 0, piece = 0;
        while (at < x.size())
        {
            if (at == switchAt)
            {
                limiter.applySettings (chaintest::settings (kt::kPresets[6], 0.0f, kt::stageFinal15k, true));
                piece = 0;
            }
            const size_t end = at < switchAt ? switchAt : x.size();
            const int n = (int) std::min (end - at, (size_t) lengths[piece++ % lengths.size()]);
            kt::StereoBlock block { out.left.data() + at, out.right.data() + at, n };
            limiter.process (block);
            at += (size_t) n;
        }
        return out;
    };

    const auto reference = runInPieces ({ 64 });
    auto bandLimited = makeLimiter (kt::kPresets[6].truePeakCeilingDb, kt::kPresets[6].truePeakReleaseMs, fs);
    EXPECT_NE (runLimiter (bandLimited, x).left, reference.left) << "the high band counted";
    for (const auto& lengths : std::vector<std::vector<int>> { { 1 }, { 7 }, { 63, 1 }, { 5, 64, 17, 33, 2 } })
    {
        const auto out = runInPieces (lengths);
        ASSERT_EQ (out.left, reference.left) << "runs of " << lengths[0] << "...";
        ASSERT_EQ (out.right, reference.right) << "runs of " << lengths[0] << "...";
    }
}
