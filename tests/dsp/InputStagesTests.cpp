// Input trim, input high-pass, phase rotator and auto input, measured through the chain.

#include "ChainTestUtils.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using namespace chaintest;
// The sample rate for every chain here; the click bound below and the seconds-to-samples counts
// depend on it.
constexpr double fs = 48000.0;
constexpr int kBroadcast = 1, kDance = 6, kTalk = 7;

TEST (InputHighPass, SwitchedOffPassesTheTrimmedInputBitExactly)
{
    kt::BroadcastChain off, on;
    prepareWithOnly (off, fs, kTalk, {});
    prepareWithOnly (on, fs, kTalk, { kt::stageInputHpf });
    EXPECT_TRUE (tapsReadAlike (off, kt::tapInputTrim, kt::tapInputHpf));
    EXPECT_FALSE (tapsReadAlike (on, kt::tapInputTrim, kt::tapInputHpf));
}

// The expected values match a second-order Butterworth high-pass with its corner at 80 Hz: at 40
// Hz the power gain is 0.5^4 / (1 + 0.5^4), which is -12.30 dB, and at the corner it is -3.01 dB.
TEST (InputHighPass, TalkCutsFortyHertzByTwelveDbAndLeavesOneKilohertz)
{
    struct Case
    {
        double hz;
        double expectedDb;
        double tolerance;
    };
    for (auto c : { Case { 40.0, -12.30, 0.05 }, Case { 1000.0, 0.0, 0.01 }, Case { 80.0, -3.01, 0.02 } })
        EXPECT_NEAR (stageGainDb (kt::stageInputHpf, c.hz, kTalk), c.expectedDb, c.tolerance) << c.hz;
}

TEST (InputHighPass, PresetChangeRedesignsWithoutAClick)
{
    // A 1 kHz sine's largest step between samples is 2 pi f / fs times its amplitude; clearing the
    // filter state at the change would jump far beyond that.
    kt::BroadcastChain chain;
    prepareWithOnly (chain, fs, kBroadcast, { kt::stageInputHpf });
    const auto in = testsig::sine (1000.0, fs, 48000, 0.1f);
    std::vector<float> out;
    for (size_t n = 0; n < in.size(); ++n)
    {
        // A 1 kHz sine at 48 kHz has a 48-sample period, so 17 samples past a multiple of 48 the
        // preset change lands well away from a zero crossing, where a state reset would show most.
        if (n == 24000 + 17)
        {
            chaintest::control (chain, [&] (kt::ChainControls& c) { c.preset = kTalk; });
        }
        out.push_back (chain.process ({ in[n], in[n] }).left);
    }
    // Amplitude and steps are taken from sample 12000 on, so the start-up transient of the chain
    // does not count.
    const double amplitude = testsig::peak (out, 12000);
    double largestStep = 0.0;
    for (size_t n = 12000; n < out.size(); ++n)
        largestStep = std::max (largestStep, (double) std::abs (out[n] - out[n - 1]));
    // With amplitude 0.1 the bound is about 0.1 * 0.131, plus 5 % margin for the filter's own
    // slight change in level.
    EXPECT_LT (largestStep, amplitude * testsig::kTwoPi * 1000.0 / fs * 1.05);
}

TEST (PhaseRotator, LeavesTheMagnitudeOfSteadySinesUnchanged)
{
    for (double hz : { 50.0, 240.0, 720.0, 2100.0, 9000.0 })
        EXPECT_NEAR (stageGainDb (kt::stagePhase, hz, kBroadcast), 0.0, 0.01) << hz;
}

TEST (PhaseRotator, SwitchingIsImmediateAndContinuesFromLiveState)
{
    kt::BroadcastChain on, off;
    prepareWithOnly (on, fs, kBroadcast, { kt::stagePhase });
    prepareWithOnly (off, fs, kBroadcast, {});
    EXPECT_TRUE (tapsReadAlike (off, kt::tapInputHpf, kt::tapPhaseRotator));

    const auto in = testsig::noise (8000, 0.4f);
    std::vector<float> a, b;
    for (size_t n = 0; n < in.size(); ++n)
    {
        // Switch the rotator in on the second chain: from then on the two agree exactly, once the
        // stages after it have forgotten the earlier difference.
        if (n == 2000)
            chaintest::control (off, [] (kt::ChainControls& c) { c.stages[kt::stagePhase] = true; });
        a.push_back (on.process ({ in[n], in[n] }).left);
        b.push_back (off.process ({ in[n], in[n] }).left);
    }
    // The input sample at which the switch happened reaches the output totalLatency samples later.
    const size_t switchedAtOutput = 2000 + (size_t) on.totalLatency;
    // Just before that point the outputs must differ; otherwise the exact match that follows would
    // prove nothing.
    EXPECT_NE (a[switchedAtOutput - 1], b[switchedAtOutput - 1]);
    // The 200-sample margin lets later stages settle; exact equality after it shows the
    // switched-in rotator produced the same output as the one that ran all along.
    for (size_t n = switchedAtOutput + 200; n < in.size(); ++n)
        ASSERT_EQ (a[n], b[n]) << n;
}

