// The LADSPA plug-in: the same block driver as the other formats on plain ports, with no editor
// and no framework. Ports: 0-1 audio in, 2-3 audio out, then one control input per host parameter
// in host order (named "Name (id)"), then the "latency" output.

#include "dsp/BlockDriver.h"

#include <ladspa.h>

#include <array>
#include <new>
#include <string>

namespace
{
constexpr unsigned long kUniqueId = 2774039;
constexpr unsigned long kFirstParameterPort = 4;
constexpr unsigned long kLatencyPort = kFirstParameterPort + kt::kParameterCount;
constexpr unsigned long kPortCount = kLatencyPort + 1;

struct Instance
{
    double sampleRate = 48000.0;
    std::array<const LADSPA_Data*, 2> in {};
    std::array<LADSPA_Data*, 2> out {};
    std::array<const LADSPA_Data*, kt::kParameterCount> parameterPorts {};
    LADSPA_Data* latencyPort = nullptr;
    kt::ParameterValues values = kt::defaultParameterValues();
    kt::BlockDriver driver;

    /** Each connected control port's value; an unconnected one keeps its default. */
    void readPorts() noexcept
    {
        for (size_t i = 0; i < parameterPorts.size(); ++i)
            if (parameterPorts[i] != nullptr)
                values[i] = *parameterPorts[i];
    }
};

LADSPA_Handle instantiate (const LADSPA_Descriptor*, unsigned long sampleRate)
{
    if (sampleRate < 1000 || sampleRate > 1536000)
        return nullptr;
    auto* instance = new (std::nothrow) Instance;
    if (instance == nullptr)
        return nullptr;
    try
    {
        instance->sampleRate = (double) sampleRate;
        instance->driver.prepare (instance->sampleRate, instance->values);
        instance->driver.startAtNextBlock(); // from the ports' values, should the host not activate
    }
    catch (...)
    {
        delete instance;
        return nullptr;
    }
    return instance;
}

void connectPort (LADSPA_Handle handle, unsigned long port, LADSPA_Data* data)
{
    auto& instance = *static_cast<Instance*> (handle);
    if (port < 2)
        instance.in[port] = data;
    else if (port < kFirstParameterPort)
        instance.out[port - 2] = data;
    else if (port < kLatencyPort)
        instance.parameterPorts[port - kFirstParameterPort] = data;
    else if (port == kLatencyPort)
        instance.latencyPort = data;
}

/** The first run after activation starts the chain from the values set by then: they hold from
    the first sample. */
void activate (LADSPA_Handle handle)
{
    auto& instance = *static_cast<Instance*> (handle);
    instance.driver.startAtNextBlock();
    if (instance.latencyPort != nullptr)
        *instance.latencyPort = (LADSPA_Data) instance.driver.latency();
}

void run (LADSPA_Handle handle, unsigned long sampleCount)
{
    auto& instance = *static_cast<Instance*> (handle);
    instance.readPorts();
    if (instance.in[0] != nullptr && instance.in[1] != nullptr && instance.out[0] != nullptr && instance.out[1] != nullptr)
        instance.driver.process (instance.in.data(), instance.out.data(), 2, (int) sampleCount, instance.values, false);
    if (instance.latencyPort != nullptr)
        *instance.latencyPort = (LADSPA_Data) instance.driver.latency();
}

void cleanup (LADSPA_Handle handle) { delete static_cast<Instance*> (handle); }

/** The descriptor and everything it points at, made once. */
struct Description
{
    std::array<LADSPA_PortDescriptor, kPortCount> kinds {};
    std::array<std::string, kPortCount> names;
    std::array<const char*, kPortCount> namePointers {};
    std::array<LADSPA_PortRangeHint, kPortCount> hints {};
    LADSPA_Descriptor descriptor {};

    Description()
    {
        const char* audioNames[] { "Audio In L", "Audio In R", "Audio Out L", "Audio Out R" };
        for (unsigned long p = 0; p < kFirstParameterPort; ++p)
        {
            kinds[p] = LADSPA_PORT_AUDIO | (p < 2 ? LADSPA_PORT_INPUT : LADSPA_PORT_OUTPUT);
            names[p] = audioNames[p];
        }

        for (size_t i = 0; i < kt::kParameterTable.size(); ++i)
        {
            const auto& parameter = kt::kParameterTable[i];
            const auto p = kFirstParameterPort + i;
            kinds[p] = LADSPA_PORT_CONTROL | LADSPA_PORT_INPUT;
            names[p] = std::string (parameter.name) + " (" + parameter.id + ")";

            auto& hint = hints[p];
            if (parameter.isToggle())
            {
                hint.HintDescriptor = LADSPA_HINT_TOGGLED | (parameter.defaultValue > 0.5f ? LADSPA_HINT_DEFAULT_1 : LADSPA_HINT_DEFAULT_0);
                continue;
            }
            hint.HintDescriptor = LADSPA_HINT_BOUNDED_BELOW | LADSPA_HINT_BOUNDED_ABOVE;
            hint.LowerBound = parameter.minimum;
            hint.UpperBound = parameter.maximum;
            if (parameter.kind == kt::ParameterKind::presetChoice)
                hint.HintDescriptor |= LADSPA_HINT_INTEGER;
            hint.HintDescriptor |= parameter.defaultValue == 0.0f   ? LADSPA_HINT_DEFAULT_0
                                   : parameter.defaultValue == 1.0f ? LADSPA_HINT_DEFAULT_1
                                                                    : LADSPA_HINT_DEFAULT_MIDDLE;
        }

        // A default on the output too: some hosts (sox) give every control port a value from its
        // hint or from the command line, outputs included.
        kinds[kLatencyPort] = LADSPA_PORT_CONTROL | LADSPA_PORT_OUTPUT;
        names[kLatencyPort] = "latency";
        hints[kLatencyPort] = { LADSPA_HINT_BOUNDED_BELOW | LADSPA_HINT_INTEGER | LADSPA_HINT_DEFAULT_0, 0.0f, 0.0f };

        for (size_t p = 0; p < kPortCount; ++p)
            namePointers[p] = names[p].c_str();

        descriptor.UniqueID = kUniqueId;
        descriptor.Label = "tarvik";
        descriptor.Properties = LADSPA_PROPERTY_HARD_RT_CAPABLE;
        // Not the LV2's name: hosts that offer both (Audacity) would take them for one effect.
        descriptor.Name = "KORVANE Tarvik 4.1 (LADSPA)";
        descriptor.Maker = "KORVANE";
        descriptor.Copyright = "KORVANE";
        descriptor.PortCount = kPortCount;
        descriptor.PortDescriptors = kinds.data();
        descriptor.PortNames = namePointers.data();
        descriptor.PortRangeHints = hints.data();
        descriptor.instantiate = instantiate;
        descriptor.connect_port = connectPort;
        descriptor.activate = activate;
        descriptor.run = run;
        descriptor.cleanup = cleanup;
    }
};
} // namespace

extern "C" __attribute__ ((visibility ("default"))) const LADSPA_Descriptor* ladspa_descriptor (unsigned long index)
{
    static const Description description;
    return index == 0 ? &description.descriptor : nullptr;
}
