// Loads the LV2 plug-in as a host does and checks what it tells the host about its parameters:
// every value in the first run, nothing more while nothing changes, one value for a patch:Get of
// one parameter, every value for a patch:Get without a property, and every value again after a
// state restore. Prints what it saw; exits 1 on the first thing that is not as it should be.
// Usage: lv2-parameter-probe PLUGIN.so

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
// Interns URIs for the host's map and unmap features: a URI's URID is its index in uris, so
// mapping is a linear search and unmapping is an index lookup.
struct UridTable
{
    // Slot 0 is reserved, so no URI is ever given 0, which LV2 treats as no URID. The first URI
    // mapped gets 1.
    std::vector<std::string> uris { "" };

    // Returns the index of a URI seen before and appends a new one, so mapping "a", "b", "a" gives
    // 1, 2, 1.
    LV2_URID map (const char* uri)
    {
        for (size_t i = 1; i < uris.size(); ++i)
            if (uris[i] == uri)
                return (LV2_URID) i;
        uris.emplace_back (uri);
        return (LV2_URID) (uris.size() - 1);
    }
    // A URID past the end gives nullptr, and URID 0 gives the reserved empty string.
    const char* unmap (LV2_URID urid) const { return urid < uris.size() ? uris[urid].c_str() : nullptr; }
};

// One table serves both the plug-in's callbacks and main's own table.map calls, so the URIDs the
// probe writes and reads match the ones the plug-in sees.
UridTable table;
LV2_URID mapUri (LV2_URID_Map_Handle, const char* uri) { return table.map (uri); }
const char* unmapUri (LV2_URID_Unmap_Handle, LV2_URID urid) { return table.unmap (urid); }

/** The saved state, as the plug-in stored it. */
struct SavedValue
{
    LV2_URID key = 0, type = 0;
    uint32_t flags = 0;
    // The bytes are copied so the value outlives the buffer the plug-in passed to store.
    std::vector<char> data;
};
// Filled by save and read by restore. Restore runs only after save, so the pointers handed out at
// 71 point into a vector that is no longer changing.
std::vector<SavedValue> savedState;

// Appends on every call, even for a key already stored, and always reports success.
LV2_State_Status storeValue (LV2_State_Handle, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t flags)
{
    savedState.push_back ({ key, type, flags, std::vector<char> ((const char*) value, (const char*) value + size) });
    return LV2_STATE_SUCCESS;
}

