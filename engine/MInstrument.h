#pragma once

// The instrument: everything the engine plays from. One per plug-in instance, owned by value by
// the processor for its whole life. It holds the settings record, the texts and face data of its
// file, its groups (which own their samples), its voices, the event queues, the per-key and
// per-controller memory, the modulation state, the LFO and the reverb.
//
// Threads: the audio thread renders and posts events; the message thread writes settings fields,
// changes the active groups and posts events; the loading thread replaces the content while
// `suspended` is set; the streaming thread services the voices through serviceStreams.

#include "EngineConfig.h"
#include "MClock.h"
#include "MEventQueue.h"
#include "MLFO.h"
#include "MRefillQueue.h"
#include "MReverb.h"
#include "MSpinLock.h"
#include "MStreamClock.h"
#include "Records.h"
#include "VRQDelegate.h"
#include "VRQThreadClient.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class MDSVoice;
class MGroup;
class MSample;
class MVoice;
struct ModulationSpan;
struct VoiceScratch;

class MInstrument : public VRQThreadClient
{
public:
    // defaultLayout is the player layout a new instrument shows until a file brings its own: the
    // built-in one, which its maker passes in (the engine knows nothing of faces).
    explicit MInstrument(std::string defaultLayout = {});
    ~MInstrument() override;
    MInstrument(const MInstrument&) = delete;
    MInstrument& operator=(const MInstrument&) = delete;

    // Model.
    void setDefaults();
    void clear();
    void createDefaultGroup();
    MGroup* addGroup(const std::string& groupName);
    void deleteGroups();
    void activateGroup(MGroup* group);
    void deactivateGroup(MGroup* group);
    // Copies the active groups, in the order they were activated, under the short lock the audio
    // thread takes for them. into is made large enough first, so that nothing is allocated while
    // the lock is held. Any thread but the audio thread, with the groups kept from changing.
    void copyActiveGroups(std::vector<MGroup*>& into);
    int currentGroupIndex() const;
    void buildVoices();
    void deleteVoices();

    // Loading thread: sets or clears `suspended`. Setting it waits for a streaming pass over this
    // instrument that is in progress.
    void setSuspended(bool shouldBeSuspended);

    // Note dispatch and rendering.
    void postMidiEvent(int32_t status, int32_t channel, int32_t data1, int32_t data2, int32_t sampleOffset);
    void renderBlock(float* const* channels, int32_t numChannels, int32_t numSamples);
    // The same, sample by sample through every voice's renderFrame: the reference that renderBlock
    // matches to the bit.
    void renderBlockReference(float* const* channels, int32_t numChannels, int32_t numSamples);
    void stopAllVoices();
    void releaseAllVoices();
    void fadeOutAllVoices();

    // Modulation and settings.
    void applySettings();
    void setSampleRate(float rate);
    void setPitchBendAmount(float amount);
    void resetControllers();
    // The value, 0 to 127, that controller number stands at, for a control that shows it (message
    // thread, no load running): the value last received; for the controllers that set a stored
    // setting (glide time, volume, balance and pan, reverb), the value that gives the setting as it
    // is now, so that they follow a load and the setting's own control too.
    int currentControllerValue(int number) const;

    // Disk streaming (streaming thread): services the voices in the refill queue.
    void serviceStreams() override;
    // A streaming voice asks for service; any thread, without locking or allocating.
    void queueRefill(MDSVoice* voice) noexcept;

    // Time source; the system clock unless a test sets its own. Not owned.
    void setClock(const MClock& newClock) { clock = &newClock; }
    double now() const { return clock->nowMs(); }

    // Set by the processor while the host renders offline: streaming voices then wait for their
    // refills instead of playing buffers that are not filled yet.
    std::atomic<bool> offlineRendering{false};
    // Buffers that streaming voices entered before their refill was done.
    std::atomic<uint64_t> streamUnderruns{0};
    // Bytes the streaming thread has read into this instrument's voice buffers.
    std::atomic<uint64_t> streamBytesRead{0};

    // Bytes of sample frames that the last load put into memory, frames shared by several samples
    // counted once. Loading thread.
    uint64_t sampleFrameBytes = 0;
    // What the voices' streaming buffers and the heads of streamed samples may take together; a
    // load that needs more fails. Tests lower it.
    int64_t streamingMemoryLimit = engine::maxStreamingMemoryBytes;

