// The renderer's measurements as code: the loudness meter against signals whose loudness and
// peaks are known, the activity timeline's bounded size and peak hold, and the report's figures.

#include "ToolTestSupport.h"
#include "render/ActivityPlot.h"
#include "render/LoudnessMeter.h"
#include "render/RenderReport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using kt::tools::LoudnessFigures;
using kt::tools::LoudnessMeter;

// Feeds the whole buffer to a fresh meter in consecutive blocks, the last one shorter, and reads
// the figures once at the end; for example 480000 samples in blocks of 441 make 1088 full blocks
// and a final block of 192 samples.
LoudnessFigures measure (const juce::AudioBuffer<float>& audio, double sampleRate, int blockSize = 512)
{
    LoudnessMeter meter (audio.getNumChannels(), sampleRate);
    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
        meter.add (audio, start, std::min (blockSize, audio.getNumSamples() - start));
    return meter.figures();
}

// Appends b after a in a new buffer that has a's channel count; channel ch of b is read for each
// of a's channels, so b needs at least as many channels as a, and any extra channels of b are
// dropped.
juce::AudioBuffer<float> joined (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    juce::AudioBuffer<float> out (a.getNumChannels(), a.getNumSamples() + b.getNumSamples());
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
    {
        out.copyFrom (ch, 0, a, ch, 0, a.getNumSamples());
        out.copyFrom (ch, a.getNumSamples(), b, ch, 0, b.getNumSamples());
    }
    return out;
}

//==================================================================================================
// BS.1770: a 997 Hz sine in both channels of a stereo pair reads its peak level in dBFS as LUFS.
// A sine at a quarter of the sample rate sampled 45 degrees off its crests has samples 3 dB below
// its true peak, which the oversampling meter finds.

struct SignalCase
{
    const char* name;
    int channels;
    double sampleRate;
    // The tone handed to tooltest::sine: frequency in Hz, peak level in dBFS and starting phase.
    double hz, peakDbfs, phase;
    // samplePeak has no NAN escape: it is compared in every row, to within 0.01 dB.
    double lufs, truePeak, samplePeak;   ///< expected; NAN: not checked
    // Tolerances for the two optional checks; a row whose expected loudness is NAN gives 0.0 here,
    // which is then never read.
    double lufsTolerance, truePeakTolerance;
};

// Lets gtest print a failing parameter as its name rather than as raw bytes.
void PrintTo (const SignalCase& c, std::ostream* os) { *os << c.name; }

class MeterReads : public ::testing::TestWithParam<SignalCase> {};

TEST_P (MeterReads, TheKnownFigures)
{
    const auto& c = GetParam();
    // Ten seconds of tone, measured in blocks of 441 samples, which split 44.1 kHz into 10 ms
    // blocks but divide none of the other sample rates evenly.
    const auto audio = tooltest::sine (c.channels, (int) (10.0 * c.sampleRate), c.sampleRate, c.hz, c.peakDbfs, c.phase);
    const auto f = measure (audio, c.sampleRate, 441);

    if (! std::isnan (c.lufs))
    {
        EXPECT_NEAR (f.integratedLufs, c.lufs, c.lufsTolerance);
    }
    // Checked in every row, including the rows that have no expected loudness.
    EXPECT_NEAR (f.rangeLu, 0.0, 0.1) << "a steady tone has no loudness range";
    if (! std::isnan (c.truePeak))
    {
        EXPECT_NEAR (f.truePeakDbtp, c.truePeak, c.truePeakTolerance);
    }
    EXPECT_NEAR (f.samplePeakDbfs, c.samplePeak, 0.01);
    // Holds in every row: the oversampled peak may exceed the sample peak but must not fall more
    // than 0.01 dB below it.
    EXPECT_GE (f.truePeakDbtp, f.samplePeakDbfs - 0.01) << "the true peak is never below the sample peak";
}

// A 45 degree starting phase, so a tone at a quarter of the sample rate is only ever sampled at
// about 0.707 of its crest.
const double quarterPi = juce::MathConstants<double>::pi / 4.0;

