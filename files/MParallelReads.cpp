#include "MParallelReads.h"

#include <atomic>
#include <system_error>
#include <utility>

namespace
{
// Enough for the helper always to find the next read waiting when it finishes one, few enough
// that the loading thread does not open many sounds ahead of their reads.
constexpr size_t mostWaiting = 4;

std::atomic<MParallelReads::Helper> helperChoice{MParallelReads::Helper::whereACoreStaysFree};

bool helperWanted() noexcept
{
    switch (helperChoice.load(std::memory_order_relaxed))
    {
    case MParallelReads::Helper::always:
        return true;
    case MParallelReads::Helper::never:
        return false;
    case MParallelReads::Helper::whereACoreStaysFree:
        break;
    }
    return std::thread::hardware_concurrency() > 2;
}
} // namespace

void MParallelReads::chooseHelper(Helper choice) noexcept
{
    helperChoice.store(choice, std::memory_order_relaxed);
}

MParallelReads::MParallelReads() : helperRefused(!helperWanted()) {}

MParallelReads::~MParallelReads()
{
    try
    {
        finish();
    }
    catch (...)
    {
        // The load that added the read has ended already; what it read is dropped with it.
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    readWaiting.notify_one();
    if (helper.joinable())
        helper.join();
}

void MParallelReads::add(std::function<void()> read)
{
    if (!helper.joinable() && !helperRefused)
    {
        try
        {
            helper = std::thread([this] { help(); });
        }
        catch (const std::system_error&)
        {
            helperRefused = true;
        }
    }
    std::unique_lock<std::mutex> held(lock);
    waiting.push_back(std::move(read));
    if (helperRefused)
    {
        runOldest(held);
        return;
    }
    readWaiting.notify_one();
    while (waiting.size() > mostWaiting)
        runOldest(held);
}

void MParallelReads::finish()
{
    std::unique_lock<std::mutex> held(lock);
    while (!waiting.empty())
        runOldest(held);
    readsDone.wait(held, [this] { return running == 0; });
    if (failure != nullptr)
        std::rethrow_exception(std::exchange(failure, nullptr));
}

void MParallelReads::runOldest(std::unique_lock<std::mutex>& held)
{
    std::function<void()> read = std::move(waiting.front());
    waiting.pop_front();
    ++running;
    held.unlock();
    std::exception_ptr thrown;
    try
    {
        read();
    }
    catch (...)
    {
        thrown = std::current_exception();
    }
    read = nullptr; // what it holds goes before the lock is taken again
    held.lock();
    if (thrown != nullptr && failure == nullptr)
        failure = thrown;
    if (--running == 0 && waiting.empty())
        readsDone.notify_all();
}

void MParallelReads::help()
{
    std::unique_lock<std::mutex> held(lock);
    while (true)
    {
        readWaiting.wait(held, [this] { return stopping || !waiting.empty(); });
        if (waiting.empty())
            return;
        runOldest(held);
    }
}
