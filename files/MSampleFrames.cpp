// Creating a sample from its sound source and loading its frames into memory: the whole sound, or
// the head of a sample that streams from disk, whose later windows readWindow reads in playing
// order. The constructor, loadAllFrames and preloadHead run on the loading thread; readWindow on
// the streaming thread too, never at the same time for one sample.

#include "engine/MInstrument.h"
#include "engine/MSample.h"

#include "FilesConfig.h"
#include "MEmbeddedSoundFile.h"
#include "MSoundFile.h"
#include "MWaveFile.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace
{
// Frame arrays come from sizes in files: an allocation that fails leaves the sample without frames
// rather than ending the process.
template <typename T>
bool allocateZeroed(std::vector<T>& values, uint64_t frames, int32_t channels)
{
    const auto width = static_cast<uint64_t>(std::max(channels, 0));
    if (width != 0 && frames > std::numeric_limits<size_t>::max() / sizeof(T) / width)
        return false;
    try
    {
        values.assign(static_cast<size_t>(frames * width), T{});
    }
    catch (const std::bad_alloc&)
    {
        values.clear();
        return false;
    }
    return true;
}
} // namespace

MSample::MSample(MInstrument* owner, const std::string& path, MFileStream* stream, int64_t position,
                 Frames frames)
    : MSample(owner)
{
    if (stream != nullptr)
        soundFile = std::make_unique<MEmbeddedSoundFile>();
    else
        soundFile = std::make_unique<MWaveFile>();

    if (soundFile->open(path, stream, position))
    {
        lengthInFrames = soundFile->getLengthInFrames();
        channels = soundFile->getNumChannels();
        soundSampleRate = soundFile->getSampleRate();

        record.end = lengthInFrames - 1;
        record.loopMode = loopModeNone;
        record.attack = 0.0f;
        record.decay = 0.0f;
        record.sustain = 0.0f;
        record.release = files::defaultSampleRelease;
        if (soundFile->hasLoop())
        {
            record.loopStart = soundFile->getLoopStart();
            record.loopEnd = soundFile->getLoopEnd();
            record.loopMode = loopModeLoop;
        }
        else
        {
            record.loopEnd = record.end;
        }
        if (soundFile->hasRootKey())
            record.rootKey = static_cast<int8_t>(soundFile->getRootKey());

        if (frames == Frames::loadLater)
        {
            soundFile->close();
            loaded = true;
        }
        else
        {
            if (streaming)
                preloadHead();
            else
                loadAllFrames();
            // Frames that could not be allocated make a sample that cannot play.
            const size_t held = sixteenBit ? frames16.size() : framesFloat.size();
            loaded = held == heldFrameCount() * static_cast<uint64_t>(channels);
        }
        if (loaded)
            updateDerived();
    }
    else
    {
        channels = soundFile->getNumChannels();
    }
    mono = soundFile->getNumChannels() == 1;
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
    out = {};
    if (soundFile == nullptr)
        return false;
    soundFile->reopen();
    if (!soundFile->isOpen())
        return false;
    const uint64_t n = heldFrameCount();
    const bool allocated =
        sixteenBit ? allocateZeroed(out.frames16, n, channels) : allocateZeroed(out.framesFloat, n, channels);
    if (allocated)
    {
        void* dest = sixteenBit ? static_cast<void*>(out.frames16.data()) : out.framesFloat.data();
        if (streaming)
        {
            readWindow(record.start, dest);
        }
        else
        {
            soundFile->seekFrame(0);
            if (sixteenBit)
                soundFile->readFrames16(out.frames16.data(), n);
            else
                soundFile->readFramesFloat(out.framesFloat.data(), n);
        }
    }
    soundFile->close();
    return allocated;
}

void MSample::loadAllFrames()
{
    if (soundFile == nullptr || !soundFile->isOpen())
        return;
    soundFile->seekFrame(0);
    const uint64_t n = lengthInFrames;
    sharedFrames.reset();
    frames16.clear();
    frames16.shrink_to_fit();
    framesFloat.clear();
    framesFloat.shrink_to_fit();
    if (sixteenBit)
    {
        if (allocateZeroed(frames16, n, channels))
            soundFile->readFrames16(frames16.data(), n);
    }
    else
    {
        if (allocateZeroed(framesFloat, n, channels))
            soundFile->readFramesFloat(framesFloat.data(), n);
    }
    soundFile->close();
}

void MSample::preloadHead()
{
    if (soundFile == nullptr)
        return;
    soundFile->reopen();
    if (!soundFile->isOpen())
        return;
    const auto frames = static_cast<uint64_t>(std::max(bufferFrames, 0));
    sharedFrames.reset();
    frames16.clear();
    frames16.shrink_to_fit();
    framesFloat.clear();
    framesFloat.shrink_to_fit();
    const bool allocated = sixteenBit ? allocateZeroed(frames16, frames, channels)
                                      : allocateZeroed(framesFloat, frames, channels);
    if (allocated)
        readWindow(record.start, sixteenBit ? static_cast<void*>(frames16.data()) : framesFloat.data());
    soundFile->close();
}