// Worked row: 12 kHz at 48 kHz has four samples per cycle, and starting at pi/4 puts every sample
// at plus or minus sin(pi/4), about 0.707 of the crest, which is 3.01 dB down; so the sample peak
// is -6.02 - 3.01 = -9.03 while the true peak stays at -6.02. The 11025 Hz at 44.1 kHz row works
// the same way: -3.0 - 3.01 = -6.01. The 8 kHz row allows 0.3 dB on its true peak.
const SignalCase signalCases[] = {
    { "sine997Stereo48k", 2, 48000.0, 997.0, -20.0, 0.0, -20.0, -20.0, -20.0, 0.1, 0.1 },
    { "sine997Stereo44k1", 2, 44100.0, 997.0, -20.0, 0.0, -20.0, -20.0, -20.0, 0.1, 0.1 },
    { "sine997Stereo96k", 2, 96000.0, 997.0, -20.0, 0.0, -20.0, -20.0, -20.0, 0.1, 0.1 },
    { "sine997MonoAsDualMono", 1, 48000.0, 997.0, -20.0, 0.0, -20.0, -20.0, -20.0, 0.1, 0.1 },
    { "sine997Stereo8k", 2, 8000.0, 997.0, -20.0, 0.0, -20.0, -20.0, -20.0, 0.1, 0.3 },
    { "sine12kBetweenSamples", 2, 48000.0, 12000.0, -6.02, quarterPi, NAN, -6.02, -9.03, 0.0, 0.3 },
    { "sine12kLoudBetweenSamples", 2, 48000.0, 12000.0, -0.5, quarterPi, NAN, -0.5, -3.51, 0.0, 0.3 },
    { "sine11025At44k1", 1, 44100.0, 11025.0, -3.0, quarterPi, NAN, -3.0, -6.01, 0.0, 0.3 },
};

// The prefix LoudnessMeter groups these runs with the plain LoudnessMeter tests below in the test
// IDs.
INSTANTIATE_TEST_SUITE_P (LoudnessMeter, MeterReads, ::testing::ValuesIn (signalCases), tooltest::CaseName());

TEST (LoudnessMeter, SilenceHasNoLoudnessAndNoPeak)
{
    // JUCE does not clear a new AudioBuffer's samples, so the clear() is what turns this into five
    // seconds of stereo digital silence.
    juce::AudioBuffer<float> silence (2, 48000 * 5);
    silence.clear();
    const auto f = measure (silence, 48000.0);
    // Silence gives the none marker for all three level figures and a range of exactly zero.
    EXPECT_EQ (f.integratedLufs, LoudnessFigures::none);
    EXPECT_EQ (f.truePeakDbtp, LoudnessFigures::none);
    EXPECT_EQ (f.samplePeakDbfs, LoudnessFigures::none);
    EXPECT_EQ (f.rangeLu, 0.0);
}

TEST (LoudnessMeter, TwoLevelsTenLuApartHaveARangeOfTenLu)
{
    const double fs = 48000.0;
    // Twenty seconds at each level, so the joined programme is two equal halves 10 LU apart.
    const auto loud = tooltest::sine (2, (int) (20 * fs), fs, 997.0, -20.0);
    const auto quiet = tooltest::sine (2, (int) (20 * fs), fs, 997.0, -30.0);
    const auto f = measure (joined (loud, quiet), fs);
    EXPECT_NEAR (f.rangeLu, 10.0, 0.5);
    // The halves' energies stand in the ratio 1 to 0.1 and average to 0.55 of the loud half, so
    // the integrated figure is -20 + 10·log10(0.55), about -22.6 LUFS.
    EXPECT_NEAR (f.integratedLufs, -20.0 - 10.0 * std::log10 (2.0 / 1.1), 0.1) << "the mean energy of the two halves";
}

