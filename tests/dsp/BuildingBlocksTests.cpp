/*
 * Checks the DSP building blocks against values worked out independently. Biquad designs are
 * checked by their steady-state gain at a probe frequency at three sample rates, and the
 * first-order allpass by gain and phase. The delay line is checked by where an impulse lands and
 * by agreement between its per-sample, paired and per-channel runs. The crossover tree and LR4
 * allpass are checked against scalar sections and an exact double-precision allpass, and the
 * sliding minimum against a brute-force minimum; then come the decibel, one-pole and vector
 * helpers. Where two code paths must compute the same thing, results are compared bit for bit;
 * where they are compared with analytic values, within a tolerance.
 */
#include "TestSignals.h"
#include "dsp/Biquad.h"
#include "dsp/DspMath.h"
#include "dsp/FirstOrderAllpass.h"
#include "dsp/SlidingMinimum.h"
#include "dsp/CrossoverTree.h"
#include "dsp/StereoDelayLine.h"
#include "dsp/StereoLR4.h"
#include "dsp/VectorMath.h"

#include <gtest/gtest.h>

#include <functional>
#include <array>
#include <limits>

namespace
{
using testsig::toneLevelDb;

// 1/√2, the Q of a Butterworth second-order section, whose corner lies 3.01 dB down.
constexpr float kButterworthQ = 0.70710678f;

/** Steady-state gain in dB of a filter for a sine at hz (one second of signal, second half measured). */
template <typename Filter>
double gainDb (Filter filter, double hz, double fs)
{
    // The filter is taken by value, so the caller's object is left as it was and each probe starts
    // from the same state.
    auto x = testsig::sine (hz, fs, (size_t) fs, 0.5f);
    for (auto& v : x)
        v = filter.process (v);
    // Subtracting the input's own level makes the result a gain, so a pass-through reads 0 dB.
    return toneLevelDb (x, hz, fs) - testsig::toDb (0.5);
}

// One design, applied at the test's sample rate, plus the frequency to probe and the gain expected
// there within a tolerance.
struct BiquadCase
{
    const char* name;
    std::function<void (kt::Biquad&, double)> design;
    double probeHz;
    double expectedDb;
    double toleranceDb;
};

// Parameterised over a case and a sample rate, so each design is checked at every rate.
class BiquadResponse : public ::testing::TestWithParam<std::tuple<BiquadCase, double>> {};

TEST_P (BiquadResponse, MatchesTheAnalyticGain)
{
    const auto& [c, fs] = GetParam();
    kt::Biquad b;
    c.design (b, fs);
    EXPECT_NEAR (gainDb (b, c.probeHz, fs), c.expectedDb, c.toleranceDb) << c.name << " at " << fs << " Hz";
}

const BiquadCase biquadCases[] = {
    { "high-pass at its corner", [] (kt::Biquad& b, double fs) { b.setHighPass (1000.0f, kButterworthQ, fs); }, 1000.0, -3.0103, 0.01 },
    { "low-pass at its corner", [] (kt::Biquad& b, double fs) { b.setLowPass (1000.0f, kButterworthQ, fs); }, 1000.0, -3.0103, 0.01 },
    { "high-pass a decade above", [] (kt::Biquad& b, double fs) { b.setHighPass (100.0f, kButterworthQ, fs); }, 1000.0, 0.0, 0.01 },
    { "high-pass an octave below (12 dB/oct)", [] (kt::Biquad& b, double fs) { b.setHighPass (80.0f, kButterworthQ, fs); }, 40.0, -12.30, 0.05 },
    { "low shelf far below its corner", [] (kt::Biquad& b, double fs) { b.setLowShelf (140.0f, -6.0f, fs); }, 10.0, -6.0, 0.1 },
    { "low shelf at its corner is half the gain", [] (kt::Biquad& b, double fs) { b.setLowShelf (140.0f, -6.0f, fs); }, 140.0, -3.0, 0.05 },
    { "low shelf far above its corner", [] (kt::Biquad& b, double fs) { b.setLowShelf (140.0f, -6.0f, fs); }, 8000.0, 0.0, 0.02 },
    { "peaking at its centre", [] (kt::Biquad& b, double fs) { b.setPeaking (2800.0f, 1.5f, 0.8f, fs); }, 2800.0, 1.5, 0.01 },
    { "peaking far from its centre", [] (kt::Biquad& b, double fs) { b.setPeaking (2800.0f, 1.5f, 0.8f, fs); }, 50.0, 0.0, 0.02 },
    { "a corner above 0.49 fs is held there: still a working low-pass", [] (kt::Biquad& b, double fs) { b.setLowPass (1.0e6f, kButterworthQ, fs); }, 1000.0, 0.0, 0.01 },
    { "a corner of 0 Hz is held at 1 Hz: still a working high-pass", [] (kt::Biquad& b, double fs) { b.setHighPass (0.0f, kButterworthQ, fs); }, 1000.0, 0.0, 0.01 },
};

// Combine crosses the 11 cases with 3 rates, giving 33 tests.
INSTANTIATE_TEST_SUITE_P (Shapes, BiquadResponse,
                          ::testing::Combine (::testing::ValuesIn (biquadCases), ::testing::Values (44100.0, 48000.0, 96000.0)));

TEST (Biquad, NewSectionPassesTheSignalUnchanged)
{
    // Without a design call a section returns each input exactly, 3.0 above full scale included.
    kt::Biquad b;
    for (float x : { 0.5f, -1.0f, 0.25f, 0.0f, 3.0f })
        EXPECT_EQ (b.process (x), x);
}

TEST (Biquad, ResetClearsStateButKeepsTheDesign)
{
    kt::Biquad b;
    b.setLowPass (500.0f, kButterworthQ, 48000.0);
    // 100 samples of constant input charge the state, so reset has something to clear.
    for (int i = 0; i < 100; ++i)
        b.process (1.0f);
    const auto b0 = b.b0;
    b.reset();
    EXPECT_EQ (b.z1, 0.0f);
    EXPECT_EQ (b.z2, 0.0f);
    EXPECT_EQ (b.b0, b0);
    // With both state values at zero, the first output of a unit input equals b0, which also shows
    // that the coefficients survived the reset.
    EXPECT_FLOAT_EQ (b.process (1.0f), b0);
}

TEST (FirstOrderAllpass, KeepsMagnitudeAndTurnsNinetyDegreesAtItsBreak)
{
    const double fs = 48000.0;
    for (double breakHz : { 240.0, 720.0, 2100.0 })
    {
        for (double probe : { 50.0, breakHz, 5000.0 })
        {
            kt::FirstOrderAllpass ap;
            ap.setBreakFrequency ((float) breakHz, fs);
            // Magnitude must stay flat well below, at and well above the break.
            EXPECT_NEAR (gainDb (ap, probe, fs), 0.0, 0.01) << breakHz << " Hz section at " << probe << " Hz";
        }

        kt::FirstOrderAllpass ap;
        ap.setBreakFrequency ((float) breakHz, fs);
        auto x = testsig::sine (breakHz, fs, (size_t) fs);
        const auto in = x;
        for (auto& v : x)
            v = ap.process (v);
        // Samples in floor(breakHz / 2) whole periods: for 240 Hz, 120 periods × 200 samples =
        // 24000; 720 Hz and 2100 Hz also give 24000, half a second taken from the end, where the
        // start-up has died away.
        const auto count = (size_t) std::lround (std::floor (0.5 * breakHz) * fs / breakHz);
        const auto phaseIn = testsig::measureTone (in, breakHz, fs, in.size() - count, count).phase;
        const auto phaseOut = testsig::measureTone (x, breakHz, fs, x.size() - count, count).phase;
        // remainder wraps the difference into ±π; only the size of the shift is checked, so the
        // sign the section turns by doesn't matter.
        auto shift = std::remainder (phaseOut - phaseIn, testsig::kTwoPi) * 180.0 / 3.141592653589793;
        EXPECT_NEAR (std::abs (shift), 90.0, 0.05) << breakHz;
    }
}

TEST (StereoDelayLine, DelaysByExactlyTheSetNumberOfSamples)
{
    // Delays up to the capacity of 100 given to prepare, 100 itself included; an impulse at sample
    // 3 must peak at 3 + delay in both channels.
    for (int delay : { 0, 1, 7, 64, 100 })
    {
        kt::StereoDelayLine line;
        line.prepare (100, delay);
        std::vector<float> left, right;
        for (int n = 0; n < 300; ++n)
        {
            const auto out = line.process ({ n == 3 ? 1.0f : 0.0f, n == 3 ? -0.5f : 0.0f });
            left.push_back (out.left);
            right.push_back (out.right);
        }
        EXPECT_EQ (testsig::peakIndex (left), (size_t) (3 + delay)) << delay;
        EXPECT_EQ (testsig::peakIndex (right), (size_t) (3 + delay)) << delay;
        // The right impulse keeps its exact value of -0.5 through the line.
        EXPECT_EQ (right[(size_t) (3 + delay)], -0.5f);
    }
}

TEST (StereoDelayLine, LimitsTheDelayToItsCapacityAndPassesThroughUntilSized)
{
    kt::StereoDelayLine line;
    // Before prepare, the line returns its input unchanged.
    EXPECT_EQ (line.process ({ 0.25f, -0.75f }).left, 0.25f);
    EXPECT_EQ (line.process ({ 0.25f, -0.75f }).right, -0.75f);

    // A delay above the capacity is held at the capacity, and a negative one at 0.
    line.prepare (10, 50);
    EXPECT_EQ (line.getDelay(), 10);
    line.prepare (10, -3);
    EXPECT_EQ (line.getDelay(), 0);
}

TEST (StereoDelayLine, ResetForgetsTheSignal)
{
    kt::StereoDelayLine line;
    line.prepare (16, 4);
    for (int n = 0; n < 4; ++n)
        line.process ({ 1.0f, 1.0f });
    // The four ones are still inside the line, due out within the next four samples; after reset,
    // all eight following outputs must be zero.
    line.reset();
    for (int n = 0; n < 8; ++n)
        EXPECT_EQ (line.process ({ 0.0f, 0.0f }).left, 0.0f);
}

TEST (StereoDelayLine, ARunInPlaceIsThePairsOneAtATime)
{
    const auto x = testsig::noise (500, 0.5f, 11u);
    for (int delay : { 0, 1, 48, 100 })
    {
        kt::StereoDelayLine single, pairs, channels;
        for (auto* line : { &single, &pairs, &channels })
            line->prepare (100, delay);
        size_t at = 0;
        // The run lengths add up to the 500 noise samples; runs of 200 and 125 exceed the capacity
        // of 100, and the short runs land the wrap at varied places.
        for (int length : { 1, 64, 7, 100, 3, 200, 125 })
        {
            std::vector<kt::StereoSample> run;
            std::vector<float> left, right;
            for (size_t i = at; i < at + (size_t) length; ++i)
            {
                run.push_back ({ x[i], -x[i] });
                left.push_back (x[i]);
                right.push_back (-x[i]);
            }
            // Both run forms overwrite their buffers in place, and each must equal one-at-a-time
            // processing of the same samples.
            pairs.process (run.data(), length);
            channels.process (left.data(), right.data(), length);
            for (size_t i = 0; i < (size_t) length; ++i)
            {
                const auto expected = single.process ({ x[at + i], -x[at + i] });
                ASSERT_EQ (run[i].left, expected.left) << "delay " << delay;
                ASSERT_EQ (run[i].right, expected.right) << "delay " << delay;
                ASSERT_EQ (left[i], expected.left) << "delay " << delay;
                ASSERT_EQ (right[i], expected.right) << "delay " << delay;
            }
            at += (size_t) length;
        }
    }
}

TEST (CrossoverTree, EqualsTheSplitsAndAllpassesOneSectionAtATime)
{
    // The vector lanes compute exactly what the scalar sections do, band for band.
    constexpr double fs = 44100.0;
    // Four crossover frequencies split the signal into five bands.
    const std::array<float, 4> hz { 120.0f, 420.0f, 1600.0f, 5200.0f };
    kt::CrossoverTree tree;
    tree.prepare (hz, fs);
    std::array<kt::StereoLR4Split, 4> split;
    for (size_t k = 0; k < 4; ++k)
        split[k].setFrequency (hz[k], fs);
    std::array<kt::StereoLR4Allpass, 6> allpass; // band 0: 420, 1600, 5200; band 1: 1600, 5200; band 2: 5200
    const float allpassHz[6] = { 420.0f, 1600.0f, 5200.0f, 1600.0f, 5200.0f, 5200.0f };
    for (size_t k = 0; k < 6; ++k)
        allpass[k].setFrequency (allpassHz[k], fs);

    auto left = testsig::noise (640, 0.7f, 21u), right = testsig::noise (640, 0.7f, 22u);
    kt::CrossoverTree::BandRuns bands {};
    // Blocks of 64 samples, ten of them over the 640 noise samples.
    for (size_t start = 0; start < left.size(); start += 64)
    {
        tree.process (left.data() + start, right.data() + start, 64, bands);
        for (size_t i = 0; i < 64; ++i)
        {
            std::array<kt::StereoSample, 5> band;
            kt::StereoSample rest;
            // The reference splits in series: each split's low output is a band, and its high
            // output feeds the next split; the last split's high output is band 4.
            split[0].process ({ left[start + i], right[start + i] }, band[0], rest);
            split[1].process (rest, band[1], rest);
            split[2].process (rest, band[2], rest);
            split[3].process (rest, band[3], band[4]);
            // Each lower band goes through allpasses at the higher crossover frequencies, in
            // rising order, so it carries the same phase turns as the bands split after it.
            band[0] = allpass[2].process (allpass[1].process (allpass[0].process (band[0])));
            band[1] = allpass[4].process (allpass[3].process (band[1]));
            band[2] = allpass[5].process (band[2]);
            for (size_t b = 0; b < 5; ++b)
            {
                ASSERT_EQ (bands[b][i].left, band[b].left) << "band " << b << ", sample " << start + i;
                ASSERT_EQ (bands[b][i].right, band[b].right) << "band " << b << ", sample " << start + i;
            }
        }
    }
}

TEST (StereoLR4Allpass, EqualsTheSumOfTheSplitsBands)
{
    // One second-order allpass does the work of the four sections of the split it stands for: both
    // follow the exact (double precision) second-order allpass, the single section no less closely
    // than the sum of the split's bands (at low corners far more closely).
    for (auto [hz, fs] : { std::pair { 120.0f, 48000.0 }, std::pair { 1600.0f, 44100.0 }, std::pair { 5200.0f, 96000.0 } })
    {
        kt::StereoLR4Split split;
        kt::StereoLR4Allpass allpass;
        split.setFrequency (hz, fs);
        allpass.setFrequency (hz, fs);

        const double w = testsig::kTwoPi * hz / fs, cosW = std::cos (w), alpha = std::sin (w) / (2.0 * 0.7071067811865476);
        // A second-order allpass mirrors its numerator in its denominator (a1 = b1, a2 = b0, b2 =
        // 1), so b0 and b1 define it; the 0.7071 in alpha sets Q to 1/√2.
        const double b0 = (1.0 - alpha) / (1.0 + alpha), b1 = -2.0 * cosW / (1.0 + alpha);
        double z1 = 0.0, z2 = 0.0;

        const auto x = testsig::noise (20000, 0.8f, 5u);
        double allpassError = 0.0, splitError = 0.0, power = 0.0;
        for (size_t n = 0; n < x.size(); ++n)
        {
            // Transposed direct form II with those mirrored coefficients, run in double precision
            // as the reference.
            const double exact = b0 * x[n] + z1;
            z1 = b1 * x[n] - b1 * exact + z2;
            z2 = x[n] - b0 * exact;

            kt::StereoSample low, high;
            split.process ({ x[n], -x[n] }, low, high);
            const auto y = allpass.process ({ x[n], -x[n] });
            allpassError = std::max (allpassError, std::abs (y.left - exact));
            splitError = std::max (splitError, std::abs (low.left + high.left - exact));
            // The right input is the negated left, so the right output must be exactly the negated
            // left output.
            EXPECT_EQ (y.right, -y.left);
            power += (double) y.left * y.left;
        }
        EXPECT_LT (allpassError, 1.0e-4) << hz << " Hz at " << fs;
        // The 4e-6 floor keeps the comparison from failing where the split's own error is only
        // float rounding.
        EXPECT_LE (allpassError, std::max (splitError, 4.0e-6)) << hz << " Hz at " << fs;
        // 20000 · 0.8² / 3 is the power of values spread evenly over ±0.8; a flat response keeps
        // it within 3 %.
        EXPECT_NEAR (power, 20000.0 * 0.8 * 0.8 / 3.0, 0.03 * power) << "flat: the noise keeps its power";
    }
}

TEST (SlidingMinimum, IsTheSmallestOfTheLastNValues)
{
    // Runs of equal values, rising and falling ramps and noise, against the minimum worked out in full.
    auto values = testsig::noise (3000, 1.0f, 77u);
    // A run of equal values tests ties; the rising ramp keeps its oldest value as the minimum, and
    // the falling ramp its newest.
    for (size_t k = 1000; k < 1200; ++k)
        values[k] = 0.25f;
    for (size_t k = 1200; k < 1600; ++k)
        values[k] = (float) k * 0.001f;
    for (size_t k = 1600; k < 2000; ++k)
        values[k] = -(float) k * 0.001f;

    for (int window : { 1, 2, 5, 58, 73 })
    {
        kt::SlidingMinimum minimum;
        minimum.prepare (window);
        // The second pass follows reset and must give the same answers, so reset has to forget
        // every earlier value.
        for (int pass = 0; pass < 2; ++pass, minimum.reset())
            for (size_t n = 0; n < values.size(); ++n)
            {
                // The window's first index; until window values have arrived, it stays at 0 and
                // the minimum covers everything seen so far.
                const size_t first = n + 1 >= (size_t) window ? n + 1 - (size_t) window : 0;
                const float expected = *std::min_element (values.begin() + (long) first, values.begin() + (long) n + 1);
                ASSERT_EQ (minimum.push (values[n]), expected) << "window " << window << ", sample " << n;
            }
    }
}

TEST (SlidingMinimum, APushRepeatedIsThatManyPushes)
{
    // Noise with, now and then, a value below all of it pushed once and then k times more at once:
    // the window must answer every later push as k single pushes would have left it.
    const auto values = testsig::noise (4000, 1.0f, 78u);
    for (int window : { 1, 3, 58 })
        for (int k : { 1, 2, 57, 58, 59, 200 })
        {
            kt::SlidingMinimum bulk, single;
            bulk.prepare (window);
            single.prepare (window);
            for (size_t n = 0; n < values.size(); ++n)
            {
                if (n % 97 == 0)
                {
                    // Between -1.5 and -1.506, below every value of the amplitude-1 noise.
                    const float low = -1.5f - 0.001f * (float) (n % 7);
                    ASSERT_EQ (bulk.push (low), single.push (low));
                    // Right after low was pushed, the window holds nothing below it; this is the
                    // state in which pushRepeated is used here.
                    ASSERT_TRUE (bulk.nothingBelow (low));
                    // The k values 57, 58 and 59 sit around the window of 58, and 200 far beyond
                    // it, so repeats that partly fill, exactly fill and overfill the window are
                    // all covered.
                    bulk.pushRepeated (low, k);
                    for (int j = 0; j < k; ++j)
                        single.push (low);
                }
                ASSERT_EQ (bulk.push (values[n]), single.push (values[n])) << "window " << window << ", k " << k << ", sample " << n;
            }
        }
}

TEST (DspMath, DecibelConversionsAndTheirFloor)
{
    // -6.0206 dB is 20·log10(0.5).
    EXPECT_NEAR (kt::dbToGain (-6.0206f), 0.5f, 1.0e-5f);
    EXPECT_NEAR (kt::dbToGain (20.0f), 10.0f, 1.0e-4f);
    EXPECT_NEAR (kt::gainToDb (0.1f), -20.0f, 1.0e-4f);
    // Zero and negative gains give the -180 dB floor rather than an infinity or NaN.
    EXPECT_NEAR (kt::gainToDb (0.0f), -180.0f, 1.0e-3f);
    EXPECT_NEAR (kt::gainToDb (-1.0f), -180.0f, 1.0e-3f);
}

TEST (DspMath, OnePoleReachesOneMinusOneOverEAfterItsTimeConstant)
{
    const double fs = 48000.0;
    const float c = kt::onePoleCoefficient (0.02, fs);
    float v = 0.0f;
    // 0.02 s at 48 kHz is 960 samples, one time constant, after which a unit step reaches 1 − 1/e,
    // about 0.632.
    for (int n = 0; n < 960; ++n)
        v = c * v + (1.0f - c) * 1.0f;
    EXPECT_NEAR (v, 1.0f - std::exp (-1.0f), 1.0e-3f);

    // Anything shorter than a sample acts as one sample.
    EXPECT_FLOAT_EQ (kt::onePoleCoefficient (0.0, fs), std::exp (-1.0f));
    EXPECT_FLOAT_EQ (kt::onePoleCoefficientMs (-5.0, fs), std::exp (-1.0f));
}
} // namespace

