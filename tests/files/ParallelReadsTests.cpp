#include "files/MParallelReads.h"
#include "support/ParallelReadsChoice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{
// A read that takes a while, so that the helper finds reads waiting, and notes where it ran.
struct ReadLog
{
    explicit ReadLog(size_t reads) : runs(reads) {}

    std::function<void()> read(size_t index)
    {
        return [this, index]
        {
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            ++runs[index];
            if (std::this_thread::get_id() != loadingThread)
                ++onHelper;
        };
    }

    const std::thread::id loadingThread = std::this_thread::get_id();
    std::vector<std::atomic<int>> runs;
    std::atomic<int> onHelper{0};
};
} // namespace

// Each read runs once, on one thread or the other, and all have ended when finish returns, or when
// the reads end without it (a load that stops or fails on the way).
TEST(ParallelReads, EveryReadRunsOnceAndHasEndedWhenTheReadsFinishOrEnd)
{
    for (const bool withHelper : {true, false})
        for (const bool finished : {true, false})
        {
            SCOPED_TRACE(finished ? "finished" : "ended without finishing");
            SCOPED_TRACE(withHelper ? "with the helper" : "without the helper");
            const ParallelReadsChoice chosen(withHelper ? MParallelReads::Helper::always
                                                        : MParallelReads::Helper::never);
            constexpr size_t count = 200;
            ReadLog log(count);
            const auto everyReadRanOnce = [&log]
            {
                for (size_t i = 0; i < count; ++i)
                    ASSERT_EQ(log.runs[i].load(), 1) << "read " << i;
            };
            {
                MParallelReads reads;
                for (size_t i = 0; i < count; ++i)
                    reads.add(log.read(i));
                if (finished)
                {
                    reads.finish();
                    everyReadRanOnce();
                }
            }
            everyReadRanOnce();
            if (withHelper)
            {
                EXPECT_GT(log.onHelper.load(), 0) << "the helper took some of the reads";
                EXPECT_LT(log.onHelper.load(), static_cast<int>(count))
                    << "the loading thread ran some itself";
            }
            else
            {
                EXPECT_EQ(log.onHelper.load(), 0) << "every read ran on the loading thread";
            }
        }
}

// A read that throws does not stop the others; finish throws it again on the loading thread, once.
TEST(ParallelReads, AReadThatThrowsIsThrownAgainByFinish)
{
    const ParallelReadsChoice chosen(MParallelReads::Helper::always);
    ReadLog log(20);
    MParallelReads reads;
    for (size_t i = 0; i < 20; ++i)
    {
        reads.add(log.read(i));
        if (i == 7)
            reads.add([] { throw std::runtime_error("unreadable"); });
    }
    EXPECT_THROW(reads.finish(), std::runtime_error);
    for (size_t i = 0; i < 20; ++i)
        EXPECT_EQ(log.runs[i].load(), 1) << "read " << i;
    EXPECT_NO_THROW(reads.finish());
}
