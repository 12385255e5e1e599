#pragma once

// The system calls that a piece of work makes, as the kernel sees them: the work runs on a thread
// of its own under a seccomp filter that hands each call of the kinds counted to a watcher thread,
// which counts it and lets it go on. Nothing depends on timing, so tests may compare the counts
// exactly. Calls the kernel makes for the thread (an io_uring's reads and looks) are not calls.

#include <cstdint>
#include <functional>
#include <optional>

struct SystemCallCounts
{
    uint64_t reads = 0; // pread64, read
    uint64_t looks = 0; // fstat, newfstatat, statx
    uint64_t opens = 0; // openat, open
    uint64_t rings = 0; // io_uring_enter

    uint64_t total() const { return reads + looks + opens + rings; }
};

// Runs work and counts its calls; nullopt where the kernel lets no process watch its own calls.
std::optional<SystemCallCounts> countSystemCalls(const std::function<void()>& work);