TEST (VectorMath, AllFiniteFindsANaNOrAnInfinityAnywhere)
{
    // Runs of every length up to past a few vectors, the bad value at every place in either array:
    // in whole vectors and in the tail alike.
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };
    for (int n : { 0, 1, 7, 16, 33, 64 })
    {
        // Large finite values such as -1e30 must still count as finite.
        std::vector<float> a ((size_t) n, 0.5f), b ((size_t) n, -1.0e30f);
        EXPECT_TRUE (kt::allFinite (a.data(), b.data(), n)) << n;
        for (int at = 0; at < n; ++at)
            for (float value : bad)
                for (auto* array : { &a, &b })
                {
                    // The old value is put back after each check, so every check sees exactly one
                    // bad entry.
                    const float kept = (*array)[(size_t) at];
                    (*array)[(size_t) at] = value;
                    ASSERT_FALSE (kt::allFinite (a.data(), b.data(), n)) << n << " at " << at << " " << value;
                    (*array)[(size_t) at] = kept;
                }
    }
}

TEST (VectorMath, AllZeroSeesAnyValueButZero)
{
    // Zeros of either sign pass; the smallest normal value, a NaN or an infinity anywhere does not.
    const float notZero[] = { std::numeric_limits<float>::min(), -1.0e-30f, std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity() };
    for (int n : { 0, 1, 15, 16, 17, 160 })
    {
        std::vector<float> x ((size_t) n, 0.0f);
        // Negative zeros at every other place must also pass as zero.
        for (size_t k = 0; k < x.size(); k += 2)
            x[k] = -0.0f;
        EXPECT_TRUE (kt::allZero (x.data(), n)) << n;
        for (int at = 0; at < n; ++at)
            for (float value : notZero)
            {
                x[(size_t) at] = value;
                ASSERT_FALSE (kt::allZero (x.data(), n)) << n << " at " << at << " " << value;
                x[(size_t) at] = 0.0f;
            }
    }
}

