// Sustained in-memory voices: a looped stereo 16-bit sample played on N keys at once, rendered
// through the whole instrument (dispatch, modulation, voices, mixing, clipping) for each
// interpolation type.

#include "BenchSupport.h"

#include "engine/MGroup.h"
#include "engine/MInstrument.h"
#include "engine/MSample.h"

#include <cmath>
#include <cstdio>
#include <memory>

namespace
{
constexpr int soundFrames = 88200;

std::unique_ptr<MSample> loopedStereoSample(MInstrument& instrument)
{
    auto sample = std::make_unique<MSample>(&instrument);
    sample->loaded = true;
    sample->streaming = false;
    sample->mono = false;
    sample->channels = 2;
    sample->sixteenBit = true;
    sample->soundSampleRate = 44100;
    sample->lengthInFrames = soundFrames;
    sample->frames16.resize(2 * static_cast<size_t>(soundFrames));
    for (size_t i = 0; i < static_cast<size_t>(soundFrames); ++i)
    {
        const double t = static_cast<double>(i) / 44100.0;
        sample->frames16[2 * i] = static_cast<int16_t>(8000.0 * std::sin(2.0 * 3.14159265 * 220.0 * t));
        sample->frames16[2 * i + 1] = static_cast<int16_t>(8000.0 * std::sin(2.0 * 3.14159265 * 330.0 * t));
    }

    SampleRecord& r = sample->record;
    r.rootKey = 60;
    r.keyHigh = 127;
    r.velocityHigh = 127;
    r.loopMode = loopModeLoop;
    r.end = soundFrames - 1;
    r.loopStart = 1000;
    r.loopEnd = soundFrames - 1000;
    r.release = 100.0f;
    return sample;
}

void runCase(int voices, int32_t interpolation)
{
    MInstrument instrument;
    instrument.record.diskStreaming = 0;
    instrument.record.polyphony = voices;
    instrument.record.interpolation = interpolation;
    instrument.buildVoices();
    instrument.setSampleRate(bench::sampleRate);
    instrument.groups[0]->addSample(loopedStereoSample(instrument));

    // Keys around the root, so that nearly every voice reads between frames.
    for (int i = 0; i < voices; ++i)
        instrument.postMidiEvent(0x90, 0, 36 + i % 61, 100, 0);
    float left[bench::blockSize] = {};
    float right[bench::blockSize] = {};
    float* pair[2] = {left, right};
    instrument.renderBlock(pair, 2, bench::blockSize);

    const int playing = bench::playingVoices(instrument);
    if (playing != voices)
        std::fprintf(stderr, "bench memory: only %d of %d voices play\n", playing, voices);

    bench::report("memory", voices, interpolation, bench::renderForAWhile(instrument));
}

void runMemoryCases()
{
    for (int voices : {32, 128, 512})
        for (int32_t interpolation : {interpolationLow, interpolationMid, interpolationHigh})
            runCase(voices, interpolation);
}

const bench::Registration registration("memory", runMemoryCases);
} // namespace
