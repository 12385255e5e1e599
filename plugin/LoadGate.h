#pragma once

// Lets one load at a time read into the instrument: loads on the loading thread and synchronous
// loads on the host's threads take turns, and the message thread holds it for short reads and
// changes of the instrument. It knows which thread holds it, so that a load asked for from inside
// a running load (on the same thread) can be recognised instead of waiting for itself, and it
// tells whether a thread is waiting for it, so that the load holding it never waits for somebody
// (the message thread above all) who waits for that load.
//
// Threads: any. onWaiting is called on the waiting thread just before it blocks.

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

class LoadGate
{
public:
    explicit LoadGate(std::function<void()> onWaiting);

    // Waits for the gate. Never called by the thread that holds it (see isHeldByCurrentThread).
    void enter();
    bool tryEnter();
    void exit();

    bool isHeldByCurrentThread() const;
    bool someoneIsWaiting() const { return waiting.load() > 0; }

private:
    std::mutex gate;
    std::atomic<std::thread::id> holder{};
    std::atomic<int> waiting{0};
    std::function<void()> waitingStarted;
};
