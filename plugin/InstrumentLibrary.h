#pragma once

// The instrument library: the instrument files below the library folder and the name each one
// shows. Scanned once, when the processor is made; any thread.

#include <juce_core/juce_core.h>

struct InstrumentLibrary
{
    // Same length; names[i] is the name text of files[i].
    juce::Array<juce::File> files;
    juce::StringArray names;
};

// Every file below folder, in the order the directory walk yields them, that reads as an
// instrument with a vendor text; the others (other files, instruments without a vendor) are left
// out. An empty library when the folder does not exist.
InstrumentLibrary scanInstrumentLibrary(const juce::File& folder);
