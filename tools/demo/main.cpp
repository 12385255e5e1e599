// vornel-demo: makes the demo instrument from synthesised audio, and the MIDI phrase that plays it.
//
//   vornel-demo OUTPUT_FOLDER [FACE_FOLDER]
//
// writes OUTPUT_FOLDER/Demo.vrq (audio embedded, so the one file is the whole instrument),
// OUTPUT_FOLDER/phrase.mid, and the WAV files it was made from in OUTPUT_FOLDER/samples. The
// instrument's player face is FACE_FOLDER/DemoFace.png under FACE_FOLDER/DemoLayout.xml (both made
// by vornel-facegen); without FACE_FOLDER it shows the built-in face.

#include "DemoSounds.h"
#include "MidiPhrase.h"

#include "tools/pack/InstrumentWriter.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{
namespace fs = std::filesystem;

constexpr int keySwitchKeys = 24;   // C1 selects the keys
constexpr int keySwitchPlucks = 26; // D1 selects the plucked strings

struct Zone
{
    int root;
    int keyLow;
    int keyHigh;
};

constexpr Zone toneZones[] = {{48, 36, 53}, {60, 54, 65}, {72, 66, 96}};

bool addSample(pack::GroupEntry& group, const fs::path& wav, const demo::Tone& tone, int keyLow, int keyHigh,
               int velocityLow, int velocityHigh, float release, int32_t loopMode)
{
    if (!pack::writeWav(wav.string(), tone.audio))
        return false;
    pack::SampleEntry sample;
    sample.wavPath = wav.string();
    if (!pack::sampleRecordForSound(sample.wavPath, sample.record))
        return false;
    sample.record.keyLow = keyLow;
    sample.record.keyHigh = keyHigh;
    sample.record.velocityLow = velocityLow;
    sample.record.velocityHigh = velocityHigh;
    sample.record.fineTune = tone.fineTune;
    sample.record.attack = 2.0f;
    sample.record.release = release;
    sample.record.loopMode = loopMode;
    group.samples.push_back(sample);
    return true;
}

bool readFile(const fs::path& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool readFace(const fs::path& folder, pack::InstrumentDescription& instrument)
{
    std::string picture;
    if (!readFile(folder / "DemoFace.png", picture) ||
        !readFile(folder / "DemoLayout.xml", instrument.layoutXml))
        return false;
    instrument.faceImage.assign(picture.begin(), picture.end());
    return true;
}

int fail(const std::string& message)
{
    std::fprintf(stderr, "vornel-demo: %s\n", message.c_str());
    return 1;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3)
    {
        std::fprintf(stderr, "usage: vornel-demo OUTPUT_FOLDER [FACE_FOLDER]\n");
        return 2;
    }
    const fs::path folder = argv[1];
    const fs::path samples = folder / "samples";
    std::error_code error;
    fs::create_directories(samples, error);
    if (error)
        return fail("cannot create " + samples.string());

    pack::InstrumentDescription instrument;
    instrument.name = "Vornel Demo";
    instrument.vendor = "Vornel";
    instrument.audioEmbedded = true;
    // The sounds are short: they play from memory, with room for chords and release tails.
    instrument.record.diskStreaming = instrument.record.storedDiskStreaming = 0;
    instrument.record.polyphony = instrument.record.storedPolyphony = 64;
    instrument.record.reverbLevel = 0.15f;
    // The modulation wheel (the face's vibrato knob) sways the pitch up to a semitone either way.
    instrument.record.lfoShape = lfoShapeSin;
    instrument.record.lfoDestination = lfoDestinationPitch;
    instrument.record.lfoDepthSource = lfoDepthSourceModWheel;
    instrument.record.lfoRate = 5.5f;
    instrument.record.lfoDepth = 0.0f;
    if (argc == 3 && !readFace(argv[2], instrument))
        return fail(std::string("cannot read the demo's face in ") + argv[2]);

    pack::GroupEntry keys;
    keys.name = "Soft Keys";
    keys.record = pack::defaultGroupRecord();
    keys.record.activation = activationNote;
    keys.record.activationNote = keySwitchKeys;
    for (const Zone& zone : toneZones)
        for (const bool bright : {false, true})
        {
            const fs::path wav =
                samples / ("keys-" + std::to_string(zone.root) + (bright ? "-hard" : "-soft") + ".wav");
            if (!addSample(keys, wav, demo::sustainedTone(zone.root, bright), zone.keyLow, zone.keyHigh,
                           bright ? 80 : 1, bright ? 127 : 79, 350.0f, loopModeLoop))
                return fail("cannot write " + wav.string());
        }

    pack::GroupEntry plucks;
    plucks.name = "Bright Pluck";
    plucks.record = pack::defaultGroupRecord();
    plucks.record.activation = activationNote;
    plucks.record.activationNote = keySwitchPlucks;
    plucks.record.selection = selectionRoundRobin;
    for (int variation = 0; variation < 3; ++variation)
    {
        const fs::path wav = samples / ("pluck-60-" + std::to_string(variation + 1) + ".wav");
        if (!addSample(plucks, wav, demo::pluckedString(60, variation), 36, 96, 1, 127, 400.0f,
                       loopModeOneShot))
            return fail("cannot write " + wav.string());
    }

    instrument.groups = {keys, plucks};

    std::string writeError;
    const fs::path output = folder / "Demo.vrq";
    if (!pack::writeInstrument(instrument, output.string(), writeError))
        return fail(writeError);
    const fs::path phrase = folder / "phrase.mid";
    if (!demo::writePhrase(phrase.string()))
        return fail("cannot write " + phrase.string());
    return 0;
}
