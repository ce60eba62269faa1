// One check over every stage of the chain: each has the same shape (prepare, settings, process a
// run, latency, reset), and each keeps the same promises.

#include "ChainTestUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

namespace
{
constexpr double fs = 48000.0;

/** Any stage, driven through the shape they all share. */
struct AnyStage
{
    // The virtual destructor lets a unique_ptr<AnyStage> from maker delete the Driven<Stage>
    // behind it.
    virtual ~AnyStage() = default;
    virtual void prepare (double rate) = 0;
    virtual void applySettings (const kt::StageSettings& s) = 0;
    virtual void process (kt::StereoBlock& block) = 0;
    virtual int latency() const = 0;
};

// Adapts any stage type that has prepare, applySettings, process(StereoBlock&) and latency to
// AnyStage. The constructor arguments are taken by value and handed on to the stage's own
// constructor.
template <typename Stage>
struct Driven final : AnyStage
{
    template <typename... Args>
    explicit Driven (Args... args) : stage (args...)
    {
    }
    void prepare (double rate) override { stage.prepare (rate); }
    void applySettings (const kt::StageSettings& s) override { stage.applySettings (s); }
    void process (kt::StereoBlock& block) override { stage.process (block); }
    int latency() const override { return stage.latency(); }
    // The stage is held by value, so each Driven owns its own filter and gain state.
    Stage stage;
};

/** What a stage does with its switch off. */
enum class OffForm
{
    passes,  // the input, untouched
    delays,  // the input, delayed by the stage's latency
    clips    // still clips (the FM clipper loses only its EXTREME drive)
};

// One row of the table: a label for failure messages, the switch that turns the stage off, the
// form its output must take when off, and a factory that returns a new stage on each call.
struct StageCase
{
    const char* name;
    kt::StageSwitch stageSwitch;
    OffForm off;
    std::function<std::unique_ptr<AnyStage>()> make;
};

template <typename Stage, typename... Args>
std::function<std::unique_ptr<AnyStage>()> maker (Args... args)
{
    // The lambda captures the arguments by value. Every call builds a new stage from the same
    // arguments, so no two runs in a test share state.
    return [=] { return std::unique_ptr<AnyStage> (new Driven<Stage> (args...)); };
}

const std::vector<StageCase>& everyStage()
{
    using kt::AllpassCascadeStage;
    // The table is a function-local static, built on the first call. The input and output
    // high-pass share one type and differ in switch, preset field and last argument; the two
    // allpass uses differ only in their Use.
    static const std::vector<StageCase> cases {
        { "input high-pass", kt::stageInputHpf, OffForm::passes, maker<kt::HighPassStage> (kt::stageInputHpf, &kt::PresetRecord::inputHpfHz, 20.0f) },
        { "phase rotator", kt::stagePhase, OffForm::passes, maker<AllpassCascadeStage> (AllpassCascadeStage::Use::phaseRotator) },
        { "AGC", kt::stageAgc, OffForm::passes, maker<kt::AgcStage>() },
        { "post compressor", kt::stagePostComp, OffForm::passes, maker<kt::PostCompressorStage>() },
        { "LF shelf", kt::stageLfShelf, OffForm::passes, maker<kt::LfShelfStage>() },
        { "multiband", kt::stageMultiband, OffForm::delays, maker<kt::MultibandProcessor>() },
        { "stereo width", kt::stageStereo, OffForm::passes, maker<kt::StereoWidthStage>() },
        { "15 kHz pre-filter", kt::stageFmPreFilter, OffForm::passes, maker<kt::FmPreFilterStage>() },
        { "FM phase", kt::stageFmPhase, OffForm::passes, maker<AllpassCascadeStage> (AllpassCascadeStage::Use::fmPhase) },
        { "FM clipper", kt::stageFmClipper, OffForm::clips, maker<kt::CorrectionClipper>() },
        { "bass clipper", kt::stageBassClipper, OffForm::passes, maker<kt::BassClipperStage>() },
        { "output high-pass", kt::stageOutputHpf, OffForm::passes, maker<kt::HighPassStage> (kt::stageOutputHpf, &kt::PresetRecord::outputHpfHz, 30.0f) },
        { "final band limit", kt::stageFinal15k, OffForm::delays, maker<kt::OutputBandLimit>() },
        { "true-peak limiter", kt::stageTruePeak, OffForm::delays, maker<kt::TruePeakLimiterStage>() },
    };
    return cases;
}

/** DANCE with EXTREME fully in: every stage of the chain has work to do. */
kt::StageSettings busySettings (bool on = true, kt::StageSwitch stage = kt::kStageSwitchCount)
{
    // This is preset 6 with EXTREME at 1. The default switch value is one past the last real
    // switch; SwitchedOffItTakesItsDocumentedForm passes a real switch with on false to turn off
    // just that stage.
    auto s = chaintest::settings (kt::kPresets[6], 1.0f, stage, on);
    s.presetChanged = true;
    return s;
}

// Returns a new stage, prepared at 48 kHz, with the given settings applied.
std::unique_ptr<AnyStage> ready (const StageCase& c, const kt::StageSettings& s)
{
    auto stage = c.make();
    stage->prepare (fs);
    stage->applySettings (s);
    return stage;
}

/** Runs a stereo signal through in runs of the given lengths (repeated), extreme ramp 1. */
testsig::Stereo runInPieces (AnyStage& stage, testsig::Stereo x, const std::vector<int>& lengths)
{
    // The ones serve as the per-sample EXTREME ramp. The vector is static and kMaxRunLength long,
    // so its pointer covers every run these tests cut, which are at most 64 samples.
    static const std::vector<float> ones (kt::kMaxRunLength, 1.0f);
    size_t at = 0, piece = 0;
    // x is a copy that is processed in place and returned as the output, so the caller's signal is
    // left untouched. The lengths cycle: {63, 1} over 12000 samples gives runs of 63, 1, 63, 1, …,
    // and the last run is cut to what remains.
    while (at < x.size())
    {
        const int n = std::min ((int) (x.size() - at), lengths[piece++ % lengths.size()]);
        kt::StereoBlock block { x.left.data() + at, x.right.data() + at, n, ones.data() };
        stage.process (block);
        at += (size_t) n;
    }
    return x;
}

testsig::Stereo programme (size_t n)
{
    // Loud, wide noise over a bass tone: enough to make every dynamic stage move.
    auto left = testsig::noise (n, 0.9f, 3u), right = testsig::noise (n, 0.9f, 4u);
    const auto bass = testsig::sine (70.0, fs, n, 0.6f);
    for (size_t k = 0; k < n; ++k)
    {
        left[k] += bass[k];
        // The right channel carries half-level noise of another seed and the same bass. The
        // channels are therefore partly correlated, and the bass is common to both.
        right[k] = 0.5f * right[k] + bass[k];
    }
    return { left, right };
}

TEST (StageContract, SilenceInSilenceOut)
{
    for (const auto& c : everyStage())
    {
        auto stage = ready (c, busySettings());
        // Nine thousand six hundred zero samples (0.2 s) must come out exactly zero. Any added
        // offset, dither or noise would fail the exact peak check.
        const auto out = runInPieces (*stage, testsig::Stereo (9600), { 64 });
        EXPECT_EQ (testsig::peak (out.left), 0.0) << c.name;
        EXPECT_EQ (testsig::peak (out.right), 0.0) << c.name;
    }
}

TEST (StageContract, TheSameOutputForAnySplitIntoRuns)
{
    const auto x = programme (12000);
    for (const auto& c : everyStage())
    {
        auto whole = ready (c, busySettings());
        // Runs of 64 give the reference. The other splits cover single samples, an odd length, an
        // uneven pair and a mixed cycle, so any state a stage keeps from run to run must carry
        // over exactly.
        const auto reference = runInPieces (*whole, x, { 64 });
        for (const auto& lengths : std::vector<std::vector<int>> { { 1 }, { 7 }, { 63, 1 }, { 5, 64, 17, 33, 2 } })
        {
            // A new stage for each split keeps the reference run's state out of the comparison.
            auto split = ready (c, busySettings());
            const auto out = runInPieces (*split, x, lengths);
            // Whole vectors are compared for equality, with no tolerance: the output must be
            // bit-identical however the input is cut.
            ASSERT_EQ (out.left, reference.left) << c.name << ", runs of " << lengths[0] << "...";
            ASSERT_EQ (out.right, reference.right) << c.name << ", runs of " << lengths[0] << "...";
        }
    }
}

TEST (StageContract, RecoversAfterANaNBurst)
{
    for (const auto& c : everyStage())
    {
        auto stage = ready (c, busySettings());
        auto x = programme (24000);
        // Sixty-four NaN samples land on the left at 0.1 s, and ten infinite samples on the right
        // just after. This covers both channels and both kinds of non-finite value.
        for (size_t k = 4800; k < 4864; ++k)
            x.left[k] = std::numeric_limits<float>::quiet_NaN();
        for (size_t k = 4900; k < 4910; ++k)
            x.right[k] = std::numeric_limits<float>::infinity();
        const auto out = runInPieces (*stage, x, { 64 });
        // Finite again once the burst has left the stage (its latency plus a run), and not silent.
        const size_t from = 4910 + (size_t) stage->latency() + 2 * kt::kMaxRunLength;
        const std::vector<float> after (out.left.begin() + (long) from, out.left.end());
        EXPECT_TRUE (testsig::allFinite (after)) << c.name;
        EXPECT_TRUE (testsig::allFinite ({ out.right.begin() + (long) from, out.right.end() })) << c.name;
        // A peak above 0.01 shows the stage recovered with signal, not by going silent.
        EXPECT_GT (testsig::peak (after), 0.01) << c.name;
    }
}

TEST (StageContract, SwitchedOffItTakesItsDocumentedForm)
{
    const auto x = programme (9600);
    for (const auto& c : everyStage())
    {
        // Every other stage keeps the busy settings, and only this case's switch is off.
        auto stage = ready (c, busySettings (false, c.stageSwitch));
        const auto out = runInPieces (*stage, x, { 64 });
        const auto delay = (size_t) stage->latency();
        // Glides (the band limit's 20 ms) are over after 1000 samples.
        switch (c.off)
        {
            case OffForm::passes:
                EXPECT_EQ (delay, 0u) << c.name;
                // Output must equal input from the very first sample, so no glide is allowed for
                // these stages.
                for (size_t k = 0; k < x.size(); ++k)
                {
                    ASSERT_EQ (out.left[k], x.left[k]) << c.name << ", sample " << k;
                    ASSERT_EQ (out.right[k], x.right[k]) << c.name << ", sample " << k;
                }
                break;
            case OffForm::delays:
                EXPECT_GT (delay, 0u) << c.name;
                // The first 1000 samples after the delay are skipped while glides finish. From
                // there each output sample k must equal input sample k - delay exactly; with a
                // latency of 72, the check starts at 1072.
                for (size_t k = 1000 + delay; k < x.size(); ++k)
                {
                    ASSERT_EQ (out.left[k], x.left[k - delay]) << c.name << ", sample " << k;
                    ASSERT_EQ (out.right[k], x.right[k - delay]) << c.name << ", sample " << k;
                }
                break;
            case OffForm::clips:
                // The programme's left channel peaks above 1.2 (0.9 noise plus 0.6 bass). A
                // switched-off FM clipper must still bring it under 1.0, yet keep it above 0.5.
                EXPECT_GT (testsig::peak (x.left), 1.2) << c.name;
                EXPECT_LT (testsig::peak (out.left), 1.0) << c.name;
                EXPECT_GT (testsig::peak (out.left), 0.5) << c.name;
                break;
        }
    }
}
} // namespace

