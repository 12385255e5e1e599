/*
 * Hosts the built VST 2 plug-in in this process. The constructor copies the library into the
 * plug-in folder, loads it, calls its entry point and brings it to a running state at 44100 Hz.
 * block feeds one note event, renders one block, runs an editor-idle call and returns the output's
 * peak. playsWithin and runFor repeat block on a clock, and close stops the effect once. call
 * dereferences effect, so every call needs a constructor that got that far.
 */
#include "HostedVst2.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <thread>

namespace badinput
{
namespace
{
t_fstPtrInt hostCallback(AEffect*, int opcode, int, t_fstPtrInt, void*, float)
{
    // Reports version 2400 and answers 0 to every other request.
    return opcode == audioMasterVersion ? 2400 : 0;
}

using EntryPoint = AEffect* (*)(audioMasterCallback);

// Two MIDI events as the interface lays them out: a count, a reserved word and the pointers.
struct TwoEvents
{
    int numEvents = 0;
    t_fstPtrInt reserved = 0;
    VstEvent* events[2] = {};
};
} // namespace

HostedPlugin::HostedPlugin(const std::string& pluginFolder, bool withDisplay)
{
    // The copy sits in pluginFolder, beside the instrument library the tests build there.
    const std::filesystem::path copy = std::filesystem::path(pluginFolder) / "Vornel.so";
    std::filesystem::copy_file(VORNEL_VST2_LIBRARY, copy, std::filesystem::copy_options::overwrite_existing);
    // This overwrites DISPLAY for the whole process, not just for the plug-in.
    if (!withDisplay)
        setenv("DISPLAY", ":none", 1);
    // The library stays loaded until the process ends, as JUCE plug-ins expect of their hosts.
    handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return;
    auto entry = reinterpret_cast<EntryPoint>(dlsym(handle, "VSTPluginMain"));
    effect = entry != nullptr ? entry(hostCallback) : nullptr;
    if (effect == nullptr)
        return;
    // Open, sample rate, block size and then mains on, in that order, before any processing.
    call(effOpen);
    call(effSetSampleRate, 0, 0, nullptr, 44100.0f);
    call(effSetBlockSize, 0, blockFrames);
    call(effMainsChanged, 0, 1);
    // At least one output buffer is made even when the effect reports none, so outputPointers is
    // never empty.
    outputs.assign(static_cast<size_t>(std::max(effect->numOutputs, 1)), std::vector<float>(blockFrames));
    for (auto& channel : outputs)
        outputPointers.push_back(channel.data());
}

HostedPlugin::~HostedPlugin()
{
    close();
}

std::chrono::steady_clock::duration HostedPlugin::close()
{
    if (effect == nullptr)
        return {};
    const auto start = std::chrono::steady_clock::now();
    // Mains go off before close, the reverse of start-up; clearing effect makes the destructor's
    // second close do nothing.
    call(effMainsChanged, 0, 0);
    call(effClose);
    effect = nullptr;
    return std::chrono::steady_clock::now() - start;
}

t_fstPtrInt HostedPlugin::call(int opcode, int index, t_fstPtrInt value, void* pointer, float option)
{
    return effect->dispatcher(effect, opcode, index, value, pointer, option);
}

std::vector<std::string> HostedPlugin::programNames()
{
    std::vector<std::string> names;
    for (int i = 0; i < effect->numPrograms; ++i)
    {
        // The zeroed buffer keeps a name terminated even when the plug-in writes nothing into it.
        char name[256] = {};
        call(effGetProgramNameIndexed, i, 0, name);
        names.emplace_back(name);
    }
    return names;
}

float HostedPlugin::block(bool noteOn)
{
    VstMidiEvent note{};
    note.type = kVstMidiType;
    note.byteSize = sizeof note;
    // Note on or off on MIDI channel 1, velocity 100 when on and 0 when off.
    note.midiData[0] = static_cast<unsigned char>(noteOn ? 0x90 : 0x80);
    note.midiData[1] = noteKey;
    note.midiData[2] = noteOn ? 100 : 0;
    TwoEvents events;
    events.numEvents = 1;
    events.events[0] = reinterpret_cast<VstEvent*>(&note);
    call(effProcessEvents, 0, 0, &events);
    effect->processReplacing(effect, nullptr, outputPointers.data(), blockFrames);
    // The editor-idle call gives the plug-in's message thread its turn between blocks, as Linux
    // hosts drive it.
    call(effEditIdle);
    float peak = 0.0f;
    for (const auto& channel : outputs)
        for (float value : channel)
            peak = std::max(peak, std::abs(value));
    return peak;
}

bool HostedPlugin::playsWithin(std::chrono::steady_clock::duration deadline)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end)
    {
        // Each try strikes the note again and renders four more blocks, so a sound that starts
        // late still counts.
        float peak = block(true);
        for (int b = 0; b < 4; ++b)
            peak = std::max(peak, block(false));
        if (peak > heard)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void HostedPlugin::runFor(std::chrono::steady_clock::duration time)
{
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end)
    {
        block(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::vector<uint8_t> HostedPlugin::chunk()
{
    void* data = nullptr;
    // The returned bytes belong to the plug-in and are copied out; no data or a non-positive size
    // gives an empty vector.
    const auto size = call(effGetChunk, 0, 0, &data);
    if (data == nullptr || size <= 0)
        return {};
    const auto* bytes = static_cast<const uint8_t*>(data);
    return {bytes, bytes + size};
}

void HostedPlugin::setChunk(std::vector<uint8_t> bytes)
{
    // An empty state passes a null pointer with size 0.
    call(effSetChunk, 0, static_cast<t_fstPtrInt>(bytes.size()), bytes.empty() ? nullptr : bytes.data());
}
} // namespace badinput
