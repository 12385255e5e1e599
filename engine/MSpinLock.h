#pragma once

// A lock for the engine's short critical sections that the audio thread shares with the message
// thread (the pending-event queue, the active-group list). Holders only copy a few values, so
// waiting spins briefly and then yields; it never sleeps in the kernel.

#include <atomic>
#include <thread>

class MSpinLock
{
public:
    void lock() noexcept
    {
        for (int spins = 0; flag.test_and_set(std::memory_order_acquire); ++spins)
        {
            if (spins > 64)
                std::this_thread::yield();
        }
    }

    void unlock() noexcept { flag.clear(std::memory_order_release); }

private:
    std::atomic_flag flag = ATOMIC_FLAG_INIT;
};