TEST (LoudnessMeter, ShortTermFollowsTheLastThreeSeconds)
{
    const double fs = 48000.0;
    // Each tone is added as a single block, six seconds and then four, and the short-term figure
    // is read after each one.
    LoudnessMeter meter (2, fs);
    const auto loud = tooltest::sine (2, (int) (6 * fs), fs, 997.0, -20.0);
    const auto quiet = tooltest::sine (2, (int) (4 * fs), fs, 997.0, -35.0);
    meter.add (loud, 0, loud.getNumSamples());
    EXPECT_NEAR (meter.shortTermLufs(), -20.0, 0.1);
    meter.add (quiet, 0, quiet.getNumSamples());
    // Four seconds of quiet is longer than the three-second window, so none of the loud tone is
    // left in it and the reading is the quiet level alone.
    EXPECT_NEAR (meter.shortTermLufs(), -35.0, 0.1);
}

//==================================================================================================
TEST (ActivityTimeline, HoldsAFixedNumberOfPointsHoweverLong)
{
    struct Case
    {
        double seconds, sampleRate;
        int block;
        // Compared with a tolerance of one point either way.
        size_t expectedPoints;
    };
    // Short programmes get a point every 100 ms; long ones spread the fixed number over the length.
    const Case cases[] = { { 2.0, 48000.0, 512, 20 }, { 3600.0, 8000.0, 512, (size_t) kt::tools::ActivityTimeline::defaultMaxPoints },
                           { 600.0, 44100.0, 4096, (size_t) kt::tools::ActivityTimeline::defaultMaxPoints },
                           { 10.0, 48000.0, 65536, 8 } };
    kt::ChainReadout published;
    LoudnessMeter in (1, 8000.0), out (1, 8000.0);
    for (const auto& c : cases)
    {
        // Programme length in samples; for example 3600 s at 8 kHz is 28,800,000.
        const auto total = (juce::int64) std::llround (c.seconds * c.sampleRate);
        kt::tools::ActivityTimeline timeline (total, c.sampleRate);
        // Once done passes total, the block size is clamped to zero, so the extra 5000 samples
        // arrive as empty blocks, and these must not add a point after the end.
        for (juce::int64 done = 0; done < total + 5000; done += c.block) // the latency flush is not part of it
            timeline.addBlock ((int) std::min<juce::int64> (c.block, std::max<juce::int64> (0, total - done)), published, in, out);

        const auto& points = timeline.points();
        SCOPED_TRACE (juce::String (c.seconds) + " s in blocks of " + juce::String (c.block));
        ASSERT_FALSE (points.empty());
        // 2 s at one point per 100 ms gives 20. In the 10 s case every 65536-sample block is
        // longer than 100 ms, and 480000 samples take 8 blocks (7 full and one of 21248), so 8
        // points are expected.
        EXPECT_NEAR ((double) points.size(), (double) c.expectedPoints, 1.0);
        // One point beyond capacity() is tolerated.
        EXPECT_LE ((int) points.size(), timeline.capacity() + 1);
        EXPECT_DOUBLE_EQ (points.back().seconds, c.seconds) << "the last point is the end of the programme";
        // Times must rise strictly, so no two points may share a time.
        for (size_t i = 1; i < points.size(); ++i)
            ASSERT_GT (points[i].seconds, points[i - 1].seconds);
    }
}

