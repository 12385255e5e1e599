#include "MInstrument.h"

#include "MDSVoice.h"
#include "MFrameSource.h"
#include "MGroup.h"
#include "MSample.h"
#include "MStreamingThread.h"
#include "MVoice.h"
#include "RenderSpan.h"
#include "SharedTables.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

MInstrument::MInstrument(std::string defaultLayout)
    : defaultLayoutXml(std::move(defaultLayout)), modulationSpan(std::make_unique<ModulationSpan>()),
      voiceScratch(std::make_unique<VoiceScratch>())
{
    buildSharedTables();

    std::memset(&record, 0, sizeof record);
    record.streamBufferFrames = record.storedStreamBufferFrames = engine::defaultStreamBufferFrames;
    record.sixteenBit = record.storedSixteenBit = 1;
    record.diskStreaming = record.storedDiskStreaming = 1;
    record.polyphony = record.storedPolyphony = engine::defaultPolyphony;

    // The LFO's 3 Hz increment follows from the default rate when createDefaultGroup applies the
    // settings.
    lfo.sampleRate = engine::defaultSampleRate;
    lfo.setShape(lfoShapeTriangle);

    reverb.setDry(0.0f);
    reverb.setWet(1.5f);
    reverb.setWidth(0.7f);
    reverb.setMode(0.0f);
    reverb.setDamping(0.4f);
    reverb.setRoomSize(0.868f);

    setDefaults();

    noteVelocity.fill(engine::defaultNoteVelocity);
    noteOnTime.fill(0.0);
    controllerValue.fill(0);

    buildVoices();
    createDefaultGroup();

    streaming::registerClient(this);
}

MInstrument::~MInstrument()
{
    setSuspended(true);
    streaming::unregisterClient(this);
    clear();
    deleteVoices();
}

void MInstrument::setDefaults()
{
    record.interpolation = engine::defaultInterpolation;
    record.velocityCurve = velocityCurveNormal;
    record.volume = 0.0f;
    record.pan = 0.0f;
    record.lfoShape = lfoShapeTriangle;
    record.lfoDestination = engine::defaultLfoDestination;
    record.lfoDepthSource = engine::defaultLfoDepthSource;
    record.lfoRate = engine::defaultLfoRate;
    record.lfoDepth = 0.0f;
    record.reverbLevel = 0.0f;
    record.velocityFloor = engine::defaultVelocityFloor;
    record.velocityOffset = 0;

    name = engine::defaultInstrumentName;
    vendor = engine::defaultVendorName;
    faceImage.clear();
    faceImageSize = 0;
    layoutXml = defaultLayoutXml;
}

void MInstrument::clear()
{
    deleteGroups();
    sampleFrameBytes = 0;
    faceImage.clear();
    faceImage.shrink_to_fit();
    faceImageSize = 0;
    extraText.clear();
}

void MInstrument::createDefaultGroup()
{
    clear();
    MGroup* group = addGroup(engine::defaultGroupName);
    activateGroup(group);
    currentGroup = groups.front().get();
    setDefaults();
    applySettings();
}

MGroup* MInstrument::addGroup(const std::string& groupName)
{
    groups.push_back(std::make_unique<MGroup>(*this, groupName));
    {
        // activateGroup must never allocate on the audio thread: room for every group up front,
        // grown by doubling so that reading many groups does not copy the list each time.
        std::lock_guard<MSpinLock> guard(activeGroupsLock);
        if (activeGroups.capacity() < groups.size())
            activeGroups.reserve(std::max(groups.size(), 2 * activeGroups.capacity()));
    }
    currentGroup = groups.back().get();
    return currentGroup;
}

void MInstrument::deleteGroups()
{
    currentGroup = nullptr;
    {
        std::lock_guard<MSpinLock> guard(activeGroupsLock);
        activeGroups.clear();
    }
    groups.clear();
}

