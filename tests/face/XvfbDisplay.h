#pragma once

// A private X server for test programs that open windows on a machine without a display: starts
// Xvfb on a free display number, waits until it reports that it accepts connections, and points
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
    static constexpr int firstDisplayNumber = 70;
    static constexpr int displayNumbersToTry = 30;

    bool start(int number);
    // Reads the server's announcement up to its line break; false when the pipe ends before it.
    static bool readLine(int fd);

    pid_t server = -1;
};
