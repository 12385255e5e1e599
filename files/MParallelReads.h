#pragma once

// The reads of one instrument load that a second thread may take over: while the loading thread
// goes on through the instrument file and opens the next sounds, the helper reads the frames of
// the samples before, and the faults of the fresh memory those reads fill are spread over two
// cores. Whenever more than a few reads wait, the loading thread runs the oldest itself, so that
// neither thread idles while the other has work and what a load holds unread stays small. The
// helper starts with the first read and is joined when this ends: nothing of a load runs on after
// it. Where no thread can be started, every read runs on the loading thread as it is added.
// Loading thread only; each read runs on one of the two threads, once.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

class MParallelReads
{
public:
    // Whether the loads take a helper thread. By default only where that still leaves a core
    // free: on two cores, a load busy on both made an instance already playing finish many of its
    // blocks after their time (the system woke its audio thread late), where a load on one core
    // made next to none late. Tests choose the helper to have both paths on any machine.
    enum class Helper
    {
        whereACoreStaysFree,
        always,
        never,
    };
    static void chooseHelper(Helper choice) noexcept;

    MParallelReads();
    // Runs or waits for the reads not yet finished, then joins the helper.
    ~MParallelReads();
    MParallelReads(const MParallelReads&) = delete;
    MParallelReads& operator=(const MParallelReads&) = delete;

    void add(std::function<void()> read);
    // Runs or waits for every read added so far: after it, what they wrote is there to be used.
    // A read that threw throws again here, on the loading thread.
    void finish();

private:
    // Runs the oldest waiting read, with the lock released meanwhile.
    void runOldest(std::unique_lock<std::mutex>& held);
    void help();

    std::mutex lock;
    std::condition_variable readWaiting; // or stopping: for the helper
    std::condition_variable readsDone;   // none waiting or running: for the loading thread
    std::deque<std::function<void()>> waiting;
    int running = 0;
    bool stopping = false;
    std::exception_ptr failure;
    std::thread helper;
    bool helperRefused = false;
};
