#pragma once

// A question the loading thread puts to the user and waits for, without anybody waiting in a
// nested message loop: the message thread only opens the dialog and returns, and the dialog's
// answer ends the wait. The wait also ends, without an answer, when the question is withdrawn
// (the processor is going) or when the asker's give-up test turns true; the test is run when the
// wait begins, before the dialog opens and at every wake(). A dialog that had opened then closes.
//
// Threads: askAndWait on any thread but the message thread; withdrawForGood and wake on any
// thread; the open function and the answer on the message thread.

#include "CDialogs.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class PendingQuestion
{
public:
    // Opens the dialog for answered; null when nothing was asked (the wait then ends at once).
    using Open = std::function<std::unique_ptr<CQuestion>(CDialogs::FolderAnswer answered)>;

    // The folder the user picked; nothing when the chooser was cancelled, never opened, or the
    // wait was given up. open and shouldGiveUp are called only until the wait ends.
    std::optional<juce::File> askAndWait(const Open& open, const std::function<bool()>& shouldGiveUp);

    // Ends the running wait and every later one at once, without an answer.
    void withdrawForGood();

    // Lets a waiting askAndWait test its give-up condition again.
    void wake();

private:
    struct Call;

    std::mutex currentLock;
    std::shared_ptr<Call> current;
    bool withdrawn = false; // guarded by currentLock
};
