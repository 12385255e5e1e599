#pragma once

// Forced into every source of the VST 2.4 library. JUCE's VST client names its entry point
// VSTPluginMain, defines it, and calls it from the "main" entry it exports too. This keeps JUCE's
// definition under the name juceVstPluginMain and sends every call of the entry point by name to
// vornelVstEntry, which sets the identity from the identity record (Vst2Entry.cpp).
//
// JUCE writes the definition as `VSTPluginMain (Vst2::audioMasterCallback audioMaster)` and the
// call as `VSTPluginMain (audioMaster)`; the first token of the argument tells the two apart.

#ifdef __cplusplus
extern "C" void* vornelVstEntry(void* hostCallback);

#define VSTPluginMain(argument) VORNEL_VST_ENTRY_##argument)
#define VORNEL_VST_ENTRY_Vst2 juceVstPluginMain(Vst2
#define VORNEL_VST_ENTRY_audioMaster                                                                         \
    static_cast<Vst2::AEffect*>(vornelVstEntry(reinterpret_cast<void*>(audioMaster))
#endif
