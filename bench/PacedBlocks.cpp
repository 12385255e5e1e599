#include "PacedBlocks.h"

#include "BenchSupport.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <thread>
#include <vector>

namespace bench
{
namespace
{
using Clock = std::chrono::steady_clock;
constexpr double renderPercentile = 0.99;

// A host runs its audio thread at a real-time priority, so that ordinary threads (a streaming or
// loading thread among them) cannot take its core in the middle of a block. The render loop does
// the same where the system allows it, and says whether it could; the previous policy comes back
// after.
class RealtimeScheduling
{
public:
    RealtimeScheduling()
    {
        held = pthread_getschedparam(pthread_self(), &previousPolicy, &previous) == 0;
        sched_param realtime{};
        realtime.sched_priority = audioPriority;
        taken = held && pthread_setschedparam(pthread_self(), SCHED_FIFO, &realtime) == 0;
    }

    ~RealtimeScheduling()
    {
        if (taken)
            pthread_setschedparam(pthread_self(), previousPolicy, &previous);
    }

    RealtimeScheduling(const RealtimeScheduling&) = delete;
    RealtimeScheduling& operator=(const RealtimeScheduling&) = delete;

    bool realtime() const { return taken; }

private:
    static constexpr int audioPriority = 70;
    int previousPolicy = SCHED_OTHER;
    sched_param previous{};
    bool held = false;
    bool taken = false;
};
double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}
} // namespace

PacedRun renderPaced(int blockFrames, double rate, long maxBlocks,
                     const std::function<bool(long)>& beforeBlock, const std::function<void()>& renderBlock)
{
    // Without this the kernel may wake the thread up to 50 microseconds late for each block, a
    // good part of a 64-frame block's 1.45 ms.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);

    PacedRun run;
    std::vector<double> renderSeconds(static_cast<size_t>(std::max(maxBlocks, 0L)));
    const auto blockDuration = std::chrono::duration<double>(blockFrames / rate);
    const auto scheduled = [&](long block)
    { return std::chrono::duration_cast<Clock::duration>(blockDuration * static_cast<double>(block)); };

    const RealtimeScheduling scheduling;
    run.realtime = scheduling.realtime();

    const double processBefore = processCpuSeconds();
    const double threadBefore = threadCpuSeconds();
    const Clock::time_point start = Clock::now();
    long b = 0;
    for (; b < maxBlocks; ++b)
    {
        std::this_thread::sleep_until(start + scheduled(b));
        if (!beforeBlock(b))
            break;

        const double cpuBefore = threadCpuSeconds();
        const Clock::time_point begin = Clock::now();
        renderBlock();
        const Clock::time_point finish = Clock::now();
        run.threadCpuSeconds += threadCpuSeconds() - cpuBefore;

        const double rendering = std::chrono::duration<double>(finish - begin).count();
        renderSeconds[static_cast<size_t>(b)] = rendering;
        run.missedDeadlines += rendering > blockDuration.count() ? 1 : 0;
        run.overHalfBudget += rendering > 0.5 * blockDuration.count() ? 1 : 0;
        run.lateBlocks += finish > start + scheduled(b + 1) ? 1 : 0;
    }
    // The run ends when its last block's time is up, as a host's would.
    std::this_thread::sleep_until(start + scheduled(b));
    run.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.otherThreadsCpuSeconds = (processCpuSeconds() - processBefore) - (threadCpuSeconds() - threadBefore);
    run.blocks = b;

    if (b > 0)
    {
        renderSeconds.resize(static_cast<size_t>(b));
        const auto p99 =
            renderSeconds.begin() + static_cast<long>(renderPercentile * static_cast<double>(b - 1));
        std::nth_element(renderSeconds.begin(), p99, renderSeconds.end());
        run.renderP99Seconds = *p99;
    }
    return run;
}
} // namespace bench