uint64_t MSample::readWindow(uint64_t startFrame, void* dest)
{
    if (soundFile == nullptr || dest == nullptr || bufferFrames <= 0)
        return startFrame;
    soundFile->reopen();
    // dest holds frames of the width the sound had when it opened; a file changed on disk since
    // then must not write wider frames into it.
    if (soundFile->getNumChannels() != channels)
    {
        soundFile->close();
        return startFrame;
    }

    const auto width = static_cast<uint64_t>(channels);
    const uint64_t valueBytes = sixteenBit ? sizeof(int16_t) : sizeof(float);
    // Reads count whole frames; frames at or past the sound's end are not part of it.
    const auto readAt = [&](uint64_t frame, uint64_t count, uint64_t destFrame,
                            void* into = nullptr) -> uint64_t
    {
        if (frame >= lengthInFrames)
            return 0;
        count = std::min(count, lengthInFrames - frame);
        soundFile->seekFrame(frame);
        void* base = into != nullptr ? into : dest;
        const int64_t got =
            sixteenBit ? soundFile->readFrames16(static_cast<int16_t*>(base) + destFrame * width, count)
                       : soundFile->readFramesFloat(static_cast<float*>(base) + destFrame * width, count);
        return static_cast<uint64_t>(std::max<int64_t>(got, 0));
    };

    const auto frames = static_cast<uint64_t>(bufferFrames);
    const SampleRecord& r = record;
    const bool looping = r.loopMode >= loopModeLoop && r.loopEnd > r.loopStart;
    // A window of a looping sound that starts at (or past) the loop's end starts where the loop
    // has taken the voice: the previous window ended exactly at loopEnd.
    if (looping && startFrame >= r.loopEnd)
        startFrame = r.loopStart + (startFrame - r.loopEnd) % (r.loopEnd - r.loopStart);
    uint64_t next = 0;
    // Only a window that runs past the end of a loop of at least one frame wraps.
    const bool wraps = looping && r.loopEnd - startFrame < frames;
    if (wraps)
    {
        const uint64_t first = r.loopEnd - startFrame;
        const uint64_t rest = frames - first;
        const uint64_t loopLength = r.loopEnd - r.loopStart;
        const uint64_t whole = rest / loopLength;
        const uint64_t remainder = rest % loopLength;

        readAt(startFrame, first, 0);
        next = r.loopStart;
        if (whole == 0)
        {
            if (remainder > 0)
                next += readAt(r.loopStart, remainder, first);
        }
        else
        {
            // The loop is read from the file once and repeated from memory: a short loop would
            // otherwise cost a seek and a read per pass, thousands of them per window.
            const uint64_t pass = readAt(r.loopStart, loopLength, first);
            const auto passBytes = static_cast<size_t>(pass * width * valueBytes);
            auto* bytes = static_cast<uint8_t*>(dest);
            const auto placeAt = [&](uint64_t destFrame) { return bytes + destFrame * width * valueBytes; };
            for (uint64_t k = 1; k < whole; ++k)
                std::memcpy(placeAt(first + k * loopLength), placeAt(first), passBytes);
            const uint64_t tail = std::min(remainder, pass);
            std::memcpy(placeAt(first + whole * loopLength), placeAt(first),
                        static_cast<size_t>(tail * width * valueBytes));
            next += tail;
        }
    }
    else
    {
        const uint64_t got = readAt(startFrame, frames, 0);
        next = startFrame + got;
        // Past the sound's end the window holds its last frame, as reads from memory give it: the
        // interpolation near a voice's end reads a frame or two there, and must not hear what an
        // earlier note left in the buffer.
        const uint64_t soundEnds = startFrame < lengthInFrames ? lengthInFrames - startFrame : 0;
        if (soundEnds < frames && lengthInFrames > 0)
        {
            auto* bytes = static_cast<uint8_t*>(dest);
            const auto frameBytes = static_cast<size_t>(width * valueBytes);
            uint8_t last[2 * sizeof(float)] = {};
            bool haveLast = got == soundEnds && got > 0;
            if (haveLast)
                std::memcpy(last, bytes + (got - 1) * frameBytes, frameBytes);
            else
                haveLast = readAt(lengthInFrames - 1, 1, 0, last) == 1;
            for (uint64_t column = soundEnds; haveLast && column < frames; ++column)
                std::memcpy(bytes + column * frameBytes, last, frameBytes);
        }
    }

    soundFile->close();
    return next;
}
