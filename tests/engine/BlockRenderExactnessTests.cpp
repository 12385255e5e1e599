// Block rendering against the per-sample reference: two instruments built alike play the same
// events, one through renderBlock and one through renderBlockReference, and every output value and
// every voice's state must be the same to the bit, with the portable kernels and with the AVX2
// kernels and (where the processor has it) the AVX-512 interpolation, at block sizes from 1 to 2048.

#include "support/ManualClock.h"
#include "support/MemorySample.h"
#include "support/TempFolder.h"

#include "engine/FrameKernels.h"
#include "engine/MDSVoice.h"
#include "engine/MGroup.h"
#include "engine/MInstrument.h"
#include "engine/MSample.h"
#include "engine/SharedTables.h"
#include "files/SampleSound.h"
#include "tools/pack/WavWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
struct ScriptEvent
{
    // Absolute frame counted from the start of the render; firstDifference turns it into an offset
    // inside the block that contains it.
    int frame;
    // Status byte without the channel; the channel goes to postMidiEvent as its own argument.
    uint8_t status;
    uint8_t data1;
    uint8_t data2;
    // Defaults to 0, which the controllers and bends scripts rely on since they never set it.
    int channel = 0;
};

using Script = std::vector<ScriptEvent>;

// One held key, with its start and length in frames of the render.
struct Note
{
    int key;
    int start;
    int length;
    int velocity = 100;
    int channel = 0;
};

// Turns each note into two events: a note-on (0x90) at its start with its velocity, and a note-off
// (0x80) with velocity 0 at start plus length. For example {60, 0, 2500} gives an on at frame 0
// and an off at frame 2500. The events come out in list order, not frame order; firstDifference
// sorts them.
Script notes(const std::vector<Note>& list)
{
    Script script;
    for (const Note& n : list)
    {
        script.push_back(
            {n.start, 0x90, static_cast<uint8_t>(n.key), static_cast<uint8_t>(n.velocity), n.channel});
        script.push_back({n.start + n.length, 0x80, static_cast<uint8_t>(n.key), 0, n.channel});
    }
    return script;
}

