#include "PluginProcessor.h"

#include "PluginEditor.h"
#include "dsp/DspMath.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr juce::uint32 kStateMagic = 0x21324356;

/** A state's XML goes no deeper than STATE > PARAM. */
constexpr int kMaxStateDepth = 2;

/** Walks the markup of a state's XML text without building anything: how deep its elements nest,
    and whether it declares anything (a DTD, an entity, a CDATA section). A tag that never ends is
    left for the parser to refuse. */
juce::String problemWithStateXml (const char* text, size_t size)
{
    int depth = 0;
    for (size_t i = 0; i < size; ++i)
    {
        if (text[i] != '<')
            continue;
        const auto rest = size - i;
        if (rest >= 2 && text[i + 1] == '?')
        {
            while (i + 1 < size && ! (text[i] == '?' && text[i + 1] == '>'))
                ++i;
            continue;
        }
        if (rest >= 4 && std::memcmp (text + i, "<!--", 4) == 0)
        {
            i += 4;
            while (i + 2 < size && std::memcmp (text + i, "-->", 3) != 0)
                ++i;
            i += 2;
            continue;
        }
        if (rest >= 2 && text[i + 1] == '!')
            return "it declares a DTD, an entity or other markup a state never has";

        const bool closing = rest >= 2 && text[i + 1] == '/';
        // To the end of the tag; quoted attribute values may hold '>' or '/'.
        char quote = 0;
        size_t end = i + 1;
        for (; end < size; ++end)
        {
            const char c = text[end];
            if (quote != 0)
                quote = c == quote ? 0 : quote;
            else if (c == '"' || c == '\'')
                quote = c;
            else if (c == '>')
                break;
        }
        if (end >= size)
            return {};
        const bool selfClosing = ! closing && end > i + 1 && text[end - 1] == '/';
        if (closing)
            --depth;
        else if (depth + 1 > kMaxStateDepth)
            return "its elements nest deeper than a state's (more than " + juce::String (kMaxStateDepth) + " levels)";
        else if (! selfClosing)
            ++depth;
        i = end;
    }
    return {};
}

/** A saved value: a plain decimal number (as every version writes) and finite; nothing else, so
    "abc", "" or "0x10" are not read as 0 or 16. */
bool readStateNumber (const juce::String& text, double& value)
{
    const auto t = text.trim();
    const auto* p = t.toRawUTF8();
    if (*p == '+' || *p == '-')
        ++p;
    int digits = 0;
    while (*p >= '0' && *p <= '9')
        ++p, ++digits;
    if (*p == '.')
        for (++p; *p >= '0' && *p <= '9'; ++p)
            ++digits;
    if (digits == 0)
        return false;
    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        if (! (*p >= '0' && *p <= '9'))
            return false;
        while (*p >= '0' && *p <= '9')
            ++p;
    }
    if (*p != 0)
        return false;
    value = t.getDoubleValue();
    return std::isfinite (value);
}
} // namespace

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
    if (data == nullptr || sizeInBytes <= 8)
        return "it is too short to be a state block";
    if (sizeInBytes > (size_t) maxStateBlockBytes)
        return "it is larger than a state block can be (" + juce::String ((juce::int64) sizeInBytes) + " bytes; at most "
               + juce::String (maxStateBlockBytes) + ")";
    if (juce::ByteOrder::littleEndianInt (data) != kStateMagic)
        return "it does not start as a state block does";

    // Exactly the text the framework's reader would parse.
    const auto textLength = (int) juce::ByteOrder::littleEndianInt (static_cast<const char*> (data) + 4);
    if (textLength <= 0)
        return "it holds no XML";
    const auto available = std::min ((size_t) textLength, sizeInBytes - 8);
    return problemWithStateXml (static_cast<const char*> (data) + 8, available);
}

std::optional<kt::ParameterValues> KorvaneTarvikAudioProcessor::readStateBlock (const void* data, size_t sizeInBytes)
{
    // Whatever a host hands us: anything that could make the XML parser run away is refused
    // before it sees it.
    if (sizeInBytes == 0 || sizeInBytes > (size_t) maxStateBlockBytes || problemWithStateBlock (data, sizeInBytes).isNotEmpty())
        return std::nullopt;

    const auto xml = getXmlFromBinary (data, (int) sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("STATE"))
        return std::nullopt;

    // Every parameter takes its saved value, or its default when the block has none (or a value
    // that is not a finite number).
    auto restored = kt::defaultParameterValues();
    for (size_t i = 0; i < restored.size(); ++i)
    {
        for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        {
            if (child->getStringAttribute ("id") == kt::kParameterTable[i].id)
            {
                double saved = 0.0;
                if (readStateNumber (child->getStringAttribute ("value"), saved))
                    restored[i] = (float) saved;
                break;
            }
        }
    }
    return restored;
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
    // A block that is refused leaves the parameters as they are.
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
