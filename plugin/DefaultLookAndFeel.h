#pragma once

// The plug-in's look-and-feel as the process's default. Every processor makes its own the default
// while it lives; when the one that is the default goes, the newest remaining one takes its place,
// and when none remains JUCE's own look returns, so that no window is left drawing with a
// look-and-feel that no longer exists.
//
// Threads: whichever thread creates and destroys processors (the message thread in hosts).

#include <juce_gui_basics/juce_gui_basics.h>

void makeDefaultLookAndFeel(juce::LookAndFeel& look);
void withdrawDefaultLookAndFeel(juce::LookAndFeel& look);