// Takes the left script by value, appends the right one to that copy and returns it. Order matters
// for events on the same frame, because the stable sort in firstDifference keeps their
// concatenated order.
Script operator+(Script a, const Script& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One control change (0xb0) for each (frame, value) pair, on channel 0.
Script controllers(int number, const std::vector<std::pair<int, int>>& frameValues)
{
    Script script;
    for (const auto& [frame, value] : frameValues)
        script.push_back({frame, 0xb0, static_cast<uint8_t>(number), static_cast<uint8_t>(value)});
    return script;
}

// Pitch bends every `every` frames from `from`, swinging around the centre 8192 by up to 8000
// along a sine. The 14-bit value is split into its low seven bits in data1 and the rest in data2.
// For example i = 0 gives 8192, so data1 is 0 and data2 is 64. The range 192 to 16192 keeps data2
// at or below 126.
Script bends(int from, int count, int every)
{
    Script script;
    for (int i = 0; i < count; ++i)
    {
        const int value = static_cast<int>(8192 + 8000 * std::sin(i * 0.4));
        script.push_back(
            {from + i * every, 0xe0, static_cast<uint8_t>(value & 0x7f), static_cast<uint8_t>(value >> 7)});
    }
    return script;
}

// A tone with a little deterministic noise, so that neighbouring frames differ in every bit.
MemorySound tone(int channels, bool sixteenBit, int frames, float frequency = 220.0f)
{
    // Frames are interleaved: for each frame the inner loop pushes one value per channel. Every
    // call restarts the noise from the same seed, so two instruments built from the same case get
    // identical data.
    MemorySound sound;
    sound.channels = channels;
    sound.sixteenBit = sixteenBit;
    uint32_t noise = 12345u;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
        {
            // Linear congruential step, wrapping modulo 2^32 through unsigned overflow.
            noise = noise * 1664525u + 1013904223u;
            // The top 24 bits divided by 2^24 give [0, 1); subtracting 0.5 centres the wobble on
            // zero. With the 0.6 sine that caps the magnitude at 0.7, inside full scale.
            const double wobble = static_cast<double>(noise >> 8) / 16777216.0 - 0.5;
            sound.frames.push_back(
                static_cast<float>(0.6 * std::sin(i * frequency * (c + 1) * 0.000142) + 0.2 * wobble));
        }
    return sound;
}

// Takes the sound by value and returns it with the loop set, so a tone can be wrapped in place.
MemorySound looped(MemorySound sound, uint64_t loopStart, uint64_t loopEnd)
{
    sound.loopMode = loopModeLoop;
    sound.loopStart = loopStart;
    sound.loopEnd = loopEnd;
    return sound;
}

// The same sounds as WAV files, for instruments that stream.
std::string writeTone(const TempFolder& folder, const std::string& name, int channels, int frames,
                      std::optional<pack::WavLoop> loop = {}, int rate = 44100)
{
    // The tone is always made as 16-bit and then written as 16-bit PCM. Only the header carries
    // the rate.
    const MemorySound sound = tone(channels, true, frames);
    pack::WavAudio audio;
    audio.channels = channels;
    audio.sampleRate = rate;
    for (float value : sound.frames)
        audio.samples.push_back(pack::pcmValue(value, 16));
    if (loop)
        audio.loops.push_back(*loop);
    const std::string path = folder.path(name);
    // EXPECT rather than ASSERT, because the gtest ASSERT macros return and so only work in
    // functions that return void.
    EXPECT_TRUE(pack::writeWav(path, audio));
    return path;
}

// Block sizes taken in turn through a render, so that one render meets them all, on spans that
// cross the engine's own span length and blocks that hold many events or none.
using BlockPattern = std::vector<int>;
// Cycled in order by firstDifference. This mixes single frames, odd sizes, sizes on either side of
// 128 and 256, and a block of 2048.
const BlockPattern mixedBlocks{1, 2, 3, 7, 64, 127, 128, 333, 512, 2048, 5, 256, 257, 1};
// One fixed size, as a host that always asks for 512 frames would use.
const BlockPattern hostBlocks{512};

// How one case's instrument is made (its settings before the voices are built, then its groups),
// what it plays and in which blocks.
struct Case
{
    const char* what;
    // Run before buildVoices, so polyphony, streaming and voice-mode settings apply when the
    // voices are made.
    std::function<void(MInstrument&)> settings;
    // Run after the voices are built, to add samples and groups; it may be empty.
    std::function<void(MInstrument&)> groups;
    Script script;
    // Total frames rendered; events at or after this frame are never posted.
    int frames;
    // Each pattern is rendered separately, with freshly built instruments.
    std::vector<BlockPattern> blocks{mixedBlocks};
    // Output buffers passed to the render; cases with group outputs raise this to 32 or 4.
    int channels = 2;
};

// Both instruments of a comparison are built through this with the same case, so they start
// identical. The defaults set here (no streaming, eight voices) come before the case's settings,
// so a case can override them.
void makeInstrument(MInstrument& instrument, ManualClock& clock, const Case& c)
{
    instrument.setClock(clock);
    instrument.record.diskStreaming = 0;
    instrument.record.polyphony = 8;
    if (c.settings)
        c.settings(instrument);
    instrument.buildVoices();
    instrument.offlineRendering = true; // streaming voices wait for their refills: exact frames
    if (c.groups)
        c.groups(instrument);
    instrument.applySettings();
}

// Nine significant digits are enough to tell any two floats apart, and the hex shows the exact
// bits, including NaN payloads and the sign of zero. memcpy reads the bits without breaking
// aliasing rules.
std::string bits(float value)
{
    uint32_t raw = 0;
    std::memcpy(&raw, &value, sizeof raw);
    char text[64];
    std::snprintf(text, sizeof text, "%.9g (0x%08x)", static_cast<double>(value), raw);
    return text;
}

// Renders the case in blocks of the pattern's sizes through both paths; empty when they agree
// throughout.
std::string firstDifference(const Case& c, const BlockPattern& pattern)
{
    // Buffers are sized for the largest block so that every block of the pattern fits. The pattern
    // must not be empty, or max_element returns its end and the dereference is undefined.
    const int largest = *std::max_element(pattern.begin(), pattern.end());
    // A separate clock for each instrument, advanced by the same amounts, so both see the same
    // times.
    ManualClock blockClock;
    ManualClock referenceClock;
    MInstrument block;
    MInstrument reference;
    makeInstrument(block, blockClock, c);
    makeInstrument(reference, referenceClock, c);

    std::vector<std::vector<float>> blockOut(static_cast<size_t>(c.channels),
                                             std::vector<float>(static_cast<size_t>(largest)));
    // Copied from the zero-filled block buffers, so both start alike and share a shape.
    std::vector<std::vector<float>> referenceOut = blockOut;
    std::vector<float*> blockPointers;
    std::vector<float*> referencePointers;
    for (size_t ch = 0; ch < blockOut.size(); ++ch)
    {
        blockPointers.push_back(blockOut[ch].data());
        referencePointers.push_back(referenceOut[ch].data());
    }

    Script script = c.script;
    // Stable, so events on the same frame keep their script order, such as a note-off and a
    // note-on landing together.
    std::stable_sort(script.begin(), script.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.frame < b.frame; });
    size_t nextEvent = 0;
    // A case that plays nothing would agree with anything.
    bool sounded = false;
    // `index` counts blocks and picks the pattern entry by modulo; the last block is cut to the
    // frames that remain. For example 3600 frames in blocks of 512 give seven full blocks, then
    // one of 16.
    for (int start = 0, index = 0; start < c.frames; ++index)
    {
        const int count = std::min(pattern[static_cast<size_t>(index) % pattern.size()], c.frames - start);
        // Posts every event that falls inside this block, with its offset from the block start.
        // Events on later frames wait for their block.
        for (; nextEvent < script.size() && script[nextEvent].frame < start + count; ++nextEvent)
        {
            const ScriptEvent& e = script[nextEvent];
            block.postMidiEvent(e.status, e.channel, e.data1, e.data2, e.frame - start);
            reference.postMidiEvent(e.status, e.channel, e.data1, e.data2, e.frame - start);
        }
        // Random selection draws from one generator for the process: both start from the same seed.
        seedRandom(static_cast<uint32_t>(index) + 1u);
        block.renderBlock(blockPointers.data(), c.channels, count);
        seedRandom(static_cast<uint32_t>(index) + 1u);
        reference.renderBlockReference(referencePointers.data(), c.channels, count);
        // Block length in milliseconds at 44100 frames a second, the same for both clocks.
        blockClock.advance(count * 1000.0 / 44100.0);
        referenceClock.advance(count * 1000.0 / 44100.0);

        // Compared after every block, because the next render overwrites the buffers. The first
        // mismatch is returned with its absolute frame.
        for (size_t ch = 0; ch < blockOut.size(); ++ch)
            for (int i = 0; i < count; ++i)
            {
                const float got = blockOut[ch][static_cast<size_t>(i)];
                const float want = referenceOut[ch][static_cast<size_t>(i)];
                // Only nonzero reference output counts as sound; -0.0f compares equal to 0.0f, so
                // negative zeros do not.
                sounded = sounded || want != 0.0f;
                // memcmp rather than ==, so +0 and -0 differ and identical NaNs agree.
                if (std::memcmp(&got, &want, sizeof got) != 0)
                    return "channel " + std::to_string(ch) + " frame " + std::to_string(start + i) + ": " +
                           bits(got) + " instead of " + bits(want);
            }
        start += count;
    }

    if (!sounded)
        return "nothing sounded";
    // Matching output is not enough: each voice, paired by index because both instruments built
    // the same voices, must also end at the same playing flag, position, increment, level and
    // glide ratio. Position, increment and level are compared bit for bit.
    for (size_t v = 0; v < block.voices.size(); ++v)
    {
        const MVoice& x = *block.voices[v];
        const MVoice& y = *reference.voices[v];
        if (x.playing != y.playing || std::memcmp(&x.position, &y.position, sizeof x.position) != 0 ||
            std::memcmp(&x.increment, &y.increment, sizeof x.increment) != 0 ||
            std::memcmp(&x.level, &y.level, sizeof x.level) != 0 || x.glideRatio != y.glideRatio)
            return "voice " + std::to_string(v) + " ends in another state";
    }
    // Empty means the two paths agreed everywhere; expectExact checks against "".
    return {};
}

