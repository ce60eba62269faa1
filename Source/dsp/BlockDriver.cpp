#include "dsp/BlockDriver.h"

#include "dsp/DspMath.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE__) || defined(__x86_64__)
 #include <xmmintrin.h>
#endif

namespace kt
{
namespace
{
constexpr float kInputLimit = 1000.0f; // +60 dBFS: anything louder is damage, not programme

/** A sample that is not finite becomes silence and an absurdly large one is held at +60 dBFS, so
    one bad value can never poison the filters' state. */
float sanitiseSample (float x) noexcept
{
    return std::isfinite (x) ? std::clamp (x, -kInputLimit, kInputLimit) : 0.0f;
}

bool isOn (float value) noexcept { return value > 0.5f; }
} // namespace

ScopedFlushDenormals::ScopedFlushDenormals() noexcept
{
#if defined(__SSE__) || defined(__x86_64__)
    previous = _mm_getcsr();
    _mm_setcsr ((unsigned int) previous | 0x8040u); // FTZ and DAZ
#elif defined(__aarch64__)
    unsigned long long fpcr = 0;
    asm volatile("mrs %0, fpcr" : "=r"(fpcr));
    previous = fpcr;
    fpcr |= (1ull << 24); // FZ
    asm volatile("msr fpcr, %0" : : "r"(fpcr));
#endif
}

ScopedFlushDenormals::~ScopedFlushDenormals() noexcept
{
#if defined(__SSE__) || defined(__x86_64__)
    _mm_setcsr ((unsigned int) previous);
#elif defined(__aarch64__)
    asm volatile("msr fpcr, %0" : : "r"(previous));
#endif
}

//==================================================================================================
void BlockDriver::prepare (double sampleRate, const ParameterValues& values)
{
    // The values first, so the chain is prepared with its own preset, trim and switches instead of
    // starting from the defaults.
    const float bypassTarget = applyControls (values, false);
    chain.prepare (sampleRate);

    dryDelay.prepare (chain.totalLatency + kPieceLength + 16, chain.totalLatency);

    bypassMix = bypassTarget;
    bypassStep = (float) (1.0 / std::max (1.0, 0.02 * chain.sampleRate));
    prepared = true;
    startPending = false;
}

float BlockDriver::applyControls (const ParameterValues& values, bool hostBypassed) noexcept
{
    const auto value = [&values] (int index) { return kParameterTable[(size_t) index].sanitise (values[(size_t) index]); };

    ChainControls controls;
    controls.inputKnobDb = value (paramInput);
    controls.autoInput = isOn (value (paramAutoInput));
    controls.preset = std::clamp ((int) std::lround (value (paramPreset)), 0, kPresetCount - 1);
    controls.extreme = isOn (value (paramExtreme)) ? 1.0f : 0.0f;
    for (int i = 0; i < kStageSwitchCount; ++i)
        controls.stages[(size_t) i] = isOn (value (paramFirstStageSwitch + i));
    chain.setControls (controls);

    return (hostBypassed || isOn (value (paramBypass))) ? 1.0f : 0.0f;
}

void BlockDriver::process (const float* const* inputs, float* const* outputs, int numChannels, int numSamples,
                           const ParameterValues& values, bool hostBypassed) noexcept
{
    // Until the host prepares us nothing is sized or designed: pass the audio through untouched.
    if (numChannels <= 0 || ! prepared)
    {
        for (int c = 0; c < numChannels; ++c)
            if (outputs[c] != inputs[c])
                std::copy (inputs[c], inputs[c] + std::max (0, numSamples), outputs[c]);
        return;
    }

    const ScopedFlushDenormals flushDenormals;
    if (startPending)
        prepare (chain.sampleRate, values);
    const float bypassTarget = applyControls (values, hostBypassed);

    const float* inLeft = inputs[0];
    const float* inRight = numChannels > 1 ? inputs[1] : nullptr;
    float* outLeft = outputs[0];
    float* outRight = numChannels > 1 ? outputs[1] : nullptr;

    // The chain works in place on a scratch copy, a piece of the host block at a time; the dry path
    // is the same input delayed by the chain's latency. Each piece is read whole before any of it
    // is written, so the outputs may be the inputs.
    for (int start = 0; start < numSamples; start += kPieceLength)
    {
        const int length = std::min (kPieceLength, numSamples - start);
        for (int n = 0; n < length; ++n)
        {
            const float inL = sanitiseSample (inLeft[start + n]);
            wetLeft[(size_t) n] = dryLeft[(size_t) n] = inL;
            wetRight[(size_t) n] = dryRight[(size_t) n] = inRight != nullptr ? sanitiseSample (inRight[start + n]) : inL;
        }
        dryDelay.process (dryLeft.data(), dryRight.data(), length);

        chain.process (wetLeft.data(), wetRight.data(), length);

        // The mix of each sample; while the bypass fade is at rest it is the same for the whole piece.
        const bool fading = rampToward (bypassMix, bypassTarget, bypassStep) != bypassMix;
        for (int n = 0; n < length; ++n)
        {
            if (fading)
                bypassMix = rampToward (bypassMix, bypassTarget, bypassStep);
            mix[(size_t) n] = bypassMix;
        }
        for (int n = 0; n < length; ++n)
            outLeft[start + n] = wetLeft[(size_t) n] * (1.0f - mix[(size_t) n]) + dryLeft[(size_t) n] * mix[(size_t) n];
        if (outRight != nullptr)
            for (int n = 0; n < length; ++n)
                outRight[start + n] = wetRight[(size_t) n] * (1.0f - mix[(size_t) n]) + dryRight[(size_t) n] * mix[(size_t) n];
    }
}
} // namespace kt
