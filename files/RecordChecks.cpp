/*
 * Checks settings records against the engine's stored limits through small inclusive range
 * helpers. Structural settings (voice count, streaming buffer frames and the buffer bytes they add
 * up to) are checked before the numeric values. Each public check is one chain of conditions
 * joined by "and", which stops at the first value out of range.
 */
#include "RecordChecks.h"

#include "engine/EngineConfig.h"

#include <cstdint>

namespace
{
// Written so that a value that is not a number fails as well as one out of range.
bool within(float value, float low, float high)
{
    return value >= low && value <= high;
}

bool isLevel(float db)
{
    return within(db, engine::minStoredLevelDb, engine::maxStoredLevelDb);
}

bool isTime(float ms)
{
    // Times and proportions use a range symmetric around zero, so negative values pass as long as
    // their size is within the limit.
    return within(ms, -engine::maxStoredTimeMs, engine::maxStoredTimeMs);
}

bool isProportion(float value)
{
    return within(value, -engine::maxStoredProportion, engine::maxStoredProportion);
}

bool isVelocityLevel(int32_t db)
{
    // An integer cannot be not-a-number, so a plain comparison is enough here.
    return db >= -engine::maxStoredVelocityDb && db <= engine::maxStoredVelocityDb;
}

bool structureFits(const InstrumentRecord& stored)
{
    // A streaming instrument needs heads and buffers of at least one frame, and its voices'
    // buffers must fit in memory.
    if (stored.storedPolyphony > engine::maxPolyphony)
        return false;
    // The buffer size is only checked for a streaming instrument; a non-streaming one may store
    // any value there.
    if (stored.storedDiskStreaming != 0 && (stored.storedStreamBufferFrames < 1 ||
                                            stored.storedStreamBufferFrames > engine::maxStreamBufferFrames))
        return false;
    // This comes to 0 when the instrument does not stream, so only streaming instruments meet the
    // memory limit.
    return storedVoiceBufferBytes(stored) <= engine::maxStreamingMemoryBytes;
}
} // namespace

int64_t storedVoiceBufferBytes(const InstrumentRecord& stored)
{
    // A zero or negative count gives 0 bytes rather than a negative size.
    if (stored.storedDiskStreaming == 0 || stored.storedPolyphony <= 0 ||
        stored.storedStreamBufferFrames <= 0)
        return 0;
    const int64_t valueBytes = stored.storedSixteenBit != 0 ? 2 : 4;
    // Widening the first factor makes the whole product 64-bit. For example, 64 voices × 4096
    // frames × 2 buffers × 2 channels × 2 bytes = 2,097,152 bytes; with float values it is twice
    // that.
    return int64_t{stored.storedPolyphony} * stored.storedStreamBufferFrames * 2 * 2 * valueBytes;
}

bool instrumentSettingsFit(const InstrumentRecord& stored)
{
    // The structural check comes first, and the value checks after it run only when it passes.
    return structureFits(stored) && isTime(stored.glideTime) && isLevel(stored.volume) &&
           isProportion(stored.pan) &&
           within(stored.lfoRate, -engine::maxStoredLfoRateHz, engine::maxStoredLfoRateHz) &&
           isProportion(stored.lfoDepth) && isProportion(stored.reverbLevel) &&
           isVelocityLevel(stored.velocityFloor) && isVelocityLevel(stored.velocityOffset);
}

bool groupSettingsFit(const GroupRecord& stored)
{
    return isTime(stored.attackOffset) && isTime(stored.decayOffset) && isLevel(stored.sustainOffset) &&
           isTime(stored.releaseOffset) && isTime(stored.releaseTriggerFade) && isLevel(stored.volume) &&
           isProportion(stored.pan);
}

bool sampleSettingsFit(const SampleRecord& stored)
{
    return isLevel(stored.volume) && isProportion(stored.pan) && isTime(stored.attack) &&
           isTime(stored.decay) && isLevel(stored.sustain) && isTime(stored.release) &&
           within(stored.fineTune, -engine::maxStoredFineTuneCents, engine::maxStoredFineTuneCents);
}
