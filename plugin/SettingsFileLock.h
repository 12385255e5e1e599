#pragma once

// Holds an exclusive lock on a lock file beside the settings file for as long as it lives, so
// that every plug-in instance, in this process or another, takes its turn with the settings file
// and the loads' log. Where the lock file cannot be made (a folder that cannot be written) it
// holds nothing, and the caller goes on unguarded. Any thread.

#include <juce_core/juce_core.h>

class SettingsFileLock
{
public:
    explicit SettingsFileLock(const juce::File& settingsFile);
    ~SettingsFileLock();
    SettingsFileLock(const SettingsFileLock&) = delete;
    SettingsFileLock& operator=(const SettingsFileLock&) = delete;

private:
    int descriptor = -1;
};
