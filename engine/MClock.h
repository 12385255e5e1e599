#pragma once

// The millisecond wall clock that places the editor's events (offset -1) into a block. Tests
// replace it with a clock they move by hand so that time-dependent cases are exact.

class MClock
{
public:
    virtual ~MClock() = default;
    virtual double nowMs() const = 0;

    // A monotonic clock in milliseconds; the default of every instrument.
    static const MClock& system();
};
