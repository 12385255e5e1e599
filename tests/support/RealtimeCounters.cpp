// Replaces the global operator new and delete, the pthread mutex lock and syscall of a test program
// with versions that count, on the threads that set `counting`, what they allocate, free, lock and
// ask of the system.

#include "RealtimeCounters.h"

#include <dlfcn.h>
#include <pthread.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <new>

namespace realtimecounters
{
thread_local bool counting = false;
std::atomic<long> allocations{0};
std::atomic<long> releases{0};
std::atomic<long> mutexLocks{0};
std::atomic<long> systemCalls{0};
} // namespace realtimecounters

using namespace realtimecounters;

namespace
{
void* allocate(std::size_t size)
{
    if (counting)
        ++allocations;
    return std::malloc(size == 0 ? 1 : size);
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    if (counting)
        ++allocations;
    void* p = nullptr;
    const auto a = std::max(static_cast<std::size_t>(alignment), sizeof(void*));
    return posix_memalign(&p, a, size == 0 ? 1 : size) == 0 ? p : nullptr;
}

// Not inlined: the compiler would otherwise see operator new's memory reach free() and object.
[[gnu::noinline]] void release(void* p) noexcept
{
    if (p != nullptr && counting)
        ++releases;
    std::free(p);
}

using MutexLock = int (*)(pthread_mutex_t*);
MutexLock realMutexLock()
{
    static const auto real = reinterpret_cast<MutexLock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    return real;
}

using SystemCall = long (*)(long, ...);
SystemCall realSyscall()
{
    static const auto real = reinterpret_cast<SystemCall>(dlsym(RTLD_NEXT, "syscall"));
    return real;
}
} // namespace

void* operator new(std::size_t size)
{
    if (void* p = allocate(size))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    if (void* p = allocate(size))
        return p;
    throw std::bad_alloc();
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
    if (void* p = allocateAligned(size, alignment))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size, std::align_val_t alignment)
{
    if (void* p = allocateAligned(size, alignment))
        return p;
    throw std::bad_alloc();
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}

void operator delete(void* p) noexcept
{
    release(p);
}

void operator delete[](void* p) noexcept
{
    release(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    release(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    release(p);
}

void operator delete(void* p, std::align_val_t) noexcept
{
    release(p);
}

void operator delete[](void* p, std::align_val_t) noexcept
{
    release(p);
}

void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    release(p);
}

void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    release(p);
}

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex) noexcept
{
    if (counting)
        ++mutexLocks;
    return realMutexLock()(mutex);
}

// The calls that go through here (the futex waits and wakes of atomics and semaphores) take at most
// six word-sized arguments, which are passed on as they came.
extern "C" long syscall(long number, ...) noexcept
{
    if (counting)
        ++systemCalls;
    va_list arguments;
    va_start(arguments, number);
    long words[6];
    for (long& word : words)
        word = va_arg(arguments, long);
    va_end(arguments);
    return realSyscall()(number, words[0], words[1], words[2], words[3], words[4], words[5]);
}