//==================================================================================================
// Auto input. BROADCAST's AGC wants -18 dBFS at ratio 3.5, so a tone whose weighted level is L asks
// for a gain of (-18 - L) * (1 - 1 / 3.5); the tone level picks which rate band the AGC sits in.

struct AutoRateCase
{
    // The sign gives the direction: positive asks the AGC to raise the level.
    double agcGainDb;   // the AGC correction the tone asks for
    double trimDbPerSec; // expected trim speed (+ rise, - fall)
};

class AutoInputRate : public ::testing::TestWithParam<AutoRateCase> {};

TEST_P (AutoInputRate, FollowsTheAgcCorrectionByBand)
{
    const auto c = GetParam();
    kt::BroadcastChain chain;
    prepareWithOnly (chain, fs, kBroadcast, { kt::stageAgc });
    // The level is solved from the AGC formula; for 12 dB, 12 / (1 - 1/3.5) = 16.8, giving a tone
    // at -34.8 dB.
    const double levelDb = -18.0 - c.agcGainDb / (1.0 - 1.0 / 3.5);
    // The sqrt(2) sets the sine's peak so that its RMS equals levelDb.
    SineSource tone { 750.0, dbToLinear (levelDb) * std::sqrt (2.0f) };
    tone.run (chain, 6.0); // let the AGC settle
    ASSERT_NEAR (chain.agc.gainDb, c.agcGainDb, 0.5);

    chaintest::control (chain, [] (kt::ChainControls& controls) { controls.autoInput = true; });
    // Starting the auto trim from the current trim means the measured change comes only from the
    // two seconds that follow.
    chain.inputTrim.autoTrimDb = chain.inputTrim.trimDb;
    const float before = chain.inputTrim.autoTrimDb;
    tone.run (chain, 2.0);
    EXPECT_NEAR ((chain.inputTrim.autoTrimDb - before) / 2.0, c.trimDbPerSec, 0.02) << "AGC at " << c.agcGainDb << " dB";
}

// Falls run faster than rises of the same size: a 12 dB correction rises at 0.42 dB/s and falls at
// 0.8 dB/s.
INSTANTIATE_TEST_SUITE_P (Bands, AutoInputRate,
                          ::testing::Values (AutoRateCase { 12.0, 0.42 }, AutoRateCase { 6.0, 0.26 }, AutoRateCase { 3.0, 0.16 },
                                             AutoRateCase { 1.6, 0.09 }, AutoRateCase { 0.0, 0.0 }, AutoRateCase { -1.6, -0.18 },
                                             AutoRateCase { -3.0, -0.30 }, AutoRateCase { -6.0, -0.48 }, AutoRateCase { -12.0, -0.8 }));

TEST (AutoInput, TrimNeverLeavesPlusMinusEighteenDb)
{
    // Each case starts 0.05 dB inside a limit and plays a tone that pushes past it; exact equality
    // requires the trim to be clamped at 18 dB, not to overshoot.
    for (auto [start, levelDb, limit] : { std::tuple { 17.95f, -45.0, 18.0f }, std::tuple { -17.95f, 30.0, -18.0f } })
    {
        kt::BroadcastChain chain;
        prepareWithOnly (chain, fs, kBroadcast, { kt::stageAgc });
        chaintest::control (chain, [] (kt::ChainControls& controls) { controls.autoInput = true; });
        chain.inputTrim.autoTrimDb = start;
        SineSource { 750.0, dbToLinear (levelDb) }.run (chain, 3.0);
        EXPECT_EQ (chain.inputTrim.autoTrimDb, limit);
    }
}

