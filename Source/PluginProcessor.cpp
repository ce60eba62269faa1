#include "PluginProcessor.h"

#include "PluginEditor.h"

//==================================================================================================
KorvaneTarvikAudioProcessor::KorvaneTarvikAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "STATE", createParameterLayout())
{
    for (size_t i = 0; i < values.size(); ++i)
    {
        values[i] = parameters.getRawParameterValue (kt::kParameterTable[i].id);
        jassert (values[i] != nullptr);
    }
}

kt::ParameterValues KorvaneTarvikAudioProcessor::currentValues() const noexcept
{
    kt::ParameterValues v {};
    for (size_t i = 0; i < values.size(); ++i)
        v[i] = values[i]->load (std::memory_order_relaxed);
    return v;
}

juce::AudioProcessorParameter* KorvaneTarvikAudioProcessor::getBypassParameter() const
{
    // LV2 hosts switch a plug-in through its "enabled" port, and the LV2 wrapper would copy that
    // port into a named bypass parameter before every block: the rocker and automation could never
    // turn bypass on. There the host's switch arrives as bypassed processing instead, with the same
    // fade.
    if (wrapperType == wrapperType_LV2)
        return nullptr;
    return parameters.getParameter (ParameterIds::bypass);
}

bool KorvaneTarvikAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    return out == layouts.getMainInputChannelSet()
           && (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo());
}

juce::AudioProcessorEditor* KorvaneTarvikAudioProcessor::createEditor()
{
    return new KorvaneTarvikAudioProcessorEditor (*this);
}

//==================================================================================================
void KorvaneTarvikAudioProcessor::prepareToPlay (double sampleRate, int)
{
    // The current values are the starting settings, so a restored session starts with its own
    // preset, trim and switches instead of the defaults for a block.
    driver.prepare (sampleRate, currentValues());

    if (getLatencySamples() != driver.latency())
        setLatencySamples (driver.latency());
}

void KorvaneTarvikAudioProcessor::processInternal (juce::AudioBuffer<float>& buffer, bool hostBypassed) noexcept
{
    // Channels beyond the second are not touched.
    const int numChannels = std::min (2, buffer.getNumChannels());
    auto* const* channels = buffer.getArrayOfWritePointers();
    driver.process (channels, channels, numChannels, buffer.getNumSamples(), currentValues(), hostBypassed);
}

//==================================================================================================
void KorvaneTarvikAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = parameters.copyState();
    if (auto xml = state.createXml())
    {
        xml->setTagName ("STATE");
        destData.reset();
        copyXmlToBinary (*xml, destData);
    }
}

juce::String KorvaneTarvikAudioProcessor::problemWithStateBlock (const void* data, size_t sizeInBytes)
{
    return juce::String (::readStateBlock (data, sizeInBytes).problem);
}

std::optional<kt::ParameterValues> KorvaneTarvikAudioProcessor::readStateBlock (const void* data, size_t sizeInBytes)
{
    auto reading = ::readStateBlock (data, sizeInBytes);
    if (! reading.ok())
        return std::nullopt;
    return reading.values;
}

juce::MemoryBlock KorvaneTarvikAudioProcessor::stateBlockFor (const kt::ParameterValues& values)
{
    juce::XmlElement xml ("STATE");
    for (size_t i = 0; i < values.size(); ++i)
    {
        auto* child = xml.createNewChildElement ("PARAM");
        child->setAttribute ("id", kt::kParameterTable[i].id);
        child->setAttribute ("value", (double) values[i]);
    }
    juce::MemoryBlock block;
    copyXmlToBinary (xml, block);
    return block;
}

void KorvaneTarvikAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Whatever a host hands us: a block that is refused leaves the parameters as they are.
    if (sizeInBytes <= 0)
        return;
    const auto restoredValues = readStateBlock (data, (size_t) sizeInBytes);
    if (! restoredValues)
        return;

    // The tree is rebuilt rather than adopted, so the root stays "STATE" whatever case the block
    // used and stray elements are dropped.
    juce::ValueTree restored ("STATE");
    for (size_t i = 0; i < restoredValues->size(); ++i)
        restored.appendChild (juce::ValueTree ("PARAM", { { "id", kt::kParameterTable[i].id }, { "value", (double) (*restoredValues)[i] } }),
                              nullptr);

    parameters.replaceState (restored);
}

//==================================================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KorvaneTarvikAudioProcessor();
}
