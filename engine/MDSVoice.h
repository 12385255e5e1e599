#pragma once

// A voice that streams its sample from disk: it plays the sample's preloaded head from memory,
// then two buffers in turn, which the process-wide streaming thread refills while the voice plays
// the other one. Audio thread: startNote, readInterpolated, readFrame. Streaming thread: service.

#include "MVoice.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class MDSVoice : public MVoice
{
public:
    explicit MDSVoice(MInstrument& owner);
    ~MDSVoice() override;

    bool startNote(MSample* s, uint8_t noteNumber, uint8_t velocity, uint8_t tag) override;
    void readInterpolated(double pos, float& left, float& right) override;
    void readFrame(int64_t frame, bool fromNextBuffer, float& left, float& right) override;

    void service();

    double streamPos = 0.0;
    std::atomic<uint64_t> nextFilePos{0};
    int32_t currentBuffer = -1;
    std::vector<float> streamBuffers[2];
    std::vector<int16_t> streamBuffers16[2];
    std::atomic<int32_t> pendingReads{0};
    std::atomic<int32_t> fillIndex{-1};
    std::mutex voiceLock;
};
