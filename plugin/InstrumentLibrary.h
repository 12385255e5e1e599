#pragma once

// The instrument library: the instrument files and SFZ files below the library folder and the
// name each one shows. Scanned once, when the processor is made; any thread.

#include <juce_core/juce_core.h>

struct InstrumentLibrary
{
    // Same length; names[i] is the name text of files[i].
    juce::Array<juce::File> files;
    juce::StringArray names;
};

// Every file below folder that reads as an instrument with a vendor text, and every SFZ file whose
// text reads and holds a region, unless another SFZ file there includes it (instruments without a
// vendor, parts of SFZ instruments and other files are left out), in the byte order of their paths
// inside the folder (UTF-8), so that an instrument's number stays when others are added after it.
// An empty library when the folder does not exist.
InstrumentLibrary scanInstrumentLibrary(const juce::File& folder);

// Whether the player reads the file at path as an SFZ instrument: by its extension ".sfz", in any
// case.
bool isSfzInstrument(const juce::String& path);
