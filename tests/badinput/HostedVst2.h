#pragma once

// The built VST 2.4 plug-in, loaded with dlopen as a host loads it: this program is the host and
// its calling thread the message thread, driven through the editor-idle call as Linux hosts drive
// it. One thread.

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <chrono>
#include <string>
#include <vector>

namespace badinput
{
inline constexpr int blockFrames = 512;
inline constexpr int noteKey = 60;
// A peak above this is heard.
inline constexpr float heard = 0.01f;

class HostedPlugin
{
public:
    // Copies the built plug-in into pluginFolder (beside its library pluginFolder/Vornel.instruments)
    // and opens it. Without a display the plug-in cannot ask anyone anything.
    explicit HostedPlugin(const std::string& pluginFolder, bool withDisplay = false);
    ~HostedPlugin();
    HostedPlugin(const HostedPlugin&) = delete;
    HostedPlugin& operator=(const HostedPlugin&) = delete;

    bool opened() const { return effect != nullptr; }

    t_fstPtrInt call(int opcode, int index = 0, t_fstPtrInt value = 0, void* pointer = nullptr,
                     float option = 0.0f);

    std::vector<std::string> programNames();

    // One block with a note starting (or stopping) at its front, and an idle call; returns its
    // loudest value.
    float block(bool noteOn);
    // Plays a note over a few blocks again and again until it is heard or the deadline passes.
    bool playsWithin(std::chrono::steady_clock::duration deadline);
    // Keeps the host side going (blocks and idle calls) for a while.
    void runFor(std::chrono::steady_clock::duration time);

    std::vector<uint8_t> chunk();
    void setChunk(std::vector<uint8_t> bytes);

    // Stops processing and removes the plug-in, as a host does when the user deletes it; returns
    // how long the removal took.
    std::chrono::steady_clock::duration close();

private:
    void* handle = nullptr;
    AEffect* effect = nullptr;
    std::vector<std::vector<float>> outputs;
    std::vector<float*> outputPointers;
};
} // namespace badinput
