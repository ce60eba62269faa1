#pragma once

#include "dsp/AgcStage.h"
#include "dsp/AllpassCascadeStage.h"
#include "dsp/BassClipperStage.h"
#include "dsp/CorrectionClipper.h"
#include "dsp/FmPreFilterStage.h"
#include "dsp/HighPassStage.h"
#include "dsp/InputTrimStage.h"
#include "dsp/LfShelfStage.h"
#include "dsp/MultibandProcessor.h"
#include "dsp/OutputBandLimit.h"
#include "dsp/PostCompressorStage.h"
#include "dsp/Presets.h"
#include "dsp/ChainReadout.h"
#include "dsp/Stage.h"
#include "dsp/StageTable.h"
#include "dsp/StereoDelayLine.h"
#include "dsp/StereoSample.h"
#include "dsp/StereoWidthStage.h"
#include "dsp/TruePeakLimiterStage.h"

#include <array>
#include <atomic>

namespace kt
{
/** One number for "how hard is the chain working", 0 ... 1: the deepest band reduction (full at
    6 dB), the true-peak limiter (3 dB), the FM clipper (6 dB) and the HF limiter (4.5 dB). */
float processingActivity (float deepestBandReductionDb, float truePeakReductionDb, float clipperActivityDb,
                          float hfLimiterReductionDb) noexcept;

/** What the block driver (the plug-in, the renderer) sets before each block. */
struct ChainControls
{
    float inputKnobDb = 0.0f; // the manual input trim
    bool autoInput = false;
    int preset = 1; // factory preset index
    float extreme = 0.0f; // EXTREME: 0 off, 1 on; the chain ramps toward it over 150 ms
    StageSwitches stages = allStagesOn();
};

/** The whole air chain, delayed by a fixed 8 ms at every sample rate. Runs on the audio thread with no
    allocation after prepare(). Audio is processed in runs of up to 64 samples that end where the
    64-sample settings refresh (or an auto-input evaluation) falls, each stage over the whole run in
    turn, so the result does not depend on how the host cuts its blocks. The block driver hands it its
    controls before each block; the editor only reads readout() and `presetIndex`. */
class BroadcastChain
{
public:
    /** Sizes every buffer, designs the fixed filters, applies the current preset and clears all
        signal state. EXTREME, the stage switches and the preset index are kept. */
    void prepare (double newSampleRate);

    /** The knob, AUTO switch, preset, EXTREME and stage switches, before a block. A new preset is
        loaded into the stages at once (once the chain is prepared), without clearing any signal
        state; EXTREME ramps over 150 ms. */
    void setControls (const ChainControls& newControls) noexcept;
    const ChainControls& controls() const noexcept { return currentControls; }

    /** Processes numSamples in place. */
    void process (float* left, float* right, int numSamples) noexcept;

    /** One stereo sample: the same as a block of one. */
    StereoSample process (StereoSample in) noexcept
    {
        process (&in.left, &in.right, 1);
        return in;
    }

    const PresetRecord& currentPreset() const noexcept { return kPresets[(size_t) presetIndex.load (std::memory_order_relaxed)]; }

    double sampleRate = 48000.0;
    int totalLatency = 0;
    int outputAlignDelay = 0;
    std::atomic<int> presetIndex { 1 };

    // EXTREME, ramped over 150 ms toward the control
    float extremeAmount = 0.0f;

    // Current settings shown by the editor
    float inputHpfHz = 20.0f;
    float finalLowpassHz = 16000.0f;
    float monoBassHz = 120.0f;
    float preEmphasisUs = 0.0f;
    float clipperDriveDb = 0.0f;

    // Stages, in signal order
    InputTrimStage inputTrim;
    HighPassStage inputHpf { stageInputHpf, &PresetRecord::inputHpfHz, 20.0f };
    AllpassCascadeStage phaseRotator { AllpassCascadeStage::Use::phaseRotator };
    AgcStage agc;
    PostCompressorStage postComp;
    LfShelfStage lfShelf;
    MultibandProcessor multiband;
    StereoWidthStage stereo;
    CorrelationMeter outputCorrelation; // after the stereo stage
    FmPreFilterStage preFilter;
    AllpassCascadeStage fmPhase { AllpassCascadeStage::Use::fmPhase };
    CorrectionClipper fmClipper;
    BassClipperStage bassClipper;
    HighPassStage outputHpf { stageOutputHpf, &PresetRecord::outputHpfHz, 30.0f };
    OutputBandLimit bandLimit;
    TruePeakLimiterStage truePeak;

    /** The latest run's readout, for any thread. */
    ChainReadout readout() const noexcept { return published.read(); }

    /** Where the audio thread publishes the readout once per run. */
    SeqLockValue<ChainReadout> published;

private:

    /** Samples of delay the stages add before the output alignment pads the chain to totalLatency. */
    int componentLatency() const noexcept;

    /** Hands every stage its settings from the preset, EXTREME and the switches (every 64 samples,
        and at once after prepare and applyPreset so a switch or EXTREME never lapses for a moment).
        Nothing is redesigned when none of them changed since the last time. */
    void applySettingsToStages (bool presetChanged = false) noexcept;
    void resetSignalState() noexcept;

    /** One run: at most 64 samples, none of them past the next refresh or auto-input evaluation. */
    void processRun (float* left, float* right, int length) noexcept;

    void tap (MeterTap index, const StereoBlock& run) noexcept;
    void publishMeters() noexcept;
    void publishValues (const StereoBlock& out) noexcept;

    /** Loads record presetIndex into the stages without clearing any signal state. */
    void applyPreset() noexcept;

    ChainControls currentControls;
    bool prepared = false;
    float extremeTarget = 0.0f;
    float extremeStep = 0.0f;

    StereoDelayLine outputAlign;
    int settingsCounter = 0;

    // What the stages were last set from, so an unchanged refresh costs nothing.
    int settingsPreset = -1;
    float settingsExtreme = -1.0f;
    StageSwitches settingsSwitches {};

    // Per-run scratch
    std::array<float, kMaxRunLength> extremeRamp {};
    std::array<float, kMaxRunLength> inputPeaks {};
    RunOutputs firstOfPair; // the first of two stages run together, for its meter

    // Meters
    std::array<float, kMeterTapCount> stagePeakNow {};
    std::array<float, kMeterTapCount> stagePeakHeld {};
    float meterDecay = 0.99f;
    float peakHoldDecay = 0.0f;
    float inputPeakNow = 0.0f;
    float inputPeakHold = 0.0f;
    float outputPeakHold = 0.0f;

    ChainReadout current; // built during the run, published at its end
};
} // namespace kt
