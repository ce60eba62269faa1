#include "PluginProcessor.h"

#include "PluginEditor.h"
#include "dsp/DspMath.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr float kInputLimit = 1000.0f; // +60 dBFS: anything louder is damage, not programme

/** A sample that is not finite becomes silence and an absurdly large one is held at +60 dBFS, so
    one bad value can never poison the filters' state. */
float sanitise (float x) noexcept
{
    return std::isfinite (x) ? juce::jlimit (-kInputLimit, kInputLimit, x) : 0.0f;
}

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
    inputParam = readerFor (ParameterIds::input);
    presetParam = readerFor (ParameterIds::preset);
    autoInputParam = readerFor (ParameterIds::autoInput);
    extremeParam = readerFor (ParameterIds::extreme);
    bypassParam = readerFor (ParameterIds::bypass);
    for (size_t i = 0; i < stageParams.size(); ++i)
        stageParams[i] = readerFor (kStageSwitchParameters[i].id);
}

KorvaneTarvikAudioProcessor::ParameterReader KorvaneTarvikAudioProcessor::readerFor (const char* id)
{
    auto* parameter = parameters.getParameter (id);
    jassert (parameter != nullptr);
    return { parameters.getRawParameterValue (id), parameter->convertFrom0to1 (parameter->getDefaultValue()) };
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
void KorvaneTarvikAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // Read the parameters first, so a restored session starts with its own preset, trim and
    // switches instead of the defaults for a block.
    readParametersIntoChain (false);
    chain.prepare (sampleRate);

    if (getLatencySamples() != chain.totalLatency)
        setLatencySamples (chain.totalLatency);

    int capacity = chain.totalLatency + std::max (0, maximumExpectedSamplesPerBlock) + 16;
    if (capacity < 2)
        capacity = 1;
    dryDelay.prepare (capacity, chain.totalLatency);

    bypassMix = bypassParam.isOn() ? 1.0f : 0.0f;
    bypassStep = (float) (1.0 / std::max (1.0, 0.02 * chain.sampleRate));
    prepared = true;
}

float KorvaneTarvikAudioProcessor::readParametersIntoChain (bool hostBypassed) noexcept
{
    kt::ChainControls controls;
    controls.inputKnobDb = juce::jlimit (-18.0f, 18.0f, inputParam.get());
    controls.autoInput = autoInputParam.isOn();
    controls.preset = juce::jlimit (0, kt::kPresetCount - 1, (int) std::lround (presetParam.get()));
    controls.extreme = extremeParam.isOn() ? 1.0f : 0.0f;
    for (size_t i = 0; i < stageParams.size(); ++i)
        controls.stages[i] = stageParams[i].isOn();
    chain.setControls (controls);

    return (hostBypassed || bypassParam.isOn()) ? 1.0f : 0.0f;
}

void KorvaneTarvikAudioProcessor::processInternal (juce::AudioBuffer<float>& buffer, bool hostBypassed) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const int numChannels = buffer.getNumChannels();
    // Until the host prepares us nothing is sized or designed: pass the audio through untouched.
    if (numChannels == 0 || ! prepared)
        return;

    const float bypassTarget = readParametersIntoChain (hostBypassed);

    const int numSamples = buffer.getNumSamples();
    if (numSamples == 0)
        return;

    float* left = buffer.getWritePointer (0);
    float* right = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;

    // The chain works in place on a scratch copy, a piece of the host block at a time; the dry path
    // is the same input delayed by the chain's latency.
    for (int start = 0; start < numSamples; start += kScratchLength)
    {
        const int length = std::min (kScratchLength, numSamples - start);
        for (int n = 0; n < length; ++n)
        {
            const float inL = sanitise (left[start + n]);
            wetLeft[(size_t) n] = dryLeft[(size_t) n] = inL;
            wetRight[(size_t) n] = dryRight[(size_t) n] = right != nullptr ? sanitise (right[start + n]) : inL;
        }
        dryDelay.process (dryLeft.data(), dryRight.data(), length);

        chain.process (wetLeft.data(), wetRight.data(), length);

        // The mix of each sample; while the bypass fade is at rest it is the same for the whole piece.
        const bool fading = kt::rampToward (bypassMix, bypassTarget, bypassStep) != bypassMix;
        for (int n = 0; n < length; ++n)
        {
            if (fading)
                bypassMix = kt::rampToward (bypassMix, bypassTarget, bypassStep);
            mix[(size_t) n] = bypassMix;
        }
        for (int n = 0; n < length; ++n)
            left[start + n] = wetLeft[(size_t) n] * (1.0f - mix[(size_t) n]) + dryLeft[(size_t) n] * mix[(size_t) n];
        if (right != nullptr)
            for (int n = 0; n < length; ++n)
                right[start + n] = wetRight[(size_t) n] * (1.0f - mix[(size_t) n]) + dryRight[(size_t) n] * mix[(size_t) n];
    }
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

void KorvaneTarvikAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Whatever a host hands us: anything that could make the XML parser run away is refused
    // before it sees it, and the parameters stay as they are.
    if (sizeInBytes <= 0 || problemWithStateBlock (data, (size_t) sizeInBytes).isNotEmpty())
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("STATE"))
        return;

    // Every parameter takes its saved value, or its default when the block has none (or a value
    // that is not a finite number). The tree is rebuilt rather than adopted, so the root stays
    // "STATE" whatever case the block used and stray elements are dropped.
    juce::ValueTree restored ("STATE");
    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        const auto id = ranged->getParameterID();
        double value = ranged->convertFrom0to1 (ranged->getDefaultValue());

        for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        {
            if (child->getStringAttribute ("id") == id)
            {
                double saved = 0.0;
                if (readStateNumber (child->getStringAttribute ("value"), saved))
                    value = saved;
                break;
            }
        }

        restored.appendChild (juce::ValueTree ("PARAM", { { "id", id }, { "value", value } }), nullptr);
    }

    parameters.replaceState (restored);
}

//==================================================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KorvaneTarvikAudioProcessor();
}