    InstrumentRecord record{};

    std::string name;
    std::string vendor;
    int32_t faceImageSize = 0;
    std::vector<uint8_t> faceImage; // empty when there is none
    std::string extraText;
    std::string layoutXml;

    std::vector<std::unique_ptr<MGroup>> groups;
    std::vector<std::unique_ptr<MVoice>> voices;
    // How many of the voices play, kept by the voices as they start and stop: at rest the renderer
    // does not walk hundreds of silent voices, each on a cache line of its own.
    int32_t playingVoiceCount = 0;

    MEventQueue pendingEvents;
    MEventQueue dispatchEvents;

    std::vector<MGroup*> activeGroups;

    std::array<uint8_t, engine::keyCount> noteVelocity{};
    std::array<double, engine::keyCount> noteOnTime{};
    // Written by the audio thread; the message thread reads it with relaxed loads.
    std::array<uint8_t, engine::controllerCount> controllerValue{};
    uint8_t program = 0;

    int32_t readIndex = 0;
    MGroup* currentGroup = nullptr;
    std::atomic<bool> suspended{false};
    bool sustainDown = false;
    // Wall-clock time at which the current block began; it places editor events (offset -1).
    double blockStartTime = 0.0;
    int32_t lastNote = engine::defaultLastNote;
    VRQDelegate* delegate = nullptr;

    MLFO lfo;
    MReverb reverb;

    float pitchCurrent = 1.0f;
    float pitchTarget = 1.0f;
    bool pitchChanging = false;
    float pitchBendAmount = 0.0f;
    int32_t bendRange = engine::defaultBendRange;

    float leftGain = 1.0f;
    float rightGain = 1.0f;
    float gainCurrent = 1.0f;
    float gainTarget = 1.0f;

    float sampleRate = engine::defaultSampleRate;

private:
    // Queues an event, placing one with offset -1 at this moment of the block being rendered.
    void postEvent(MEvent e);
    // Unlocked forms for callers that hold activeGroupsLock; they return whether the list changed.
    bool addActiveGroup(MGroup* group);
    bool removeActiveGroup(MGroup* group);
    void notifyActiveGroupsChanged();

    void dispatchEventsUpTo(int32_t sampleIndex, bool last);
    // After dispatching at sampleIndex: the next sample at which an event is due, or numSamples.
    int32_t nextDispatchSample(int32_t sampleIndex, int32_t numSamples) const;
    void renderSpan(float* const* channels, int32_t numChannels, int32_t from, int32_t to);
    // The reverb on the first pair and the clip on every pair, for samples [from, to).
    void finishSamples(float* const* channels, int32_t numChannels, int32_t from, int32_t to);
    void handleEvent(const MEvent& e);
    bool updateActiveGroups(const MEvent& e);
    void triggerGroup(MGroup& group, uint8_t noteNumber, uint8_t velocity);
    void playSample(MSample& sample, uint8_t noteNumber, uint8_t velocity, uint8_t tag);
    MVoice* allocateVoice();
    MVoice* findVoiceToRelease(uint8_t noteNumber, uint8_t tag);
    void chokeVoices(int32_t chokeGroup);
    void handleController(uint8_t number, uint8_t value);
    void handlePitchBend(uint8_t data1, uint8_t data2);
    void handleAftertouch(uint8_t value);
    void stepModulation();
    // The per-sample steps for every sample of a span, recorded for the voices.
    void stepModulation(ModulationSpan& span);
    void updatePanGains(float panValue);

    const MClock* clock = &MClock::system();
    const std::string defaultLayoutXml;

    // Rendered time: when a note began for release triggers and voice order (audio thread).
    MStreamClock streamClock;
    double eventTimeMs = 0.0; // stream time of the event being handled

    // Until the first block begins, an editor event has no block to be placed in: it goes at the
    // start of the first one. Guarded by pendingEventsLock.
    bool blockHasBegun = false;

    // Block rendering's per-span arrays, allocated with the instrument.
    std::unique_ptr<ModulationSpan> modulationSpan;
    std::unique_ptr<VoiceScratch> voiceScratch;

    MSpinLock pendingEventsLock;
    MSpinLock activeGroupsLock;
    std::mutex streamingPassLock;
    // Streaming voices waiting for service; cleared with the voices, under streamingPassLock.
    MRefillQueue refillQueue;
};
