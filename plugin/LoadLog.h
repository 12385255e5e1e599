#pragma once

// The loads' log: a text file beside the settings file that tells which samples a load left out,
// which loads failed and why where that is known, and what the import of an SFZ file noted (what
// has no counterpart in the player and what plays differently). Nobody may be there to see a notice (a host
// restoring a project opens no editor); the log keeps it for them, and for whoever helps them. Entries are
// appended under the settings file's lock; a log grown past its limit starts afresh, the previous one kept
// beside it. Any thread.

#include <juce_core/juce_core.h>

class LoadLog
{
public:
    // Beside settingsFile, named "loads.log".
    explicit LoadLog(const juce::File& settingsFile);

    void recordLeftOut(const juce::String& instrumentPath, const juce::StringArray& samples);
    // reason may be empty.
    void recordFailed(const juce::String& instrumentPath, const juce::String& reason = {});
    void recordNotes(const juce::String& instrumentPath, const juce::StringArray& notes);

    const juce::File& getFile() const { return file; }

private:
    void append(const juce::String& entry);

    juce::File settings;
    juce::File file;
};
