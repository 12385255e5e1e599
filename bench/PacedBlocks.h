#pragma once

// Blocks rendered at the wall clock's pace, as a host's audio thread renders them, on a thread at a
// real-time priority where the system allows it.
//
// Block b is due at start + b x its duration. A block that is late because the one before it
// overran renders at once rather than moving the following ones back: the audio clock keeps the
// wall clock's pace, so an engine that cannot keep up shows in missed deadlines (and in a streaming
// thread's underruns), not in a slower clock. A block misses its deadline when rendering it takes
// longer than its duration; one that finishes after its time on the wall clock is late, which also
// counts the system waking the thread late, something a busy machine does to any engine.

#include <functional>

namespace bench
{
struct PacedRun
{
    long blocks = 0;
    long missedDeadlines = 0;
    long overHalfBudget = 0; // blocks that took more than half their duration to render
    long lateBlocks = 0;
    double renderP99Seconds = 0.0;
    double threadCpuSeconds = 0.0; // the rendering thread's, rendering only
    // The other threads of the process (a streaming thread ...), while the blocks ran: the process's
    // CPU time less the rendering thread's, whose pacing is the host's cost, not the engine's.
    double otherThreadsCpuSeconds = 0.0;
    double wallSeconds = 0.0;
    bool realtime = false; // whether the render loop ran at a real-time priority
};

// Renders blocks of blockFrames at the rate's pace, at most maxBlocks of them. Before each block,
// beforeBlock(b) may post events; it returns false to end the run there.
PacedRun renderPaced(int blockFrames, double rate, long maxBlocks,
                     const std::function<bool(long)>& beforeBlock, const std::function<void()>& renderBlock);

} // namespace bench
