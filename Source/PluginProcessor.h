#pragma once

#include "Parameters.h"
#include "StateBlock.h"
#include "dsp/BlockDriver.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <optional>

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
    static constexpr int maxStateBlockBytes = (int) kMaxStateBlockBytes;

    /** Why a block would be refused (empty when it would not be): too large, not framed as a state
        block, malformed XML, a root other than "STATE", a DTD, entity or CDATA section, or elements
        nested deeper than the STATE > PARAM layout. setStateInformation ignores any such block. */
    static juce::String problemWithStateBlock (const void* data, size_t sizeInBytes);

    /** A state block holding these values, as getStateInformation writes one. */
    static juce::MemoryBlock stateBlockFor (const kt::ParameterValues& values);

    /** The 22 values a state block holds (a parameter it lacks, or holds no plain finite number for,
        takes its default); nothing when the block is refused (see problemWithStateBlock). */
    static std::optional<kt::ParameterValues> readStateBlock (const void* data, size_t sizeInBytes);

    /** The parameters' current values in host index order, as the audio thread reads them. */
    kt::ParameterValues currentValues() const noexcept;

    juce::AudioProcessorValueTreeState parameters;

    /** The framework-free block driver every format runs (the LV2 and LADSPA plug-ins call it with
        their ports' values, this processor with its parameters'). */
    kt::BlockDriver driver;
    kt::BroadcastChain& chain { driver.chain };

private:
    void processInternal (juce::AudioBuffer<float>& buffer, bool hostBypassed) noexcept;

    /** Each parameter's live value, in host index order. */
    std::array<std::atomic<float>*, kt::kParameterCount> values {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvaneTarvikAudioProcessor)
};
