// Note dispatch and voice allocation of MInstrument: the event queues, group activation, sample
// selection and the choice of voices. Audio thread, except postMidiEvent,
// which the message thread calls too.

#include "MInstrument.h"

#include "MGroup.h"
#include "MSample.h"
#include "MVoice.h"
#include "Relaxed.h"
#include "SharedTables.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace
{
constexpr uint8_t statusNoteOff = 0x80;
constexpr uint8_t statusNoteOn = 0x90;
constexpr uint8_t statusAftertouch = 0xA0;
constexpr uint8_t statusController = 0xB0;
constexpr uint8_t statusProgram = 0xC0;
constexpr uint8_t statusPitchBend = 0xE0;

bool isDataByte(int32_t value)
{
    return value >= 0 && value <= 127;
}

bool isNoteOff(uint8_t status, uint8_t data2)
{
    return status == statusNoteOff || (status == statusNoteOn && data2 == 0);
}

// Controllers that a reset leaves as they are.
bool keptOnControllerReset(int number)
{
    switch (number)
    {
    case 6:
    case 7:
    case 8:
    case 10:
    case 11:
    case 40:
    case 43:
    case 89:
    case 91:
    case 121:
        return true;
    default:
        return false;
    }
}
} // namespace

void MInstrument::postMidiEvent(int32_t status, int32_t channel, int32_t data1, int32_t data2,
                                int32_t sampleOffset)
{
    // Whatever a host or a face sends: anything a MIDI parser would not deliver is dropped, so that
    // no data byte can index past a per-key or per-controller table.
    if (status < 0x80 || status > 0xff || !isDataByte(data1) || !isDataByte(data2))
        return;

    MEvent e{};
    e.status = static_cast<uint8_t>((status & 0xf0) | (channel & 0x0f));
    e.data1 = static_cast<uint8_t>(data1);
    e.data2 = static_cast<uint8_t>(data2);
    e.kind = MEvent::midiMessage;
    e.sampleOffset = sampleOffset;
    postEvent(e);
}

void MInstrument::postEvent(MEvent e)
{
    const int32_t sampleOffset = e.sampleOffset;
    const double time = sampleOffset == -1 ? now() : 0.0;
    const float rate = relaxedLoad(sampleRate);

    std::lock_guard<MSpinLock> guard(pendingEventsLock);
    if (sampleOffset == -1)
    {
        // Now, counted from the start of the block being rendered; the event is taken in by the
        // next block at that distance. Clamped so that no clock can overflow the offset.
        const double samples =
            blockHasBegun ? (time - blockStartTime) * static_cast<double>(rate) / 1000.0 : 0.0;
        e.sampleOffset =
            static_cast<int32_t>(std::clamp(samples, static_cast<double>(std::numeric_limits<int32_t>::min()),
                                            static_cast<double>(std::numeric_limits<int32_t>::max())));
    }
    pendingEvents.append(e);
}

void MInstrument::dispatchEventsUpTo(int32_t sampleIndex, bool last)
{
    if (sampleIndex == 0)
    {
        const double time = now();
        std::lock_guard<MSpinLock> guard(pendingEventsLock);
        // Set under the lock: postMidiEvent reads it on the message thread.
        blockStartTime = time;
        blockHasBegun = true;
        dispatchEvents.takeAllFrom(pendingEvents);
        readIndex = 0;
    }

    while (readIndex < dispatchEvents.size())
    {
        const MEvent& e = dispatchEvents[readIndex];
        // Unsigned: a negative offset waits for the block's last sample like one beyond the block.
        if (static_cast<uint32_t>(e.sampleOffset) > static_cast<uint32_t>(sampleIndex) && !last)
            return;
        eventTimeMs = streamClock.msAt(sampleIndex);
        handleEvent(e);
        ++readIndex;
    }
    dispatchEvents.clear();
    readIndex = 0;
}

int32_t MInstrument::nextDispatchSample(int32_t sampleIndex, int32_t numSamples) const
{
    if (readIndex >= dispatchEvents.size())
        return numSamples;
    // The event waiting at the head of the queue is due at its offset, or at the block's last
    // sample when it lies beyond it or is negative.
    const auto due = static_cast<uint32_t>(dispatchEvents[readIndex].sampleOffset);
    const uint32_t lastSample = static_cast<uint32_t>(numSamples - 1);
    const auto next = static_cast<int32_t>(std::min(due, lastSample));
    return std::max(next, sampleIndex + 1);
}

