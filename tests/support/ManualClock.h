#pragma once

// A clock that a test moves by hand, so that time-dependent behaviour is exact and needs no sleep.

#include "engine/MClock.h"

class ManualClock final : public MClock
{
public:
    double nowMs() const override { return ms; }
    void advance(double milliseconds) { ms += milliseconds; }

    double ms = 1000.0;
};
