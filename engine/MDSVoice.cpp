#include "MDSVoice.h"

#include "EngineConfig.h"
#include "ExpectedWindow.h"
#include "FrameKernels.h"
#include "MFrameSource.h"
#include "MInstrument.h"
#include "MSample.h"
#include "MStreamingThread.h"
#include "Relaxed.h"

#include <algorithm>
#include <cmath>

namespace
{
int32_t bufferFramesFor(const MInstrument& instrument)
{
    return std::clamp(instrument.record.streamBufferFrames, 1, engine::maxStreamBufferFrames);
}

// One value of a stream buffer, which may be in the middle of a refill.
VORNEL_READS_FRAMES_BEING_REFILLED float bufferValue(const int16_t* values, size_t index)
{
    return static_cast<float>(values[index]) / 32768.0f;
}

VORNEL_READS_FRAMES_BEING_REFILLED float bufferValue(const float* values, size_t index)
{
    return values[index];
}

// The frame that follows a head of `frames` frames from the sample's start, through the loop.
uint64_t frameAfterHead(const MSample& s, int32_t frames)
{
    const SampleRecord& r = s.record;
    const uint64_t end = r.start + static_cast<uint64_t>(frames);
    if (r.loopMode >= loopModeLoop && end > r.loopEnd && r.loopEnd > r.loopStart)
        return r.loopStart + (end - r.loopEnd) % (r.loopEnd - r.loopStart);
    return end;
}
} // namespace

MDSVoice::MDSVoice(MInstrument& owner)
    : MVoice(owner), capacityFrames(bufferFramesFor(owner)), sixteenBitBuffers(owner.record.sixteenBit != 0)
{
    // Stereo frames whatever the sample's channel count; a mono sound uses the first half.
    const auto values = static_cast<size_t>(capacityFrames) * 2;
    for (int b = 0; b < 2; ++b)
    {
        if (sixteenBitBuffers)
            streamBuffers16[b].assign(values, 0);
        else
            streamBuffers[b].assign(values, 0.0f);
    }
}

MDSVoice::~MDSVoice() = default;

bool MDSVoice::startNote(MSample* s, uint8_t noteNumber, uint8_t velocity, uint8_t tag)
{
    if (s != nullptr && !stealing && !playing)
    {
        streamPos = 0.0;
        currentBuffer = -1;
        requestStart(s, frameAfterHead(*s, capacityFrames));
    }

    const bool started = MVoice::startNote(s, noteNumber, velocity, tag);
    // The buffers were sized when the voice was built; a setting changed since cannot resize them.
    streaming = true;
    bufferFrames = capacityFrames;
    return started;
}

void MDSVoice::stop()
{
    streamActive.store(false, std::memory_order_seq_cst);
    MVoice::stop(); // may start the waiting note, which makes the voice active again
}

void MDSVoice::requestStart(MSample* s, uint64_t firstFilePos)
{
    streamActive.store(true, std::memory_order_seq_cst);
    if (voiceLock.try_lock())
    {
        startRequested.store(false, std::memory_order_relaxed); // an older deferred start is void
        applyStart(s, firstFilePos);
        voiceLock.unlock();
    }
    else
    {
        // A refill is in progress: the streaming thread applies this start when it is done.
        requestedSample.store(s, std::memory_order_relaxed);
        requestedFilePos.store(firstFilePos, std::memory_order_relaxed);
        startRequested.store(true, std::memory_order_seq_cst);
    }
    askForService();
}

void MDSVoice::askForService()
{
    // The request is made before, and every step of it and of serviceQueued is sequentially
    // consistent: either the streaming thread, having taken the voice from the queue, sees the
    // request, or the voice sees that it has left the queue and joins it again.
    if (!queuedForRefill.exchange(true, std::memory_order_seq_cst))
        instrument.queueRefill(this);
    streaming::requestService();
}

void MDSVoice::serviceQueued()
{
    queuedForRefill.exchange(false, std::memory_order_seq_cst);
    service();
    // Requests made while the voice was queued already did not queue it again.
    if (serviceWanted() && !queuedForRefill.exchange(true, std::memory_order_seq_cst))
        instrument.queueRefill(this);
}

