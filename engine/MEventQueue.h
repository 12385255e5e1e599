#pragma once

// A queue of MIDI events with storage allocated once, so that the audio thread can append and
// empty it without allocating. Appending to a full queue drops the event.

#include "EngineConfig.h"
#include "MEvent.h"

#include <cstddef>
#include <vector>

class MEventQueue
{
public:
    MEventQueue() { events.resize(engine::eventQueueCapacity); }

    bool append(const MEvent& e) noexcept
    {
        if (count >= static_cast<int>(events.size()))
            return false;
        events[static_cast<std::size_t>(count++)] = e;
        return true;
    }

    // Moves the whole content behind what this queue holds and empties the source.
    void takeAllFrom(MEventQueue& source) noexcept
    {
        for (int i = 0; i < source.count && append(source.events[static_cast<std::size_t>(i)]); ++i)
        {
        }
        source.count = 0;
    }

    void clear() noexcept { count = 0; }
    int size() const noexcept { return count; }
    const MEvent& operator[](int index) const noexcept { return events[static_cast<std::size_t>(index)]; }

private:
    std::vector<MEvent> events;
    int count = 0;
};
