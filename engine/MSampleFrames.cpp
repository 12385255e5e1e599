// Loading a sample's frames into memory from its frame source: the whole sound, or the head of a
// sample that streams from disk, whose later windows readWindow reads in playing order.
// loadAllFrames, preloadHead and readFrames run on the loading thread, fillFrames on a thread the
// loader reads on; readWindow on the streaming thread too, never at the same time for one sample.

#include "MSample.h"

#include "ExpectedWindow.h"
#include "MFrameSource.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace
{
constexpr uintptr_t hugePage = uintptr_t{2} << 20;

// The frames of a large sound go into memory that nothing has touched yet. In pages of 4 KiB that
// is a fault every 4 KiB, which on a virtual machine costs far more than reading the frames from a
// warm cache; huge pages take one per 2 MiB. Only whole huge pages inside the array are asked for,
// and a system that will not give them just goes on with small ones.
void preferHugePages([[maybe_unused]] void* data, [[maybe_unused]] size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const auto start = reinterpret_cast<uintptr_t>(data);
    const uintptr_t first = (start + hugePage - 1) & ~(hugePage - 1);
    const uintptr_t end = (start + bytes) & ~(hugePage - 1);
    if (end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#endif
}

#if defined(__linux__)
// A mapping of bytes that starts on a huge page: a huge page more is mapped, and what lies before
// the first boundary in it and after the array's last page is given back at once.
void* mapFromHugePage(size_t bytes)
{
    static const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    if (bytes > std::numeric_limits<size_t>::max() - hugePage)
        throw std::bad_alloc();
    const size_t reserved = bytes + hugePage;
    void* mapped = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t aligned = (start + hugePage - 1) & ~(hugePage - 1);
    const uintptr_t arrayEnd = (aligned + bytes + page - 1) & ~(page - 1);
    if (aligned > start)
        munmap(mapped, aligned - start);
    if (start + reserved > arrayEnd)
        munmap(reinterpret_cast<void*>(arrayEnd), start + reserved - arrayEnd);
    preferHugePages(reinterpret_cast<void*>(aligned), bytes);
    return reinterpret_cast<void*>(aligned);
}
#endif

// Frame arrays come from sizes in files: an allocation that fails leaves the sample without frames
// rather than ending the process. The values are zero, or left as they are for the arrays of
// MSampleFrames, which are read into at once.
template <typename T, typename Allocator>
bool allocate(std::vector<T, Allocator>& values, uint64_t frames, int32_t channels)
{
    const auto width = static_cast<uint64_t>(std::max(channels, 0));
    if (width != 0 && frames > std::numeric_limits<size_t>::max() / sizeof(T) / width)
        return false;
    try
    {
        const auto count = static_cast<size_t>(frames * width);
        values.reserve(count);
        preferHugePages(values.data(), count * sizeof(T));
        values.resize(count);
    }
    catch (const std::bad_alloc&)
    {
        values.clear();
        return false;
    }
    return true;
}

template <typename T>
void release(std::vector<T>& values)
{
    values.clear();
    values.shrink_to_fit();
}

// Writes the frame at `from` again over the `count` frames after it. A short sound leaves tens of
// thousands of frames of a head to fill; the repeated span doubles with each copy, so that takes a
// few copies rather than one per frame.
void repeatFrame(uint8_t* from, size_t frameBytes, uint64_t count)
{
    const auto total = static_cast<size_t>((count + 1) * frameBytes);
    for (size_t done = frameBytes; done < total;)
    {
        const size_t part = std::min(done, total - done);
        std::memcpy(from + done, from, part);
        done += part;
    }
}
} // namespace

void* allocateFrameMemory(size_t bytes)
{
#if defined(__linux__)
    if (bytes >= hugePage)
        return mapFromHugePage(bytes);
#endif
    return ::operator new(bytes);
}

void releaseFrameMemory(void* memory, size_t bytes) noexcept
{
    if (memory == nullptr)
        return;
#if defined(__linux__)
    if (bytes >= hugePage)
    {
        munmap(memory, bytes);
        return;
    }
#endif
    ::operator delete(memory);
}

uint64_t MSample::heldFrameCount() const
{
    return streaming ? static_cast<uint64_t>(std::max(bufferFrames, 0)) : lengthInFrames;
}

uint64_t MSample::heldFrameBytes() const
{
    const uint64_t valueBytes = sixteenBit ? sizeof(int16_t) : sizeof(float);
    return heldFrameCount() * static_cast<uint64_t>(std::max(channels, 0)) * valueBytes;
}

bool MSample::readFrames(MSampleFrames& out)
{
    if (!prepareFrames(out))
        return false;
    fillFrames(out);
    return true;
}

bool MSample::prepareFrames(MSampleFrames& out)
{
    out = {};
    if (soundFile == nullptr || !soundFile->beginReads())
        return false;
    const uint64_t n = heldFrameCount();
    const bool allocated =
        sixteenBit ? allocate(out.frames16, n, channels) : allocate(out.framesFloat, n, channels);
    if (!allocated)
        soundFile->endReads(streaming);
    return allocated;
}

void MSample::fillFrames(MSampleFrames& out)
{
    void* dest = sixteenBit ? static_cast<void*>(out.frames16.data()) : out.framesFloat.data();
    if (streaming)
    {
        // A head that could not be read whole holds zeros where its reads fell short.
        bool complete = false;
        readWindow(record.start, dest, complete);
        if (!complete && out.bytes() != 0)
        {
            std::memset(dest, 0, out.bytes());
            readWindow(record.start, dest);
        }
    }
    else
    {
        // What the sound does not deliver is silence.
        const uint64_t n = heldFrameCount();
        const uint64_t got =
            soundFile->channelCount() == channels ? soundFile->readFrames(0, n, sixteenBit, dest) : 0;
        const size_t valueBytes = sixteenBit ? sizeof(int16_t) : sizeof(float);
        const auto frameBytes = static_cast<size_t>(channels) * valueBytes;
        const uint64_t delivered = std::min(got, n);
        if (delivered < n)
            std::memset(static_cast<uint8_t*>(dest) + delivered * frameBytes, 0,
                        static_cast<size_t>(n - delivered) * frameBytes);
    }
    soundFile->endReads(streaming);
}

void MSample::loadAllFrames()
{
    if (soundFile == nullptr || !soundFile->beginReads())
        return;
    sharedFrames.reset();
    release(frames16);
    release(framesFloat);
    const uint64_t n = lengthInFrames;
    const bool allocated = sixteenBit ? allocate(frames16, n, channels) : allocate(framesFloat, n, channels);
    if (allocated && soundFile->channelCount() == channels)
        soundFile->readFrames(0, n, sixteenBit,
                              sixteenBit ? static_cast<void*>(frames16.data()) : framesFloat.data());
    soundFile->endReads(streaming);
}

void MSample::preloadHead()
{
    if (soundFile == nullptr || !soundFile->beginReads())
        return;
    const auto frames = static_cast<uint64_t>(std::max(bufferFrames, 0));
    sharedFrames.reset();
    release(frames16);
    release(framesFloat);
    const bool allocated =
        sixteenBit ? allocate(frames16, frames, channels) : allocate(framesFloat, frames, channels);
    if (allocated)
        readWindow(record.start, sixteenBit ? static_cast<void*>(frames16.data()) : framesFloat.data());
    soundFile->endReads(true);
}

namespace
{
// How a window runs: from where, and, when it runs past the end of the loop, how many frames it
// reads before, how many whole passes of the loop follow and how many frames after them.
struct WindowShape
{
    uint64_t start = 0;
    bool wraps = false;
    uint64_t first = 0;
    uint64_t loopLength = 0;
    uint64_t whole = 0;
    uint64_t remainder = 0;
};

WindowShape windowShape(const MSample& s, uint64_t startFrame)
{
    const auto frames = static_cast<uint64_t>(s.bufferFrames);
    const SampleRecord& r = s.record;
    const bool looping = r.loopMode >= loopModeLoop && r.loopEnd > r.loopStart;
    WindowShape w;
    // A window of a looping sound that starts at (or past) the loop's end starts where the loop
    // has taken the voice: the previous window ended exactly at loopEnd.
    w.start = looping && startFrame >= r.loopEnd
                  ? r.loopStart + (startFrame - r.loopEnd) % (r.loopEnd - r.loopStart)
                  : startFrame;
    // Only a window that runs past the end of a loop of at least one frame wraps.
    w.wraps = looping && r.loopEnd - w.start < frames;
    if (w.wraps)
    {
        w.first = r.loopEnd - w.start;
        w.loopLength = r.loopEnd - r.loopStart;
        w.whole = (frames - w.first) / w.loopLength;
        w.remainder = (frames - w.first) % w.loopLength;
    }
    return w;
}
} // namespace

uint64_t expectWindowReads(const MSample& s, uint64_t startFrame)
{
    if (s.soundFile == nullptr || s.bufferFrames <= 0)
        return startFrame;
    // The reads readWindow makes when every one gives what it asks for.
    const auto expect = [&](uint64_t frame, uint64_t count) -> uint64_t
    {
        if (frame >= s.lengthInFrames)
            return 0;
        const uint64_t wanted = std::min(count, s.lengthInFrames - frame);
        if (wanted > 0)
            s.soundFile->expectFrames(frame, wanted);
        return wanted;
    };
    const WindowShape w = windowShape(s, startFrame);
    if (!w.wraps)
        return w.start + expect(w.start, static_cast<uint64_t>(s.bufferFrames));
    expect(w.start, w.first);
    const uint64_t loopStart = s.record.loopStart;
    if (w.whole == 0)
        return loopStart + (w.remainder > 0 ? expect(loopStart, w.remainder) : 0);
    return loopStart + std::min(w.remainder, expect(loopStart, w.loopLength));
}

uint64_t MSample::readWindow(uint64_t startFrame, void* dest)
{
    bool complete = false;
    return readWindow(startFrame, dest, complete);
}

uint64_t MSample::readWindow(uint64_t startFrame, void* dest, bool& complete)
{
    complete = false;
    if (soundFile == nullptr || dest == nullptr || bufferFrames <= 0 || !soundFile->beginReads())
        return startFrame;
    // dest holds frames of the width the sound had when it opened; a file changed on disk since
    // then must not write wider frames into it.
    if (soundFile->channelCount() != channels)
    {
        soundFile->endReads(true);
        return startFrame;
    }

    const auto width = static_cast<uint64_t>(channels);
    const uint64_t valueBytes = sixteenBit ? sizeof(int16_t) : sizeof(float);
    const auto frameBytes = static_cast<size_t>(width * valueBytes);
    auto* bytes = static_cast<uint8_t*>(dest);
    const auto placeAt = [&](uint64_t destFrame) { return bytes + destFrame * frameBytes; };
    // Reads count whole frames; frames at or past the sound's end are not part of it. Whether
    // every read gave what the sound holds there tells whether the window was written whole.
    complete = true;
    const auto readAt = [&](uint64_t frame, uint64_t count, void* into) -> uint64_t
    {
        if (frame >= lengthInFrames)
            return 0;
        const uint64_t wanted = std::min(count, lengthInFrames - frame);
        const uint64_t got = soundFile->readFrames(frame, wanted, sixteenBit, into);
        complete = complete && got == wanted;
        return got;
    };

    const auto frames = static_cast<uint64_t>(bufferFrames);
    const SampleRecord& r = record;
    const WindowShape shape = windowShape(*this, startFrame);
    startFrame = shape.start;
    uint64_t next = 0;
    if (shape.wraps)
    {
        const uint64_t first = shape.first;
        const uint64_t loopLength = shape.loopLength;
        const uint64_t whole = shape.whole;
        const uint64_t remainder = shape.remainder;

        // Frames past the sound's end, which a loop reaching beyond it would ask for, are not
        // written: such a window is not whole.
        bool written = readAt(startFrame, first, placeAt(0)) == first;
        next = r.loopStart;
        if (whole == 0)
        {
            if (remainder > 0)
            {
                const uint64_t got = readAt(r.loopStart, remainder, placeAt(first));
                written = written && got == remainder;
                next += got;
            }
        }
        else
        {
            // The loop is read from the file once and repeated from memory: a short loop would
            // otherwise cost a read per pass, thousands of them per window.
            const uint64_t pass = readAt(r.loopStart, loopLength, placeAt(first));
            written = written && pass == loopLength;
            const auto passBytes = static_cast<size_t>(pass * frameBytes);
            for (uint64_t k = 1; k < whole; ++k)
                std::memcpy(placeAt(first + k * loopLength), placeAt(first), passBytes);
            const uint64_t tail = std::min(remainder, pass);
            std::memcpy(placeAt(first + whole * loopLength), placeAt(first),
                        static_cast<size_t>(tail * frameBytes));
            next += tail;
        }
        complete = complete && written;
    }
    else
    {
        const uint64_t got = readAt(startFrame, frames, placeAt(0));
        next = startFrame + got;
        // Past the sound's end the window holds its last frame, as reads from memory give it: the
        // interpolation near a voice's end reads a frame or two there, and must not hear what an
        // earlier note left in the buffer.
        const uint64_t soundEnds = startFrame < lengthInFrames ? lengthInFrames - startFrame : 0;
        if (soundEnds < frames && lengthInFrames > 0)
        {
            bool haveLast = got == soundEnds && got > 0;
            if (haveLast)
            {
                repeatFrame(placeAt(got - 1), frameBytes, frames - soundEnds);
            }
            else
            {
                uint8_t last[2 * sizeof(float)] = {};
                haveLast = width <= 2 && readAt(lengthInFrames - 1, 1, last) == 1;
                if (haveLast)
                {
                    std::memcpy(placeAt(soundEnds), last, frameBytes);
                    repeatFrame(placeAt(soundEnds), frameBytes, frames - soundEnds - 1);
                }
            }
            complete = complete && haveLast;
        }
        else
        {
            complete = complete && got == frames;
        }
    }

    soundFile->endReads(true);
    return next;
}
