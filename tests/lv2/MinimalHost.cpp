// Loads the LV2 plug-in as the barest hosts do and checks what they rely on: it instantiates with
// no features at all and runs on its control ports alone, with no atom port anywhere; an announced
// block length is read whether the host gives it as a 4-byte Int or an 8-byte Long, and blocks
// longer than announced work; the audio does not depend on how the host cuts its blocks; values
// set before the first run hold from the first sample; a state saved by this build or by 4.1.0
// (which had no control ports) restores its settings, and a port takes over again once its host
// changes it. Under the real-time shim (LD_PRELOAD) it also checks that run() neither allocates
// nor locks. Prints what it checked; exits 1 on the first thing that is not as it should be.
// Usage: lv2-minimal-host PLUGIN.so DATA_DIR

#include "dsp/ParameterTable.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>
#include <pthread.h>

#include <cstdlib>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr uint32_t kFirstParameterPort = 4, kLatencyPort = kFirstParameterPort + kt::kParameterCount, kEnabledPort = kLatencyPort + 1;

std::vector<std::string> uris { "" };
LV2_URID mapUri (LV2_URID_Map_Handle, const char* uri)
{
    for (size_t i = 1; i < uris.size(); ++i)
        if (uris[i] == uri)
            return (LV2_URID) i;
    uris.emplace_back (uri);
    return (LV2_URID) (uris.size() - 1);
}
LV2_URID_Map mapData { nullptr, mapUri };
const LV2_Feature mapFeature { LV2_URID__map, &mapData };