void MInstrument::handleEvent(const MEvent& e)
{
    if (e.kind == MEvent::controllerReset)
    {
        for (int number = 0; number < engine::controllerCount; ++number)
            if (!keptOnControllerReset(number))
                handleEvent({statusController, static_cast<uint8_t>(number), 0, MEvent::midiMessage, 0});
        return;
    }

    const auto status = static_cast<uint8_t>(e.status & 0xf0);
    const auto channel = static_cast<uint8_t>(e.status & 0x0f);
    const uint8_t d1 = e.data1;
    const uint8_t d2 = e.data2;
    const bool noteOff = isNoteOff(status, d2);

    bool groupsChanged = false;
    {
        std::lock_guard<MSpinLock> guard(activeGroupsLock);
        groupsChanged = updateActiveGroups(e);

        for (MGroup* group : activeGroups)
        {
            const bool releaseTrigger = relaxedLoad(group->record.releaseTrigger) != 0;
            if (status == statusNoteOn && d2 > 0)
            {
                if (!releaseTrigger)
                    triggerGroup(*group, d1, d2);
                noteVelocity[d1] = d2;
                noteOnTime[d1] = eventTimeMs;
            }
            else if (noteOff && releaseTrigger && !sustainDown)
            {
                int velocity = noteVelocity[d1] != 0 ? noteVelocity[d1] : 127;
                const float fade = relaxedLoad(group->record.releaseTriggerFade);
                if (fade > 0.0f)
                {
                    // The longer the key was held, in rendered time, the softer the release
                    // sample. Clamped before the conversion: a note-on time from before a change
                    // of clock must not make it overflow or leave the velocity range.
                    const double elapsed = eventTimeMs - noteOnTime[d1];
                    const double faded = static_cast<double>(fade) > elapsed
                                             ? (1.0 - elapsed / static_cast<double>(fade)) * velocity
                                             : 0.0;
                    velocity = static_cast<int>(std::clamp(faded, 0.0, 127.0));
                }
                triggerGroup(*group, d1, static_cast<uint8_t>(velocity));
            }
        }
    }
    // Outside the lock: the delegate may turn round and ask for the list.
    if (groupsChanged)
        notifyActiveGroupsChanged();

    if (noteOff)
    {
        while (MVoice* voice = findVoiceToRelease(d1, static_cast<uint8_t>(channel + 1)))
            voice->beginRelease();
        return;
    }

    switch (status)
    {
    case statusPitchBend:
        handlePitchBend(d1, d2);
        break;
    case statusAftertouch:
        handleAftertouch(d2);
        break;
    case statusProgram:
        program = d1;
        break;
    case statusController:
        relaxedStore(controllerValue[d1], d2);
        handleController(d1, d2);
        break;
    default:
        break;
    }
}

bool MInstrument::updateActiveGroups(const MEvent& e)
{
    const auto status = static_cast<uint8_t>(e.status & 0xf0);
    const auto channel = static_cast<int32_t>(e.status & 0x0f);
    bool changed = false;
    bool keySwitched = false;

    for (const auto& owned : groups)
    {
        MGroup* group = owned.get();
        const GroupRecord& r = group->record;
        if (relaxedLoad(r.disabled) != 0)
        {
            changed |= removeActiveGroup(group);
            continue;
        }

        switch (effectiveActivation(relaxedLoad(r.activation)))
        {
        case activationAlways:
            changed |= addActiveGroup(group);
            break;
        case activationChannel:
            changed |= channel == relaxedLoad(r.activationChannel) ? addActiveGroup(group)
                                                                   : removeActiveGroup(group);
            break;
        case activationNote:
            if (status == statusNoteOn && e.data1 == relaxedLoad(r.activationNote))
            {
                // A key switch replaces the whole list, silently; the group's own activation below
                // is the change that is announced.
                if (!keySwitched)
                    activeGroups.clear();
                keySwitched = true;
                changed |= addActiveGroup(group);
            }
            break;
        case activationController:
        {
            // A controller number outside 0-127 has no value, so its range is never met.
            const int32_t number = relaxedLoad(r.activationController);
            const bool inRange =
                number >= 0 && number < engine::controllerCount &&
                relaxedLoad(r.activationValueLow) <= controllerValue[static_cast<size_t>(number)] &&
                controllerValue[static_cast<size_t>(number)] <= relaxedLoad(r.activationValueHigh);
            changed |= inRange ? addActiveGroup(group) : removeActiveGroup(group);
            break;
        }
        case activationProgram:
            changed |= program == relaxedLoad(r.activationProgram) ? addActiveGroup(group)
                                                                   : removeActiveGroup(group);
            break;
        case activationManual:
            break;
        }
    }
    return changed;
}

