// Fuzz target "wav": a WAV file, opened and read as a sound source: every frame as 16-bit and as
// float values, after seeks to its loop and past its end; then as a sample of an instrument that
// holds it in memory and of one that streams it, whose windows are read through its loop.

#include "harness/FuzzTarget.h"
#include "harness/ScratchFolder.h"
#include "harness/SoundInstruments.h"

#include "engine/MInstrument.h"
#include "engine/MSample.h"
#include "files/MWaveFile.h"
#include "files/SampleSound.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
constexpr uint64_t chunkFrames = 512;
constexpr int32_t streamBufferFrames = fuzzStreamBufferFrames;

void readEveryFrame(MWaveFile& wav)
{
    static std::vector<int16_t> values16(chunkFrames * 2);
    static std::vector<float> valuesFloat(chunkFrames * 2);
    if (wav.getNumChannels() < 1 || wav.getNumChannels() > 2)
        return;
    wav.seekFrame(0);
    for (uint64_t done = 0; done < wav.getLengthInFrames();)
    {
        const int64_t got = wav.readFrames16(values16.data(), chunkFrames);
        if (got <= 0)
            break;
        done += static_cast<uint64_t>(got);
    }
    wav.seekFrame(wav.getLoopStart());
    wav.readFramesFloat(valuesFloat.data(), chunkFrames);
    wav.seekFrame(wav.getLengthInFrames());
    wav.readFramesFloat(valuesFloat.data(), chunkFrames);
    wav.seekFrame(~0ull);
    wav.readFrames16(values16.data(), chunkFrames);
}

void readAsSample(MInstrument& instrument, const std::string& path)
{
    const auto owned = sampleFromWave(instrument, path);
    MSample& sample = *owned;
    if (!sample.loaded)
        return;
    sample.clampPositions();
    if (!sample.streaming)
        return;
    static std::vector<float> window(static_cast<size_t>(streamBufferFrames) * 2);
    uint64_t next = sample.record.start;
    for (int i = 0; i < 12; ++i)
        next = sample.readWindow(next, window.data());
    sample.readWindow(sample.record.loopEnd, window.data());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static SoundInstruments instruments;
    const ScratchFolder& scratch = ScratchFolder::get();
    if (!scratch.write("input.wav", {data, size}))
        return 0;
    const std::string path = scratch.path("input.wav");

    MWaveFile wav;
    if (!wav.open(path, nullptr, 0))
        return 0;
    readEveryFrame(wav);
    wav.close();
    wav.reopen();
    if (wav.isOpen())
        readEveryFrame(wav);
    wav.close();

    readAsSample(instruments.inMemory, path);
    readAsSample(instruments.streamed, path);
    return 0;
}