bool MInstrument::addActiveGroup(MGroup* group)
{
    if (group == nullptr || std::find(activeGroups.begin(), activeGroups.end(), group) != activeGroups.end())
        return false;
    activeGroups.push_back(group);
    return true;
}

bool MInstrument::removeActiveGroup(MGroup* group)
{
    const auto found = std::find(activeGroups.begin(), activeGroups.end(), group);
    if (found == activeGroups.end())
        return false;
    activeGroups.erase(found);
    return true;
}

void MInstrument::notifyActiveGroupsChanged()
{
    if (delegate != nullptr)
        delegate->activeGroupsChanged();
}

void MInstrument::activateGroup(MGroup* group)
{
    bool changed = false;
    {
        std::lock_guard<MSpinLock> guard(activeGroupsLock);
        changed = addActiveGroup(group);
    }
    if (changed)
        notifyActiveGroupsChanged();
}

void MInstrument::deactivateGroup(MGroup* group)
{
    bool changed = false;
    {
        std::lock_guard<MSpinLock> guard(activeGroupsLock);
        changed = removeActiveGroup(group);
    }
    if (changed)
        notifyActiveGroupsChanged();
}

void MInstrument::copyActiveGroups(std::vector<MGroup*>& into)
{
    // A group is active at most once.
    into.reserve(groups.size());
    std::lock_guard<MSpinLock> guard(activeGroupsLock);
    into.assign(activeGroups.begin(), activeGroups.end());
}

int MInstrument::currentGroupIndex() const
{
    for (size_t i = 0; i < groups.size(); ++i)
        if (groups[i].get() == currentGroup)
            return static_cast<int>(i);
    return -1;
}

void MInstrument::buildVoices()
{
    // No streaming pass may walk the voices while they are replaced.
    std::lock_guard<std::mutex> noStreamingPass(streamingPassLock);
    voices.clear();
    refillQueue.clear();
    const int32_t count = std::clamp(record.polyphony, 0, engine::maxPolyphony);
    voices.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
    {
        if (record.diskStreaming != 0)
            voices.push_back(std::make_unique<MDSVoice>(*this));
        else
            voices.push_back(std::make_unique<MVoice>(*this));
    }
}

void MInstrument::deleteVoices()
{
    std::lock_guard<std::mutex> noStreamingPass(streamingPassLock);
    voices.clear();
    refillQueue.clear();
}

void MInstrument::setSuspended(bool shouldBeSuspended)
{
    suspended.store(shouldBeSuspended);
    if (shouldBeSuspended)
        std::lock_guard<std::mutex> waitForStreamingPass(streamingPassLock);
}

void MInstrument::serviceStreams()
{
    std::lock_guard<std::mutex> pass(streamingPassLock);
    // The record is not read here: a load writes it while the instrument is suspended. Only
    // streaming voices queue themselves, so the queue alone says whether there is work, also for
    // streaming voices still playing after the record stopped asking for them.
    if (suspended.load())
        return;
    // The voices waiting are taken a few dozen at a time: each refill first tells its sound what
    // it will read, so that the sounds read all of it together, and then reads. A voice that still
    // asks for a refill after its own comes again in the next round.
    constexpr size_t voicesPerRound = 64;
    std::array<MDSVoice*, voicesPerRound> round{};
    std::array<MFrameSource*, voicesPerRound> told{};
    for (;;)
    {
        size_t count = 0;
        while (count < voicesPerRound && (round[count] = refillQueue.pop()) != nullptr)
            ++count;
        if (count == 0)
            break;
        for (size_t i = 0; i < count; ++i)
            told[i] = round[i]->expectRefill();
        for (size_t i = 0; i < count; ++i)
            round[i]->serviceQueued();
        for (size_t i = 0; i < count; ++i)
            if (told[i] != nullptr)
                told[i]->dropExpectedFrames();
    }
}

void MInstrument::queueRefill(MDSVoice* voice) noexcept
{
    refillQueue.push(voice);
}
