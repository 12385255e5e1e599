// Fuzz target "embedded": a file holding an embedded sound entry at the position its first byte
// gives (0 to 255), read through a shared stream as the instrument's samples read it: the header,
// every frame of its own width and of the other, seeks anywhere; then as a sample of a 16-bit
// instrument playing from memory and of a float instrument streaming it, whose windows are read.

#include "harness/FuzzTarget.h"
#include "harness/ScratchFolder.h"
#include "harness/SoundInstruments.h"

#include "engine/MInstrument.h"
#include "engine/MSample.h"
#include "files/MEmbeddedSoundFile.h"
#include "files/MFileStream.h"
#include "files/SampleSound.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
constexpr uint64_t chunkFrames = 512;
constexpr int32_t streamBufferFrames = fuzzStreamBufferFrames;

void readEntry(MFileStream& stream, int64_t position)
{
    static std::vector<int16_t> values16(chunkFrames * 2);
    static std::vector<float> valuesFloat(chunkFrames * 2);
    MEmbeddedSoundFile entry;
    if (!entry.open({}, &stream, position))
        return;
    entry.seekFrame(0);
    for (uint64_t done = 0; done < entry.getLengthInFrames();)
    {
        const int64_t got = entry.getBytesPerSample() == 2
                                ? entry.readFrames16(values16.data(), chunkFrames)
                                : entry.readFramesFloat(valuesFloat.data(), chunkFrames);
        if (got <= 0)
            break;
        done += static_cast<uint64_t>(got);
    }
    entry.seekFrame(0);
    entry.readFrames16(values16.data(), chunkFrames);
    entry.readFramesFloat(valuesFloat.data(), chunkFrames);
    entry.seekFrame(entry.getLengthInFrames());
    entry.readFrames16(values16.data(), chunkFrames);
    entry.seekFrame(~0ull);
    entry.readFramesFloat(valuesFloat.data(), chunkFrames);
}

void readAsSample(MInstrument& instrument, const std::shared_ptr<MFileStream>& stream, int64_t position)
{
    const auto owned = sampleFromEmbedded(instrument, stream, position);
    MSample& sample = *owned;
    if (!sample.loaded || !sample.streaming)
        return;
    sample.clampPositions();
    static std::vector<float> window(static_cast<size_t>(streamBufferFrames) * 2);
    uint64_t next = sample.record.start;
    for (int i = 0; i < 12; ++i)
        next = sample.readWindow(next, window.data());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static SoundInstruments instruments;
    if (size == 0)
        return 0;
    const ScratchFolder& scratch = ScratchFolder::get();
    if (!scratch.write("input.entries", {data, size}))
        return 0;
    const auto stream = std::make_shared<MFileStream>();
    if (!stream->open(scratch.path("input.entries")))
        return 0;
    const int64_t position = data[0];

    readEntry(*stream, position);
    readAsSample(instruments.inMemory, stream, position);
    readAsSample(instruments.streamed, stream, position);
    return 0;
}
