// The LV2 plug-in: our own DSP instance on plain control ports, and the framework's LV2 UI wrapper
// and Turtle-writing entry point (taken from JUCE 7.0.5's juce_LV2_Client.cpp and edited; see
// third-party notice below).
//
// What a host sees:
//  - ports 0-1 audio in, 2-3 audio out, then one control input port per host parameter in host
//    order (its symbol is the parameter ID), the latency output and the host's "enabled" switch;
//  - no required feature: urid:map, options and the block-length features are used when offered
//    (state save and restore need urid:map), never assumed; no atom ports;
//  - run() reads the control ports and calls the same block driver as the other formats, in pieces
//    of a fixed size, whatever the block length: no lock, no allocation, no framework call.
//
// A parameter is set in one way only, through its port. The editor (with instance access) shows
// what the audio thread applies and sends its own changes to the host through the UI's port
// writes, so host and editor agree. A state block (ours, or one saved by an earlier build, which
// had no control ports) is applied as the current values; each port takes over again from the
// next value its host writes into it.
/*
  ==============================================================================

   This file is part of the JUCE library.
   Copyright (c) 2022 - Raw Material Software Limited

   JUCE is an open source library subject to commercial or open-source
   licensing.

   By using JUCE, you agree to the terms of both the JUCE 7 End-User License
   Agreement and JUCE Privacy Policy.

   End User License Agreement: www.juce.com/juce-7-licence
   Privacy Policy: www.juce.com/juce-privacy-policy

   Or: You may also use this code under the terms of the GPL v3 (see
   www.gnu.org/licenses).

   JUCE IS PROVIDED "AS IS" WITHOUT ANY WARRANTY, AND ALL WARRANTIES, WHETHER
   EXPRESSED OR IMPLIED, INCLUDING MERCHANTABILITY AND FITNESS FOR PURPOSE, ARE
   DISCLAIMED.

  ==============================================================================
*/

#if JucePlugin_Build_LV2 && (! (JUCE_ANDROID || JUCE_IOS))

#define JUCE_CORE_INCLUDE_NATIVE_HEADERS 1
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_plugin_client/utility/juce_CheckSettingMacros.h>
#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

#include "JuceLV2Defines.h"
#include <juce_audio_processors/format_types/juce_LV2Common.h>

#include "PluginProcessor.h"

#include <array>
#include <atomic>
#include <cstring>

#define JUCE_TURTLE_RECALL_URI "https://lv2-extensions.juce.com/turtle_recall"

#ifndef JucePlugin_LV2URI
 #error "JucePlugin_LV2URI must name the plug-in's URI"
#endif

#if JUCE_MAJOR_VERSION != 7 || JUCE_MINOR_VERSION != 0 || JUCE_BUILDNUMBER != 5
 #error "This LV2 client's UI wrapper and Turtle entry point were taken from JUCE 7.0.5; compare them with this JUCE version's juce_LV2_Client.cpp before building"
#endif

namespace juce
{
namespace lv2_client
{
const auto JucePluginLV2UriUi    = String (JucePlugin_LV2URI) + ":UI";
const auto JucePluginLV2UriState = String (JucePlugin_LV2URI) + ":StateString";
// Saved beside the values by every build with control ports: the host's own controls hold the
// same values, and restore them.
const auto TarvikLV2UriPortsHoldValues = String (JucePlugin_LV2URI) + ":PortsHoldValues";

static const LV2_Feature* findMatchingFeature (const LV2_Feature* const* features, const char* uri)
{
    if (features == nullptr)
        return nullptr;

    for (auto feature = features; *feature != nullptr; ++feature)
        if ((*feature)->URI != nullptr && std::strcmp ((*feature)->URI, uri) == 0)
            return *feature;

    return nullptr;
}

template <typename Data>
Data findMatchingFeatureData (const LV2_Feature* const* features, const char* uri)
{
    if (const auto* feature = findMatchingFeature (features, uri))
        return static_cast<Data> (feature->data);

    return {};
}

static const LV2_Options_Option* findMatchingOption (const LV2_Options_Option* options, LV2_URID urid)
{
    if (options == nullptr)
        return nullptr;

    for (auto option = options; option->key != 0 || option->value != nullptr; ++option)
        if (option->key == urid && option->value != nullptr)
            return option;

    return nullptr;
}

//==============================================================================
/** The port layout: audio first, then one control input per host parameter, then latency and
    the host's enabled switch. */
namespace ports
{
    constexpr uint32_t audioIn = 0;       // left, right
    constexpr uint32_t audioOut = 2;      // left, right
    constexpr uint32_t firstParameter = 4;
    constexpr uint32_t latency = firstParameter + (uint32_t) kt::kParameterCount;
    constexpr uint32_t enabled = latency + 1;
}

/** An integer option whatever the host's atom type for it: Int or Long, 4 or 8 bytes. */
static std::optional<int64_t> readIntegerOption (const LV2_Options_Option* option, const LV2_URID_Map& map)
{
    if (option == nullptr || option->value == nullptr)
        return std::nullopt;

    const auto intType = map.map (map.handle, LV2_ATOM__Int);
    const auto longType = map.map (map.handle, LV2_ATOM__Long);

    if ((option->type == intType || option->type == longType || option->type == 0) && option->size == sizeof (int32_t))
        return readUnaligned<int32_t> (option->value);
    if ((option->type == intType || option->type == longType || option->type == 0) && option->size == sizeof (int64_t))
        return readUnaligned<int64_t> (option->value);

    return std::nullopt;
}

//==============================================================================
/** One plug-in instance: the processor (for its block driver and, with instance access, its
    editor) and the ports. */
class TarvikLV2Instance
{
public:
    TarvikLV2Instance (double rate, int64_t blockLengthHint, const LV2_URID_Map* mapFeature)
        : sampleRate (rate)
    {
        if (mapFeature != nullptr)
        {
            map = *mapFeature;
            stateKey = map->map (map->handle, JucePluginLV2UriState.toRawUTF8());
            portsKey = map->map (map->handle, TarvikLV2UriPortsHoldValues.toRawUTF8());
            stringType = map->map (map->handle, LV2_ATOM__String);
            boolType = map->map (map->handle, LV2_ATOM__Bool);
        }

        effective = kt::defaultParameterValues();
        for (size_t i = 0; i < effective.size(); ++i)
        {
            lastPortValue[i].store (effective[i], std::memory_order_relaxed);
            adoptNextPortValue[i].store (false, std::memory_order_relaxed);
        }
        publish();

        processor->enableAllBuses();
        processor->setRateAndBufferSizeDetails (sampleRate, (int) jlimit ((int64_t) 1, (int64_t) 1 << 20, blockLengthHint));
        processor->driver.prepare (sampleRate, effective);
        processor->driver.startAtNextBlock(); // from the ports' values, should the host not activate
        processor->setLatencySamples (processor->driver.latency());
    }

