#include "PendingQuestion.h"

#include "MessageThread.h"

struct PendingQuestion::Call
{
    enum class State
    {
        posted,    // waiting for the message thread to open the dialog
        open,      // on the screen
        answered,  // by the user, or not asked after all
        withdrawn, // given up or withdrawn: the dialog must close
    };

    // Ends the call in the given state; the dialog it had, if any, is handed back to be closed.
    std::unique_ptr<CQuestion> end(State endState)
    {
        state = endState;
        open = nullptr;
        shouldGiveUp = nullptr;
        changed.notify_all();
        return std::move(dialog);
    }

    std::mutex lock;
    std::condition_variable changed;
    State state = State::posted;
    std::optional<juce::File> answer;
    std::unique_ptr<CQuestion> dialog;
    // The asker's, valid until the call ends.
    const Open* open = nullptr;
    const std::function<bool()>* shouldGiveUp = nullptr;
};

std::optional<juce::File> PendingQuestion::askAndWait(const Open& open,
                                                      const std::function<bool()>& shouldGiveUp)
{
    auto call = std::make_shared<Call>();
    call->open = &open;
    call->shouldGiveUp = &shouldGiveUp;
    {
        const std::lock_guard<std::mutex> guard(currentLock);
        if (withdrawn || shouldGiveUp())
            return std::nullopt;
        current = call;
    }

    // The message may outlive this object and the asker's wait: it holds the call, never `this`.
    const bool posted = juce::MessageManager::callAsync(
        [call]
        {
            const std::lock_guard<std::mutex> guard(call->lock);
            if (call->state != Call::State::posted)
                return;
            if ((*call->shouldGiveUp)())
            {
                call->end(Call::State::withdrawn);
                return;
            }
            const std::weak_ptr<Call> weakCall = call;
            call->dialog = (*call->open)(
                [weakCall](std::optional<juce::File> answer)
                {
                    const auto answered = weakCall.lock();
                    if (answered == nullptr)
                        return;
                    std::unique_ptr<CQuestion> dialog;
                    {
                        const std::lock_guard<std::mutex> answerGuard(answered->lock);
                        if (answered->state != Call::State::open)
                            return;
                        answered->answer = std::move(answer);
                        dialog = answered->end(Call::State::answered);
                    }
                    // Not from inside its own callback.
                    deleteSoonOnMessageThread(std::move(dialog));
                });
            if (call->dialog != nullptr)
                call->state = Call::State::open;
            else
                call->end(Call::State::answered);
        });

    std::optional<juce::File> answer;
    std::unique_ptr<CQuestion> toClose;
    {
        std::unique_lock<std::mutex> guard(call->lock);
        if (!posted)
            toClose = call->end(Call::State::withdrawn);
        for (;;)
        {
            if (call->state == Call::State::answered)
            {
                answer = call->answer;
                break;
            }
            if (call->state == Call::State::withdrawn)
                break;
            if (shouldGiveUp())
            {
                toClose = call->end(Call::State::withdrawn);
                break;
            }
            call->changed.wait(guard);
        }
    }
    deleteOnMessageThread(std::move(toClose));

    const std::lock_guard<std::mutex> guard(currentLock);
    if (current == call)
        current.reset();
    return answer;
}

void PendingQuestion::withdrawForGood()
{
    std::shared_ptr<Call> call;
    {
        const std::lock_guard<std::mutex> guard(currentLock);
        withdrawn = true;
        call = current;
    }
    if (call == nullptr)
        return;
    std::unique_ptr<CQuestion> toClose;
    {
        const std::lock_guard<std::mutex> guard(call->lock);
        if (call->state == Call::State::posted || call->state == Call::State::open)
            toClose = call->end(Call::State::withdrawn);
    }
    deleteOnMessageThread(std::move(toClose));
}

void PendingQuestion::wake()
{
    std::shared_ptr<Call> call;
    {
        const std::lock_guard<std::mutex> guard(currentLock);
        call = current;
    }
    if (call == nullptr)
        return;
    // Taking the call's lock orders this wake after the waiter's last test of its condition.
    const std::lock_guard<std::mutex> guard(call->lock);
    call->changed.notify_all();
}