namespace
{
/** Two stages run together against the same two run one after the other, on noise with a NaN
    burst and a ramping EXTREME amount: the output of each must be the same, bit for bit. */
template <typename First, typename Second>
void expectTogetherEqualsOneAfterTheOther (First first, Second second, const char* name)
{
    const auto settings = busySettings();
    // Both stages are prepared and set before they are copied, so the alone pair and the together
    // pair start from identical state. This needs the stage types to be copyable.
    first.prepare (fs);
    second.prepare (fs);
    first.applySettings (settings);
    second.applySettings (settings);
    First firstAlone = first, firstTogether = first;
    Second secondAlone = second, secondTogether = second;

    auto left = testsig::noise (9600, 0.8f, 5u), right = testsig::noise (9600, 0.8f, 6u);
    for (size_t k = 4800; k < 4830; ++k)
        left[k] = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> ramp (left.size());
    // EXTREME ramps from 0 to 9599/9600 across the signal, so changes in the per-sample amount
    // pass through both paths.
    for (size_t k = 0; k < ramp.size(); ++k)
        ramp[k] = (float) k / (float) ramp.size();
    auto aloneLeft = left, aloneRight = right, togetherLeft = left, togetherRight = right;

    kt::RunOutputs firstOutput;
    // In each 64-sample run, the alone path runs the first stage and then the second on the same
    // block in place, keeping a copy of the first stage's output. The together path gets the first
    // stage's output back in firstOutput.
    for (size_t start = 0; start < left.size(); start += 64)
    {
        kt::StereoBlock alone { aloneLeft.data() + start, aloneRight.data() + start, 64, ramp.data() + start };
        kt::StereoBlock together { togetherLeft.data() + start, togetherRight.data() + start, 64, ramp.data() + start };
        firstAlone.process (alone);
        const std::vector<float> firstLeft (alone.left, alone.left + 64), firstRight (alone.right, alone.right + 64);
        secondAlone.process (alone);
        kt::processEachSampleTogether (together, firstOutput, firstTogether, secondTogether);
        for (int i = 0; i < 64; ++i)
        {
            const auto s = (size_t) i;
            // memcmp compares bit patterns. NaNs from the burst then match where == would fail,
            // and +0 and -0 are told apart.
            ASSERT_TRUE (std::memcmp (&firstOutput.left[s], &firstLeft[s], sizeof (float)) == 0) << name << ", first stage, sample " << start + s;
            ASSERT_TRUE (std::memcmp (&firstOutput.right[s], &firstRight[s], sizeof (float)) == 0) << name << ", first stage, sample " << start + s;
        }
    }
    EXPECT_TRUE (std::memcmp (aloneLeft.data(), togetherLeft.data(), left.size() * sizeof (float)) == 0) << name;
    EXPECT_TRUE (std::memcmp (aloneRight.data(), togetherRight.data(), right.size() * sizeof (float)) == 0) << name;
    // The burst ends at sample 4829, so from 5000 the output must be finite again.
    EXPECT_TRUE (testsig::allFinite ({ togetherLeft.begin() + 5000, togetherLeft.end() })) << name << ": recovered after the burst";
}
} // namespace

TEST (StageContract, TwoStagesRunTogetherGiveWhatEachGivesAlone)
{
    // Each pair is two stages that sit next to each other in the everyStage table.
    expectTogetherEqualsOneAfterTheOther (kt::HighPassStage { kt::stageInputHpf, &kt::PresetRecord::inputHpfHz, 20.0f },
                                          kt::AllpassCascadeStage { kt::AllpassCascadeStage::Use::phaseRotator }, "input high-pass, phase rotator");
    expectTogetherEqualsOneAfterTheOther (kt::FmPreFilterStage {}, kt::AllpassCascadeStage { kt::AllpassCascadeStage::Use::fmPhase },
                                          "FM pre-filter, FM phase");
    expectTogetherEqualsOneAfterTheOther (kt::BassClipperStage {}, kt::HighPassStage { kt::stageOutputHpf, &kt::PresetRecord::outputHpfHz, 30.0f },
                                          "bass clipper, output high-pass");
}
