/*
 * Formats three kinds of load entries and appends each one, with a timestamp, to the log file
 * beside the settings file under that file's lock.
 */
#include "LoadLog.h"

#include "PluginConfig.h"
#include "SettingsFileLock.h"

LoadLog::LoadLog(const juce::File& settingsFile)
    : settings(settingsFile), file(settingsFile.getSiblingFile(plugin::loadLogFileName))
{
}

void LoadLog::recordLeftOut(const juce::String& instrumentPath, const juce::StringArray& samples)
{
    // An entry is the path, the count with the configured text, then one line per sample indented
    // by four spaces; two samples give a head line and two indented lines.
    juce::String entry = instrumentPath + ": " + juce::String(samples.size()) + plugin::loadLogLeftOut + "\n";
    for (const auto& sample : samples)
        entry << "    " << sample << "\n";
    append(entry);
}

void LoadLog::recordFailed(const juce::String& instrumentPath, const juce::String& reason)
{
    juce::String entry = instrumentPath + ": " + plugin::loadLogFailed;
    if (reason.isNotEmpty())
        entry << ": " << reason;
    append(entry + "\n");
}

void LoadLog::recordNotes(const juce::String& instrumentPath, const juce::StringArray& notes)
{
    juce::String entry = instrumentPath + ": " + juce::String(notes.size()) + plugin::loadLogNotes + "\n";
    for (const auto& note : notes)
        entry << "    " << note << "\n";
    append(entry);
}

void LoadLog::append(const juce::String& entry)
{
    const SettingsFileLock lock(settings);
    // The size is checked under the lock so that two writers cannot both rotate the log; the full
    // log moves to the old-extension name, and appending then starts a fresh file.
    if (file.getSize() > plugin::loadLogLimitBytes)
        file.moveFileTo(file.withFileExtension(plugin::loadLogOldExtension));
    file.appendText(juce::Time::getCurrentTime().toISO8601(true) + " " + entry, false, false, "\n");
}
