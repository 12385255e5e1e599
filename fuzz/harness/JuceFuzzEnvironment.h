#pragma once

// JUCE's message system for the fuzz targets that build faces or processors: started once, on the
// thread that runs the inputs, which is then the message thread, and never shut down: the process
// ends with it running, since JUCE's own statics would be gone before a shutdown at exit could
// use them. No display is used: DISPLAY is set to a name no server answers to, so JUCE never
// reaches for display 0.

#include <juce_events/juce_events.h>

#include <cstdlib>

inline void startJuceWithoutDisplay()
{
    static const bool started = []
    {
        setenv("DISPLAY", ":none", 1);
        juce::initialiseJuce_GUI();
        return true;
    }();
    (void)started;
}
