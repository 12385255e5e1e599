#pragma once

// Lets one load at a time read into the instrument: loads on the loading thread and synchronous
// loads on the host's threads take turns. It knows which thread holds it, so that a load asked for
// from inside a running load (on the same thread) can be recognised instead of waiting for itself,
// and it tells whether the message thread is waiting for it, so that a load never waits for a
// message thread that is waiting for that load.
//
// Threads: any. onMessageThreadWaits is called on the message thread just before it blocks.

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

class LoadGate
{
public:
    explicit LoadGate(std::function<void()> onMessageThreadWaits);

    // Waits for the gate. Never called by the thread that holds it (see isHeldByCurrentThread).
    void enter();
    bool tryEnter();
    void exit();

    bool isHeldByCurrentThread() const;
    bool messageThreadIsWaiting() const { return messageThreadWaiting.load(); }

private:
    std::mutex gate;
    std::atomic<std::thread::id> holder{};
    std::atomic<bool> messageThreadWaiting{false};
    std::function<void()> messageThreadWaits;
};