// Gives the first entry saved under the key, or nullptr when the plug-in never stored it.
const void* retrieveValue (LV2_State_Handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
{
    for (const auto& v : savedState)
        if (v.key == key)
        {
            *size = v.data.size();
            *type = v.type;
            *flags = v.flags;
            return v.data.data();
        }
    return nullptr;
}

int failures = 0;
// Prints ok or FAIL and counts failures without stopping, so every later check still runs and the
// exit status comes from the count.
void check (bool ok, const std::string& what)
{
    std::printf ("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    failures += ok ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: lv2-parameter-probe PLUGIN.so\n");
        return 2;
    }
    const std::string library = argv[1];
    // Keeps the library's folder with its trailing slash, so "/x/p.lv2/p.so" gives "/x/p.lv2/".
    // With no slash, npos + 1 wraps to 0 and the bundle is "".
    const std::string bundle = library.substr (0, library.find_last_of ('/') + 1);

    // RTLD_NOW resolves every symbol at load time, so an unresolved symbol fails here with
    // dlerror's message.
    void* handle = dlopen (library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        std::fprintf (stderr, "cannot load %s: %s\n", library.c_str(), dlerror());
        return 1;
    }
    const auto descriptorOf = (LV2_Descriptor_Function) dlsym (handle, "lv2_descriptor");
    // Only the plug-in at index 0 is probed.
    const LV2_Descriptor* descriptor = descriptorOf != nullptr ? descriptorOf (0) : nullptr;
    if (descriptor == nullptr)
    {
        std::fprintf (stderr, "no plug-in in %s\n", library.c_str());
        return 1;
    }

    LV2_URID_Map map { nullptr, mapUri };
    LV2_URID_Unmap unmap { nullptr, unmapUri };
    const int32_t blockLength = 512;
    // One instance option, a maximum block length of 512 as an atom:Int, followed by the all-zero
    // entry that ends an options array.
    const LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, table.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), table.map (LV2_ATOM__Int), &blockLength },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    const LV2_Feature mapFeature { LV2_URID__map, &map }, unmapFeature { LV2_URID__unmap, &unmap },
        optionsFeature { LV2_OPTIONS__options, (void*) options }, boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[] = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

    LV2_Handle plugin = descriptor->instantiate (descriptor, 48000.0, bundle.c_str(), features);
    if (plugin == nullptr)
    {
        std::fprintf (stderr, "the plug-in did not instantiate\n");
        return 1;
    }

    std::vector<float> audio[4];
    for (auto& channel : audio)
        channel.assign (blockLength, 0.0f);
    // Being static keeps these large buffers off the stack, and the 8-byte alignment matches what
    // LV2 atoms need.
    alignas (8) static uint8_t inBuffer[16384], outBuffer[65536];
    float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;
    for (uint32_t i = 0; i < 4; ++i)
        descriptor->connect_port (plugin, i, audio[i].data());
    descriptor->connect_port (plugin, 4, inBuffer);
    descriptor->connect_port (plugin, 5, outBuffer);
    descriptor->connect_port (plugin, 6, &latency);
    descriptor->connect_port (plugin, 7, &freeWheeling);
    descriptor->connect_port (plugin, 8, &enabled);
    descriptor->activate (plugin);

    const LV2_URID patchSet = table.map (LV2_PATCH__Set), patchGet = table.map (LV2_PATCH__Get),
                   patchProperty = table.map (LV2_PATCH__property), patchValue = table.map (LV2_PATCH__value),
                   atomFloat = table.map (LV2_ATOM__Float);
    // A parameter's property URI is the plug-in URI, then ":", then the parameter id. The prefix
    // is stripped from what the plug-in sends and added to what the probe asks for.
    const std::string parameterPrefix = std::string (descriptor->URI) + ":";

    // One run with the given messages in; returns the parameter values the plug-in sent out.
    const auto run = [&] (auto&& writeMessages) {
        // The input sequence is rebuilt from the start of inBuffer on every call, so no message
        // from an earlier run is seen again.
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &map);
        lv2_atom_forge_set_buffer (&forge, inBuffer, sizeof (inBuffer));
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        writeMessages (forge);
        // Popping the frame writes the sequence's final size, so the plug-in sees exactly the
        // events writeMessages forged.
        lv2_atom_forge_pop (&forge, &sequence);

        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (outBuffer);
        // Before each run the output atom's size is set to the space available, which is the
        // host's side of the atom port convention.
        out->atom.size = sizeof (outBuffer) - sizeof (LV2_Atom);
        out->atom.type = 0;
        descriptor->run (plugin, (uint32_t) blockLength);

        std::map<std::string, float> values;
        // Keeps only patch:Set objects whose value is a Float and skips everything else.
        LV2_ATOM_SEQUENCE_FOREACH (out, event)
        {
            if (event->body.type != table.map (LV2_ATOM__Object))
                continue;
            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            if (object->body.otype != patchSet)
                continue;
            const LV2_Atom *property = nullptr, *value = nullptr;
            lv2_atom_object_get (object, patchProperty, &property, patchValue, &value, 0);
            if (property == nullptr || value == nullptr || value->type != atomFloat)
                continue;
            // Unmaps the property back to its URI, so "<plug-in URI>:preset" becomes "preset". A
            // URI without the prefix keeps its full text.
            std::string name = table.unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body);
            if (name.rfind (parameterPrefix, 0) == 0)
                name = name.substr (parameterPrefix.size());
            // If one run sets the same parameter twice, the later value is kept.
            values[name] = reinterpret_cast<const LV2_Atom_Float*> (value)->body;
        }
        return values;
    };
    const auto nothing = [] (LV2_Atom_Forge&) {};
    // Returns a writer that puts one patch:Get at frame 0. With a name it asks for that parameter;
    // with nullptr the Get carries no property.
    const auto get = [&] (const char* parameter) {
        return [&, parameter] (LV2_Atom_Forge& forge) {
            lv2_atom_forge_frame_time (&forge, 0);
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_object (&forge, &object, 0, patchGet);
            if (parameter != nullptr)
            {
                lv2_atom_forge_key (&forge, patchProperty);
                lv2_atom_forge_urid (&forge, table.map ((parameterPrefix + parameter).c_str()));
            }
            lv2_atom_forge_pop (&forge, &object);
        };
    };
    // Writes " name=value" in name order and cuts the value two characters past the point, so 1.0f
    // gives "1.0", -6.5f gives "-6.5" and 0.96f gives "0.9". Values are truncated, not rounded.
    const auto describe = [] (const std::map<std::string, float>& values) {
        std::string text;
        for (const auto& [name, value] : values)
            text += " " + name + "=" + std::to_string (value).substr (0, std::to_string (value).find ('.') + 2);
        return text;
    };

    const auto first = run (nothing);
    check (first.size() == 22, "first run: " + std::to_string (first.size()) + " values sent:" + describe (first));
    check (first.count ("preset") == 1 && first.at ("preset") == 1.0f && first.count ("stageAgc") == 1 && first.at ("stageAgc") == 1.0f,
           "the values are the real ones (preset 1 = BROADCAST, every stage on), not 0");
    // This check depends on following the first run, which has already sent everything, so with
    // nothing changed this run must send nothing.
    check (run (nothing).empty(), "a run with nothing changed sends nothing");

    const auto one = run (get ("stageMultiband"));
    check (one.size() == 1 && one.count ("stageMultiband") == 1, "patch:Get for stageMultiband: " + describe (one));
    const auto all = run (get (nullptr));
    check (all.size() == 22, "patch:Get without a property: " + std::to_string (all.size()) + " values");

    // Save, change nothing, restore: the host hears every value again.
    if (const auto* state = (const LV2_State_Interface*) descriptor->extension_data (LV2_STATE__interface))
    {
        state->save (plugin, storeValue, nullptr, LV2_STATE_IS_POD, features);
        // Restores the same instance from the values just saved, so no value changes, yet the next
        // run must still resend all 22.
        const auto status = state->restore (plugin, retrieveValue, nullptr, 0, features);
        const auto restored = run (nothing);
        check (status == LV2_STATE_SUCCESS && restored.size() == 22,
               "after a state restore: " + std::to_string (restored.size()) + " values");
    }
    else
    {
        // A plug-in without the state interface counts as a failure.
        check (false, "the plug-in has a state interface");
    }

    descriptor->deactivate (plugin);
    descriptor->cleanup (plugin);
    return failures == 0 ? 0 : 1;
}
