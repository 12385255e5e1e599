#pragma once

// The callbacks through which a load reports progress and asks for missing samples, and through
// which the engine announces changes of the active groups and of the applied settings. Every
// operation has a do-nothing default. The processor implements it.

#include <string>

inline constexpr int missingSamplePathBufferSize = 512;

class VRQDelegate
{
public:
    virtual ~VRQDelegate() = default;

    // Called on the loading thread once per sample entry; false asks the reader to stop.
    virtual bool loadProgress(float /*fraction*/, const std::string& /*groupName*/,
                              const std::string& /*samplePath*/)
    {
        return true;
    }

    // Called on whichever thread changed the active groups (audio thread during dispatch).
    virtual void activeGroupsChanged() {}

    // Called on the loading thread. newPath is a zeroed buffer of missingSamplePathBufferSize
    // bytes; the answer is a UTF-8 path with its terminator, or nothing to decline.
    virtual void locateMissingSample(const std::string& /*missingPath*/, char* /*newPath*/) {}

    // Called on whichever thread applied the settings.
    virtual void settingsChanged() {}

    // Called on the loading thread for every sample a load leaves out: its sound could not be
    // opened or read, and no answer of locateMissingSample took its place.
    virtual void sampleLeftOut(const std::string& /*samplePath*/) {}
};
