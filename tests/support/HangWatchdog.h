#pragma once

// Ends the test program when a call that must return (removing or opening a plug-in) has not
// returned within a generous limit, so that a hang fails the test instead of stalling the run.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unistd.h>

class HangWatchdog
{
public:
    // A call that has not returned by then never will.
    static constexpr std::chrono::seconds hungAfter{20};

    explicit HangWatchdog(const char* what)
        : thread(
              [this, what]
              {
                  std::unique_lock<std::mutex> guard(lock);
                  if (!changed.wait_for(guard, hungAfter, [this] { return dismissed; }))
                  {
                      std::fprintf(stderr, "%s has not returned after %lld s\n", what,
                                   static_cast<long long>(hungAfter.count()));
                      _exit(3);
                  }
              })
    {
    }
    ~HangWatchdog()
    {
        {
            const std::lock_guard<std::mutex> guard(lock);
            dismissed = true;
        }
        changed.notify_all();
        thread.join();
    }
    HangWatchdog(const HangWatchdog&) = delete;
    HangWatchdog& operator=(const HangWatchdog&) = delete;

private:
    std::mutex lock;
    std::condition_variable changed;
    bool dismissed = false;
    std::thread thread;
};