void MInstrument::triggerGroup(MGroup& group, uint8_t noteNumber, uint8_t velocity)
{
    const GroupRecord& r = group.record;
    const uint8_t tag =
        effectiveActivation(relaxedLoad(r.activation)) == activationChannel
            ? static_cast<uint8_t>(static_cast<uint32_t>(relaxedLoad(r.activationChannel)) + 1u)
            : 0;

    if (relaxedLoad(r.selection) == selectionStack)
    {
        while (MSample* s = group.nextStackSample(noteNumber, velocity))
            playSample(*s, noteNumber, velocity, tag);
    }
    else if (MSample* s = group.pickSample(noteNumber, velocity))
    {
        playSample(*s, noteNumber, velocity, tag);
    }

    if (effectiveLfoDepthSource(relaxedLoad(record.lfoDepthSource)) == lfoDepthSourceVelocity)
        relaxedStore(record.lfoDepth, velocityCurveValue(relaxedLoad(record.velocityCurve), velocity));
}

void MInstrument::playSample(MSample& sample, uint8_t noteNumber, uint8_t velocity, uint8_t tag)
{
    chokeVoices(sample.record.chokeGroup);
    MVoice* voice = allocateVoice();
    if (voice == nullptr)
        return;
    voice->setStartTime(eventTimeMs);
    voice->startNote(&sample, noteNumber, velocity, tag);
    lastNote = noteNumber;
}

MVoice* MInstrument::allocateVoice()
{
    const int32_t mode = relaxedLoad(record.voiceMode);
    if (mode == voiceModeMono)
        fadeOutAllVoices();

    if (mode == voiceModeLegato)
    {
        for (auto& voice : voices)
            if (voice->isPlaying() && !voice->isReleasing())
                return voice.get();
    }

    for (auto& voice : voices)
        if (!voice->isPlaying())
            return voice.get();

    MVoice* oldest = nullptr;
    for (auto& voice : voices)
        if (oldest == nullptr || voice->getStartTime() < oldest->getStartTime())
            oldest = voice.get();
    if (oldest != nullptr)
        oldest->steal();
    return oldest;
}

MVoice* MInstrument::findVoiceToRelease(uint8_t noteNumber, uint8_t tag)
{
    for (auto& owned : voices)
    {
        MVoice* voice = owned.get();
        if (!voice->isPlaying() || voice->isReleasing())
        {
            // A note released before its stolen voice was free never sounds.
            if (voice->hasPendingNote(noteNumber, tag))
                voice->cancelPending();
            continue;
        }

        const MSample* s = voice->getSample();
        const uint8_t voiceTag = voice->getChannelTag();
        if (s->record.loopMode == loopModeOneShot || voice->getNote() != noteNumber ||
            (voiceTag != 0 && voiceTag != tag) ||
            (s->group != nullptr && relaxedLoad(s->group->record.releaseTrigger) != 0))
            continue;

        if (!sustainDown)
            return voice;
        voice->setSustained(true);
    }
    return nullptr;
}

void MInstrument::chokeVoices(int32_t chokeGroup)
{
    if (chokeGroup == 0)
        return;
    for (auto& voice : voices)
        if (voice->isPlaying() && voice->getSample()->record.chokeGroup == chokeGroup)
            voice->fadeOut();
}

void MInstrument::stopAllVoices()
{
    for (auto& voice : voices)
    {
        voice->cancelPending();
        voice->stop();
    }
}

void MInstrument::releaseAllVoices()
{
    for (auto& voice : voices)
        if (voice->isPlaying())
            voice->beginRelease();
}

void MInstrument::fadeOutAllVoices()
{
    for (auto& voice : voices)
        if (voice->isPlaying())
            voice->fadeOut();
}
