/*
 * Both tests look up the message manager without creating one, so each returns false in a process
 * that has none yet or has none any more.
 */
#include "MessageThread.h"

bool onMessageThread()
{
    const auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager != nullptr && messageManager->isThisTheMessageThread();
}

bool mayTouchWindows()
{
    const auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager != nullptr && messageManager->currentThreadHasLockedMessageManager();
}