    void connect (uint32_t port, void* data) noexcept
    {
        if (port == ports::audioIn || port == ports::audioIn + 1)
            audioIn[port - ports::audioIn] = static_cast<const float*> (data);
        else if (port == ports::audioOut || port == ports::audioOut + 1)
            audioOut[port - ports::audioOut] = static_cast<float*> (data);
        else if (port >= ports::firstParameter && port < ports::latency)
            parameterPorts[port - ports::firstParameter] = static_cast<const float*> (data);
        else if (port == ports::latency)
            latencyPort = static_cast<float*> (data);
        else if (port == ports::enabled)
            enabledPort = static_cast<const float*> (data);
    }

    /** The first run after activation starts the chain from the values the host has set by then,
        whenever it connected and set its ports: they hold from the first sample. */
    void activate() noexcept { processor->driver.startAtNextBlock(); }

    void run (uint32_t numSamples) noexcept
    {
        readParameterPorts();

        const bool hostBypassed = enabledPort != nullptr && ! (*enabledPort > 0.5f);

        if (audioIn[0] != nullptr && audioIn[1] != nullptr && audioOut[0] != nullptr && audioOut[1] != nullptr)
            processor->driver.process (audioIn.data(), audioOut.data(), 2, (int) numSamples, effective, hostBypassed);

        publish();

        if (latencyPort != nullptr)
            *latencyPort = (float) processor->driver.latency();
    }

