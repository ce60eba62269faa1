/*
 * Drives a BroadcastChain one sample at a time and checks four things: how its extreme amount
 * ramps after a control change, what a second prepare keeps (preset, extreme, stage switches) and
 * what it clears (the signal inside the chain), and whether the readout holds each preset's
 * display values after one sample. It also checks the preset table's ranges. Controls are set
 * through chaintest::control, then samples are run so the chain takes them up.
 */
#include "ChainTestUtils.h"
#include "TestSignals.h"
#include "dsp/BroadcastChain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

namespace
{
// Feeds silence, so only time passes; the ramps checked here don't depend on the signal.
void run (kt::BroadcastChain& chain, int samples)
{
    for (int n = 0; n < samples; ++n)
        chain.process ({ 0.0f, 0.0f });
}

TEST (BroadcastChain, ExtremeRampsLinearlyOverOneHundredFiftyMilliseconds)
{
    kt::BroadcastChain chain;
    chain.prepare (48000.0);

    chaintest::control (chain, [&] (kt::ChainControls& c) { c.extreme = 1.0f; });
    run (chain, 3600);
    // 3600 samples at 48 kHz are 75 ms, half of the 150 ms ramp, so the amount stands at 0.5.
    EXPECT_NEAR (chain.extremeAmount, 0.5f, 1.0e-3f);
    EXPECT_NEAR (chain.readout().extremeAmount, 0.5f, 1.0e-3f);

    int samples = 3600;
    // Steps one sample at a time to find where the ramp ends; the 10000 cap ends the loop if the
    // amount never reaches 1.
    while (chain.extremeAmount < 1.0f && samples < 10000)
    {
        chain.process ({});
        ++samples;
    }
    // 7200 samples are 150 ms at 48 kHz.
    EXPECT_NEAR (samples, 7200, 1);

    chaintest::control (chain, [&] (kt::ChainControls& c) { c.extreme = 0.0f; });
    run (chain, 1800);
    // The way down runs at the same rate: 1800 samples (37.5 ms) take off 0.25.
    EXPECT_NEAR (chain.extremeAmount, 0.75f, 1.0e-3f);
    // 1800 + 5401 = 7201 samples, one past the whole ramp, so the amount must have landed on
    // exactly 0.
    run (chain, 5401);
    EXPECT_EQ (chain.extremeAmount, 0.0f);
}

TEST (BroadcastChain, PreparingAgainKeepsExtremeSwitchesAndPreset)
{
    kt::BroadcastChain chain;
    chain.prepare (48000.0);
    chaintest::control (chain, [&] (kt::ChainControls& c) { c.preset = 6; });
    chaintest::control (chain, [&] (kt::ChainControls& c) { c.extreme = 1.0f; });
    chaintest::control (chain, [&] (kt::ChainControls& c) { c.stages[kt::stageBassClipper] = false; });
    run (chain, 2000);
    // After 2000 samples the ramp is part way, about 2000 / 7200 = 0.28, so an equal value after
    // prepare shows the ramp was neither restarted nor finished.
    const float extremeBefore = chain.extremeAmount;

    chain.prepare (96000.0);
    EXPECT_EQ (chain.presetIndex.load(), 6);
    EXPECT_FLOAT_EQ (chain.extremeAmount, extremeBefore);
    EXPECT_EQ (chain.controls().extreme, 1.0f);
    EXPECT_FALSE (chain.controls().stages[kt::stageBassClipper]);
    EXPECT_EQ (chain.totalLatency, 768);
}

TEST (BroadcastChain, PreparationClearsTheSignalInFlight)
{
    kt::BroadcastChain chain;
    chain.prepare (48000.0);
    // Constant 0.5 leaves signal inside the chain; after the second prepare, silence in must give
    // exact zeros out for 1000 samples.
    for (int n = 0; n < 200; ++n)
        chain.process ({ 0.5f, 0.5f });
    chain.prepare (48000.0);
    for (int n = 0; n < 1000; ++n)
    {
        const auto out = chain.process ({ 0.0f, 0.0f });
        ASSERT_EQ (out.left, 0.0f) << n;
    }
}

TEST (BroadcastChain, PresetDisplayValuesArePublishedEverySample)
{
    kt::BroadcastChain chain;
    chain.prepare (48000.0);
    for (int i = 0; i < kt::kPresetCount; ++i)
    {
        chaintest::control (chain, [&] (kt::ChainControls& c) { c.preset = i; });
        chain.process ({});
        const auto& p = kt::kPresets[(size_t) i];
        EXPECT_FLOAT_EQ (chain.readout().inputHpfHz, p.inputHpfHz) << p.name;
        EXPECT_FLOAT_EQ (chain.readout().bandLinkPercent, 100.0f * p.bandLink) << p.name;
    }
}

TEST (Presets, TableIsConsistent)
{
    std::set<std::string> names;
    for (const auto& p : kt::kPresets)
    {
        names.insert (p.name);
        EXPECT_GT (p.finalLowpassHz, 0.0f) << p.name;
        EXPECT_GE (p.truePeakCeilingDb, -6.0f) << p.name;
        EXPECT_LE (p.truePeakCeilingDb, 0.0f) << p.name;
        EXPECT_LT (p.agcGateFreezeDb, p.agcGateOpenDb) << p.name;
        EXPECT_LT (p.lfShelfFullBoostBelowDb, p.lfShelfNoBoostAboveDb) << p.name;
        for (int b = 0; b < kt::kBandCount; ++b)
        {
            EXPECT_GE (p.bandRatio[(size_t) b], 1.0f) << p.name;
            EXPECT_GT (p.bandAttackMs[(size_t) b], 0.0f) << p.name;
            EXPECT_GT (p.bandReleaseMs[(size_t) b], 0.0f) << p.name;
        }
        // The faceplate's dot-matrix font has upper-case letters only.
        for (const char* line : p.descriptionLines)
        {
            std::string upper (line);
            std::transform (upper.begin(), upper.end(), upper.begin(), [] (unsigned char c) { return (char) std::toupper (c); });
            EXPECT_EQ (upper, std::string (line)) << p.name;
        }
    }
    // The set drops repeated names, so this count only matches when every preset name is distinct.
    EXPECT_EQ (names.size(), (size_t) kt::kPresetCount);
}
} // namespace
