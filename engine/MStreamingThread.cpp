#include "MStreamingThread.h"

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
    std::atomic<bool> quitRequested{false};
    std::thread thread;
};

StreamingState& state()
{
    static StreamingState s;
    return s;
}

void streamingThreadMain(StreamingState& s)
{
    for (;;)
    {
        s.wakeSemaphore.acquire();
        s.wakeCount.fetch_sub(1, std::memory_order_relaxed);
        if (s.quitRequested.load())
            return;
        std::lock_guard<std::mutex> guard(s.registryLock);
        for (auto* client : s.clientRegistry)
            client->serviceStreams();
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
        s.quitRequested.store(true);
        finished = std::move(s.thread);
    }
    // The last instrument stops the thread; a release past the semaphore's maximum is not allowed,
    // but a quitting thread needs only one wake-up and pending ones serve as well.
    if (s.wakeCount.fetch_add(1) < maxWakeCount)
        s.wakeSemaphore.release();
    if (finished.joinable())
        finished.join();
}

void requestService() noexcept
{
    auto& s = state();
    if (s.wakeCount.fetch_add(1, std::memory_order_relaxed) < maxWakeCount)
        s.wakeSemaphore.release();
    else
        s.wakeCount.fetch_sub(1, std::memory_order_relaxed);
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
} // namespace streaming
