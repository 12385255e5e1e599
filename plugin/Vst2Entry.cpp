// The VST 2.4 entry point of the plug-in library. JUCE's client creates the effect; this layer
// then gives it the identity of the library copy: the unique identifier from the identity record
// goes into the effect descriptor, and the effect-name and vendor queries are answered from the
// record by a dispatcher that wraps JUCE's.

#undef VSTPluginMain

#include "IdentityRecord.h"
#include "OwnFile.h"

#include <cstddef>
#include <pluginterfaces/vst2.x/aeffectx.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

extern "C" AEffect* juceVstPluginMain(audioMasterCallback hostCallback);

namespace
{
constexpr size_t maxQueryBytes = 64; // including the terminator

struct WrapperIdentity
{
    identity::Identity record;
    std::string effectName;
    std::string vendorName;
    AEffectDispatcherProc juceDispatcher = nullptr;
};

WrapperIdentity& wrapperIdentity()
{
    static WrapperIdentity id;
    return id;
}

t_fstPtrInt copyQueryAnswer(const std::string& text, void* destination)
{
    if (destination == nullptr)
        return 0;
    const size_t length = std::min(text.size(), maxQueryBytes - 1);
    std::memcpy(destination, text.data(), length);
    static_cast<char*>(destination)[length] = 0;
    return 1;
}

t_fstPtrInt brandedDispatcher(AEffect* effect, int opcode, int index, t_fstPtrInt value, void* const ptr,
                              float opt)
{
    const WrapperIdentity& id = wrapperIdentity();
    switch (opcode)
    {
    case effGetEffectName:
        return copyQueryAnswer(id.effectName, ptr);
    case effGetVendorString:
        return copyQueryAnswer(id.vendorName, ptr);
    default:
        return id.juceDispatcher(effect, opcode, index, value, ptr, opt);
    }
}
} // namespace

extern "C" void* vornelVstEntry(void* hostCallback)
{
    auto* effect = juceVstPluginMain(reinterpret_cast<audioMasterCallback>(hostCallback));
    if (effect == nullptr)
        return nullptr;

    // The library file does not change while it is loaded, so its record is read once, when the
    // host creates the first instance; the queries of every instance then read it without a lock.
    // JUCE's dispatcher is one function for all instances.
    static std::once_flag identityRead;
    WrapperIdentity& id = wrapperIdentity();
    std::call_once(identityRead,
                   [&id, effect]
                   {
                       id.record = identity::readIdentityFromFile(ownfile::modulePath());
                       id.effectName = identity::trimmed(id.record.effectName);
                       id.vendorName = identity::trimmed(id.record.vendorName);
                       id.juceDispatcher = effect->dispatcher;
                   });

    effect->uniqueID = static_cast<t_fstInt32>(id.record.uniqueId);
    effect->dispatcher = brandedDispatcher;
    return effect;
}

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback hostCallback)
{
    return static_cast<AEffect*>(vornelVstEntry(reinterpret_cast<void*>(hostCallback)));
}
