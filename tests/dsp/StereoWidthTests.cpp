/*
 * Checks a stage that measures the correlation of left and right and widens the side signal by a
 * preset width, weighted by that correlation above a threshold. The stage also high-passes mono
 * content at 40 Hz and removes side content below a mono corner. Stage-level tests feed it one
 * sample at a time through run, setting engaged before each sample. Chain-level tests check what
 * the readout reports: stereo and output correlation, the mono-bass corner under EXTREME, and
 * stage meters that match when the stage is off.
 */
#include "ChainTestUtils.h"
#include "dsp/StereoWidthStage.h"

#include <gtest/gtest.h>

namespace
{
constexpr double fs = 48000.0;
// Preset 6, DANCE, is the default for every stage made here.
const auto& dance = kt::kPresets[6];

kt::StereoWidthStage makeStereo (const kt::PresetRecord& p = dance, float extreme = 0.0f)
{
    kt::StereoWidthStage st;
    st.prepare (fs);
    st.applySettings (chaintest::settings (p, extreme));
    return st;
}

/** Runs L/R through the stage; returns the output. */
testsig::Stereo run (kt::StereoWidthStage& st, const testsig::Stereo& in, bool engaged = true)
{
    testsig::Stereo out (in.size());
    for (size_t n = 0; n < in.size(); ++n)
    {
        // engaged is set before every sample, so a test can hold the stage off for a whole run.
        // The correlation reading still updates while it is off, as
        // DisengagedPassesBitExactWhileCorrelationIsMeasured checks.
        st.engaged = engaged;
        const auto y = st.process ({ in.left[n], in.right[n] });
        out.left[n] = y.left;
        out.right[n] = y.right;
    }
    return out;
}

/** Mid tone at 300 Hz and a side tone at 1 kHz of the given levels. */
testsig::Stereo midSide (float midAmp, float sideAmp, size_t n)
{
    const auto m = testsig::sine (300.0, fs, n, midAmp);
    const auto s = testsig::sine (1000.0, fs, n, sideAmp);
    testsig::Stereo x (n);
    for (size_t i = 0; i < n; ++i)
    {
        // Left is mid plus side and right is mid minus side. (L+R)/2 is then the 300 Hz tone and
        // (L-R)/2 the 1 kHz tone, which sideOf recovers.
        x.left[i] = m[i] + s[i];
        x.right[i] = m[i] - s[i];
    }
    return x;
}

std::vector<float> sideOf (const testsig::Stereo& x)
{
    std::vector<float> s (x.size());
    for (size_t i = 0; i < x.size(); ++i)
        s[i] = 0.5f * (x.left[i] - x.right[i]);
    return s;
}

TEST (StereoWidth, MonoInputComesOutHighPassedAtFortyHertzWithCorrelationOne)
{
    // A second-order high-pass at 40 Hz reads -3.01 dB at the corner, -12.30 dB an octave below
    // it, and is flat at 1 kHz. Two seconds give the level reading time to settle.
    for (auto [hz, expectedDb] : { std::pair { 20.0, -12.30 }, std::pair { 40.0, -3.01 }, std::pair { 1000.0, 0.0 } })
    {
        auto st = makeStereo();
        const auto mono = testsig::sine (hz, fs, (size_t) (2 * fs), 0.3f);
        const auto out = run (st, { mono, mono });
        // Exact equality of the two channels shows that mono input stays mono.
        EXPECT_EQ (out.left, out.right);
        EXPECT_NEAR (testsig::toneLevelDb (out.left, hz, fs) - testsig::toDb (0.3), expectedDb, 0.05) << hz;
        EXPECT_NEAR (st.correlation, 1.0f, 1.0e-4f);
    }
}

TEST (StereoWidth, SilenceHasCorrelationZeroAndIsNotWidened)
{
    auto st = makeStereo();
    run (st, testsig::Stereo ((size_t) fs));
    // Silence reads a correlation of exactly 0, not an undefined value.
    EXPECT_EQ (st.correlation, 0.0f);
}

TEST (StereoWidth, WideningFollowsTheCorrelationAboveTheThreshold)
{
    const float g = chaintest::dbToLinear (dance.stereoWidthDb);
    struct Case
    {
        const char* name;
        float midAmp, sideAmp;
    };
    for (auto c : { Case { "nearly mono", 0.5f, 0.05f }, Case { "moderately wide", 0.5f, 0.2f }, Case { "wide (below threshold)", 0.3f, 0.3f },
                    Case { "mostly side", 0.1f, 0.5f } })
    {
        auto st = makeStereo();
        const auto in = midSide (c.midAmp, c.sideAmp, (size_t) (2 * fs));
        const auto out = run (st, in);
        const double corr = st.correlation;
        // The widening weight rises linearly from 0 at correlation 0.3 to 1 at correlation 1. For
        // "nearly mono", the correlation is (0.25 - 0.0025)/0.2525 ≈ 0.980, which gives w ≈ 0.971
        // and a side gain just under g. For "wide", the correlation is about 0, so w = 0 and the
        // side gain is unity.
        const double w = std::clamp ((corr - 0.3) / 0.7, 0.0, 1.0);
        const double expected = testsig::toDb (1.0 + (g - 1.0) * w);
        EXPECT_NEAR (testsig::toneLevelDb (sideOf (out), 1000.0, fs) - testsig::toDb (c.sideAmp), expected, 0.05)
            << c.name << ", correlation " << corr;
    }
}

TEST (StereoWidth, BassBelowTheMonoCornerBecomesMono)
{
    auto st = makeStereo();
    // A thousand samples of mid only come first, so the filters are running before the bass side
    // arrives.
    const auto out = run (st, midSide (0.3f, 0.0f, 1000) ); // settle filters
    (void) out;
    testsig::Stereo bassSide ((size_t) (2 * fs));
    const auto s = testsig::sine (30.0, fs, bassSide.size(), 0.3f);
    for (size_t i = 0; i < s.size(); ++i)
    {
        bassSide.left[i] = s[i];
        bassSide.right[i] = -s[i];
    }
    const auto y = run (st, bassSide);
    // A 30 Hz pure side (L = -R) must come out more than 20 dB down.
    EXPECT_LT (testsig::toneLevelDb (sideOf (y), 30.0, fs) - testsig::toDb (0.3), -20.0);
}

TEST (StereoWidth, ExtremeNarrowsTheWidthAndMovesTheMonoCornerTo135Hz)
{
    for (const auto& p : kt::kPresets)
    {
        auto st = makeStereo (p, 1.0f);
        // EXTREME at 1 scales every preset's width by 0.85 and sets the mono corner to 135 Hz,
        // whatever the preset.
        EXPECT_FLOAT_EQ (st.widthDb, p.stereoWidthDb * 0.85f) << p.name;
        EXPECT_FLOAT_EQ (st.monoCornerHz, 135.0f) << p.name;
    }

    kt::BroadcastChain chain;
    chaintest::prepareWithOnly (chain, fs, 7, { kt::stageStereo });
    chain.process ({});
    EXPECT_FLOAT_EQ (chain.readout().monoBassHz, 200.0f); // TALK
    chaintest::control (chain, [&] (kt::ChainControls& c) { c.extreme = 1.0f; });
    chaintest::runSilence (chain, 0.2);
    EXPECT_FLOAT_EQ (chain.readout().monoBassHz, 135.0f);
}

TEST (StereoWidth, DisengagedPassesBitExactWhileCorrelationIsMeasured)
{
    auto st = makeStereo();
    const auto in = midSide (0.4f, 0.1f, (size_t) fs);
    const auto out = run (st, in, false);
    EXPECT_EQ (out.left, in.left);
    EXPECT_EQ (out.right, in.right);
    // For uncorrelated mid and side tones of amplitude 0.4 and 0.1, the correlation is (m² -
    // s²)/(m² + s²) = 0.15/0.17 ≈ 0.882.
    EXPECT_NEAR (st.correlation, (0.16f - 0.01f) / (0.16f + 0.01f), 0.01f);

    kt::BroadcastChain chain;
    chaintest::prepareWithOnly (chain, fs, 6, {});
    for (size_t n = 0; n < in.size(); ++n)
        chain.process ({ in.left[n], in.right[n] });
    EXPECT_NEAR (chain.readout().stereoCorrelation, (0.16f - 0.01f) / (0.16f + 0.01f), 0.01f);
    // With the stereo stage off, its meter tap reads exactly what the multiband tap before it
    // reads.
    EXPECT_EQ (chain.readout().stageMeters[kt::tapStereo], chain.readout().stageMeters[kt::tapMultiband]);
}

TEST (StereoWidth, OutputCorrelationReadsTheStageOutput)
{
    // Opposite polarity in, engaged: the bass-free side passes, and the output reads near -1.
    kt::BroadcastChain chain;
    // A 1 kHz tone in opposite polarity is pure side, well above the mono corner. It passes the
    // stage, so both correlation readings sit at -1.
    chaintest::prepareWithOnly (chain, fs, 1, { kt::stageStereo });
    const auto s = testsig::sine (1000.0, fs, (size_t) fs, 0.3f);
    for (auto v : s)
        chain.process ({ v, -v });
    EXPECT_NEAR (chain.readout().stereoCorrelation, -1.0f, 1.0e-3f);
    EXPECT_NEAR (chain.readout().outputCorrelation, -1.0f, 1.0e-3f);
}
} // namespace
