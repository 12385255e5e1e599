/*
 * Implements the writer side of the queue and the listening switch; reading is the header's drain
 * template.
 */
#include "HostNoteQueue.h"

void HostNoteQueue::setListening(bool shouldListen)
{
    // Emptying the ring before listening starts discards notes queued while no editor listened.
    if (shouldListen && !isListening())
        drain([](const Note&) {});
    listening.store(shouldListen, std::memory_order_relaxed);
}

bool HostNoteQueue::push(const Note& note) noexcept
{
    const juce::AbstractFifo::ScopedWrite write(fifo, 1);
    // When the ring is full both block sizes are zero, and the note is dropped with false.
    if (write.blockSize1 > 0)
    {
        notes[static_cast<size_t>(write.startIndex1)] = note;
        return true;
    }
    if (write.blockSize2 > 0)
    {
        notes[static_cast<size_t>(write.startIndex2)] = note;
        return true;
    }
    return false;
}
