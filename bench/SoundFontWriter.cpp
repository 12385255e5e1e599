/*
 * Builds a minimal SoundFont 2 file in memory from the looped sound and writes it to disk. The
 * file is a RIFF sfbk holding INFO, an sdta with both channels stored as consecutive mono samples,
 * and a pdta with one preset pointing to one instrument. That instrument has one panned, looped
 * zone per channel, and the two channels are linked. RiffWriter accumulates the bytes
 * little-endian. Each beginChunk or beginList must be closed by end in reverse order, because end
 * patches in the size of what was written since. The offsets in writeSampleHeaders must match the
 * layout that writeSampleData produces.
 */
#include "SoundFontWriter.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace bench
{
namespace
{
// Generator operators and sample types of the SoundFont 2 format.
constexpr uint16_t generatorPan = 17;
constexpr uint16_t generatorSustainVolEnv = 37;
constexpr uint16_t generatorInstrument = 41;
constexpr uint16_t generatorSampleId = 53;
constexpr uint16_t generatorSampleModes = 54;
constexpr uint16_t sampleModeLoopContinuously = 1;
constexpr uint16_t sampleTypeRight = 2;
constexpr uint16_t sampleTypeLeft = 4;

// Pan is in tenths of a percent, so -500 is hard left and 500 is hard right.
constexpr int16_t panLeft = -500;
constexpr int16_t panRight = 500;

// The format asks for this many zero points after every sample, for interpolators reading past
// its end.
constexpr size_t zeroPointsAfterSample = 46;
// Names are fixed 20-byte fields; name() keeps at most 19 characters so a zero always ends them.
constexpr size_t nameBytes = 20;
constexpr size_t modulatorRecordBytes = 10;

// Little-endian RIFF writing; chunk sizes are patched in when a chunk ends.
class RiffWriter
{
public:
    void fourCC(const char* id) { bytes.insert(bytes.end(), id, id + 4); }

    void u8(uint8_t value) { bytes.push_back(value); }

    // Low byte first: 0x1234 is written as 34 12.
    void u16(uint16_t value)
    {
        u8(static_cast<uint8_t>(value & 0xFF));
        u8(static_cast<uint8_t>(value >> 8));
    }

    void s16(int16_t value) { u16(static_cast<uint16_t>(value)); }

    // 88200 (0x15888) is written as 88 58 01 00.
    void u32(uint32_t value)
    {
        u16(static_cast<uint16_t>(value & 0xFFFF));
        u16(static_cast<uint16_t>(value >> 16));
    }

    // "EOS" is written as its 3 bytes followed by 17 zeros.
    void name(const char* text)
    {
        const size_t length = std::min(std::strlen(text), nameBytes - 1);
        bytes.insert(bytes.end(), text, text + length);
        bytes.insert(bytes.end(), nameBytes - length, 0);
    }

    void zeros(size_t count) { bytes.insert(bytes.end(), count, 0); }

    // Returns the offset of the size placeholder, which must be passed to end.
    size_t beginChunk(const char* id)
    {
        fourCC(id);
        const size_t sizeAt = bytes.size();
        u32(0);
        return sizeAt;
    }

    size_t beginList(const char* form, const char* type)
    {
        const size_t sizeAt = beginChunk(form);
        fourCC(type);
        return sizeAt;
    }

    // The size counts only the bytes after the size field. An odd size gets a pad byte after
    // patching, so the pad is left out of this chunk's size but falls within its parent's.
    void end(size_t sizeAt)
    {
        const auto size = static_cast<uint32_t>(bytes.size() - sizeAt - 4);
        for (size_t i = 0; i < 4; ++i)
            bytes[sizeAt + i] = static_cast<uint8_t>(size >> (8 * i));
        if (size % 2 != 0)
            u8(0);
    }

    std::vector<uint8_t> bytes;
};

void writeInfo(RiffWriter& w)
{
    const size_t info = w.beginList("LIST", "INFO");
    const size_t version = w.beginChunk("ifil");
    // Format version 2.01.
    w.u16(2);
    w.u16(1);
    w.end(version);
    const size_t title = w.beginChunk("INAM");
    const char text[] = "Vornel benchmark loop";
    // The loop includes the array's terminating zero, so 22 bytes are written and no pad is
    // needed.
    for (char c : text)
        w.u8(static_cast<uint8_t>(c));
    w.end(title);
    w.end(info);
}

void writeSampleData(RiffWriter& w, const LoopedSound& sound)
{
    const size_t sdta = w.beginList("LIST", "sdta");
    const size_t smpl = w.beginChunk("smpl");
    // Left comes first at point 0, then right, each followed by 46 zero points; this fixes the
    // stride used in writeSampleHeaders.
    for (const auto* channel : {&sound.left, &sound.right})
    {
        for (int16_t value : *channel)
            w.s16(value);
        // Two bytes per point.
        w.zeros(2 * zeroPointsAfterSample);
    }
    w.end(smpl);
    w.end(sdta);
}

struct Generator
{
    uint16_t operation;
    int16_t amount;
};

// Each record is 4 bytes; four zero bytes add the terminal record.
void writeGenerators(RiffWriter& w, const char* id, const std::vector<Generator>& generators)
{
    const size_t chunk = w.beginChunk(id);
    for (const Generator& g : generators)
    {
        w.u16(g.operation);
        w.s16(g.amount);
    }
    w.zeros(4);
    w.end(chunk);
}

// Zones start at the given generator indices; the list ends with the terminal zone.
void writeBags(RiffWriter& w, const char* id, const std::vector<uint16_t>& firstGenerators)
{
    // Each record is a generator index plus a modulator index of 0, since no modulators are
    // written.
    const size_t chunk = w.beginChunk(id);
    for (uint16_t first : firstGenerators)
    {
        w.u16(first);
        w.u16(0);
    }
    w.end(chunk);
}

// A single all-zero terminal modulator record.
void writeNoModulators(RiffWriter& w, const char* id)
{
    const size_t chunk = w.beginChunk(id);
    w.zeros(modulatorRecordBytes);
    w.end(chunk);
}

void writePresets(RiffWriter& w)
{
    const size_t phdr = w.beginChunk("phdr");
    // The EOP terminal record's bag index 1 marks where the first preset's zones end, so that
    // preset has one zone, bag 0.
    for (const auto& [presetName, bag] : {std::pair{"Looped", 0}, std::pair{"EOP", 1}})
    {
        w.name(presetName);
        w.u16(0); // preset number
        w.u16(0); // bank
        w.u16(static_cast<uint16_t>(bag));
        w.zeros(12); // library, genre, morphology
    }
    w.end(phdr);
    writeBags(w, "pbag", {0, 1});
    writeNoModulators(w, "pmod");
    // Instrument 0 is "Looped stereo".
    writeGenerators(w, "pgen", {{generatorInstrument, 0}});
}

void writeInstruments(RiffWriter& w)
{
    const size_t inst = w.beginChunk("inst");
    // The EOI bag index 2 gives the instrument bags 0 and 1, one per channel.
    for (const auto& [instrumentName, bag] : {std::pair{"Looped stereo", 0}, std::pair{"EOI", 2}})
    {
        w.name(instrumentName);
        w.u16(static_cast<uint16_t>(bag));
    }
    w.end(inst);

    // The sustain level is the full level, so held notes keep sounding; the sample ID comes last
    // in its zone, as the format requires.
    std::vector<Generator> generators;
    // Four generators per channel: zone 0 uses generators 0–3 and zone 1 uses 4–7, with the
    // terminal record at 8, matching ibag {0, 4, 8}.
    for (int16_t channel = 0; channel < 2; ++channel)
    {
        generators.push_back({generatorPan, channel == 0 ? panLeft : panRight});
        generators.push_back({generatorSustainVolEnv, 0});
        generators.push_back({generatorSampleModes, sampleModeLoopContinuously});
        // The sample ID equals the channel: header 0 is left, header 1 is right.
        generators.push_back({generatorSampleId, channel});
    }
    writeBags(w, "ibag", {0, 4, 8});
    writeNoModulators(w, "imod");
    writeGenerators(w, "igen", generators);
}

void writeSampleHeaders(RiffWriter& w)
{
    const size_t shdr = w.beginChunk("shdr");
    const auto frames = static_cast<uint32_t>(LoopedSound::frames);
    // The stride is 88200 + 46 = 88246, so the right channel starts at point 88246.
    const auto stride = static_cast<uint32_t>(LoopedSound::frames + zeroPointsAfterSample);
    for (uint32_t channel = 0; channel < 2; ++channel)
    {
        const uint32_t start = channel * stride;
        w.name(channel == 0 ? "Looped left" : "Looped right");
        w.u32(start);
        // End is one past the last point. The loop points are offset by start, so the right
        // channel loops over 89246..175446.
        w.u32(start + frames);
        w.u32(start + LoopedSound::loopStart);
        w.u32(start + LoopedSound::loopEnd);
        w.u32(LoopedSound::sampleRate);
        w.u8(LoopedSound::rootKey);
        w.u8(0);                                   // pitch correction
        // The link points across: left (0) links to 1, right (1) links to 0.
        w.u16(static_cast<uint16_t>(1 - channel)); // the other channel's sample
        w.u16(channel == 0 ? sampleTypeLeft : sampleTypeRight);
    }
    // The terminal record is a 20-byte name plus 26 zeros, the full 46 bytes of a header.
    w.name("EOS");
    w.zeros(26);
    w.end(shdr);
}
} // namespace

std::vector<uint8_t> soundFontBytes(const LoopedSound& sound)
{
    RiffWriter w;
    const size_t riff = w.beginList("RIFF", "sfbk");
    writeInfo(w);
    writeSampleData(w, sound);
    const size_t pdta = w.beginList("LIST", "pdta");
    // Presets, then instruments, then sample headers; the format requires the pdta subchunks in
    // this order.
    writePresets(w);
    writeInstruments(w);
    writeSampleHeaders(w);
    w.end(pdta);
    w.end(riff);
    return w.bytes;
}

// Returns false when the file cannot be opened or fully written, since a failed stream stays false
// after flush.
bool writeSoundFont(const std::string& path, const LoopedSound& sound)
{
    const std::vector<uint8_t> bytes = soundFontBytes(sound);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}
} // namespace bench
