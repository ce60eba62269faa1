#pragma once

#include "dsp/Presets.h"
#include "dsp/Stage.h"

#include <array>

namespace kt
{
/** The input trim: the manual knob or auto input, smoothed over 20 ms, and everything about
    handing one over to the other. Auto input follows the untrimmed input level and every 250 ms
    moves its trim toward where the AGC can work near 0 dB; it also watches for an input too low
    for the preset to bring up (the LOW warning, in auto and manual alike). When auto input hands
    back, the trim stays where auto input left it until the knob really moves. */
class InputTrimStage
{
public:
    /** Sizes the timings for the rate; the trim starts at the knob's value. */
    void prepare (double sampleRate) noexcept;
    /** Forgets the level analysis (envelope, timers, warnings); keeps the trim. */
    void reset() noexcept;

    /** The knob (dB) and the AUTO switch, from the block driver before each block. */
    void setControls (float knobDb, bool autoOn) noexcept;

    /** The preset's AGC target and largest boost, for the too-low rule. */
    void applySettings (const StageSettings& settings) noexcept;

    /** Follows the untrimmed level of a run. Only the run's first sample can be an evaluation
        (the chain ends runs before the others, see samplesUntilEvaluation); agcGainDb is the AGC's
        gain at that moment. */
    void analyse (const StereoBlock& untrimmed, float agcGainDb) noexcept;

    /** Samples after the next one before an evaluation falls: a run should end there. */
    int samplesUntilEvaluation() const noexcept { return evaluationPeriod - 1 - evaluationCounter; }

    /** Trims a run of at most kMaxRunLength samples in place. */
    void process (StereoBlock& block) noexcept;

    int latency() const noexcept { return 0; }

    /** 0 auto input off, 1 settling, 2 settled (within 1 dB of the AGC's aim for 4 s). */
    float autoInputState() const noexcept;
    bool lowInputWarning() const noexcept { return lowInputSamples > lowInputAfterSamples; }

    // Readout and state
    float trimDb = 0.0f;        // the trim applied now (smoothed)
    float manualTrimDb = 0.0f;  // the manual target
    float autoTrimDb = 0.0f;    // auto input's target
    bool autoOn = false;
    int autoSettledSamples = 0;
    int lowInputSamples = 0;

private:
    void evaluate (int elapsedSamples, float agcGainDb) noexcept;

    double sampleRate = 48000.0;
    float smoothing = 0.0f;
    float lastKnobDb = 0.0f;
    bool manualHeld = false; // after a hand-back, until the knob moves
    float agcTargetDb = -18.0f, agcMaxBoostDb = 12.0f;

    float envelope = 0.0f;
    float envelopeRelease = 0.0f;
    int evaluationCounter = 0;
    int sinceLowInputSamples = 0;

    // Counts in samples at the current rate (set in prepare).
    int evaluationPeriod = 12000;         // 250 ms between evaluations
    int settledAfterSamples = 192000;     // 4 s within +-1 dB: settled
    int lowInputAfterSamples = 288000;    // 6 s too low: the LOW warning
    int lowInputForgottenAfter = 144000;  // 3 s of adequate input clear it

    std::array<float, kMaxRunLength> gains {};
};
} // namespace kt
