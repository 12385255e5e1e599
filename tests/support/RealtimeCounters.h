#pragma once

// What the threads that set `counting` allocated, freed and locked, counted by the replacements of
// operator new and delete and pthread_mutex_lock in RealtimeCounters.cpp, which a test program
// compiles in to check that its audio thread does none of these.

#include <atomic>

namespace realtimecounters
{
extern thread_local bool counting;
extern std::atomic<long> allocations;
extern std::atomic<long> releases;
extern std::atomic<long> mutexLocks;
} // namespace realtimecounters
