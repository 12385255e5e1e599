#pragma once

// Whole-record reads and writes of the settings that the audio thread reads while the message or
// loading thread changes them: every 32-bit field goes through a relaxed atomic access, so a
// saved state or a restored one never tears a field. The reserved bytes are not shared.

#include "engine/Records.h"

// The whole record.
InstrumentRecord relaxedCopy(const InstrumentRecord& source);
GroupRecord relaxedCopy(const GroupRecord& source);

// The player's settings of an instrument (record bytes 32 to 87: interpolation to velocityOffset),
// the fields the editor's controls write; the rest of target is left alone.
void relaxedAssignPlayerSettings(InstrumentRecord& target, const InstrumentRecord& source);

// The whole group record.
void relaxedAssign(GroupRecord& target, const GroupRecord& source);

inline constexpr size_t playerSettingsBegin = offsetof(InstrumentRecord, interpolation);
inline constexpr size_t playerSettingsEnd = offsetof(InstrumentRecord, reserved);
static_assert(playerSettingsBegin == 32 && playerSettingsEnd == 88);
