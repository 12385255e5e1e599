#pragma once

// A voice plays one mapped sample for one note: it reads the sample's frames held in memory at a
// fractional position, interpolates, shapes them with the envelope, applies level, pan and
// velocity, and advances by a pitch-dependent increment, looping or ending as the sample says.
// MDSVoice derives from it and reads from disk-streaming buffers instead. Audio thread only.

#include <cstdint>

class MInstrument;
class MSample;
struct ModulationSpan;
struct VoiceScratch;
struct OutputChannels;

class MVoice
{
public:
    explicit MVoice(MInstrument& owner);
    virtual ~MVoice();
    MVoice(const MVoice&) = delete;
    MVoice& operator=(const MVoice&) = delete;

    virtual bool startNote(MSample* s, uint8_t noteNumber, uint8_t velocity, uint8_t tag);
    // One output frame, the reference for block rendering; returns playing after it.
    virtual bool renderFrame(float& left, float& right);
    // Block rendering: this voice over one span of samples, mixed into its output pair, with the
    // very values renderFrame gives sample after sample. Called only while the voice plays.
    virtual void renderSpan(const ModulationSpan& modulation, VoiceScratch& scratch,
                            const OutputChannels& out);
    // Asks the processor for the frames the voice's next span of `length` samples reads, so that
    // they arrive while other voices render. Changes nothing.
    virtual void prefetchSpan(int32_t length) const;
    virtual MSample* getSample() const { return sample; }
    virtual bool isPlaying() const { return playing; }
    virtual bool isReleasing() const { return releasing; }
    virtual void beginRelease();
    virtual void fadeOut();
    virtual void stop();
    virtual void steal();
    virtual void cancelPending();
    virtual uint8_t getNote() const { return note; }
    virtual uint8_t getChannelTag() const { return channelTag; }
    virtual double getStartTime() const { return startTime; }
    virtual void setStartTime(double t) { startTime = t; }
    virtual bool isSustained() const { return sustained; }
    virtual void setSustained(bool s) { sustained = s; }
    virtual bool hasPendingNote(uint8_t noteNumber, uint8_t tag) const;
    virtual void updateEnvelope();
    virtual void readInterpolated(double pos, float& left, float& right);
    virtual void readFrame(int64_t frame, bool fromNextBuffer, float& left, float& right);

    void updatePitch();
    // One envelope step; true when the envelope has ended, and the voice must stop.
    bool stepEnvelope();

    MInstrument& instrument;

    MSample* sample = nullptr;
    bool mono = false;
    bool streaming = false;
    bool sixteenBit = false;
    int32_t bufferFrames = 0;
    int32_t interpolationType = 0;
    bool playing = false;
    bool releasing = false;
    bool attacking = false;
    bool sustained = false;
    double startTime = 0.0;
    bool stealing = false;
    bool quickReleasing = false;
    MSample* pendingSample = nullptr;
    uint8_t pendingNote = 0;
    uint8_t pendingVelocity = 0;
    uint8_t pendingTag = 0;
    double increment = 1.0;
    double baseIncrement = 1.0;
    double position = 0.0;
    uint8_t note = 0;
    uint8_t originalNote = 0;
    uint8_t channelTag = 0;
    float level = 0.0f;
    float velocityGain = 1.0f;
    float glideRatio = 1.0f;
    float glideTarget = 1.0f;
    float glideStep = 0.0f;
    float glideMs = 0.0f;
    float prevLeft = 0.0f;
    float prevRight = 0.0f;
    // The last updatePitch applied an LFO detune, which must be taken off when the depth goes to 0.
    bool lfoPitchApplied = false;
};
