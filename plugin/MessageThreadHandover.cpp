/*
 * Runs a function on the message thread while the calling thread waits, through a shared call
 * record whose state moves from pending to running and done, or to withdrawn. The posted message
 * and the waiter each hold the record, so either may finish first. The object keeps the current
 * record so that wake and isRunningFunction can reach it. A pending call may be withdrawn on
 * timeout or abandonment, after which the message does nothing; once it is running, the waiter
 * waits for it to finish.
 */
#include "MessageThreadHandover.h"

#include <juce_events/juce_events.h>

#include <condition_variable>

bool onMessageThread()
{
    const auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager != nullptr && messageManager->isThisTheMessageThread();
}

struct MessageThreadHandover::Call
{
    // Only the message moves a call from pending to running and done, and only the waiter moves it
    // from pending to withdrawn, both under the call's lock, so exactly one of the two wins.
    enum class State
    {
        pending,
        running,
        done,
        withdrawn,
    };

    std::mutex lock;
    std::condition_variable changed;
    State state = State::pending;
    const std::function<void()>* function = nullptr; // the caller's, valid until run() returns
};

bool MessageThreadHandover::run(const std::function<void()>& fn, const std::function<bool()>& shouldAbandon,
                                std::chrono::milliseconds pickUpTimeout)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    // Checked before posting, so a wait already abandoned posts nothing.
    if (messageManager == nullptr || shouldAbandon())
        return false;

    auto call = std::make_shared<Call>();
    call->function = &fn;
    {
        const std::lock_guard<std::mutex> guard(currentLock);
        // Published before posting, so wake can reach the waiter as soon as it starts waiting.
        current = call;
    }

    // The message may outlive this object and the caller's wait: it holds the call, never `this`.
    const bool posted = juce::MessageManager::callAsync(
        [call]
        {
            {
                const std::lock_guard<std::mutex> guard(call->lock);
                // A withdrawn call returns without touching the function, whose owner may already
                // have returned.
                if (call->state != Call::State::pending)
                    return;
                call->state = Call::State::running;
            }
            (*call->function)();
            {
                const std::lock_guard<std::mutex> guard(call->lock);
                call->state = Call::State::done;
                call->function = nullptr;
            }
            call->changed.notify_all();
        });

    bool ran = false;
    {
        std::unique_lock<std::mutex> guard(call->lock);
        // When callAsync fails, the call is withdrawn at once and run returns false without
        // waiting.
        if (!posted)
            call->state = Call::State::withdrawn;
        const auto deadline = std::chrono::steady_clock::now() + pickUpTimeout;
        for (;;)
        {
            if (call->state == Call::State::done)
            {
                ran = true;
                break;
            }
            if (call->state == Call::State::withdrawn)
                break;
            // Timeout and abandonment apply only while the call is pending. A running function is
            // waited for without limit, because it points at the caller's function; with a 500 ms
            // timeout and a busy message thread, run gives up after about 500 ms.
            if (call->state == Call::State::pending &&
                (shouldAbandon() || std::chrono::steady_clock::now() >= deadline))
            {
                call->state = Call::State::withdrawn;
                call->function = nullptr;
                break;
            }
            // While running, only the completion notify ends the wait; while pending, the wait
            // ends at the deadline or earlier when wake asks for shouldAbandon to be tested again.
            if (call->state == Call::State::running)
                call->changed.wait(guard);
            else
                call->changed.wait_until(guard, deadline);
        }
    }

    const std::lock_guard<std::mutex> guard(currentLock);
    // Cleared only if it is still this call, since a later run may have replaced it.
    if (current == call)
        current.reset();
    return ran;
}

// Wakes the current waiter so that it tests shouldAbandon again before its deadline.
void MessageThreadHandover::wake()
{
    std::shared_ptr<Call> call;
    {
        const std::lock_guard<std::mutex> guard(currentLock);
        call = current;
    }
    if (call == nullptr)
        return;
    // Taking the call's lock orders this wake after the waiter's last test of its condition.
    {
        const std::lock_guard<std::mutex> guard(call->lock);
    }
    call->changed.notify_all();
}

bool MessageThreadHandover::isRunningFunction() const
{
    std::shared_ptr<Call> call;
    {
        const std::lock_guard<std::mutex> guard(currentLock);
        call = current;
    }
    if (call == nullptr)
        return false;
    const std::lock_guard<std::mutex> guard(call->lock);
    // True only while the message thread is inside the function, not while the call is still
    // pending.
    return call->state == Call::State::running;
}
