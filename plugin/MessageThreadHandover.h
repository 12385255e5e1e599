#pragma once

// Runs a function on the message thread for another thread and waits for it to return, unless the
// message thread cannot take it: when the wait must be given up (the caller's abandon test turns
// true) or the message thread has not picked the function up within the pick-up time, the call is
// withdrawn before it starts and run() reports that it did not run. A function that has started
// always runs to its end before run() returns.
//
// Threads: run() on any thread but the message thread; wake() on any thread, after changing what
// the abandon test reads; the function itself on the message thread.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

// Whether the calling thread is the message thread (false when there is no message manager).
bool onMessageThread();

class MessageThreadHandover
{
public:
    // True when fn ran to its end on the message thread; false when it never started.
    bool run(const std::function<void()>& fn, const std::function<bool()>& shouldAbandon,
             std::chrono::milliseconds pickUpTimeout);

    // Lets a waiting run() test its abandon condition again.
    void wake();

    // Whether a handed-over function is running now. On the message thread this means the caller
    // is inside it (in a dialog's modal loop, for instance).
    bool isRunningFunction() const;

private:
    struct Call;

    mutable std::mutex currentLock;
    std::shared_ptr<Call> current;
};
