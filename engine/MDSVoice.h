#pragma once

// A voice that streams its sample from disk: it plays the sample's preloaded head from memory,
// then two buffers in turn, which the process-wide streaming thread refills while the voice plays
// the other one. Loops are followed while reading, so the buffers hold frames in playing order.
//
// Threads: the audio thread starts notes and reads; the streaming thread fills the buffers in
// service(), for the voices that have put themselves in the instrument's refill queue. The request counters
// are atomics, so the audio thread never waits for a refill in progress: a note that starts while its voice
// is being refilled leaves its new start to the streaming thread, which takes it up as soon as that refill is
// done. In real time a buffer entered before its refill is done plays as it is and counts as an underrun of
// the instrument; only while the host renders offline does the audio thread wait for it.

#include "MVoice.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class MFrameSource;

class MDSVoice : public MVoice
{
public:
    explicit MDSVoice(MInstrument& owner);
    ~MDSVoice() override;

    bool startNote(MSample* s, uint8_t noteNumber, uint8_t velocity, uint8_t tag) override;
    void stop() override;
    void renderSpan(const ModulationSpan& modulation, VoiceScratch& scratch,
                    const OutputChannels& out) override;
    void prefetchSpan(int32_t length) const override;
    void readInterpolated(double pos, float& left, float& right) override;
    void readFrame(int64_t frame, bool fromNextBuffer, float& left, float& right) override;

    // The interpolated frame at a stream position in the current part; offline, it first waits for
    // a refill of the next part that the read needs.
    void readAt(double pos, float& left, float& right);
    // Leaves the current part for the given buffer: keeps the last frame of the part, asks for the
    // refill of the buffer left, and counts (or, offline, waits for) a refill not yet done.
    void enterBuffer(int32_t buffer);
    // The buffer that the read at streamPos falls into, or -2 while it falls into the head.
    int32_t bufferAt(double readPosition);

    // Positions past the head (less one part) from `from` up to `to` are known to fall into
    // `buffer`; the range is empty until bufferAt has found one.
    struct PartRange
    {
        double from;
        double to;
        int32_t buffer;
    };
    PartRange knownPartRange() const { return {knownFrom, knownTo, static_cast<int32_t>(knownPart % 2)}; }

    // Streaming thread: services one outstanding request, if there is one.
    void service();
    // Streaming thread, for a voice taken from the instrument's refill queue: services it, and
    // queues it again while it still asks for a refill.
    void serviceQueued();
    // Streaming thread, before the pass services the voice: tells the frame source of its sample
    // what the refill it asks for will read (MFrameSource::expectFrames), and returns that source,
    // or nullptr when it asks for none. The audio thread may change its request meanwhile: the
    // refill then reads what it must all the same, only not from what the source fetched.
    MFrameSource* expectRefill();

    // Frames in each stream buffer, fixed when the voice was built.
    int32_t bufferCapacityFrames() const { return capacityFrames; }

    // Audio thread.
    double streamPos = 0.0;
    int32_t currentBuffer = -1; // -1 the sample's head, 0 or 1 a stream buffer

    // Shared with the streaming thread.
    std::atomic<uint64_t> nextFilePos{0};
    std::atomic<int32_t> pendingReads{0};
    std::atomic<int32_t> fillIndex{-1}; // -1 both buffers (0, then 1), else the one to refill
    std::mutex voiceLock;               // held by service for a whole refill

    std::vector<float> streamBuffers[2];
    std::vector<int16_t> streamBuffers16[2];

private:
    void requestStart(MSample* s, uint64_t firstFilePos);
    void applyStart(MSample* s, uint64_t firstFilePos);
    // Puts the voice in the instrument's refill queue unless it is there already, and wakes the
    // streaming thread.
    void askForService();
    // Whether service() has anything to do: a start to take up, or a refill of a sounding voice.
    bool serviceWanted() const;
    bool refillsOutstanding() const;
    void waitForRefills();
    void* bufferData(int32_t buffer);

    const int32_t capacityFrames;
    const bool sixteenBitBuffers;

    // The sample the streaming thread reads for this voice, and whether the voice sounds: the
    // audio thread's own fields are not for the streaming thread to read.
    std::atomic<MSample*> streamSample{nullptr};
    std::atomic<bool> streamActive{false};

    // A start the audio thread could not apply because a refill was in progress.
    std::atomic<bool> startRequested{false};
    std::atomic<MSample*> requestedSample{nullptr};
    std::atomic<uint64_t> requestedFilePos{0};

    // Counts serviced requests; offline rendering waits on it.
    std::atomic<uint32_t> completedReads{0};

    // Set while the voice is in the instrument's refill queue.
    std::atomic<bool> queuedForRefill{false};

    // The stretch of positions past the head (streamPos less one part) known to fall into
    // knownPart, so that bufferAt divides only near the parts' edges.
    double knownFrom = 1.0;
    double knownTo = 0.0;
    int64_t knownPart = 0;
};
