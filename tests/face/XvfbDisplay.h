#pragma once

// A private X server for test programs that open windows on a machine without a display: starts
// Xvfb, which picks a free display number and reports it once it accepts connections, and points
// DISPLAY at it. Stops the server it started when destroyed.

#include <sys/types.h>

class XvfbDisplay
{
public:
    XvfbDisplay() = default;
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    // True when DISPLAY names a display already or a new server could be started.
    bool ensureDisplay();

private:
    pid_t server = -1;
};
