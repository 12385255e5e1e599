#include "LoadGate.h"

#include "MessageThreadHandover.h"

LoadGate::LoadGate(std::function<void()> onMessageThreadWaits)
    : messageThreadWaits(std::move(onMessageThreadWaits))
{
}

void LoadGate::enter()
{
    if (tryEnter())
        return;
    const bool messageThread = onMessageThread();
    if (messageThread)
    {
        messageThreadWaiting = true;
        messageThreadWaits();
    }
    gate.lock();
    if (messageThread)
        messageThreadWaiting = false;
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
