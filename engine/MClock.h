#pragma once

// The millisecond clock behind note start times, release-trigger fades and editor events.
// Tests replace it with a clock they move by hand so that time-dependent cases are exact.

class MClock
{
public:
    virtual ~MClock() = default;
    virtual double nowMs() const = 0;

    // A monotonic clock in milliseconds; the default of every instrument.
    static const MClock& system();
};