void withInterpolation(MInstrument& instrument, int32_t type)
{
    instrument.record.interpolation = type;
}

std::vector<Case> memoryCases()
{
    std::vector<Case> cases;
    // The three kernels, each on every kind of frames, at whole and fractional steps.
    for (int32_t type : {interpolationLow, interpolationMid, interpolationHigh})
    {
        // Indexed by the interpolation constant itself, so this relies on Low, Mid and High being
        // 0, 1 and 2 in that order.
        static const char* const names[] = {"Low kernel", "Mid kernel", "High kernel"};
        cases.push_back({names[type],
                         [type](MInstrument& i) { withInterpolation(i, type); },
                         [](MInstrument& i)
                         {
                             MGroup& g = *i.groups[0];
                             // Four key bands, one per kind of frames: looped stereo 16-bit up to
                             // 59, mono float 60 to 69, looped mono 16-bit 70 to 79, and stereo
                             // float from 80. The last one has a fine tune and a 22050 source
                             // rate, so its read steps are fractional.
                             addMemorySample(g, looped(tone(2, true, 3000), 500, 2500)).record.keyHigh = 59;
                             MSample& mono = addMemorySample(g, tone(1, false, 3000));
                             mono.record.keyLow = 60;
                             mono.record.keyHigh = 69;
                             MSample& mono16 =
                                 addMemorySample(g, looped(tone(1, true, 2000, 300.0f), 10, 1990));
                             mono16.record.keyLow = 70;
                             mono16.record.keyHigh = 79;
                             MSample& stereoFloat = addMemorySample(g, tone(2, false, 4000, 90.0f));
                             stereoFloat.record.keyLow = 80;
                             stereoFloat.record.fineTune = 37.0f;
                             stereoFloat.soundSampleRate = 22050;
                         },
                         notes({{60, 0, 2500},
                                {48, 10, 2000},
                                {67, 100, 1500},
                                {75, 200, 3000},
                                {70, 230, 3000},
                                {84, 300, 2500},
                                {80, 301, 2000},
                                {59, 900, 700}}),
                         3600,
                         {mixedBlocks, hostBlocks, {1}}});
    }
    // Steady stereo 16-bit voices at steps whose eight lanes span one to four registers of frames
    // and more (eight frames a register with AVX2; sixteen with AVX-512, whose windows, one for
    // each neighbour, take lanes up to 15, 31, 47 and 63 frames apart: keys up to 72, 74 to 85, 88,
    // and 93 to 98, not 100), on a looped sound and on one that plays to its end (where a window
    // would reach past the frames), each kernel.
    for (int32_t type : {interpolationLow, interpolationMid, interpolationHigh})
        cases.push_back({"steady stereo 16-bit voices at every window size",
                         [type](MInstrument& i)
                         {
                             withInterpolation(i, type);
                             // Sixteen notes start together, so every one of them needs a voice.
                             i.record.polyphony = 16;
                         },
                         [](MInstrument& i)
                         {
                             MGroup& g = *i.groups[0];
                             // Keys up to 63 play the long looped sound, and keys from 64 play one
                             // that ends. The high keys therefore run off the end of their frames
                             // within the render.
                             addMemorySample(g, looped(tone(2, true, 6000), 40, 5990)).record.keyHigh = 63;
                             addMemorySample(g, tone(2, true, 3000, 150.0f)).record.keyLow = 64;
                         },
                         notes({{39, 0, 3000},
                                {58, 0, 3000},
                                {60, 1, 3000},
                                {63, 0, 3000},
                                {64, 5, 3000},
                                {67, 2, 3000},
                                {72, 3, 3000},
                                {74, 4, 3000},
                                {79, 7, 3000},
                                {81, 6, 3000},
                                {85, 9, 3000},
                                {88, 8, 3000},
                                {93, 10, 3000},
                                {96, 11, 3000},
                                {98, 12, 3000},
                                {100, 13, 3000}}),
                         3000,
                         {hostBlocks, mixedBlocks}});
    // Read positions that pass powers of two (where a double's grid coarsens) at steps that round,
    // ends and loop turns far into a sound, a bend in between, and a decay that settles.
    cases.push_back(
        {"long notes past powers of two",
         [](MInstrument& i) { withInterpolation(i, interpolationHigh); },
         [](MInstrument& i)
         {
             MGroup& g = *i.groups[0];
             // A long loop far into a 70000-frame sound, at a 48000 source rate so that every step
             // is fractional. Its decay to sustain settles during the render.
             MSample& converted = addMemorySample(g, looped(tone(2, true, 70000), 33000, 69000));
             converted.record.keyHigh = 59;
             converted.record.decay = 20.0f;
             converted.record.sustain = -12.0f;
             converted.soundSampleRate = 48000;
             // A 40000-frame mono float sound with no loop, fine tuned, for keys from 60; key 95
             // runs through it and reaches its end.
             MSample& ending = addMemorySample(g, tone(1, false, 40000));
             ending.record.keyLow = 60;
             ending.record.fineTune = 13.0f;
             // Run over every sample of the group once its fields are set, as the envelope, pan
             // and volume cases do too.
             for (auto& sample : g.samples)
                 sample->updateDerived();
         },
         notes({{45, 0, 66000}, {59, 100, 66000}, {72, 200, 60000}, {95, 333, 20000}}) + bends(30000, 6, 900),
         66000,
         {mixedBlocks, hostBlocks}});
    // Each note hits one band. For example key 100 lands on the sample that stops at frame 1200,
    // inside its 100 to 1500 loop, and key 88 lands on the sound looped over all of its frames.
    cases.push_back({"loop modes, loops shorter than a block and sample ends inside a block", nullptr,
                     [](MInstrument& i)
                     {
                         // A single group holding seven samples, each given its own key band.
                         MGroup& g = *i.groups[0];
                         const auto band = [](MSample& s, int low, int high)
                         {
                             s.record.keyLow = low;
                             s.record.keyHigh = high;
                         };
                         band(addMemorySample(g, tone(2, true, 700)), 0, 39); // no loop
                         MSample& oneShot = addMemorySample(g, tone(1, true, 900));
                         oneShot.record.loopMode = loopModeOneShot;
                         band(oneShot, 40, 49);
                         band(addMemorySample(g, looped(tone(2, true, 600), 300, 301)), 50, 59);  // one frame
                         band(addMemorySample(g, looped(tone(1, false, 600), 200, 203)), 60, 69); // three
                         band(addMemorySample(g, looped(tone(2, false, 600), 100, 137)), 70, 79); // 37
                         band(addMemorySample(g, looped(tone(2, true, 5000), 0, 4999)), 80, 89);  // whole
                         MSample& endsEarly = addMemorySample(g, looped(tone(1, true, 2000), 100, 1500));
                         endsEarly.record.end = 1200; // ends before its loop does
                         band(endsEarly, 90, 127);
                     },
                     notes({{30, 5, 3000},
                            {45, 17, 50},
                            {55, 40, 2500},
                            {65, 41, 2500},
                            {75, 99, 2500},
                            {88, 120, 2500},
                            {100, 130, 2500},
                            {36, 2000, 400},
                            {62, 2100, 100}}),
                     3000});
    // Four looped samples, ten keys each from 30, 40, 50 and 60, each with its own envelope. The
    // notes of 3 and 1 frames release while the attack is still running.
    cases.push_back({"attack, decay and release, zero times included", nullptr,
                     [](MInstrument& i)
                     {
                         MGroup& g = *i.groups[0];
                         // Captures the group by reference and adds one sample per call.
                         const auto envelope =
                             [&](int low, float attack, float decay, float sustain, float release)
                         {
                             MSample& s = addMemorySample(g, looped(tone(2, true, 3000), 100, 2900));
                             s.record.keyLow = low;
                             s.record.keyHigh = low + 9;
                             s.record.attack = attack;
                             s.record.decay = decay;
                             s.record.sustain = sustain;
                             s.record.release = release;
                         };
                         envelope(30, 0.0f, 0.0f, 0.0f, 0.0f);
                         envelope(40, 5.0f, 10.0f, -12.0f, 20.0f);
                         envelope(50, 0.0f, 30.0f, -40.0f, 0.0f);
                         envelope(60, 40.0f, 0.0f, -6.0f, 300.0f);
                         // Offsets on the group, added to the envelopes of all four samples.
                         g.record.attackOffset = 1.0f;
                         g.record.releaseOffset = 2.0f;
                         for (auto& s : g.samples)
                             s->updateDerived();
                     },
                     notes({{35, 0, 800},
                            {45, 3, 900},
                            {55, 9, 700},
                            {65, 11, 1200},
                            {36, 1500, 3},
                            {46, 1510, 1},
                            {56, 1600, 200},
                            {66, 1601, 2000}}),
                     4000});
    // A velocity floor and offset on the instrument, tested at velocities 1, 64 and 127. The
    // sample that ignores velocity is hit at velocity 3. A volume controller (7) sits between the
    // two runs of notes.
    cases.push_back({"velocity curves, floors and ignored velocity",
                     [](MInstrument& i)
                     {
                         i.record.velocityFloor = -30;
                         i.record.velocityOffset = 7;
                     },
                     [](MInstrument& i)
                     {
                         MGroup& g = *i.groups[0];
                         addMemorySample(g, looped(tone(2, true, 2000), 100, 1900)).record.keyHigh = 63;
                         MSample& ignoring = addMemorySample(g, looped(tone(1, true, 2000), 100, 1900));
                         ignoring.record.keyLow = 64;
                         ignoring.record.ignoreVelocity = 1;
                     },
                     notes({{50, 0, 500, 1}, {51, 20, 500, 64}, {52, 40, 500, 127}, {70, 60, 500, 3}}) +
                         Script{{700, 0xb0, 7, 100}} + notes({{53, 800, 400, 90}, {71, 810, 300, 20}}),
                     1600});
    // Each curve gets the same three notes, at the lowest, a middle and the highest velocity.
    for (int32_t curve : {velocityCurveNormal, velocityCurveWeak, velocityCurveStrong})
        cases.push_back({"velocity curve", [curve](MInstrument& i) { i.record.velocityCurve = curve; },
                         [](MInstrument& i)
                         { addMemorySample(*i.groups[0], looped(tone(2, true, 2000), 100, 1900)); },
                         notes({{60, 0, 400, 1}, {62, 10, 400, 50}, {64, 20, 400, 127}}), 600});
    // Pan set on the instrument, on each group and on each sample, with three groups sent to
    // outputs 1, 7 and 40. Only 32 output channels are rendered, which makes the last group the
    // one beyond the outputs. Controllers 10 and 8 then move pan and balance while the notes hold.
    cases.push_back({"pan of samples, groups and the instrument, and group outputs",
                     [](MInstrument& i) { i.record.pan = -0.3f; },
                     [](MInstrument& i)
                     {
                         MGroup& g = *i.groups[0];
                         g.record.pan = 0.4f;
                         g.record.output = 1;
                         addMemorySample(g, looped(tone(2, true, 2000), 100, 1900)).record.pan = -0.7f;
                         MGroup& other = *i.addGroup("other");
                         other.record.output = 7;
                         other.record.pan = -0.2f;
                         addMemorySample(other, looped(tone(1, false, 2000), 100, 1900)).record.pan = 0.9f;
                         MGroup& beyond = *i.addGroup("beyond the outputs");
                         beyond.record.output = 40;
                         addMemorySample(beyond, looped(tone(2, false, 2000), 100, 1900));
                         // The added groups are activated, as in the other cases that add groups.
                         i.activateGroup(&other);
                         i.activateGroup(&beyond);
                         for (const auto& group : i.groups)
                             for (auto& s : group->samples)
                                 s->updateDerived();
                     },
                     notes({{60, 0, 1500}, {64, 5, 1500}}) +
                         controllers(10, {{300, 0}, {600, 127}, {900, 64}}) + controllers(8, {{1000, 20}}),
                     1600,
                     {mixedBlocks},
                     32});
    // Notes that overlap (60 with 72, 67 with 69) glide with a 15 ms glide time. Controller 5
    // changes the time near the end, and the last pair overlaps again.
    for (int32_t mode : {voiceModeMono, voiceModeLegato})
        cases.push_back(
            {mode == voiceModeMono ? "glide in Mono mode" : "glide and legato in Legato mode",
             [mode](MInstrument& i)
             {
                 i.record.voiceMode = mode;
                 i.record.glideTime = 15.0f;
             },
             [](MInstrument& i) { addMemorySample(*i.groups[0], looped(tone(2, true, 3000), 100, 2900)); },
             notes({{60, 0, 900}, {72, 300, 900}, {55, 600, 300}, {67, 1500, 200}, {69, 1600, 50}}) +
                 controllers(5, {{1400, 3}, {1800, 0}}) + notes({{48, 1900, 300}, {50, 1950, 300}}),
             2600,
             {mixedBlocks, {1}}});
    // Overlapping notes 60, 64 and 67 hand over without a glide, then 40 starts on its own after
    // they end.
    cases.push_back({"legato without glide", [](MInstrument& i) { i.record.voiceMode = voiceModeLegato; },
                     [](MInstrument& i)
                     { addMemorySample(*i.groups[0], looped(tone(1, true, 3000), 100, 2900)); },
                     notes({{60, 0, 500}, {64, 100, 500}, {67, 200, 100}, {40, 900, 200}}), 1300});
    // Forty bends 61 frames apart over two held notes, controller 6 set to 12 and back to 0, and
    // then the lowest (0) and highest (16383) bend values a few frames apart.
    cases.push_back(
        {"pitch bend with its range and smoothing", nullptr,
         [](MInstrument& i) { addMemorySample(*i.groups[0], looped(tone(2, true, 3000), 100, 2900)); },
         notes({{60, 0, 3000}, {65, 500, 2000}}) + bends(3, 40, 61) +
             controllers(6, {{1200, 12}, {1300, 0}}) + Script{{2600, 0xe0, 0, 0}, {2650, 0xe0, 127, 127}},
         3000});
    // The LFO on each destination and shape, its depth from each source.
    const std::pair<int32_t, int32_t> destinationShapes[] = {
        {lfoDestinationNone, lfoShapeTriangle},     {lfoDestinationPitch, lfoShapeTriangle},
        {lfoDestinationPitch, lfoShapeSin},         {lfoDestinationPitch, lfoShapeSquare},
        {lfoDestinationPitch, lfoShapeExponent},    {lfoDestinationExpression, lfoShapeSaw},
        {lfoDestinationExpression, lfoShapeSquare}, {lfoDestinationPan, lfoShapeExponent},
        {lfoDestinationPan, lfoShapeTriangle},      {lfoDestinationPan, lfoShapeSin}};
    for (const auto& [destination, shape] : destinationShapes)
    {
        // Derived from the two constants so that the pairs spread over depth sources 0 to 4
        // without a table of their own.
        const int32_t source = (destination + shape) % 5;
        cases.push_back({"LFO destination, shape and depth source",
                         [=](MInstrument& i)
                         {
                             i.record.lfoDestination = destination;
                             i.record.lfoShape = shape;
                             i.record.lfoDepthSource = source;
                             i.record.lfoRate = 40.0f;
                             i.record.lfoDepth = 0.6f;
                         },
                         [](MInstrument& i)
                         { addMemorySample(*i.groups[0], looped(tone(2, true, 3000), 100, 2900)); },
                         notes({{60, 0, 1500, 90}, {67, 300, 1200, 30}}) +
                             controllers(1, {{100, 127}, {700, 0}, {900, 64}}) +
                             Script{{400, 0xa0, 60, 100}, {1000, 0xa0, 60, 0}},
                         1800});
    }
    // Two voices against up to five overlapping notes across two groups, so new notes must take
    // voices from held ones. Controller 123 at frame 1500 precedes two new notes.
    cases.push_back({"steals with the fast fade, waiting notes and their cancelling",
                     [](MInstrument& i) { i.record.polyphony = 2; },
                     [](MInstrument& i)
                     {
                         MGroup& g = *i.groups[0];
                         addMemorySample(g, looped(tone(2, true, 3000), 100, 2900)).record.keyHigh = 63;
                         MGroup& other = *i.addGroup("other pair");
                         other.record.output = 2;
                         other.record.keyLow = 64;
                         addMemorySample(other, looped(tone(1, false, 3000), 100, 2900));
                         i.activateGroup(&other);
                     },
                     notes({{60, 0, 2000},
                            {62, 10, 2000},
                            {70, 20, 2000},
                            {61, 25, 2000},
                            {72, 30, 10},
                            {50, 200, 900},
                            {75, 201, 900},
                            {52, 203, 900},
                            {53, 300, 1},
                            {54, 301, 1}}) +
                         controllers(123, {{1500, 0}}) + notes({{66, 1510, 300}, {55, 1511, 300}}),
                     2200,
                     {mixedBlocks, {64}},
                     32});
    // The pedal values 64 and 63 sit on either side of the middle of the controller's range. Notes
    // start and end while the pedal is down, half down and up.
    cases.push_back({"sustain pedal", nullptr,
                     [](MInstrument& i)
                     { addMemorySample(*i.groups[0], looped(tone(2, true, 3000), 100, 2900)); },
                     controllers(64, {{50, 127}, {700, 64}, {900, 63}, {1200, 100}, {1500, 0}}) +
                         notes({{60, 0, 200}, {64, 100, 100}, {67, 800, 50}, {69, 1300, 10}}),
                     2200});
    // The first group cycles between two samples in choke group 4. A release group sounds on
    // note-offs with a fade. A stack group plays both of its samples, and a random group from key
    // 70 draws from the per-block seed set in firstDifference.
    cases.push_back(
        {"release triggers, chokes, stacks and round robin",
         nullptr,
         [](MInstrument& i)
         {
             MGroup& g = *i.groups[0];
             g.record.selection = selectionRoundRobin;
             addMemorySample(g, looped(tone(2, true, 3000), 100, 2900)).record.chokeGroup = 4;
             addMemorySample(g, tone(1, true, 500)).record.chokeGroup = 4;
             MGroup& release = *i.addGroup("release");
             release.record.releaseTrigger = 1;
             release.record.releaseTriggerFade = 30.0f;
             addMemorySample(release, tone(2, false, 800));
             MGroup& stack = *i.addGroup("stack");
             stack.record.selection = selectionStack;
             stack.record.output = 1;
             addMemorySample(stack, tone(1, true, 900));
             addMemorySample(stack, looped(tone(2, true, 900), 10, 890));
             MGroup& random = *i.addGroup("random");
             random.record.selection = selectionRandomRobin;
             random.record.keyLow = 70;
             addMemorySample(random, tone(1, true, 400));
             addMemorySample(random, tone(2, true, 400));
             i.activateGroup(&release);
             i.activateGroup(&stack);
             i.activateGroup(&random);
         },
         notes({{60, 0, 300}, {62, 100, 300}, {64, 200, 20}, {72, 400, 300}, {74, 420, 300}, {61, 900, 800}}),
         2000,
         {mixedBlocks},
         4});
    // A +12 volume on a looped stereo tone, with three notes together, drives the output past full
    // scale. Volume (7), expression (11) and reverb send (91) then move while they sound.
    cases.push_back(
        {"volume, expression, reverb and clipping at 48 kHz",
         [](MInstrument& i)
         {
             i.setSampleRate(48000.0f);
             i.record.reverbLevel = 0.5f;
         },
         [](MInstrument& i)
         {
             // A single +12 sample that all three notes share, so clipping depends on the notes
             // summing.
             MSample& loud = addMemorySample(*i.groups[0], looped(tone(2, true, 3000), 100, 2900));
             loud.record.volume = 12.0f;
             loud.updateDerived();
         },
         notes({{60, 0, 2500}, {72, 50, 2500}, {48, 60, 2500}}) + controllers(7, {{500, 20}, {800, 127}}) +
             controllers(11, {{900, 10}, {1200, 127}}) + controllers(91, {{1300, 0}, {1700, 127}}),
         2600});
    // Events at every offset of a block, one after another, and a block's worth of events at once.
    Script dense;
    // Every third frame, switching between note-on and note-off by the frame's parity. For example
    // frame 0 gives a note-on for key 48, and frame 3 a note-off for key 51.
    for (int frame = 0; frame < 1200; frame += 3)
        dense.push_back({frame, static_cast<uint8_t>(frame % 2 == 0 ? 0x90 : 0x80),
                         static_cast<uint8_t>(48 + frame % 24), 100});
    // A bend every seven frames from frame 1; both data bytes are taken modulo 128 and 97, so they
    // stay within seven bits.
    for (int frame = 1; frame < 1200; frame += 7)
        dense.push_back({frame, 0xe0, static_cast<uint8_t>(frame % 128), static_cast<uint8_t>(frame % 97)});
    // Six voices for the stream of note-ons, rendered in mixed blocks and in fixed blocks of 1, 3,
    // 128 and 2048 frames.
    cases.push_back({"events at every offset",
                     [](MInstrument& i) { i.record.polyphony = 6; },
                     [](MInstrument& i)
                     { addMemorySample(*i.groups[0], looped(tone(2, true, 2000), 100, 1900)); },
                     dense,
                     1500,
                     {mixedBlocks, {1}, {3}, {128}, {2048}}});
    return cases;
}
} // namespace

