#pragma once

// What the threads that set `counting` allocated, freed, locked and asked of the system, counted by
// the replacements of operator new and delete, pthread_mutex_lock and syscall (through which the
// standard library's atomic waits and semaphores reach the kernel) in RealtimeCounters.cpp, which a
// test program compiles in to check that its audio thread does none of these.

#include <atomic>

namespace realtimecounters
{
extern thread_local bool counting;
extern std::atomic<long> allocations;
extern std::atomic<long> releases;
extern std::atomic<long> mutexLocks;
extern std::atomic<long> systemCalls;
} // namespace realtimecounters