    LV2_State_Status store (LV2_State_Store_Function storeFn, LV2_State_Handle handle)
    {
        if (! map.has_value() || storeFn == nullptr)
            return LV2_STATE_ERR_NO_FEATURE;

        // What the next run will apply: a value the host has just written into a port counts even
        // if no run has taken it yet (a host may save right after setting its controls), so the
        // state never disagrees with the controls the host saves beside it.
        kt::ParameterValues values {};
        for (size_t i = 0; i < values.size(); ++i)
        {
            values[i] = published[i].load (std::memory_order_relaxed);
            if (const auto* port = parameterPorts[i]; port != nullptr && ! adoptNextPortValue[i].load (std::memory_order_relaxed))
                if (const float value = *port; ! (value == lastPortValue[i].load (std::memory_order_relaxed)))
                    values[i] = kt::kParameterTable[i].sanitise (value);
        }

        const auto text = KorvaneTarvikAudioProcessor::stateBlockFor (values).toBase64Encoding();
        const auto status = storeFn (handle, stateKey, text.toRawUTF8(), text.getNumBytesAsUTF8() + 1, stringType,
                                     LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
        const int32_t yes = 1;
        if (status == LV2_STATE_SUCCESS)
            return storeFn (handle, portsKey, &yes, sizeof (yes), boolType, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
        return status;
    }

    LV2_State_Status retrieve (LV2_State_Retrieve_Function retrieveFn, LV2_State_Handle handle)
    {
        if (! map.has_value() || retrieveFn == nullptr)
            return LV2_STATE_ERR_NO_FEATURE;

        size_t size = 0;
        uint32_t type = 0, flags = 0;
        const auto* data = retrieveFn (handle, stateKey, &size, &type, &flags);

        if (data == nullptr)
            return LV2_STATE_ERR_NO_PROPERTY;
        if (type != stringType)
            return LV2_STATE_ERR_BAD_TYPE;

        // The text is base64 of a state block; it may or may not end with a zero byte.
        const auto* text = static_cast<const char*> (data);
        const auto length = (size_t) (std::find (text, text + size, '\0') - text);
        MemoryBlock block;
        if (! block.fromBase64Encoding (String::fromUTF8 (text, (int) jmin (length, (size_t) std::numeric_limits<int>::max()))))
            return LV2_STATE_ERR_UNKNOWN;

        const auto restored = KorvaneTarvikAudioProcessor::readStateBlock (block.getData(), block.getSize());
        if (! restored)
            return LV2_STATE_ERR_UNKNOWN;

        // Restore runs while run() does not. A state saved with control ports: the host restores
        // its controls too, and a control it sets to another value than the state's (one it saved
        // before the plug-in had run with it) wins. A state saved before there were ports: the
        // host's controls hold only their defaults, so the ports take over again only from the
        // next value the host writes.
        size_t flagSize = 0;
        uint32_t flagType = 0, flagFlags = 0;
        const auto* flag = retrieveFn (handle, portsKey, &flagSize, &flagType, &flagFlags);
        const bool portsHoldValues = flag != nullptr && flagType == boolType && flagSize == sizeof (int32_t) && readUnaligned<int32_t> (flag) != 0;

        effective = *restored;
        for (auto& adopt : adoptNextPortValue)
            adopt.store (! portsHoldValues, std::memory_order_relaxed);
        publish();
        return LV2_STATE_SUCCESS;
    }

    KorvaneTarvikAudioProcessor& getProcessor() noexcept { return *processor; }

    /** The value the audio thread applies now, for the editor. */
    float appliedValue (size_t index) const noexcept { return published[index].load (std::memory_order_relaxed); }

private:
    /** A port's value takes effect when it differs from the last one seen there (so a restored
        state is not overwritten by a port the host has not touched since). */
    void readParameterPorts() noexcept
    {
        for (size_t i = 0; i < parameterPorts.size(); ++i)
        {
            const auto* port = parameterPorts[i];
            if (port == nullptr)
                continue;

            const float value = *port;
            if (adoptNextPortValue[i].load (std::memory_order_relaxed))
            {
                adoptNextPortValue[i].store (false, std::memory_order_relaxed);
                lastPortValue[i].store (value, std::memory_order_relaxed);
            }
            else if (! (value == lastPortValue[i].load (std::memory_order_relaxed)))
            {
                lastPortValue[i].store (value, std::memory_order_relaxed);
                effective[i] = value;
            }
        }
    }

    void publish() noexcept
    {
        for (size_t i = 0; i < published.size(); ++i)
            published[i].store (kt::kParameterTable[i].sanitise (effective[i]), std::memory_order_relaxed);
    }

    static std::unique_ptr<KorvaneTarvikAudioProcessor> createProcessor()
    {
        std::unique_ptr<AudioProcessor> created (createPluginFilterOfType (AudioProcessor::wrapperType_LV2));
        auto* tarvik = dynamic_cast<KorvaneTarvikAudioProcessor*> (created.get());
        jassert (tarvik != nullptr);
        created.release();
        return std::unique_ptr<KorvaneTarvikAudioProcessor> (tarvik);
    }

    ScopedJuceInitialiser_GUI scopedJuceInitialiser;

   #if JUCE_LINUX || JUCE_BSD
    SharedResourcePointer<MessageThread> messageThread;
   #endif

    std::unique_ptr<KorvaneTarvikAudioProcessor> processor = createProcessor();
    double sampleRate;

    std::optional<LV2_URID_Map> map;
    LV2_URID stateKey = 0, portsKey = 0, stringType = 0, boolType = 0;

    std::array<const float*, 2> audioIn {};
    std::array<float*, 2> audioOut {};
    std::array<const float*, kt::kParameterCount> parameterPorts {};
    float* latencyPort = nullptr;
    const float* enabledPort = nullptr;

    kt::ParameterValues effective {};      // what the block driver is given
    // The last value seen in each port, and whether the next one is taken without being applied
    // (after a restore); atomic because a state save may read them while run() writes them.
    std::array<std::atomic<float>, kt::kParameterCount> lastPortValue {};
    std::array<std::atomic<bool>, kt::kParameterCount> adoptNextPortValue {};
    std::array<std::atomic<float>, kt::kParameterCount> published {};

    JUCE_DECLARE_NON_COPYABLE (TarvikLV2Instance)
};

//==============================================================================
/** Writes the bundle's Turtle (the build runs this through the framework's helper program). */
struct RecallFeature
{
    int (*doRecall) (const char*) = [] (const char* libraryPath) -> int
    {
        const ScopedJuceInitialiser_GUI scope;
        const String pathString { CharPointer_UTF8 { libraryPath } };
        const auto library = File::isAbsolutePath (pathString) ? File (pathString)
                                                               : File::getCurrentWorkingDirectory().getChildFile (pathString);
        const auto binary = URL::addEscapeChars (library.getFileName(), false);

        const std::pair<const char*, String> files[] { { "manifest", manifestTtl (binary) },
                                                       { "dsp", dspTtl() },
                                                       { "ui", uiTtl() } };
        for (const auto& [name, text] : files)
        {
            const auto file = library.getSiblingFile (String (name) + ".ttl");
            if (! file.replaceWithText (text, false, false, "\n"))
            {
                std::cerr << "cannot write " << file.getFullPathName() << '\n';
                return 1;
            }
        }
        return 0;
    };

private:
    static String number (float value)
    {
        return value == std::floor (value) ? String ((int) value) + ".0" : String (value);
    }

    static String manifestTtl (const String& binary)
    {
        return "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
               "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
               "@prefix ui:   <http://lv2plug.in/ns/extensions/ui#> .\n"
               "\n"
               "<" JucePlugin_LV2URI ">\n"
               "\ta lv2:Plugin ;\n"
               "\tlv2:binary <" + binary + "> ;\n"
               "\trdfs:seeAlso <dsp.ttl> .\n"
               "\n"
               "<" + JucePluginLV2UriUi + ">\n"
               "\ta ui:X11UI ;\n"
               "\tlv2:binary <" + binary + "> ;\n"
               "\trdfs:seeAlso <ui.ttl> .\n";
    }

    static String parameterPort (size_t index)
    {
        const auto& p = kt::kParameterTable[index];
        String port;
        port << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
             << "\t\tlv2:index " << (int) (ports::firstParameter + index) << " ;\n"
             << "\t\tlv2:symbol \"" << p.id << "\" ;\n"
             << "\t\tlv2:name \"" << p.name << "\" ;\n"
             << "\t\tlv2:default " << number (p.defaultValue) << " ;\n"
             << "\t\tlv2:minimum " << number (p.minimum) << " ;\n"
             << "\t\tlv2:maximum " << number (p.maximum);

        switch (p.kind)
        {
            case kt::ParameterKind::decibels:
                port << " ;\n\t\tunits:unit units:db";
                break;
            case kt::ParameterKind::presetChoice:
                port << " ;\n\t\tlv2:portProperty lv2:integer , lv2:enumeration ;\n\t\tlv2:scalePoint ";
                for (size_t i = 0; i < kt::kPresets.size(); ++i)
                    port << (i == 0 ? "" : " , ") << "[ rdfs:label \"" << kt::kPresets[i].name << "\" ; rdf:value " << (int) i << " ]";
                break;
            case kt::ParameterKind::toggle:
                // GStreamer's lv2 element starts every toggled port at 0 whatever its default: a
                // switch that is on by default is offered as an Off / On choice instead, which
                // every host starts from its default.
                if (p.defaultValue > 0.5f)
                    port << " ;\n\t\tlv2:portProperty lv2:integer , lv2:enumeration ;\n"
                            "\t\tlv2:scalePoint [ rdfs:label \"Off\" ; rdf:value 0 ] , [ rdfs:label \"On\" ; rdf:value 1 ]";
                else
                    port << " ;\n\t\tlv2:portProperty lv2:toggled";
                break;
        }
        return port + " ;\n";
    }

    static String dspTtl()
    {
        const auto versionParts = StringArray::fromTokens (JucePlugin_VersionString, ".", "");

        String ttl;
        ttl << "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
               "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
               "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
               "@prefix bufs:  <http://lv2plug.in/ns/ext/buf-size#> .\n"
               "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
               "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
               "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
               "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
               "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
               "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
               "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
               "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
               "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n"
               "\n"
               "<" JucePlugin_LV2URI "#project>\n"
               "\ta doap:Project ;\n"
               "\tdoap:name \"KORVANE Tarvik\" ;\n"
               "\tdoap:maintainer [\n"
               "\t\tfoaf:name \"" JucePlugin_Manufacturer "\" ;\n"
               "\t\tfoaf:homepage <" JucePlugin_ManufacturerWebsite "> ;\n"
               "\t\tfoaf:mbox <mailto:" JucePlugin_ManufacturerEmail "> ;\n"
               "\t] .\n"
               "\n"
               "<" JucePlugin_LV2URI "#in>\n"
               "\ta pg:InputGroup , pg:StereoGroup ;\n"
               "\tlv2:symbol \"in\" ;\n"
               "\tlv2:name \"Input\" .\n"
               "\n"
               "<" JucePlugin_LV2URI "#out>\n"
               "\ta pg:OutputGroup , pg:StereoGroup ;\n"
               "\tlv2:symbol \"out\" ;\n"
               "\tlv2:name \"Output\" .\n"
               "\n"
               "<" JucePlugin_LV2URI ">\n"
               "\ta lv2:Plugin , lv2:DynamicsPlugin ;\n"
               "\tlv2:project <" JucePlugin_LV2URI "#project> ;\n"
               "\tpg:mainInput <" JucePlugin_LV2URI "#in> ;\n"
               "\tpg:mainOutput <" JucePlugin_LV2URI "#out> ;\n"
               "\tdoap:name \"" JucePlugin_Name "\" ;\n"
               "\tdoap:description \"An FM broadcast air chain: AGC, multiband, clipper and true-peak limiter, 8 ms latency\" ;\n"
               "\tlv2:minorVersion " << versionParts[1].getIntValue() << " ;\n"
               "\tlv2:microVersion " << versionParts[2].getIntValue() << " ;\n"
               "\tui:ui <" << JucePluginLV2UriUi << "> ;\n"
               "\tlv2:optionalFeature lv2:hardRTCapable , urid:map , opts:options , bufs:boundedBlockLength ;\n"
               "\tlv2:extensionData state:interface ;\n"
               "\topts:supportedOption bufs:maxBlockLength ;\n"
               "\tlv2:port [\n";

        const char* audioNames[] { "Audio In 1", "Audio In 2", "Audio Out 1", "Audio Out 2" };
        const char* audioSymbols[] { "audio_in_1", "audio_in_2", "audio_out_1", "audio_out_2" };
        for (int i = 0; i < 4; ++i)
            ttl << "\t\ta lv2:" << (i < 2 ? "InputPort" : "OutputPort") << " , lv2:AudioPort ;\n"
                << "\t\tlv2:index " << i << " ;\n"
                << "\t\tlv2:symbol \"" << audioSymbols[i] << "\" ;\n"
                << "\t\tlv2:name \"" << audioNames[i] << "\" ;\n"
                << "\t\tpg:group <" JucePlugin_LV2URI << (i < 2 ? "#in" : "#out") << "> ;\n"
                << "\t\tlv2:designation pg:" << (i % 2 == 0 ? "left" : "right") << " ;\n"
                << "\t] , [\n";

        for (size_t i = 0; i < kt::kParameterTable.size(); ++i)
            ttl << parameterPort (i) << "\t] , [\n";

        ttl << "\t\ta lv2:OutputPort , lv2:ControlPort ;\n"
               "\t\tlv2:index " << (int) ports::latency << " ;\n"
               "\t\tlv2:symbol \"latency\" ;\n"
               "\t\tlv2:name \"Latency\" ;\n"
               "\t\tlv2:designation lv2:latency ;\n"
               "\t\tlv2:portProperty lv2:reportsLatency , lv2:integer , lv2:connectionOptional , pprop:notOnGUI ;\n"
               "\t\tunits:unit units:frame ;\n"
               "\t] , [\n"
               "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
               "\t\tlv2:index " << (int) ports::enabled << " ;\n"
               "\t\tlv2:symbol \"enabled\" ;\n"
               "\t\tlv2:name \"Enabled\" ;\n"
               "\t\tlv2:designation lv2:enabled ;\n"
               "\t\tlv2:default 1 ;\n"
               "\t\tlv2:minimum 0 ;\n"
               "\t\tlv2:maximum 1 ;\n"
               "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n"
               "\t] .\n";
        return ttl;
    }

    static String uiTtl()
    {
        return "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
               "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
               "@prefix param: <http://lv2plug.in/ns/ext/parameters#> .\n"
               "@prefix ui:   <http://lv2plug.in/ns/extensions/ui#> .\n"
               "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
               "\n"
               "<" + JucePluginLV2UriUi + ">\n"
               "\tlv2:extensionData ui:idleInterface , ui:resize , opts:interface ;\n"
               "\tlv2:requiredFeature ui:idleInterface , urid:map , ui:parent , <http://lv2plug.in/ns/ext/instance-access> ;\n"
               "\tlv2:optionalFeature ui:noUserResize , ui:touch , opts:options ;\n"
               "\topts:supportedOption ui:scaleFactor , param:sampleRate .\n";
    }

    JUCE_LEAK_DETECTOR (RecallFeature)
};

//==============================================================================
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    if (index != 0)
        return nullptr;

    static const LV2_Descriptor descriptor
    {
        JucePlugin_LV2URI,
        [] (const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const* features) -> LV2_Handle
        {
            if (! (std::isfinite (sampleRate) && sampleRate >= 1000.0 && sampleRate <= 1536000.0))
                return nullptr;

            // Every feature is optional: without urid:map there is no state and no options.
            const auto* map = findMatchingFeatureData<const LV2_URID_Map*> (features, LV2_URID__map);
            if (map != nullptr && map->map == nullptr)
                map = nullptr;

            int64_t blockLength = 4096;
            if (map != nullptr)
            {
                const auto* options = findMatchingFeatureData<const LV2_Options_Option*> (features, LV2_OPTIONS__options);
                const auto key = map->map (map->handle, LV2_BUF_SIZE__maxBlockLength);
                if (const auto announced = readIntegerOption (findMatchingOption (options, key), *map))
                    blockLength = *announced;
            }

            try
            {
                return new TarvikLV2Instance { sampleRate, blockLength, map };
            }
            catch (...)
            {
                return nullptr;
            }
        },
        [] (LV2_Handle instance, uint32_t port, void* data)
        {
            static_cast<TarvikLV2Instance*> (instance)->connect (port, data);
        },
        [] (LV2_Handle instance) { static_cast<TarvikLV2Instance*> (instance)->activate(); },
        [] (LV2_Handle instance, uint32_t sampleCount)
        {
            static_cast<TarvikLV2Instance*> (instance)->run (sampleCount);
        },
        [] (LV2_Handle) {},
        [] (LV2_Handle instance)
        {
            delete static_cast<TarvikLV2Instance*> (instance);
        },
        [] (const char* uri) -> const void*
        {
            static RecallFeature recallFeature;

            static LV2_State_Interface stateInterface
            {
                [] (LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t, const LV2_Feature* const*)
                {
                    return static_cast<TarvikLV2Instance*> (instance)->store (store, handle);
                },
                [] (LV2_Handle instance, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, uint32_t, const LV2_Feature* const*)
                {
                    return static_cast<TarvikLV2Instance*> (instance)->retrieve (retrieve, handle);
                }
            };

            if (uri == nullptr)
                return nullptr;
            if (std::strcmp (uri, JUCE_TURTLE_RECALL_URI) == 0)
                return &recallFeature;
            if (std::strcmp (uri, LV2_STATE__interface) == 0)
                return &stateInterface;
            return nullptr;
        }
    };

    return &descriptor;
}

static Optional<float> findScaleFactor (const LV2_URID_Map* symap, const LV2_Options_Option* options)
{
    if (options == nullptr || symap == nullptr)
        return {};

    const lv2_shared::NumericAtomParser parser { *symap };
    const auto scaleFactorUrid = symap->map (symap->handle, LV2_UI__scaleFactor);
    const auto* scaleFactorOption = findMatchingOption (options, scaleFactorUrid);
    return parser.parseNumericOption<float> (scaleFactorOption);
}

class LV2UIInstance : private Component,
                      private ComponentListener,
                      private Timer,                   // Tarvik
                      private AudioProcessorListener   // Tarvik
{
public:
    LV2UIInstance (const char*,
                   const char*,
                   LV2UI_Write_Function writeFunctionIn,
                   LV2UI_Controller controllerIn,
                   LV2UI_Widget* widget,
                   TarvikLV2Instance* pluginIn,
                   LV2UI_Widget parentIn,
                   const LV2_URID_Map* symapIn,
                   const LV2UI_Resize* resizeFeatureIn,
                   Optional<float> scaleFactorIn,
                   const LV2UI_Touch* touchFeatureIn)
        : writeFunction (writeFunctionIn),
          controller (controllerIn),
          plugin (pluginIn),
          parent (parentIn),
          symap (symapIn),
          resizeFeature (resizeFeatureIn),
          scaleFactor (scaleFactorIn),
          touchFeature (touchFeatureIn),
          editor (plugin->getProcessor().createEditorIfNeeded())
    {
        jassert (plugin != nullptr);
        jassert (parent != nullptr);
        jassert (editor != nullptr);

        if (editor == nullptr)
            return;

        const auto bounds = getSizeToContainChild();
        setSize (bounds.getWidth(), bounds.getHeight());

        addAndMakeVisible (*editor);

        setBroughtToFrontOnMouseClick (true);
        setOpaque (true);
        setVisible (false);
        removeFromDesktop();
        addToDesktop (0, parent);
        editor->addComponentListener (this);

        *widget = getWindowHandle();

        setVisible (true);

        editor->setScaleFactor (getScaleFactor());
        requestResize();

        // Tarvik: the editor shows what the audio thread applies, and its changes go to the host.
        showAppliedValues();
        plugin->getProcessor().addListener (this);
        startTimerHz (30);
    }

    ~LV2UIInstance() override
    {
        stopTimer();                                        // Tarvik
        plugin->getProcessor().removeListener (this);       // Tarvik
        plugin->getProcessor().editorBeingDeleted (editor.get());
    }

    // This is called by the host when a port's value changes. The editor follows what the audio
    // thread applies instead (a restored state included, see showAppliedValues); what the host
    // holds is kept so a restored value the host does not show yet can be sent to it.
    void portEvent (uint32_t port, uint32_t size, uint32_t format, const void* buffer)
    {
        if (format == 0 && size == sizeof (float) && buffer != nullptr && port >= ports::firstParameter && port < ports::latency)
            hostValues[port - ports::firstParameter] = *static_cast<const float*> (buffer);
    }

    // Called when the host requests a resize
    int resize (int width, int height)
    {
        const ScopedValueSetter<bool> scope (hostRequestedResize, true);
        setSize (width, height);
        return 0;
    }

    // Called by the host to give us an opportunity to process UI events
    void idleCallback()
    {
       #if JUCE_LINUX || JUCE_BSD
        messageThread->processPendingEvents();
       #endif
    }

    void resized() override
    {
        const ScopedValueSetter<bool> scope (hostRequestedResize, true);

        if (editor != nullptr)
        {
            const auto localArea = editor->getLocalArea (this, getLocalBounds());
            editor->setBoundsConstrained ({ localArea.getWidth(), localArea.getHeight() });
        }
    }

    void paint (Graphics& g) override { g.fillAll (Colours::black); }

    uint32_t getOptions (LV2_Options_Option* options)
    {
        const auto scaleFactorUrid = symap->map (symap->handle, LV2_UI__scaleFactor);
        const auto floatUrid = symap->map (symap->handle, LV2_ATOM__Float);;

        for (auto* opt = options; opt->key != 0; ++opt)
        {
            if (opt->context != LV2_OPTIONS_INSTANCE || opt->subject != 0 || opt->key != scaleFactorUrid)
                continue;

            if (scaleFactor.hasValue())
            {
                opt->type = floatUrid;
                opt->size = sizeof (float);
                opt->value = &(*scaleFactor);
            }
        }

        return LV2_OPTIONS_SUCCESS;
    }

    uint32_t setOptions (const LV2_Options_Option* options)
    {
        const auto scaleFactorUrid = symap->map (symap->handle, LV2_UI__scaleFactor);
        const auto floatUrid = symap->map (symap->handle, LV2_ATOM__Float);;

        for (auto* opt = options; opt->key != 0; ++opt)
        {
            if (opt->context != LV2_OPTIONS_INSTANCE
                || opt->subject != 0
                || opt->key != scaleFactorUrid
                || opt->type != floatUrid
                || opt->size != sizeof (float))
            {
                continue;
            }

            scaleFactor = *static_cast<const float*> (opt->value);
            updateScale();
        }

        return LV2_OPTIONS_SUCCESS;
    }

private:
    // Tarvik: a value the audio thread applies (from a port or a restored state) is shown in the
    // editor; the host does not hear it back.
    void showAppliedValues()
    {
        const ScopedValueSetter<bool> scope (showingAppliedValue, true);
        const auto& parameters = plugin->getProcessor().getParameters();

        for (size_t i = 0; i < shownValues.size(); ++i)
        {
            const auto value = plugin->appliedValue (i);
            if (value == shownValues[i])
                continue;
            shownValues[i] = value;

            if (auto* ranged = dynamic_cast<RangedAudioParameter*> (parameters[(int) i]))
            {
                const auto normalised = ranged->convertTo0to1 (value);
                if (normalised != ranged->getValue())
                    ranged->setValueNotifyingHost (normalised);
            }

            // A value the host's port does not hold (one restored from a state saved before the
            // plug-in had ports) is sent to the host, so its own controls show it too.
            if (! (hostValues[i] == value))
            {
                hostValues[i] = value;
                write (ports::firstParameter + (uint32_t) i, sizeof (float), 0, &value);
            }
        }
    }

    void timerCallback() override { showAppliedValues(); }

    // Tarvik: a change made in the editor goes to the host as a write to the parameter's port.
    void audioProcessorParameterChanged (AudioProcessor*, int index, float normalised) override
    {
        if (showingAppliedValue || ! isPositiveAndBelow (index, kt::kParameterCount))
            return;
        if (auto* ranged = dynamic_cast<RangedAudioParameter*> (plugin->getProcessor().getParameters()[index]))
        {
            const float value = ranged->convertFrom0to1 (normalised);
            write (ports::firstParameter + (uint32_t) index, sizeof (float), 0, &value);
        }
    }

    void audioProcessorParameterChangeGestureBegin (AudioProcessor*, int index) override { touch (index, true); }
    void audioProcessorParameterChangeGestureEnd (AudioProcessor*, int index) override { touch (index, false); }
    void audioProcessorChanged (AudioProcessor*, const ChangeDetails&) override {}

    void touch (int index, bool grabbed)
    {
        if (touchFeature != nullptr && touchFeature->touch != nullptr && isPositiveAndBelow (index, kt::kParameterCount))
            touchFeature->touch (touchFeature->handle, ports::firstParameter + (uint32_t) index, grabbed);
    }

    void updateScale()
    {
        editor->setScaleFactor (getScaleFactor());
        requestResize();
    }

    Rectangle<int> getSizeToContainChild() const
    {
        if (editor != nullptr)
            return getLocalArea (editor.get(), editor->getLocalBounds());

        return {};
    }

    float getScaleFactor() const noexcept
    {
        return scaleFactor.hasValue() ? *scaleFactor : 1.0f;
    }

    void componentMovedOrResized (Component&, bool, bool wasResized) override
    {
        if (! hostRequestedResize && wasResized)
            requestResize();
    }

    void write (uint32_t portIndex, uint32_t bufferSize, uint32_t portProtocol, const void* data)
    {
        writeFunction (controller, portIndex, bufferSize, portProtocol, data);
    }

    void requestResize()
    {
        if (editor == nullptr)
            return;

        const auto bounds = getSizeToContainChild();

        if (resizeFeature == nullptr)
            return;

        if (auto* fn = resizeFeature->ui_resize)
            fn (resizeFeature->handle, bounds.getWidth(), bounds.getHeight());

        setSize (bounds.getWidth(), bounds.getHeight());
        repaint();
    }

   #if JUCE_LINUX || JUCE_BSD
    SharedResourcePointer<HostDrivenEventLoop> messageThread;
   #endif

    LV2UI_Write_Function writeFunction;
    LV2UI_Controller controller;
    TarvikLV2Instance* plugin;
    LV2UI_Widget parent;
    const LV2_URID_Map* symap = nullptr;
    const LV2UI_Resize* resizeFeature = nullptr;
    Optional<float> scaleFactor;
    const LV2UI_Touch* touchFeature = nullptr;  // Tarvik
    std::unique_ptr<AudioProcessorEditor> editor;
    bool hostRequestedResize = false;
    std::array<float, kt::kParameterCount> shownValues = [] { std::array<float, kt::kParameterCount> v; v.fill (std::numeric_limits<float>::quiet_NaN()); return v; }(); // Tarvik
    bool showingAppliedValue = false;            // Tarvik
    std::array<float, kt::kParameterCount> hostValues = shownValues; // Tarvik: what the host's ports hold, as it reported

    JUCE_LEAK_DETECTOR (LV2UIInstance)
};

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    if (index != 0)
        return nullptr;

