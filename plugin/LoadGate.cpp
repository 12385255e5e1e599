/*
 * A mutex with an atomic record of the holder's thread and a count of blocked waiters. enter first
 * tries without blocking and only counts itself and calls the callback when it has to wait.
 */
#include "LoadGate.h"

LoadGate::LoadGate(std::function<void()> onWaiting) : waitingStarted(std::move(onWaiting)) {}

void LoadGate::enter()
{
    if (tryEnter())
        return;
    // Counted before the callback and the lock, so someoneIsWaiting stays true for the whole wait.
    ++waiting;
    waitingStarted();
    gate.lock();
    --waiting;
    holder = std::this_thread::get_id();
}

bool LoadGate::tryEnter()
{
    if (isHeldByCurrentThread() || !gate.try_lock())
        return false;
    holder = std::this_thread::get_id();
    return true;
}

void LoadGate::exit()
{
    holder = std::thread::id();
    gate.unlock();
}

bool LoadGate::isHeldByCurrentThread() const
{
    return holder.load() == std::this_thread::get_id();
}