int failures = 0;
void check (bool ok, const std::string& what)
{
    std::printf ("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    failures += ok ? 0 : 1;
}

/** The shim's counters, when it is preloaded. */
using ProbeBegin = void (*)();
using ProbeEnd = void (*) (long*, long*);
ProbeBegin probeBegin = nullptr;
ProbeEnd probeEnd = nullptr;
long runAllocations = 0, runLocks = 0, probedRuns = 0;

/** A stereo programme: noise bursts and a tone, loud and quiet passages. */
std::vector<float> programme (size_t frames, float channelGain)
{
    std::vector<float> x (frames);
    uint32_t state = 12345u;
    for (size_t n = 0; n < frames; ++n)
    {
        state = state * 1664525u + 1013904223u;
        const float noise = ((float) (state >> 8) / 16777216.0f - 0.5f);
        const float envelope = (n / 12000) % 3 == 0 ? 0.9f : 0.15f;
        x[n] = channelGain * envelope * (noise + 0.5f * std::sin (0.037f * (float) n));
    }
    return x;
}

struct Instance
{
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle handle = nullptr;
    kt::ParameterValues controls = kt::defaultParameterValues();
    float latency = -1.0f;
    float enabled = 1.0f;

    Instance (const LV2_Descriptor* d, const LV2_Feature* const* features, bool connectHostPorts = true) : descriptor (d)
    {
        handle = descriptor->instantiate (descriptor, kRate, "", features);
        if (handle == nullptr)
            return;
        for (uint32_t i = 0; i < (uint32_t) controls.size(); ++i)
            descriptor->connect_port (handle, kFirstParameterPort + i, &controls[i]);
        if (connectHostPorts)
        {
            descriptor->connect_port (handle, kLatencyPort, &latency);
            descriptor->connect_port (handle, kEnabledPort, &enabled);
        }
    }
    ~Instance()
    {
        if (handle != nullptr)
            descriptor->cleanup (handle);
    }

    void activate() { descriptor->activate (handle); }

    /** Runs the programme through in blocks of the given lengths (cycled); returns left then right. */
    std::vector<float> run (const std::vector<float>& left, const std::vector<float>& right, std::vector<int> blocks,
                            const std::function<void (size_t)>& beforeBlock = {})
    {
        std::vector<float> outLeft (left.size()), outRight (right.size());
        size_t start = 0;
        for (size_t b = 0; start < left.size(); ++b)
        {
            const auto length = std::min ((size_t) blocks[b % blocks.size()], left.size() - start);
            if (beforeBlock)
                beforeBlock (start);
            descriptor->connect_port (handle, 0, (void*) (left.data() + start));
            descriptor->connect_port (handle, 1, (void*) (right.data() + start));
            descriptor->connect_port (handle, 2, outLeft.data() + start);
            descriptor->connect_port (handle, 3, outRight.data() + start);
            if (probeBegin != nullptr)
                probeBegin();
            descriptor->run (handle, (uint32_t) length);
            if (probeEnd != nullptr)
            {
                long allocations = 0, locks = 0;
                probeEnd (&allocations, &locks);
                runAllocations += allocations;
                runLocks += locks;
                ++probedRuns;
            }
            start += length;
        }
        outLeft.insert (outLeft.end(), outRight.begin(), outRight.end());
        return outLeft;
    }
};

void setDanceExtreme (kt::ParameterValues& c)
{
    c[kt::paramPreset] = 6.0f;
    c[kt::paramExtreme] = 1.0f;
    c[kt::paramInput] = 2.5f;
    c[(size_t) kt::parameterIndex ("stageAgc")] = 0.0f;
    c[(size_t) kt::parameterIndex ("stageTruePeak")] = 0.0f;
}

bool finiteAndAudible (const std::vector<float>& x)
{
    double energy = 0.0;
    for (float v : x)
    {
        if (! std::isfinite (v))
            return false;
        energy += (double) v * v;
    }
    return energy / (double) x.size() > 1.0e-4;
}

std::string readText (const std::string& path)
{
    std::ifstream in (path);
    std::stringstream s;
    s << in.rdbuf();
    auto text = s.str();
    while (! text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

/** A host's state store: what the plug-in saved, and what it is handed back. */
struct StateStore
{
    struct Entry
    {
        uint32_t key, type, flags;
        std::vector<char> data;
    };
    std::vector<Entry> entries;

    static LV2_State_Status store (LV2_State_Handle h, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t flags)
    {
        static_cast<StateStore*> (h)->entries.push_back ({ key, type, flags, std::vector<char> ((const char*) value, (const char*) value + size) });
        return LV2_STATE_SUCCESS;
    }
    static const void* retrieve (LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
    {
        for (const auto& e : static_cast<StateStore*> (h)->entries)
            if (e.key == key)
            {
                *size = e.data.size();
                *type = e.type;
                *flags = e.flags;
                return e.data.data();
            }
        return nullptr;
    }
};
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: lv2-minimal-host PLUGIN.so DATA_DIR\n");
        return 2;
    }
    void* library = dlopen (argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        std::fprintf (stderr, "cannot load %s: %s\n", argv[1], dlerror());
        return 1;
    }
    const auto entry = (LV2_Descriptor_Function) dlsym (library, "lv2_descriptor");
    const LV2_Descriptor* descriptor = entry != nullptr ? entry (0) : nullptr;
    if (descriptor == nullptr)
    {
        std::fprintf (stderr, "no LV2 descriptor in %s\n", argv[1]);
        return 1;
    }
    probeBegin = (ProbeBegin) dlsym (RTLD_DEFAULT, "tarvik_rt_probe_begin");
    probeEnd = (ProbeEnd) dlsym (RTLD_DEFAULT, "tarvik_rt_probe_end");

    const auto* stateInterface = (const LV2_State_Interface*) descriptor->extension_data (LV2_STATE__interface);
    check (stateInterface != nullptr, "the plug-in offers state save and restore");

    const size_t frames = (size_t) (3 * kRate);
    const auto left = programme (frames, 1.0f), right = programme (frames, -0.7f);

    // The reference: a host that offers urid:map and a 4-byte maximum block length and runs blocks
    // of that length, with the values set before instantiation.
    const int32_t announced = 512;
    const LV2_Options_Option intOptions[] { { LV2_OPTIONS_INSTANCE, 0, mapUri (nullptr, LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t),
                                              mapUri (nullptr, LV2_ATOM__Int), &announced },
                                            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
    const LV2_Feature intOptionsFeature { LV2_OPTIONS__options, (void*) intOptions };
    const LV2_Feature* withIntOptions[] { &mapFeature, &intOptionsFeature, nullptr };

    std::vector<float> reference;
    {
        Instance plugin (descriptor, withIntOptions);
        check (plugin.handle != nullptr, "instantiates with urid:map and a 4-byte Int maximum block length");
        if (plugin.handle == nullptr)
            return 1;
        setDanceExtreme (plugin.controls);
        plugin.activate();
        reference = plugin.run (left, right, { announced });
        check (finiteAndAudible (reference), "processes audio (finite, not silent)");
        check (plugin.latency == 384.0f, "reports 384 samples (8 ms) of latency at 48 kHz, got " + std::to_string (plugin.latency));
    }

    // No features at all, no latency or enabled port, values set after activation but before the
    // first run, blocks far longer and shorter than any announced length.
    {
        const LV2_Feature* none[] { nullptr };
        Instance plugin (descriptor, none, false);
        check (plugin.handle != nullptr, "instantiates with no features");
        if (plugin.handle != nullptr)
        {
            plugin.activate();
            setDanceExtreme (plugin.controls);
            const auto out = plugin.run (left, right, { 1, 10000, 7, 4096, 333, 70000 });
            check (out == reference, "with no features, values set after activation hold from the first sample, any block length: the same audio");
        }
    }

    // Audacity's kind of options: an 8-byte Long, and blocks longer than it announces.
    {
        const int64_t announcedLong = 256;
        const LV2_Options_Option longOptions[] { { LV2_OPTIONS_INSTANCE, 0, mapUri (nullptr, LV2_BUF_SIZE__maxBlockLength), sizeof (int64_t),
                                                   mapUri (nullptr, LV2_ATOM__Long), &announcedLong },
                                                 { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
        const LV2_Feature longOptionsFeature { LV2_OPTIONS__options, (void*) longOptions };
        const LV2_Feature* withLongOptions[] { &mapFeature, &longOptionsFeature, nullptr };
        Instance plugin (descriptor, withLongOptions);
        check (plugin.handle != nullptr, "instantiates with an 8-byte Long maximum block length");
        if (plugin.handle != nullptr)
        {
            setDanceExtreme (plugin.controls);
            plugin.activate();
            check (plugin.run (left, right, { 4096 }) == reference, "blocks of 4096 when 256 were announced: the same audio");
        }
    }

    // A value changed after the start is a change, not a new start: the output must differ.
    {
        Instance plugin (descriptor, withIntOptions);
        plugin.activate();
        const auto out = plugin.run (left, right, { 512 }, [&] (size_t start) {
            if (start == 512)
                setDanceExtreme (plugin.controls);
        });
        check (out != reference && finiteAndAudible (out), "values changed after the first block change the audio from then on");
    }

    if (stateInterface != nullptr)
    {
        // A state saved by 4.1.0: DANCE, EXTREME, +2.5 dB, AGC and true-peak limiter off. The
        // ports stay at their defaults, as a host restoring an old session leaves them.
        {
            StateStore old;
            const auto text = readText (std::string (argv[2]) + "/lv2-state-saved-by-4.1.0.txt");
            old.entries.push_back ({ mapUri (nullptr, "https://korvane.example/plugins/tarvik:StateString"), mapUri (nullptr, LV2_ATOM__String),
                                     LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, std::vector<char> (text.begin(), text.end() + 1) });
            Instance plugin (descriptor, withIntOptions);
            const auto status = stateInterface->restore (plugin.handle, StateStore::retrieve, &old, 0, nullptr);
            check (status == LV2_STATE_SUCCESS, "a state saved by 4.1.0 is accepted");
            plugin.activate();
            check (plugin.run (left, right, { 512 }) == reference, "a state saved by 4.1.0 restores its settings (the same audio)");
        }

        // Saved by this build and restored into an instance whose ports the host leaves alone (as
        // when it loads a state or preset into a running plug-in): the state holds; then the host
        // moves one port, and that one takes over.
        {
            StateStore saved;
            {
                Instance plugin (descriptor, withIntOptions);
                setDanceExtreme (plugin.controls);
                plugin.activate();
                plugin.run (std::vector<float> (512), std::vector<float> (512), { 512 });
                check (stateInterface->save (plugin.handle, StateStore::store, &saved, 0, nullptr) == LV2_STATE_SUCCESS && ! saved.entries.empty(),
                       "the state is saved");
            }
            Instance plugin (descriptor, withIntOptions);
            check (stateInterface->restore (plugin.handle, StateStore::retrieve, &saved, 0, nullptr) == LV2_STATE_SUCCESS, "the state is restored");
            plugin.activate();
            const auto out = plugin.run (left, right, { 512 }, [&] (size_t start) {
                if (start >= frames / 2)
                    plugin.controls[kt::paramPreset] = 0.0f;
            });
            const auto half = frames / 2;
            check (std::equal (out.begin(), out.begin() + (long) half, reference.begin()), "a restored state holds while the ports are not moved");
            check (! std::equal (out.begin() + (long) half, out.begin() + (long) frames, reference.begin() + (long) half),
                   "a port the host moves after a restore takes effect");
        }

        // A host saves (after one block with the defaults, maybe right after setting its controls,
        // before the plug-in has run with them) and restores the state into a new instance whose
        // controls it has set to DANCE again: the controls win, as the host shows them.
        const auto saveThenRestore = [&] (bool controlsSetBeforeSaving) {
            StateStore saved;
            {
                Instance plugin (descriptor, withIntOptions);
                plugin.activate();
                plugin.run (std::vector<float> (512), std::vector<float> (512), { 512 });
                if (controlsSetBeforeSaving)
                    setDanceExtreme (plugin.controls);
                stateInterface->save (plugin.handle, StateStore::store, &saved, 0, nullptr);
            }
            Instance plugin (descriptor, withIntOptions);
            setDanceExtreme (plugin.controls);
            stateInterface->restore (plugin.handle, StateStore::retrieve, &saved, 0, nullptr);
            plugin.activate();
            return plugin.run (left, right, { 512 });
        };
        check (saveThenRestore (true) == reference, "a state saved right after the controls were set holds them (state and controls agree)");
        check (saveThenRestore (false) == reference, "a host's restored controls win over an older state saved beside them");

        // Without urid:map there is no state, and saying so is not a crash.
        {
            const LV2_Feature* none[] { nullptr };
            Instance plugin (descriptor, none);
            StateStore empty;
            check (stateInterface->save (plugin.handle, StateStore::store, &empty, 0, nullptr) != LV2_STATE_SUCCESS,
                   "without urid:map, saving state is declined");
        }
    }

    if (probeBegin != nullptr)
    {
        // The shim sees what it should: one allocation and one lock made on purpose.
        long allocations = 0, locks = 0;
        probeBegin();
        auto* volatile block = std::malloc (64);
        pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
        pthread_mutex_lock (&mutex);
        pthread_mutex_unlock (&mutex);
        probeEnd (&allocations, &locks);
        std::free (block);
        check (allocations == 1 && locks == 1, "the real-time shim counts an allocation and a lock");
    }
    if (probeBegin != nullptr)
        check (probedRuns > 0 && runAllocations == 0 && runLocks == 0,
               "run() allocated " + std::to_string (runAllocations) + " times and locked " + std::to_string (runLocks) + " times in "
                   + std::to_string (probedRuns) + " runs (first runs after activation included)");
    else
        std::printf ("(no real-time shim preloaded: allocations and locks in run() not counted)\n");

    std::printf ("%s\n", failures == 0 ? "LV2 plug-in works in a minimal host" : "LV2 plug-in FAILED in a minimal host");
    return failures == 0 ? 0 : 1;
}