// The readout codes used here are 0 for off, 1 for adjusting and 2 for settled.
TEST (AutoInput, ReportsSettledAfterMoreThanFourSecondsNearZeroCorrection)
{
    kt::BroadcastChain chain;
    prepareWithOnly (chain, fs, kBroadcast, { kt::stageAgc });
    SineSource tone { 750.0, dbToLinear (-18.0) * std::sqrt (2.0f) };
    tone.run (chain, 3.0);
    chaintest::control (chain, [] (kt::ChainControls& controls) { controls.autoInput = true; });
    chain.inputTrim.autoTrimDb = chain.inputTrim.trimDb;

    // After 3.9 s of a tone needing no correction the state is still adjusting; after 4.4 s it is
    // settled.
    tone.run (chain, 3.9);
    EXPECT_EQ (chain.readout().autoInputState, 1.0f);
    tone.run (chain, 0.5);
    EXPECT_EQ (chain.readout().autoInputState, 2.0f);

    // A loud stretch (the AGC then cuts by more than 1 dB) drops it back to adjusting.
    SineSource loud { 750.0, 0.9f };
    loud.run (chain, 1.5);
    EXPECT_EQ (chain.readout().autoInputState, 1.0f);

    chaintest::control (chain, [&] (kt::ChainControls& c) { c.autoInput = false; });
    // One processed sample is enough for the readout to reflect the control change.
    chain.process ({});
    EXPECT_EQ (chain.readout().autoInputState, 0.0f);
    EXPECT_EQ (chain.readout().autoInputOn, 0.0f);
}

TEST (AutoInput, LowInputWarningAfterSixSecondsOfSilenceClearedAfterThreeOfProgramme)
{
    // Both settings are run because the low-input warning must not depend on auto input.
    for (bool autoOn : { true, false })
    {
        kt::BroadcastChain chain;
        prepareWithOnly (chain, fs, kBroadcast, { kt::stageAgc });
        chaintest::control (chain, [&] (kt::ChainControls& c) { c.autoInput = autoOn; });

        // At 6.0 s of silence the warning is still off; after 6.5 s it is on.
        runSilence (chain, 6.0);
        EXPECT_EQ (chain.readout().lowInputWarning, 0.0f) << autoOn;
        runSilence (chain, 0.5);
        EXPECT_EQ (chain.readout().lowInputWarning, 1.0f) << autoOn;

        SineSource programme { 750.0, 0.1f };
        // At 2.9 s of programme the warning still shows; by 3.4 s it has cleared.
        programme.run (chain, 2.9);
        EXPECT_EQ (chain.readout().lowInputWarning, 1.0f) << autoOn;
        programme.run (chain, 0.5);
        EXPECT_EQ (chain.readout().lowInputWarning, 0.0f) << autoOn;
    }
}

TEST (AutoInput, CountersSaturateInsteadOfWrapping)
{
    // Weeks of silence: the warning must stay on, not go out when a counter overflows.
    kt::BroadcastChain chain;
    prepareWithOnly (chain, fs, kBroadcast, {});
    // Starting 100 samples below the maximum, one second adds 48000 samples, so the counter must
    // stop at the maximum instead of wrapping negative.
    chain.inputTrim.lowInputSamples = std::numeric_limits<int>::max() - 100;
    runSilence (chain, 1.0);
    EXPECT_EQ (chain.inputTrim.lowInputSamples, std::numeric_limits<int>::max());
    EXPECT_EQ (chain.readout().lowInputWarning, 1.0f);

    chaintest::control (chain, [] (kt::ChainControls& controls) { controls.autoInput = true; });
    chain.inputTrim.autoSettledSamples = std::numeric_limits<int>::max() - 100;
    SineSource tone { 750.0, dbToLinear (-18.0) * std::sqrt (2.0f) };
    // With the AGC gain at 0 dB the tone at -18 dBFS RMS needs almost no correction, so the
    // settled counter keeps counting past its start near the maximum.
    chain.agc.gainDb = 0.0f;
    tone.run (chain, 0.6);
    EXPECT_GE (chain.inputTrim.autoSettledSamples, 0);
}

TEST (AutoInput, KeepsReactingWhileTheAgcIsSwitchedOff)
{
    kt::BroadcastChain chain;
    // No stage is on, yet the AGC still computes its gain, which auto input follows.
    prepareWithOnly (chain, fs, kBroadcast, {});
    SineSource quiet { 750.0, dbToLinear (-34.0) };
    quiet.run (chain, 4.0);
    EXPECT_GT (chain.agc.gainDb, 8.0f); // the AGC's opinion, not applied
    chaintest::control (chain, [] (kt::ChainControls& controls) { controls.autoInput = true; });
    // The auto trim is set to the current trim and that value is kept as the baseline.
    const float before = chain.inputTrim.autoTrimDb = chain.inputTrim.trimDb;
    quiet.run (chain, 1.0);
    EXPECT_GT (chain.inputTrim.autoTrimDb, before + 0.3f);
    (void) kDance;
}
} // namespace
