// Every preset, with and without EXTREME, against hostile signals: the output and every published
// value stay finite, and the AGC stays within its limits.

#include "ChainTestUtils.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Sample rate for every chain in this file; the test signals below also assume 48 kHz.
constexpr double fs = 48000.0;

// Copies the readout's bytes into a float vector so every published member can be checked at once,
// which holds only while each member is a float and the struct has no padding.
std::vector<float> publishedValues (const kt::ChainReadout& r)
{
    std::vector<float> v (sizeof (r) / sizeof (float));
    std::memcpy (v.data(), &r, sizeof (r)); // every member is a float
    return v;
}

// A named test signal given as a pure function of the sample index, so any failure reproduces
// exactly on a rerun.
struct Signal
{
    const char* name;
    float (*sample) (size_t n);
};

// Captureless lambdas convert to the plain function pointers Signal holds. The noise entries map n
// to one of 2001 steps of 0.001 in [-1, 1]. The +12 dBFS entry is the same noise times 4, so it
// spans [-4, 4]. The spikes alternate in sign every 997 samples.
const Signal signals[] = {
    { "silence", [] (size_t) { return 0.0f; } },
    { "DC", [] (size_t) { return 0.8f; } },
    { "full-scale square", [] (size_t n) { return (n / 40) % 2 ? 1.0f : -1.0f; } },
    { "+-1e6 spikes", [] (size_t n) { return n % 997 == 0 ? ((n / 997) % 2 ? 1.0e6f : -1.0e6f) : 0.0f; } },
    { "alternating full scale", [] (size_t n) { return n % 2 ? 1.0f : -1.0f; } },
    { "one full-scale click", [] (size_t n) { return n == 1000 ? 1.0f : 0.0f; } },
    { "20 kHz full-scale square", [] (size_t n) { return std::sin (testsig::kTwoPi * 20000.0 * (double) n / 48000.0) >= 0.0 ? 1.0f : -1.0f; } },
    { "noise at +12 dBFS", [] (size_t n) { return 4.0f * ((float) ((n * 2654435761u) % 2001) / 1000.0f - 1.0f); } },
    { "noise", [] (size_t n) { return (float) ((n * 2654435761u) % 2001) / 1000.0f - 1.0f; } },
};

/** How a mono signal is laid across the two channels. */
struct Placement
{
    const char* name;
    kt::StereoSample (*place) (float x);
};

// Out of phase makes L + R cancel to zero, and hard left leaves one channel silent, so any stage
// that divides by a sum or a side level meets its zero case.
const Placement placements[] = {
    { "out of phase", [] (float x) { return kt::StereoSample { x, -x }; } },
    { "hard left", [] (float x) { return kt::StereoSample { x, 0.0f }; } },
    { "mono", [] (float x) { return kt::StereoSample { x, x }; } },
};

TEST (ChainRobustness, HostileSignalsKeepEverythingFinite)
{
    for (int preset = 0; preset < kt::kPresetCount; ++preset)
    {
        for (float extreme : { 0.0f, 1.0f })
        {
            for (const auto& signal : signals)
            for (const auto& placement : placements)
            {
                kt::BroadcastChain chain;
                // Each call reads the controls, changes one field and writes them back. autoInput
                // is on for even presets only, so both input modes are exercised.
                chaintest::control (chain, [&] (kt::ChainControls& c) { c.preset = preset; });
                chaintest::control (chain, [&] (kt::ChainControls& c) { c.extreme = extreme; });
                chaintest::control (chain, [&] (kt::ChainControls& c) { c.autoInput = preset % 2 == 0; });
                chain.prepare (fs);

                const auto& p = kt::kPresets[(size_t) preset];
                bool finite = true;
                // Half a second is 24000 samples at 48 kHz; the loop stops at the first non-finite
                // output so one failure is reported once.
                for (size_t n = 0; n < (size_t) (0.5 * fs) && finite; ++n)
                {
                    const auto out = chain.process (placement.place (signal.sample (n)));
                    finite = std::isfinite (out.left) && std::isfinite (out.right);
                    // ASSERT ends the test at the first sample where the AGC gain leaves the
                    // preset's [-agcMaxCutDb, agcMaxBoostDb] range.
                    ASSERT_GE (chain.agc.gainDb, -p.agcMaxCutDb);
                    ASSERT_LE (chain.agc.gainDb, p.agcMaxBoostDb);
                }
                EXPECT_TRUE (finite) << p.name << " " << signal.name << " " << placement.name << " EXTREME " << extreme;
                const auto readout = chain.readout();
                for (const float corr : { readout.stereoCorrelation, readout.outputCorrelation })
                {
                    EXPECT_GE (corr, -1.0f) << p.name << " " << signal.name << " " << placement.name;
                    EXPECT_LE (corr, 1.0f) << p.name << " " << signal.name << " " << placement.name;
                }
                EXPECT_TRUE (testsig::allFinite (publishedValues (readout))) << p.name << " " << signal.name;

                // And it recovers: a quiet sine afterwards comes out as a finite, non-silent signal.
                chaintest::SineSource { 1000.0, 0.1f }.run (chain, 0.25);
                // A 1 kHz sine at 0.1 for 0.25 s after the hostile signal must give a positive,
                // finite output peak, so no stage is left stuck at silence or NaN.
                EXPECT_GT (chain.readout().outputPeak, 0.0f) << p.name << " " << signal.name;
                EXPECT_TRUE (std::isfinite (chain.readout().outputPeak));
            }
        }
    }
}
} // namespace