// Parameterised by kernel choice. The choice is process-wide state set in SetUp and reset in
// TearDown.
class BlockRenderExactness : public ::testing::TestWithParam<kernels::KernelChoice>
{
protected:
    // The best choice is only run where AVX-512 exists, so that its run reaches the AVX-512
    // interpolation rather than repeating AVX2.
    void SetUp() override
    {
        if (GetParam() == kernels::KernelChoice::avx2 && !kernels::avx2Available())
            GTEST_SKIP() << "this processor has no AVX2";
        if (GetParam() == kernels::KernelChoice::best && !kernels::avx512Available())
            GTEST_SKIP() << "this processor has no AVX-512";
        kernels::chooseKernels(GetParam());
    }

    // Restores the default, so tests that run later are not left on a narrower kernel set.
    void TearDown() override { kernels::chooseKernels(kernels::KernelChoice::best); }

    // Each pattern builds two fresh instruments inside firstDifference, so the patterns never
    // share state.
    void expectExact(const Case& c)
    {
        for (const BlockPattern& pattern : c.blocks)
            EXPECT_EQ(firstDifference(c, pattern), "")
                << c.what << ", blocks of "
                << (pattern.size() == 1 ? std::to_string(pattern[0]) : "mixed sizes");
    }
};

TEST_P(BlockRenderExactness, VoicesInMemoryRenderAsSampleBySample)
{
    // Every memory case runs under the kernel choice of this instantiation; a failure names the
    // case and continues with the rest.
    for (const Case& c : memoryCases())
        expectExact(c);
}

