#pragma once

// Where a processor finds its surroundings. A host's plug-in uses the defaults; tests and tools give
// their own library folder, settings file or dialogs.

#include "CDialogs.h"

#include <juce_core/juce_core.h>

#include <memory>

struct CVRNSetup
{
    // The instrument library; empty: the folder beside the plug-in's own file.
    juce::String instrumentsFolder;
    // The settings file; empty: "pluginsettings.dat" in the user's application data folder,
    // subfolder "Vornel".
    juce::File settingsFile;
    // The user's dialogs; null: the desktop's.
    std::unique_ptr<CDialogs> dialogs;
};
