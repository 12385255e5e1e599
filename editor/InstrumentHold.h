#pragma once

// Keeps loads from replacing the instrument while the editor reads or changes it, for as long as
// the object lives. When a load is running nothing is held, and the editor leaves the instrument
// alone: the load's end lets it catch up. Message thread.

#include "plugin/CVRN.h"

class InstrumentHold
{
public:
    explicit InstrumentHold(CVRN& processorToHold)
        : processor(processorToHold), held(processorToHold.tryHoldInstrument())
    {
    }
    ~InstrumentHold()
    {
        if (held)
            processor.releaseInstrument();
    }
    InstrumentHold(const InstrumentHold&) = delete;
    InstrumentHold& operator=(const InstrumentHold&) = delete;

    explicit operator bool() const { return held; }

private:
    CVRN& processor;
    const bool held;
};
