#pragma once

// The sample frames that one instrument load puts into memory. Samples that play the same sound
// from the same place (one embedded entry, or one WAV file, and for streamed samples the same head)
// share one copy of its frames. The store counts the bytes it holds, each shared copy once, and
// refuses a streamed sample's head that would take more than the memory left for heads. Frames are
// allocated, and whether a sample gets them decided, at once; they are read on a second thread
// while the load goes on (MParallelReads), and are there to be played once finishReads returns.
// Loading thread only; lives for one load.

#include "MParallelReads.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>

class MSample;
struct MSampleFrames;

class MFrameStore
{
public:
    explicit MFrameStore(int64_t allowedHeadBytes);

    enum class Outcome
    {
        loaded,
        overMemoryLimit,
        unreadable,
    };

    // Gives the sample its frames, for the record it now holds: those of an earlier sample of the
    // same sound and place, or newly read. soundKey names the sound: its WAV file's path, or
    // empty for an embedded entry, which entryPosition names. A sample given new frames may still
    // be read into until finishReads: it must live, and its sound and record stay as they are,
    // until then.
    Outcome loadFrames(MSample& sample, const std::string& soundKey, int64_t entryPosition);
    // Waits for the reads of every sample given frames so far (running some of them here).
    void finishReads() { reads.finish(); }

    uint64_t bytesHeld() const { return held; }

private:
    // Sound (path, entry position), whole sound or head, and where the head begins and loops.
    using Key = std::tuple<std::string, int64_t, bool, uint64_t, uint64_t, uint64_t>;

    std::map<Key, std::shared_ptr<const MSampleFrames>> loaded;
    const int64_t headBytesAllowed;
    int64_t headBytes = 0;
    uint64_t held = 0;
    // Last, so that its reads end before the frames they fill can go.
    MParallelReads reads;
};
