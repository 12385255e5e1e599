#pragma once

// The streaming voices of an instrument that have asked for a refill, in the order they asked: a
// fixed ring, allocated with the instrument, that any thread may push to without locking or
// allocating and that the streaming thread pops from. A voice is in it at most once at a time (it
// keeps its own flag), so a ring as long as the most voices an instrument can have never fills.
//
// Threads: the audio thread (and, while voices start or stop elsewhere, any other) pushes; the
// streaming thread pops while it holds the instrument's streaming-pass lock, which is also held
// when the voices are replaced and the ring is cleared.

#include "EngineConfig.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

class MDSVoice;

class MRefillQueue
{
public:
    static constexpr size_t capacity = 1024;
    static_assert((capacity & (capacity - 1)) == 0, "the ring wraps by masking");
    static_assert(capacity >= static_cast<size_t>(engine::maxPolyphony), "every voice fits at once");

    MRefillQueue() { clear(); }
    MRefillQueue(const MRefillQueue&) = delete;
    MRefillQueue& operator=(const MRefillQueue&) = delete;

    // False only when the ring is full, which the voices' flags rule out.
    bool push(MDSVoice* voice) noexcept
    {
        size_t position = tail.load(std::memory_order_relaxed);
        for (;;)
        {
            Cell& cell = cells[position & mask];
            const size_t sequence = cell.sequence.load(std::memory_order_acquire);
            const auto lead = static_cast<std::ptrdiff_t>(sequence - position);
            if (lead == 0)
            {
                if (tail.compare_exchange_weak(position, position + 1, std::memory_order_relaxed))
                {
                    cell.voice = voice;
                    cell.sequence.store(position + 1, std::memory_order_release);
                    return true;
                }
            }
            else if (lead < 0)
            {
                return false;
            }
            else
            {
                position = tail.load(std::memory_order_relaxed);
            }
        }
    }

    // The voice that asked first, or nullptr when none waits. One consumer at a time.
    MDSVoice* pop() noexcept
    {
        const size_t position = head.load(std::memory_order_relaxed);
        Cell& cell = cells[position & mask];
        if (cell.sequence.load(std::memory_order_acquire) != position + 1)
            return nullptr;
        MDSVoice* voice = cell.voice;
        head.store(position + 1, std::memory_order_relaxed);
        cell.sequence.store(position + capacity, std::memory_order_release);
        return voice;
    }

    // Only while nothing pushes or pops.
    void clear() noexcept
    {
        for (size_t i = 0; i < capacity; ++i)
        {
            cells[i].voice = nullptr;
            cells[i].sequence.store(i, std::memory_order_relaxed);
        }
        head.store(0, std::memory_order_relaxed);
        tail.store(0, std::memory_order_release);
    }

private:
    static constexpr size_t mask = capacity - 1;

    struct Cell
    {
        std::atomic<size_t> sequence{0};
        MDSVoice* voice = nullptr;
    };

    std::array<Cell, capacity> cells;
    alignas(64) std::atomic<size_t> tail{0};
    alignas(64) std::atomic<size_t> head{0};
};
