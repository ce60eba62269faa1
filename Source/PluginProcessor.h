#pragma once

#include "Parameters.h"
#include "dsp/BroadcastChain.h"
#include "dsp/StereoDelayLine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

class KorvaneTarvikAudioProcessor : public juce::AudioProcessor
{
public:
    KorvaneTarvikAudioProcessor();
    ~KorvaneTarvikAudioProcessor() override = default;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { processInternal (buffer, false); }
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { processInternal (buffer, true); }
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    const juce::String getName() const override { return "KORVANE Tarvik 4.1"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    /** The "bypass" parameter: hosts drive it with their own bypass button (and add none of their
        own), so host bypass fades over 20 ms with the chain's latency kept. None in LV2, where the
        host's switch is the "enabled" port. */
    juce::AudioProcessorParameter* getBypassParameter() const override;

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** The largest state block accepted; ours are about 1 KB. */
    static constexpr int maxStateBlockBytes = 1 << 20;

    /** Why a block would be refused before its XML is parsed (empty when it would not be): too
        large, not framed as a state block, a DTD or entity declaration, or elements nested deeper
        than the STATE > PARAM layout. setStateInformation ignores any such block. */
    static juce::String problemWithStateBlock (const void* data, size_t sizeInBytes);

    juce::AudioProcessorValueTreeState parameters;
    kt::BroadcastChain chain;

private:
    /** A parameter's live value as the audio thread reads it: a value that is not finite (from a
        host or a damaged state block) reads as the parameter's default. */
    struct ParameterReader
    {
        std::atomic<float>* value = nullptr;
        float defaultValue = 0.0f;

        float get() const noexcept
        {
            const float v = value->load (std::memory_order_relaxed);
            return std::isfinite (v) ? v : defaultValue;
        }
        bool isOn() const noexcept { return get() > 0.5f; }
    };

    ParameterReader readerFor (const char* id);

    /** Hands the chain the current parameter values as its controls and returns the bypass
        target. */
    float readParametersIntoChain (bool hostBypassed) noexcept;

    void processInternal (juce::AudioBuffer<float>& buffer, bool hostBypassed) noexcept;

    kt::StereoDelayLine dryDelay;

    // The piece of a host block the chain processes at once (any host block size works).
    static constexpr int kScratchLength = 256;
    std::array<float, kScratchLength> wetLeft {}, wetRight {}, dryLeft {}, dryRight {}, mix {};
    float bypassMix = 0.0f;
    float bypassStep = 0.0f;
    bool prepared = false;

    ParameterReader inputParam, presetParam, autoInputParam, extremeParam, bypassParam;
    std::array<ParameterReader, kt::kStageSwitchCount> stageParams;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvaneTarvikAudioProcessor)
};