TEST (ActivityTimeline, KeepsTheLargestReductionOfEachInterval)
{
    kt::ChainReadout published;
    LoudnessMeter in (2, 48000.0), out (2, 48000.0);
    // 96000 samples at 4800 each make 20 intervals.
    kt::tools::ActivityTimeline timeline (48000 * 2, 48000.0); // a point every 4800 samples

    // 200 blocks of 480 samples, ten per interval; block 25 covers samples 12000 to 12479, inside
    // interval 2, which spans samples 9600 to 14399.
    for (int block = 0; block < 2 * 48000 / 480; ++block)
    {
        // One short block deep in the third interval reduces hard; everything else is quiet.
        const bool burst = block == 25;
        published.bandGainReductionDb[3] = burst ? 9.0f : 0.5f;
        published.truePeakReductionDb = burst ? 2.0f : 0.0f;
        // Rises by 0.1 dB per block, so block 10i+9 closes interval i at (10i+9)/10 dB, for
        // example 2.9 dB for point 2.
        published.agcGainDb = (float) block / 10.0f;
        timeline.addBlock (480, published, in, out);
    }

    const auto& points = timeline.points();
    ASSERT_EQ (points.size(), 20u);
    for (size_t i = 0; i < points.size(); ++i)
    {
        // Only point 2 holds the burst: its one block at 9 dB must outrank the other nine blocks'
        // 0.5 dB.
        EXPECT_FLOAT_EQ (points[i].bandDb[3], i == 2 ? 9.0f : 0.5f) << "point " << i;
        EXPECT_FLOAT_EQ (points[i].truePeakLimiterDb, i == 2 ? 2.0f : 0.0f) << "point " << i;
        EXPECT_FLOAT_EQ (points[i].agcGainDb, (float) (10 * i + 9) / 10.0f) << "the gain at the end of the interval";
        // The meters were never given audio, so the output loudness is negative infinity, not
        // zero.
        EXPECT_EQ (points[i].outputLufs, -std::numeric_limits<float>::infinity()) << "the meters heard nothing";
    }
}

//==================================================================================================
TEST (RenderReport, DurationsAndFigures)
{
    using kt::tools::durationText;
    using kt::tools::fixed;
    // Whole seconds after rounding: 59.6 becomes 60 and so "1:00"; hours appear only from 3600 s;
    // 3725.2 rounds to 3725, which is 1 h 2 min 5 s.
    EXPECT_EQ (durationText (0.0), "0:00");
    EXPECT_EQ (durationText (59.6), "1:00");
    EXPECT_EQ (durationText (754.0), "12:34");
    EXPECT_EQ (durationText (3600.0), "1:00:00");
    EXPECT_EQ (durationText (3725.2), "1:02:05");
    // One decimal place; -0.04 rounds to a negative zero, which must print without its sign.
    EXPECT_EQ (fixed (-0.04), "0.0") << "no minus zero";
    EXPECT_EQ (fixed (-14.26), "-14.3");
    EXPECT_EQ (fixed (LoudnessFigures::none), "-inf");
}

TEST (RenderReport, JsonHasNullWhereThereIsNoValueAndTheErrorOfAFailedFile)
{
    // Only the output's integrated loudness is set; the input figures are left as constructed, and
    // the test expects them to come out as null.
    kt::tools::FileReport silent;
    silent.ok = true;
    silent.inputName = "silence.wav";
    silent.sampleRate = 48000.0;
    silent.lengthInSamples = 48000;
    // Expected back as -23.46, rounded to two decimal places.
    silent.outputLoudness.integratedLufs = -23.456;

    // Sets only a name and an error; its ok flag is left as constructed and must read back as
    // false.
    kt::tools::FileReport broken;
    broken.inputName = "six.wav";
    broken.error = "'six.wav' has 6 channels";

    // The report is written to text and parsed back, so the checks see what a reader of the text
    // would see; a JSON null parses to a void var.
    const auto json = juce::JSON::parse (juce::JSON::toString (kt::tools::jsonReport ({}, { silent, broken })));
    const auto files = json["files"];
    ASSERT_EQ (files.size(), 2);
    EXPECT_TRUE (files[0]["loudness"]["input"]["integratedLufs"].isVoid()) << "-inf is not JSON: null";
    EXPECT_TRUE (files[0]["loudness"]["input"]["truePeakDbtp"].isVoid());
    EXPECT_DOUBLE_EQ ((double) files[0]["loudness"]["output"]["integratedLufs"], -23.46);
    // lengthInSamples over sampleRate: 48000 / 48000 = 1.0.
    EXPECT_EQ ((double) files[0]["seconds"], 1.0);

    EXPECT_FALSE ((bool) files[1]["ok"]);
    EXPECT_EQ (files[1]["error"].toString(), "'six.wav' has 6 channels");
    // A failed file carries its error text and no loudness object at all.
    EXPECT_FALSE (files[1].hasProperty ("loudness"));
}
} // namespace
