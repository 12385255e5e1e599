/*
 * Saves this instance's settings by a three-way merge. lastSeen holds the values as last read or
 * written, so any key whose current value differs from it counts as this instance's change and is
 * laid over a fresh read of the file. Saving is driven by a restarted timer rather than by
 * PropertiesFile itself, and each save or take-in takes the file lock before the property lock.
 */
#include "SettingsFile.h"

#include "SettingsFileLock.h"

namespace
{
juce::PropertiesFile::Options withoutSavingByItself(juce::PropertiesFile::Options options)
{
    // A negative delay turns off PropertiesFile's own saving, so the file is written only through
    // saveChanges.
    options.millisecondsBeforeSaving = -1;
    return options;
}

bool sameValue(const juce::StringPairArray& a, const juce::StringPairArray& b, const juce::String& key)
{
    return a.containsKey(key) == b.containsKey(key) && a[key] == b[key];
}
} // namespace

SettingsFile::SettingsFile(const juce::File& settingsFile, const Options& fileOptions, int saveDelayMs)
    : juce::PropertiesFile(settingsFile, withoutSavingByItself(fileOptions)),
      readOptions(withoutSavingByItself(fileOptions)), saveDelay(saveDelayMs)
{
    const juce::ScopedLock guard(getLock());
    lastSeen = getAllProperties();
}

SettingsFile::~SettingsFile()
{
    saveTimer.stopTimer();
    saveChanges();
}

void SettingsFile::propertyChanged()
{
    juce::PropertiesFile::propertyChanged();
    // Restarting on every change puts the save off until saveDelay passes with no further change.
    saveTimer.startTimer(saveDelay);
}

void SettingsFile::SaveTimer::timerCallback()
{
    stopTimer();
    settings.saveChanges();
}

juce::StringPairArray SettingsFile::mergedWithFile(const juce::StringPairArray& onFile)
{
    const juce::StringPairArray& mine = getAllProperties();
    juce::StringPairArray merged = onFile;
    juce::StringArray keys = mine.getAllKeys();
    keys.addArray(lastSeen.getAllKeys());
    for (const auto& key : keys)
    {
        if (sameValue(mine, lastSeen, key))
            continue;
        // Example: lastSeen has a=1, mine has no a, the file has a=2; the removal wins and the
        // merge has no a.
        if (mine.containsKey(key))
            merged.set(key, mine[key]);
        else
            merged.remove(juce::StringRef(key));
    }
    return merged;
}

bool SettingsFile::saveChanges()
{
    const SettingsFileLock fileLock(getFile());
    const juce::ScopedLock guard(getLock());
    if (!needsToBeSaved())
        return true;
    juce::PropertiesFile onFile(getFile(), readOptions);
    const juce::StringPairArray merged = mergedWithFile(onFile.getAllProperties());
    getAllProperties() = merged;
    if (!save())
        return false;
    lastSeen = merged;
    return true;
}

void SettingsFile::takeInSaved()
{
    const SettingsFileLock fileLock(getFile());
    const juce::ScopedLock guard(getLock());
    juce::PropertiesFile onFile(getFile(), readOptions);
    const juce::StringPairArray merged = mergedWithFile(onFile.getAllProperties());
    getAllProperties() = merged;
    lastSeen = onFile.getAllProperties();
}
