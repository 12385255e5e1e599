#include "RecordChecks.h"

#include "engine/EngineConfig.h"

#include <cstdint>

bool instrumentSettingsFit(const InstrumentRecord& stored)
{
    // A streaming instrument needs heads and buffers of at least one frame, and its voices'
    // buffers must fit in memory.
    if (stored.storedPolyphony > engine::maxPolyphony)
        return false;
    if (stored.storedDiskStreaming != 0 && (stored.storedStreamBufferFrames < 1 ||
                                            stored.storedStreamBufferFrames > engine::maxStreamBufferFrames))
        return false;
    if (stored.storedDiskStreaming != 0 && stored.storedPolyphony > 0)
    {
        // Two buffers of stereo frames per voice, 16-bit or float.
        const int64_t valueBytes = stored.storedSixteenBit != 0 ? 2 : 4;
        const int64_t bytes =
            int64_t{stored.storedPolyphony} * stored.storedStreamBufferFrames * 2 * 2 * valueBytes;
        if (bytes > engine::maxVoiceBufferBytes)
            return false;
    }
    return true;
}

bool groupSettingsFit(const GroupRecord&)
{
    return true;
}
