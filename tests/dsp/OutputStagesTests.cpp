// Bass clipper, output high-pass and the output alignment.

#include "ChainTestUtils.h"
#include "dsp/BassClipperStage.h"

#include <gtest/gtest.h>

namespace
{
using chaintest::dbToLinear;
constexpr double fs = 48000.0;

// Builds a bass clipper prepared at 48 kHz from one preset. The extreme amount and the on flag go
// through chaintest::settings for the bass clipper switch, so a test can read active, driveDb and
// softness as soon as it returns.
kt::BassClipperStage makeBassClipper (int preset, float extreme = 0.0f, bool on = true)
{
    kt::BassClipperStage b;
    b.prepare (fs);
    b.applySettings (chaintest::settings (kt::kPresets[(size_t) preset], extreme, kt::stageBassClipper, on));
    return b;
}

TEST (BassClipper, PresetsWithoutItPassTheSignalAndTheReadingDecays)
{
    for (int preset : { 0, 7, 8 })
    {
        auto b = makeBassClipper (preset);
        EXPECT_FALSE (b.active);
        // The reading is seeded by hand so its decay can be measured. After 0.09 s of passing
        // signal it must read 6 dB times e^-1, about 2.21 dB: the reading falls by a factor of e
        // over that stretch even though nothing is clipped.
        b.reductionDb = 6.0f;
        for (auto x : testsig::noise ((size_t) (0.09 * fs), 0.9f))
        {
            // The channels get opposite signs, so a swap or a mix of left and right fails the
            // exact comparison.
            const auto y = b.process ({ x, -x });
            ASSERT_EQ (y.left, x);
            ASSERT_EQ (y.right, -x);
        }
        EXPECT_NEAR (b.reductionDb, 6.0f * std::exp (-1.0f), 0.01f) << kt::kPresets[(size_t) preset].name;
    }
}

TEST (BassClipper, BelowTheKneeTheBassComesBackDrivenAndResmoothed)
{
    auto b = makeBassClipper (1);
    ASSERT_TRUE (b.active);
    // This is the linear model of the stage. An 80 Hz Butterworth low-pass splits off the bass,
    // the bass is driven and then smoothed by a 150 Hz low-pass, and the highs (x minus lo) are
    // added back untouched.
    kt::Biquad split, smooth;
    split.setLowPass (80.0f, 0.70710678f, fs);
    smooth.setLowPass (150.0f, 0.70710678f, fs);
    const float drive = dbToLinear (kt::kPresets[1].bassDriveDb);

    // At 0.05 amplitude the driven bass stays under the knee, so the stage must match the model to
    // within 1e-6 and report no reduction.
    for (auto x : testsig::noise (20000, 0.05f))
    {
        const float lo = split.process (x);
        const float expected = x - lo + smooth.process (lo * drive);
        ASSERT_NEAR (b.process ({ x, x }).left, expected, 1.0e-6f);
    }
    EXPECT_EQ (b.reductionDb, 0.0f);
}

TEST (BassClipper, ClipsLoudBassAndReportsIt)
{
    auto b = makeBassClipper (6); // DANCE: 3.5 dB drive, soft 0.25
    float out = 0.0f;
    // One second of a 0.9 amplitude 50 Hz sine is almost all bass, and the drive pushes it into
    // the clipper. The peak of the left output is tracked over every sample.
    for (auto x : testsig::sine (50.0, fs, (size_t) fs, 0.9f))
        out = std::max (out, std::abs (b.process ({ x, x }).left));
    EXPECT_GT (b.reductionDb, 1.0f);
    EXPECT_LT (out, 1.0f);
}

TEST (BassClipper, ExtremeAddsDriveAndHardensTheKnee)
{
    for (const auto& p : kt::kPresets)
    {
        // The preset's index is recovered from its address in the table, because makeBassClipper
        // takes an index and not a record.
        const auto index = (int) (&p - kt::kPresets.data());
        const auto on = makeBassClipper (index, 1.0f, true);
        EXPECT_FLOAT_EQ (on.driveDb, p.bassDriveDb + 1.2f) << p.name;
        EXPECT_FLOAT_EQ (on.softness, std::min (0.32f, p.bassSoftness)) << p.name;
        const auto off = makeBassClipper (index, 1.0f, false);
        EXPECT_FALSE (off.active);
        EXPECT_FLOAT_EQ (off.driveDb, p.bassDriveDb) << p.name;
        EXPECT_FLOAT_EQ (off.softness, p.bassSoftness) << p.name;
    }
    EXPECT_FLOAT_EQ (makeBassClipper (1, 1.0f).softness, 0.32f); // 0.65 -> 0.32
}

TEST (BassClipper, FiltersFreezeWhileInactiveAndResumeFromThere)
{
    auto b = makeBassClipper (1);
    for (auto x : testsig::noise (1000, 0.3f))
        b.process ({ x, x });
    // The whole split low-pass is copied after 1000 samples, so that its z1 and z2 registers can
    // be compared once the stage has run while switched off.
    const auto frozen = b.splitLowpass;
    b.applySettings (chaintest::settings (kt::kPresets[1], 0.0f, kt::stageBassClipper, false));
    // Different noise (seed 5) runs while the stage is off. If the filter kept updating, its state
    // would move away from the snapshot.
    for (auto x : testsig::noise (1000, 0.3f, 5u))
        b.process ({ x, x });
    for (int channel : { 0, 1 })
    {
        EXPECT_EQ (b.splitLowpass.z1[channel], frozen.z1[channel]);
        EXPECT_EQ (b.splitLowpass.z2[channel], frozen.z2[channel]);
    }
}

//==================================================================================================
TEST (OutputHighPass, IsA30HzSecondOrderHighPassAndExactWhenOff)
{
    // A second-order Butterworth high-pass reads -3.01 dB at its corner and 10·log10(1+2^4), or
    // -12.30 dB, an octave below it. Both readings together place the corner at 30 Hz.
    EXPECT_NEAR (chaintest::stageGainDb (kt::stageOutputHpf, 30.0), -3.01, 0.02);
    EXPECT_NEAR (chaintest::stageGainDb (kt::stageOutputHpf, 15.0), -12.30, 0.05);
    EXPECT_NEAR (chaintest::stageGainDb (kt::stageOutputHpf, 1000.0), 0.0, 0.01);

    kt::BroadcastChain off;
    // With no stage listed, the output high-pass is off, so the tap after it must read exactly
    // like the tap before it.
    chaintest::prepareWithOnly (off, fs, 1, {});
    EXPECT_TRUE (chaintest::tapsReadAlike (off, kt::tapBassClipper, kt::tapOutputHpf));
}

TEST (OutputAlignment, PadsTheChainToEightMilliseconds)
{
    // clipper 8 + multiband 48 + true-peak 72 + FIR 77 + alignment 179 = 384 at 48 kHz.
    for (auto [rate, alignment] : { std::pair { 48000.0, 179 }, std::pair { 44100.0, 164 }, std::pair { 96000.0, 768 - (8 + 96 + 144 + 154) } })
    {
        kt::BroadcastChain chain;
        chain.prepare (rate);
        // The alignment pads the fixed delays up to 8 ms. At 96 kHz the other delays add up to
        // 8+96+144+154 = 402 samples, so the alignment is 768 - 402 = 366.
        EXPECT_EQ (chain.outputAlignDelay, alignment) << rate;
        // Each total is lround(0.008 × rate): 384 at 48 kHz, lround(352.8) = 353 at 44.1 kHz, and
        // 768 at 96 kHz.
        EXPECT_EQ (chain.totalLatency, (int) std::lround (0.008 * rate)) << rate;
    }
    // At very low rates the fixed minimum delays add up to more than 8 ms: no alignment at all.
    kt::BroadcastChain slow;
    // At 1 kHz, 8 ms is only 8 samples.
    slow.prepare (1000.0);
    EXPECT_EQ (slow.outputAlignDelay, 0);
}
} // namespace
