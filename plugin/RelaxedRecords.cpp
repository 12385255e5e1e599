/*
 * Copies instrument and group records field by field through relaxed atomic loads and stores, so a
 * reader on another thread sees each 32-bit field whole. Both record types share one
 * member-pointer template. An instrument copy splits into the bytes before the player settings,
 * the settings themselves and the reserved tail, while a group copy goes through every listed
 * field plus its reserved bytes.
 */
#include "RelaxedRecords.h"

#include "engine/Relaxed.h"

#include <cstring>

namespace
{
// Copies one field of the same record type with relaxed atomic accesses.
template <typename Record, typename Field>
void copyField(Record& target, const Record& source, Field Record::*field)
{
    // Each field stays untorn on its own, but relaxed ordering keeps nothing together across
    // fields, so a record copied while it is being written may mix old and new values of different
    // fields.
    relaxedStore(target.*field, relaxedLoad(source.*field));
}

// Covers the fields from interpolation to velocityOffset; a field added to that range is copied
// only once it is listed here.
void copyPlayerSettings(InstrumentRecord& target, const InstrumentRecord& source)
{
    copyField(target, source, &InstrumentRecord::interpolation);
    copyField(target, source, &InstrumentRecord::velocityCurve);
    copyField(target, source, &InstrumentRecord::voiceMode);
    copyField(target, source, &InstrumentRecord::glideTime);
    copyField(target, source, &InstrumentRecord::volume);
    copyField(target, source, &InstrumentRecord::pan);
    copyField(target, source, &InstrumentRecord::lfoShape);
    copyField(target, source, &InstrumentRecord::lfoDestination);
    copyField(target, source, &InstrumentRecord::lfoDepthSource);
    copyField(target, source, &InstrumentRecord::lfoRate);
    copyField(target, source, &InstrumentRecord::lfoDepth);
    copyField(target, source, &InstrumentRecord::reverbLevel);
    copyField(target, source, &InstrumentRecord::velocityFloor);
    copyField(target, source, &InstrumentRecord::velocityOffset);
}

void copyGroupFields(GroupRecord& target, const GroupRecord& source)
{
    copyField(target, source, &GroupRecord::activation);
    copyField(target, source, &GroupRecord::activationChannel);
    copyField(target, source, &GroupRecord::activationNote);
    copyField(target, source, &GroupRecord::activationController);
    copyField(target, source, &GroupRecord::activationValueLow);
    copyField(target, source, &GroupRecord::activationValueHigh);
    copyField(target, source, &GroupRecord::activationProgram);
    copyField(target, source, &GroupRecord::selection);
    copyField(target, source, &GroupRecord::attackOffset);
    copyField(target, source, &GroupRecord::decayOffset);
    copyField(target, source, &GroupRecord::sustainOffset);
    copyField(target, source, &GroupRecord::releaseOffset);
    copyField(target, source, &GroupRecord::keyLow);
    copyField(target, source, &GroupRecord::keyHigh);
    copyField(target, source, &GroupRecord::velocityHigh);
    copyField(target, source, &GroupRecord::velocityLow);
    copyField(target, source, &GroupRecord::releaseTrigger);
    copyField(target, source, &GroupRecord::releaseTriggerFade);
    copyField(target, source, &GroupRecord::volume);
    copyField(target, source, &GroupRecord::disabled);
    copyField(target, source, &GroupRecord::output);
    copyField(target, source, &GroupRecord::pan);
    std::memcpy(target.reserved, source.reserved, sizeof target.reserved);
}
} // namespace

InstrumentRecord relaxedCopy(const InstrumentRecord& source)
{
    InstrumentRecord copy;
    // The bytes before interpolation (offset 32, by the header's assertion) are copied plainly;
    // only the player settings from there to reserved go through relaxed accesses.
    std::memcpy(&copy, &source, offsetof(InstrumentRecord, interpolation));
    copyPlayerSettings(copy, source);
    std::memcpy(copy.reserved, source.reserved, sizeof copy.reserved);
    return copy;
}

GroupRecord relaxedCopy(const GroupRecord& source)
{
    GroupRecord copy;
    copyGroupFields(copy, source);
    return copy;
}

// Unlike relaxedCopy, this leaves target's first 32 bytes and its reserved bytes untouched.
void relaxedAssignPlayerSettings(InstrumentRecord& target, const InstrumentRecord& source)
{
    copyPlayerSettings(target, source);
}

void relaxedAssign(GroupRecord& target, const GroupRecord& source)
{
    copyGroupFields(target, source);
}