TEST_P(BlockRenderExactness, StreamingVoicesRenderAsSampleBySampleAcrossTheirBuffers)
{
    TempFolder folder;
    // Four WAV files for streaming: stereo with no loop, mono with a 36-frame loop, stereo looped
    // over most of its frames, and stereo at 22050.
    const std::string stereo = writeTone(folder, "stereo.wav", 2, 9000);
    const std::string mono = writeTone(folder, "mono.wav", 1, 9000, pack::WavLoop{2000, 2036});
    const std::string loopedStereo = writeTone(folder, "looped.wav", 2, 6000, pack::WavLoop{100, 4999});
    const std::string slow = writeTone(folder, "slow.wav", 2, 5000, {}, 22050);

    struct Streaming
    {
        int bufferFrames;
        uint32_t sixteenBit;
        int32_t interpolation;
        // The LFO on the pitch and levels that decay to their sustain: steady voices whose read
        // steps and gains move on every sample while they cross their buffers.
        bool modulated = false;
    };
    // Buffer lengths of 64, 100, 257 and 1000 frames, crossed with both sample formats and all
    // three kernels. The last two add modulation.
    const Streaming variants[] = {{64, 1, interpolationHigh},       {100, 0, interpolationMid},
                                  {1000, 1, interpolationLow},      {257, 1, interpolationHigh},
                                  {64, 1, interpolationHigh, true}, {100, 0, interpolationLow, true}};
    for (const Streaming& v : variants)
    {
        // The groups lambda captures the file paths and the variant by reference; both outlive the
        // expectExact call below.
        Case c{"streaming voices",
               [v](MInstrument& i)
               {
                   i.record.diskStreaming = 1;
                   i.record.streamBufferFrames = v.bufferFrames;
                   i.record.sixteenBit = v.sixteenBit;
                   i.record.interpolation = v.interpolation;
                   i.record.polyphony = 5;
                   if (v.modulated)
                   {
                       i.record.lfoDestination = lfoDestinationPitch;
                       i.record.lfoDepthSource = lfoDepthSourceNone;
                       i.record.lfoShape = lfoShapeSin;
                       i.record.lfoRate = 9.0f;
                       i.record.lfoDepth = 0.4f;
                   }
               },
               [&](MInstrument& i)
               {
                   MGroup& g = *i.groups[0];
                   int low = 0;
                   // The files take bands of 25 keys from 0, each with its root twelve keys into
                   // the band. For example key 12 plays stereo.wav at its root, and key 90 plays
                   // slow.wav three keys above its root.
                   for (const std::string& path : {stereo, mono, loopedStereo, slow})
                   {
                       auto s = sampleFromWave(i, path);
                       // A failed load records a fatal failure and returns from this lambda, so
                       // the later files are not added.
                       ASSERT_TRUE(s->loaded);
                       s->record.keyLow = low;
                       s->record.keyHigh = low + 24;
                       s->record.rootKey = low + 12;
                       s->record.velocityHigh = 127;
                       s->record.release = 5.0f;
                       if (v.modulated)
                       {
                           s->record.decay = 40.0f;
                           s->record.sustain = -9.0f;
                       }
                       low += 25;
                       g.addSample(std::move(s));
                   }
               },
               notes({{12, 0, 3000},
                      {30, 3, 3000},
                      {40, 20, 2500},
                      {60, 40, 2500},
                      {90, 77, 3000},
                      {14, 2500, 500},
                      {38, 2600, 300},
                      {60, 3100, 400},
                      {70, 3150, 300},
                      {84, 3160, 300}}) +
                   bends(500, 20, 97),
               4000,
               {mixedBlocks, {64}},
               2};
        // The label printed with any difference from this variant.
        c.what = "streaming voices, by buffer size and format";
        expectExact(c);
    }
}