MFrameSource* MDSVoice::expectRefill()
{
    MSample* s = nullptr;
    uint64_t filePos = 0;
    int32_t fill = -1;
    if (startRequested.load(std::memory_order_seq_cst))
    {
        s = requestedSample.load(std::memory_order_relaxed);
        filePos = requestedFilePos.load(std::memory_order_relaxed);
    }
    else if (streamActive.load(std::memory_order_acquire) && pendingReads.load(std::memory_order_acquire) > 0)
    {
        s = streamSample.load(std::memory_order_relaxed);
        filePos = nextFilePos.load(std::memory_order_relaxed);
        fill = fillIndex.load(std::memory_order_relaxed);
    }
    if (s == nullptr || s->bufferFrames != capacityFrames || s->sixteenBit != sixteenBitBuffers)
        return nullptr;
    filePos = expectWindowReads(*s, filePos);
    if (fill == -1)
        expectWindowReads(*s, filePos);
    return s->soundFile.get();
}

bool MDSVoice::serviceWanted() const
{
    return startRequested.load(std::memory_order_seq_cst) ||
           (streamActive.load(std::memory_order_seq_cst) && pendingReads.load(std::memory_order_seq_cst) > 0);
}

void MDSVoice::applyStart(MSample* s, uint64_t firstFilePos)
{
    streamSample.store(s, std::memory_order_relaxed);
    nextFilePos.store(firstFilePos, std::memory_order_relaxed);
    fillIndex.store(-1, std::memory_order_relaxed);
    pendingReads.store(1, std::memory_order_seq_cst);
}

void MDSVoice::service()
{
    // Nothing asked for: no lock taken.
    if (!serviceWanted())
        return;
    std::lock_guard<std::mutex> guard(voiceLock);
    // Should the audio thread defer another start while this one is taken up, it sets the flag
    // again and the next pass applies the newer start over this one.
    if (startRequested.exchange(false, std::memory_order_acq_rel))
        applyStart(requestedSample.load(std::memory_order_relaxed),
                   requestedFilePos.load(std::memory_order_relaxed));

    if (!streamActive.load(std::memory_order_acquire) || pendingReads.load(std::memory_order_acquire) <= 0)
        return;

    MSample* s = streamSample.load(std::memory_order_relaxed);
    const int32_t fill = fillIndex.load(std::memory_order_relaxed);
    // A window is the sample's head size; it must be what these buffers hold, in their format.
    if (s != nullptr && s->bufferFrames == capacityFrames && s->sixteenBit == sixteenBitBuffers)
    {
        uint64_t filePos = nextFilePos.load(std::memory_order_relaxed);
        if (fill == -1)
        {
            filePos = s->readWindow(filePos, bufferData(0));
            filePos = s->readWindow(filePos, bufferData(1));
        }
        else
        {
            filePos = s->readWindow(filePos, bufferData(fill));
        }
        nextFilePos.store(filePos, std::memory_order_relaxed);

        const uint64_t windows = fill == -1 ? 2 : 1;
        const uint64_t valueBytes = sixteenBitBuffers ? sizeof(int16_t) : sizeof(float);
        instrument.streamBytesRead.fetch_add(windows * static_cast<uint64_t>(capacityFrames) *
                                                 static_cast<uint64_t>(s->channels) * valueBytes,
                                             std::memory_order_relaxed);
    }
    pendingReads.fetch_sub(1, std::memory_order_release);
    completedReads.fetch_add(1, std::memory_order_release);
    completedReads.notify_all();
}

void* MDSVoice::bufferData(int32_t buffer)
{
    const auto b = static_cast<size_t>(buffer & 1);
    return sixteenBitBuffers ? static_cast<void*>(streamBuffers16[b].data())
                             : static_cast<void*>(streamBuffers[b].data());
}

bool MDSVoice::refillsOutstanding() const
{
    return startRequested.load(std::memory_order_seq_cst) || pendingReads.load(std::memory_order_seq_cst) > 0;
}

