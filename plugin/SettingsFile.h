#pragma once

// The plug-in's settings file, shared by every instance on the machine, in one process or many.
// A save writes this instance's own changes over what the file holds now, under a lock on the
// file, so that one instance's save never erases what another remembered since; and an instance
// can take in what others saved. Keys and values as juce::PropertiesFile keeps them.
//
// Threads: any, as juce::PropertySet; the delayed save runs on the message thread.

#include <juce_data_structures/juce_data_structures.h>

class SettingsFile : public juce::PropertiesFile
{
public:
    // saveDelayMs after the last change the changes are written.
    SettingsFile(const juce::File& settingsFile, const Options& fileOptions, int saveDelayMs);
    ~SettingsFile() override;

    // Writes this instance's changes, if it has any, merged into the file as it is now.
    bool saveChanges();

    // Takes in what other instances saved, keeping this instance's unsaved changes.
    void takeInSaved();

private:
    class SaveTimer : public juce::Timer
    {
    public:
        explicit SaveTimer(SettingsFile& owner) : settings(owner) {}
        void timerCallback() override;

    private:
        SettingsFile& settings;
    };

    void propertyChanged() override;
    // What the file holds, with this instance's changes over it. The file lock and the property
    // lock must be held.
    juce::StringPairArray mergedWithFile(const juce::StringPairArray& onFile);

    const Options readOptions; // reads only: a reading copy never writes
    const int saveDelay;
    // The values as this instance last read or wrote them: what differs from them is its own.
    juce::StringPairArray lastSeen;
    SaveTimer saveTimer{*this};
};