// Runs every test of the fixture once per kernel choice, named Portable, Avx2 and Avx512.
INSTANTIATE_TEST_SUITE_P(Kernels, BlockRenderExactness,
                         ::testing::Values(kernels::KernelChoice::portable, kernels::KernelChoice::avx2,
                                           kernels::KernelChoice::best),
                         [](const ::testing::TestParamInfo<kernels::KernelChoice>& param)
                         {
                             switch (param.param)
                             {
                             case kernels::KernelChoice::portable:
                                 return "Portable";
                             case kernels::KernelChoice::avx2:
                                 return "Avx2";
                             // Covers the best choice, which SetUp only lets run where AVX-512
                             // exists.
                             default:
                                 return "Avx512";
                             }
                         });

// The clip runs over whole spans with the AVX2 kernels; every kind of value, at every place in a
// run of eight and in the tail, must come out as the one-value clip gives it.
TEST(ClipKernel, AgreesWithTheOneValueClipToTheBit)
{
    if (!kernels::avx2Available())
        GTEST_SKIP() << "this processor has no AVX2";
    const float inf = std::numeric_limits<float>::infinity();
    // Sixteen kinds: both zeros, values inside the range, exactly plus and minus one, the next
    // float past each, a large and a huge value, both infinities, NaNs of both signs, the smallest
    // denormal and the negative smallest normal.
    const std::vector<float> kinds{0.0f,
                                   -0.0f,
                                   0.25f,
                                   -0.75f,
                                   1.0f,
                                   -1.0f,
                                   std::nextafter(1.0f, 2.0f),
                                   std::nextafter(-1.0f, -2.0f),
                                   37.5f,
                                   -1e30f,
                                   inf,
                                   -inf,
                                   std::numeric_limits<float>::quiet_NaN(),
                                   -std::numeric_limits<float>::quiet_NaN(),
                                   std::numeric_limits<float>::denorm_min(),
                                   -std::numeric_limits<float>::min()};
    // Clips starting from index 0 and from 3. Values before the start must come back untouched.
    for (int from : {0, 3})
        for (size_t shift = 0; shift < kinds.size(); ++shift)
        {
            // 27 values, more than three runs of eight, so a tail is left over after the full
            // runs.
            std::vector<float> values(kinds.size() + 11);
            for (size_t k = 0; k < values.size(); ++k)
                values[k] = kinds[(k + shift) % kinds.size()];
            std::vector<float> clipped = values;
            kernels::clipAvx2(clipped.data(), from, static_cast<int32_t>(values.size()));
            for (size_t k = 0; k < values.size(); ++k)
            {
                // The expected value is the input unchanged before `from`, and the one-value clip
                // of it from `from` on.
                const float want = static_cast<int>(k) < from ? values[k] : kernels::clipped(values[k]);
                // Compared as bit strings, so NaNs with the same bits agree while +0 and -0
                // differ.
                EXPECT_EQ(bits(clipped[k]), bits(want)) << "clipping " << bits(values[k]) << " at " << k;
            }
        }
}
