#pragma once

// Host notes on their way from the audio thread to the editor, which shows them on the face's
// keyboard and note buttons. A fixed ring that the audio thread fills without allocating or
// locking and the editor's timer empties on the message thread. Notes that find the ring full, or
// arrive while no editor listens, are not shown (they are still played).
//
// Threads: push on the audio thread; drain and setListening on the message thread; isListening
// on either.

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>

class HostNoteQueue
{
public:
    struct Note
    {
        uint8_t status = 0; // 0x8n or 0x9n
        uint8_t note = 0;
        uint8_t velocity = 0;
    };

    static constexpr int capacity = 512;

    // Whether an editor shows host notes now. Turning it on drops whatever an earlier editor left.
    void setListening(bool shouldListen);
    bool isListening() const noexcept { return listening.load(std::memory_order_relaxed); }

    // Audio thread. False when the note was dropped.
    bool push(const Note& note) noexcept;

    // Message thread: hands every waiting note to show, oldest first.
    template <typename Show>
    void drain(Show&& show)
    {
        Note waiting[capacity];
        int count = 0;
        {
            const juce::AbstractFifo::ScopedRead read(fifo, capacity);
            for (int i = 0; i < read.blockSize1; ++i)
                waiting[count++] = notes[static_cast<size_t>(read.startIndex1 + i)];
            for (int i = 0; i < read.blockSize2; ++i)
                waiting[count++] = notes[static_cast<size_t>(read.startIndex2 + i)];
        }
        for (int i = 0; i < count; ++i)
            show(waiting[i]);
    }

private:
    juce::AbstractFifo fifo{capacity};
    std::array<Note, capacity> notes{};
    std::atomic<bool> listening{false};
};