void MDSVoice::waitForRefills()
{
    // Offline only: the audio thread may wait, and the result must be exact.
    while (refillsOutstanding() && !instrument.suspended.load(std::memory_order_relaxed))
    {
        const uint32_t seen = completedReads.load(std::memory_order_acquire);
        if (!refillsOutstanding())
            break;
        askForService();
        // The audio thread waits for the pass here anyway: the streaming thread need not finish
        // its look first.
        streaming::requestServiceNow();
        completedReads.wait(seen, std::memory_order_acquire);
    }
}

void MDSVoice::enterBuffer(int32_t buffer)
{
    // The last frame of the part being left is the left neighbour at column 0 of the next one.
    readFrame(capacityFrames - 1, false, prevLeft, prevRight);

    // Every request made before now is for the buffer being entered (or for both at the start).
    // Offline, the voice waits for it; in real time it plays what the buffer holds, and says so.
    if (refillsOutstanding())
    {
        if (instrument.offlineRendering.load(std::memory_order_relaxed))
            waitForRefills();
        else
            instrument.streamUnderruns.fetch_add(1, std::memory_order_relaxed);
    }

    if (currentBuffer != -1)
    {
        fillIndex.store(currentBuffer, std::memory_order_relaxed);
        pendingReads.fetch_add(1, std::memory_order_seq_cst);
        askForService();
    }
    currentBuffer = buffer;
}

void MDSVoice::readInterpolated(double, float& left, float& right)
{
    readAt(streamPos, left, right);
    streamPos += increment;

    const auto frames = static_cast<double>(capacityFrames);
    if (streamPos - frames >= 0.0)
    {
        const auto part = static_cast<int64_t>((streamPos - frames) / frames);
        const auto buffer = static_cast<int32_t>(part % 2);
        if (buffer != currentBuffer)
            enterBuffer(buffer);
    }
}

void MDSVoice::readAt(double pos, float& left, float& right)
{
    // Near the end of a part, interpolation reads the first frames of the next one, whose refill
    // is the one outstanding; offline, it must be there.
    const auto column = static_cast<int64_t>(pos) % capacityFrames;
    if (column >= capacityFrames - 2 && instrument.offlineRendering.load(std::memory_order_relaxed) &&
        refillsOutstanding())
        waitForRefills();
    MVoice::readInterpolated(pos, left, right);
}

int32_t MDSVoice::bufferAt(double readPosition)
{
    const auto frames = static_cast<double>(capacityFrames);
    const double beyond = readPosition - frames;
    if (!(beyond >= 0.0))
        return -2;
    if (!(beyond >= knownFrom && beyond < knownTo))
    {
        knownPart = static_cast<int64_t>(beyond / frames);
        // Within a frame of the part's edges the quotient may round either way; farther in, it
        // cannot, as long as the positions stay far below where doubles lose whole frames.
        const double partStart = static_cast<double>(knownPart) * frames;
        const bool cacheable = frames >= 4.0 && partStart < 1.0e12;
        knownFrom = cacheable ? partStart + 1.0 : 1.0;
        knownTo = cacheable ? partStart + frames - 1.0 : 0.0;
    }
    return static_cast<int32_t>(knownPart % 2);
}

void MDSVoice::readFrame(int64_t frame, bool fromNextBuffer, float& left, float& right)
{
    int32_t part = currentBuffer;
    if (fromNextBuffer)
        part = currentBuffer == 0 ? 1 : 0;

    if (part == -1)
    {
        if (sample != nullptr)
            sample->frameAt(frame, left, right);
        else
            left = right = 0.0f;
        return;
    }

    const auto column = static_cast<size_t>(std::clamp<int64_t>(frame, 0, capacityFrames - 1));
    const size_t index = mono ? column : column * 2;
    const auto b = static_cast<size_t>(part);
    if (sixteenBitBuffers)
    {
        left = bufferValue(streamBuffers16[b].data(), index);
        right = mono ? left : bufferValue(streamBuffers16[b].data(), index + 1);
    }
    else
    {
        left = bufferValue(streamBuffers[b].data(), index);
        right = mono ? left : bufferValue(streamBuffers[b].data(), index + 1);
    }
}
