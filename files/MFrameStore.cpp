#include "MFrameStore.h"

#include "engine/MFrameSource.h"
#include "engine/MSample.h"

MFrameStore::MFrameStore(int64_t allowedHeadBytes) : headBytesAllowed(allowedHeadBytes) {}

MFrameStore::Outcome MFrameStore::loadFrames(MSample& sample, const std::string& soundKey,
                                             int64_t entryPosition)
{
    const SampleRecord& r = sample.record;
    // A head holds the frames from start in playing order, so it depends on the loop only when the
    // loop wraps it.
    const bool wraps = sample.streaming && r.loopMode >= loopModeLoop && r.loopEnd > r.loopStart;
    const Key key{soundKey,
                  entryPosition,
                  sample.streaming,
                  sample.streaming ? r.start : 0,
                  wraps ? r.loopStart : 0,
                  wraps ? r.loopEnd : 0};
    if (const auto found = loaded.find(key); found != loaded.end())
    {
        sample.sharedFrames = found->second;
        // A sound held in memory is not read again: its file need not stay open.
        if (!sample.streaming && sample.soundFile != nullptr)
            sample.soundFile->endReads(false);
        return Outcome::loaded;
    }

    // Heads are as large as the file's settings make them, whatever the sound: they count against
    // a limit, checked before anything is allocated. Whole sounds are as large as the files hold.
    const uint64_t bytes = sample.heldFrameBytes();
    if (sample.streaming && bytes > static_cast<uint64_t>(headBytesAllowed - headBytes))
        return Outcome::overMemoryLimit;

    auto frames = std::make_shared<MSampleFrames>();
    if (!sample.prepareFrames(*frames))
        return Outcome::unreadable;
    if (sample.streaming)
        headBytes += static_cast<int64_t>(bytes);
    held += frames->bytes();
    sample.sharedFrames = frames;
    loaded.emplace(key, frames);
    reads.add([&sample, unread = std::move(frames)] { sample.fillFrames(*unread); });
    return Outcome::loaded;
}
