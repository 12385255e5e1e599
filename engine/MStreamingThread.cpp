#include "MStreamingThread.h"

#include "EngineConfig.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

namespace
{
constexpr int maxWakeCount = 999;

// Process-wide state. The lifecycle lock makes registering and unregistering one at a time,
// from the first change of the list to the end of the thread's start or stop: a start can then
// never fall between the last instrument's leave and the join of the thread it stopped. The
// registry lock guards the client list and the thread object; the streaming thread holds it for
// each pass over the clients, so it is never held across the join.
struct StreamingState
{
    std::mutex lifecycleLock;
    std::mutex registryLock;
    std::vector<VRQThreadClient*> clientRegistry;
    // Made once and never replaced, so that the audio thread can release it without a lock.
    std::counting_semaphore<maxWakeCount> wakeSemaphore{0};
    std::atomic<int> wakeCount{0}; // releases not yet taken, kept within the semaphore's maximum
    // Set by every request and taken by the pass that serves it (any thread, then the streaming
    // thread).
    std::atomic<bool> workRequested{false};
    // Set by the streaming thread before it sleeps until woken; whoever takes it back wakes it.
    std::atomic<bool> sleeping{false};
    std::atomic<uint64_t> sleeps{0};
    std::atomic<bool> quitRequested{false};
    std::thread thread;
};

// Never destroyed: a host may end its process with exit() while instruments are still loaded,
// and destroying the state then would destroy a thread that still runs, which aborts the process.
StreamingState& state()
{
    static auto* s = new StreamingState;
    return *s;
}

void wake(StreamingState& s) noexcept
{
    // A release past the semaphore's maximum is not allowed; pending ones wake the thread as well.
    if (s.wakeCount.fetch_add(1, std::memory_order_relaxed) < maxWakeCount)
        s.wakeSemaphore.release();
    else
        s.wakeCount.fetch_sub(1, std::memory_order_relaxed);
}

void taken(StreamingState& s) noexcept
{
    s.wakeCount.fetch_sub(1, std::memory_order_relaxed);
}

// Sleeps until woken, unless work or the end came meanwhile. The flags are sequentially
// consistent on both sides: either the thread sees the request, or the requester sees the thread
// asleep and wakes it.
void sleepUntilWoken(StreamingState& s)
{
    s.sleeping.store(true, std::memory_order_seq_cst);
    if (!s.workRequested.load(std::memory_order_seq_cst) && !s.quitRequested.load(std::memory_order_seq_cst))
    {
        s.sleeps.fetch_add(1, std::memory_order_relaxed);
        s.wakeSemaphore.acquire();
        taken(s);
    }
    s.sleeping.store(false, std::memory_order_seq_cst);
}

void streamingThreadMain(StreamingState& s)
{
    int idleLooks = 0;
    while (!s.quitRequested.load(std::memory_order_seq_cst))
    {
        if (s.workRequested.exchange(false, std::memory_order_seq_cst))
        {
            std::lock_guard<std::mutex> guard(s.registryLock);
            for (auto* client : s.clientRegistry)
                client->serviceStreams();
            idleLooks = 0;
        }
        else if (idleLooks < engine::streamingIdleLooksBeforeSleep)
        {
            ++idleLooks;
            if (s.wakeSemaphore.try_acquire_for(engine::streamingLookInterval))
                taken(s);
        }
        else
        {
            sleepUntilWoken(s);
            idleLooks = 0;
        }
    }
}
} // namespace

namespace streaming
{
void registerClient(VRQThreadClient* client)
{
    auto& s = state();
    std::lock_guard<std::mutex> oneAtATime(s.lifecycleLock);
    std::lock_guard<std::mutex> guard(s.registryLock);
    s.clientRegistry.push_back(client);
    if (s.clientRegistry.size() == 1 && !s.thread.joinable())
    {
        s.quitRequested.store(false);
        s.thread = std::thread(streamingThreadMain, std::ref(s));
    }
}

void unregisterClient(VRQThreadClient* client)
{
    auto& s = state();
    std::lock_guard<std::mutex> oneAtATime(s.lifecycleLock);
    std::thread finished;
    {
        std::lock_guard<std::mutex> guard(s.registryLock);
        auto found = std::find(s.clientRegistry.begin(), s.clientRegistry.end(), client);
        if (found == s.clientRegistry.end())
            return;
        s.clientRegistry.erase(found);
        if (!s.clientRegistry.empty())
            return;
        s.quitRequested.store(true, std::memory_order_seq_cst);
        finished = std::move(s.thread);
    }
    // The last instrument stops the thread, wherever it waits.
    wake(s);
    if (finished.joinable())
        finished.join();
}

void requestService() noexcept
{
    auto& s = state();
    s.workRequested.store(true, std::memory_order_seq_cst);
    if (s.sleeping.load(std::memory_order_seq_cst) && s.sleeping.exchange(false, std::memory_order_seq_cst))
        wake(s);
}

void requestServiceNow() noexcept
{
    auto& s = state();
    s.workRequested.store(true, std::memory_order_seq_cst);
    wake(s);
}

bool isRunning()
{
    auto& s = state();
    std::lock_guard<std::mutex> guard(s.registryLock);
    return s.thread.joinable();
}

int clientCount()
{
    auto& s = state();
    std::lock_guard<std::mutex> guard(s.registryLock);
    return static_cast<int>(s.clientRegistry.size());
}

uint64_t sleepCount()
{
    return state().sleeps.load(std::memory_order_relaxed);
}
} // namespace streaming