TEST (VectorMath, AConvolutionsOutputIsTheSameWhereverItFalls)
{
    // A 37-tap filter over noise: the whole run at once, every output on its own, and three filters
    // over the same input at once must agree bit for bit; all of them agree with the sum worked out
    // in double precision.
    constexpr int taps = 37, n = 64;
    // The input holds taps − 1 samples of history before the first output and kConvolutionPadding
    // samples after the last.
    const auto input = testsig::noise ((size_t) (taps - 1 + n + kt::kConvolutionPadding), 1.0f, 91u);
    // With 36 samples of history before x, x[j − k] stays inside the buffer even for j = 0, k =
    // 36.
    const float* x = input.data() + taps - 1;
    std::array<std::vector<float>, 3> h;
    for (size_t g = 0; g < h.size(); ++g)
        h[g] = testsig::noise ((size_t) taps, 0.2f, 92u + (unsigned) g);

    std::array<std::vector<float>, 3> together;
    for (auto& y : together)
        y.assign ((size_t) n, 0.0f);
    const float* const filters[3] = { h[0].data(), h[1].data(), h[2].data() };
    float* const outputs[3] = { together[0].data(), together[1].data(), together[2].data() };
    kt::convolveThree (filters, taps, x, outputs, n);

    for (size_t g = 0; g < h.size(); ++g)
    {
        std::vector<float> whole ((size_t) n), single ((size_t) n);
        kt::convolve (h[g].data(), taps, x, whole.data(), n);
        for (int j = 0; j < n; ++j)
            kt::convolve (h[g].data(), taps, x + j, single.data() + j, 1);
        for (int j = 0; j < n; ++j)
        {
            double reference = 0.0;
            for (int k = 0; k < taps; ++k)
                reference += (double) h[g][(size_t) k] * (double) x[j - k];
            ASSERT_NEAR (whole[(size_t) j], reference, 1.0e-5) << "filter " << g << ", output " << j;
            // A one-output call starting at x + j must match the whole run bit for bit, and so
            // must the three-filter call.
            ASSERT_EQ (single[(size_t) j], whole[(size_t) j]) << "filter " << g << ", output " << j;
            ASSERT_EQ (together[g][(size_t) j], whole[(size_t) j]) << "filter " << g << ", output " << j;
        }
    }
}