    static const LV2UI_Descriptor descriptor
    {
        JucePluginLV2UriUi.toRawUTF8(), // TODO some constexpr check that this is a valid URI in terms of RFC 3986
        [] (const LV2UI_Descriptor*,
            const char* pluginUri,
            const char* bundlePath,
            LV2UI_Write_Function writeFunction,
            LV2UI_Controller controller,
            LV2UI_Widget* widget,
            const LV2_Feature* const* features) -> LV2UI_Handle
        {
           #if JUCE_LINUX || JUCE_BSD
            SharedResourcePointer<HostDrivenEventLoop> messageThread;
           #endif

            auto* plugin = findMatchingFeatureData<TarvikLV2Instance*> (features, LV2_INSTANCE_ACCESS_URI);

            if (plugin == nullptr)
            {
                // No instance access
                jassertfalse;
                return nullptr;
            }

            auto* parent = findMatchingFeatureData<LV2UI_Widget> (features, LV2_UI__parent);

            if (parent == nullptr)
            {
                // No parent access
                jassertfalse;
                return nullptr;
            }

            auto* resizeFeature = findMatchingFeatureData<const LV2UI_Resize*> (features, LV2_UI__resize);

            const auto* symap = findMatchingFeatureData<const LV2_URID_Map*>       (features, LV2_URID__map);
            const auto scaleFactor = findScaleFactor (symap, findMatchingFeatureData<const LV2_Options_Option*> (features, LV2_OPTIONS__options));
            const auto* touchFeature = findMatchingFeatureData<const LV2UI_Touch*> (features, LV2_UI__touch); // Tarvik

            return new LV2UIInstance { pluginUri,
                                       bundlePath,
                                       writeFunction,
                                       controller,
                                       widget,
                                       plugin,
                                       parent,
                                       symap,
                                       resizeFeature,
                                       scaleFactor,
                                       touchFeature };
        },
        [] (LV2UI_Handle ui)
        {
           #if JUCE_LINUX || JUCE_BSD
            SharedResourcePointer<HostDrivenEventLoop> messageThread;
           #endif

            JUCE_AUTORELEASEPOOL
            {
                delete static_cast<LV2UIInstance*> (ui);
            }
        },
        [] (LV2UI_Handle ui, uint32_t portIndex, uint32_t bufferSize, uint32_t format, const void* buffer)
        {
            JUCE_ASSERT_MESSAGE_THREAD
            static_cast<LV2UIInstance*> (ui)->portEvent (portIndex, bufferSize, format, buffer);
        },
        [] (const char* uri) -> const void*
        {
            const auto uriMatches = [&] (const LV2_Feature& f) { return std::strcmp (f.URI, uri) == 0; };

            static LV2UI_Resize resize { nullptr, [] (LV2UI_Feature_Handle handle, int width, int height) -> int
            {
                JUCE_ASSERT_MESSAGE_THREAD
                return static_cast<LV2UIInstance*> (handle)->resize (width, height);
            } };

            static LV2UI_Idle_Interface idle { [] (LV2UI_Handle handle)
            {
                static_cast<LV2UIInstance*> (handle)->idleCallback();
                return 0;
            } };

            static LV2_Options_Interface options
            {
                [] (LV2_Handle handle, LV2_Options_Option* optionsIn)
                {
                    return static_cast<LV2UIInstance*> (handle)->getOptions (optionsIn);
                },
                [] (LV2_Handle handle, const LV2_Options_Option* optionsIn)
                {
                    return static_cast<LV2UIInstance*> (handle)->setOptions (optionsIn);
                }
            };

            // We'll always define noUserResize and idle in the extension data array, but we'll
            // only declare them in the ui.ttl if the UI is actually non-resizable, or requires
            // idle callbacks.
            // Well-behaved hosts should check the ttl before trying to search the
            // extension-data array.
            static const LV2_Feature features[] { { LV2_UI__resize, &resize },
                                                  { LV2_UI__noUserResize, nullptr },
                                                  { LV2_UI__idleInterface, &idle },
                                                  { LV2_OPTIONS__interface, &options } };

            const auto it = std::find_if (std::begin (features), std::end (features), uriMatches);
            return it != std::end (features) ? it->data : nullptr;
        }
    };

    return &descriptor;
}

} // namespace lv2_client
} // namespace juce

#endif
