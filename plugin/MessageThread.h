#pragma once

// Small facts about the message thread that the processor's threads need.

#include <juce_events/juce_events.h>

#include <memory>

// Whether the calling thread is the message thread (false when there is no message manager).
bool onMessageThread();

// Whether the calling thread may work with windows: it is the message thread, or it holds the
// message manager's lock (as hosts' wrappers do while they delete a plug-in).
bool mayTouchWindows();

// Deletes a dialog, or anything else that must go on the message thread: at once where the caller
// may touch windows, otherwise by a message to the message thread. It must not refer to anything
// that may be gone by then.
template <typename T>
void deleteOnMessageThread(std::unique_ptr<T> object)
{
    if (object == nullptr || mayTouchWindows() ||
        juce::MessageManager::getInstanceWithoutCreating() == nullptr)
    {
        object.reset();
        return;
    }
    // The message holds the last reference. When it cannot be posted (the message manager is
    // going) it is dropped here, and the object with it.
    std::shared_ptr<T> shared(std::move(object));
    juce::MessageManager::callAsync([shared] {});
}

// Deletes it by a message to the message thread, also when called there: for a dialog whose own
// callback is running.
template <typename T>
void deleteSoonOnMessageThread(std::unique_ptr<T> object)
{
    if (object == nullptr)
        return;
    std::shared_ptr<T> shared(std::move(object));
    juce::MessageManager::callAsync([shared] {});
}
