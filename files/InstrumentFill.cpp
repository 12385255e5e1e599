/*
 * fillInstrument swaps the header's texts and face picture into the instrument and puts its stored
 * settings into effect. It then runs the caller's addGroups and finishes or undoes the fill
 * according to the outcome. finishGroup finishes one group at a time.
 */
#include "InstrumentFill.h"

#include "engine/MGroup.h"
#include "engine/MInstrument.h"
#include "engine/MSample.h"

FillOutcome fillInstrument(MInstrument& instrument, InstrumentHeader header,
                           const std::function<FillOutcome()>& addGroups)
{
    // The swaps leave the previous texts in the header, for a refusal.
    const InstrumentRecord previousRecord = instrument.record;
    instrument.name.swap(header.name);
    instrument.vendor.swap(header.vendor);
    instrument.layoutXml.swap(header.layoutXml);
    instrument.extraText.swap(header.extraText);
    // Taken before the swap below, while header.faceImage still holds the new picture.
    instrument.faceImageSize = static_cast<int32_t>(header.faceImage.size());
    instrument.faceImage.swap(header.faceImage);
    InstrumentRecord& record = instrument.record;
    record = header.stored;
    // The live settings start from the stored ones, so the instrument runs with the file's buffer
    // size, sample width, streaming and polyphony.
    record.streamBufferFrames = record.storedStreamBufferFrames;
    record.sixteenBit = record.storedSixteenBit;
    record.diskStreaming = record.storedDiskStreaming;
    record.polyphony = record.storedPolyphony;

    const FillOutcome outcome = addGroups();
    switch (outcome)
    {
    case FillOutcome::refused:
        // Voices are rebuilt only once the groups are in, so they need no restoring.
        instrument.clear();
        // These swaps return the previous texts kept in header; the record goes back from the copy
        // taken first.
        instrument.name.swap(header.name);
        instrument.vendor.swap(header.vendor);
        instrument.layoutXml.swap(header.layoutXml);
        record = previousRecord;
        return outcome;
    case FillOutcome::stopped:
        instrument.buildVoices();
        return outcome;
    case FillOutcome::done:
        break;
    }

    instrument.buildVoices();
    if (!instrument.groups.empty())
    {
        instrument.activateGroup(instrument.groups.front().get());
        instrument.currentGroup = instrument.groups.front().get();
    }
    instrument.applySettings();
    return outcome;
}

void finishGroup(MInstrument& instrument, MGroup& group, uint64_t frameBytesHeld, bool whole)
{
    // Samples go in without their lookup, which is built once per group.
    group.rebuildLookup();
    // Assigned, not added: frameBytesHeld is the instrument's whole total so far.
    instrument.sampleFrameBytes = frameBytesHeld;
    if (whole)
        for (auto& sample : group.samples)
            sample->updateDerived();
}
