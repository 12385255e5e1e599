// Seeds of the readers of files: instruments, WAV files, embedded entries and descriptions.

#include "Seeds.h"

#include "harness/ScratchFolder.h"
#include "support/FileBuilders.h"

#include "files/MEmbeddedSoundFile.h"
#include "tools/pack/InstrumentWriter.h"
#include "tools/pack/WavWriter.h"

using testfiles::Bytes;

namespace
{
pack::SampleEntry sampleOf(const std::string& wav)
{
    pack::SampleEntry sample;
    sample.wavPath = wav;
    // sampleRecordForSound fills the record for the WAV at wav. The callers pass paths from
    // ScratchFolder::get, whose constructor has already written those files.
    pack::sampleRecordForSound(wav, sample.record);
    return sample;
}

pack::GroupEntry groupOf(const std::string& name, const std::vector<std::string>& wavs)
{
    // Starts from defaultGroupRecord with no samples, then adds the samples in the order of wavs.
    pack::GroupEntry group{name, pack::defaultGroupRecord(), {}};
    for (const auto& wav : wavs)
        group.samples.push_back(sampleOf(wav));
    return group;
}

pack::InstrumentDescription instrumentOf(bool embedded, bool sixteenBit, bool streamed)
{
    const ScratchFolder& scratch = ScratchFolder::get();
    pack::InstrumentDescription instrument;
    instrument.name = "Seed";
    instrument.vendor = "Vornel";
    instrument.audioEmbedded = embedded;
    // Each setting goes into both its live field and its stored field, so the two copies in the
    // file agree.
    instrument.record.sixteenBit = instrument.record.storedSixteenBit = sixteenBit ? 1 : 0;
    instrument.record.diskStreaming = instrument.record.storedDiskStreaming = streamed ? 1 : 0;
    instrument.record.streamBufferFrames = instrument.record.storedStreamBufferFrames = 64;
    instrument.record.polyphony = instrument.record.storedPolyphony = 8;
    instrument.layoutXml = "<Player/>";
    // a.wav sits in both groups, so the two groups share one sample file. Every path is an
    // absolute path in the scratch folder.
    instrument.groups = {groupOf("One", {scratch.path("a.wav"), scratch.path("b.wav")}),
                         groupOf("Two", {scratch.path("sub/c.wav"), scratch.path("a.wav")})};
    return instrument;
}

// Every activation and selection, chokes, a release trigger, outputs, loops, texts and a list.
pack::InstrumentDescription everyKindOfGroup()
{
    const ScratchFolder& scratch = ScratchFolder::get();
    pack::InstrumentDescription instrument = instrumentOf(true, true, false);
    instrument.extraText = "Extra";
    instrument.list = {"first", "second"};
    instrument.formatVersion = 100;
    instrument.record.lfoDestination = lfoDestinationPitch;
    instrument.record.lfoDepth = 0.5f;
    instrument.record.reverbLevel = 0.3f;
    instrument.groups.clear();
    // One group for each activation value from activationAlways to activationManual. A group with
    // activation 3 would get selection 3, note 27, channel 3, program 3 and output 6.
    for (int32_t activation = activationAlways; activation <= activationManual; ++activation)
    {
        pack::GroupEntry group = groupOf("Group " + std::to_string(activation),
                                         {scratch.path("b.wav"), scratch.path("sub/c.wav")});
        group.record.activation = activation;
        // Cycles through 0, 1, 2 and 3 as activation rises.
        group.record.selection = activation % 4;
        group.record.activationNote = 24 + activation;
        group.record.activationChannel = activation;
        group.record.activationValueLow = 64;
        group.record.activationValueHigh = 127;
        group.record.activationProgram = activation;
        // Only the group whose activation is activationChannel gets a release trigger.
        group.record.releaseTrigger = activation == activationChannel ? 1 : 0;
        group.record.output = activation * 2;
        // In every group b.wav loops and c.wav plays once in choke group 1. Each group therefore
        // has both loop modes, and the choke group is shared across all groups.
        group.samples[0].record.loopMode = loopModeLoop;
        group.samples[1].record.loopMode = loopModeOneShot;
        group.samples[1].record.chokeGroup = 1;
        instrument.groups.push_back(group);
    }
    return instrument;
}

std::vector<uint8_t> written(const pack::InstrumentDescription& instrument)
{
    // Written where the target reads its input, so that paths stored beside it name the same files.
    const std::string path = ScratchFolder::get().path("input.vrq");
    std::string error;
    // A description that cannot be written becomes an empty vector rather than ending the seeding.
    if (!pack::writeInstrument(instrument, path, error))
        return {};
    // Read back from disk, so the seed holds exactly the bytes the writer produced.
    return fileBytes(path);
}

pack::WavAudio tinyAudio(int channels, int bits, int frames = 16)
{
    pack::WavAudio audio = testfiles::rampAudio(static_cast<uint64_t>(frames), channels, bits);
    return audio;
}

std::vector<uint8_t> pcm16(int channels, int frames)
{
    std::vector<uint8_t> bytes = pack::encodeWav(tinyAudio(channels, 16, frames));
    // Drops the first 44 bytes, the size of a RIFF, fmt and data header with nothing between them,
    // keeping only the sample bytes for a hand-built data chunk. Here 16 mono frames give 32
    // bytes.
    return {bytes.begin() + 44, bytes.end()};
}

std::vector<uint8_t> embeddedEntry(uint8_t position, int32_t bytesPerSample, int32_t channels, int64_t frames)
{
    Bytes b;
    b.u8(position);
    // Pads so the header starts at offset position: for 8, the byte 8 is followed by 7 zeros. For
    // 0 or 1 nothing is added, and the header follows the first byte.
    if (position > 1)
        b.zeros(position - 1u);
    EmbeddedSoundHeader header{bytesPerSample, 44100, channels, 0, frames};
    b.fixed(header);
    for (int64_t i = 0; i < frames * channels; ++i)
    {
        if (bytesPerSample == 2)
            b.u16(static_cast<uint16_t>(i * 300));
        else
            b.fixed(static_cast<float>(i) / static_cast<float>(frames * channels));
    }
    return b.data;
}
} // namespace

void writeInstrumentSeeds(SeedFolder& out)
{
    // The flags are embedded, sixteenBit and streamed. With the first flag false the audio is not
    // embedded, and the file refers to the scratch WAVs by path.
    out.add("beside-16bit.vrq", written(instrumentOf(false, true, false)));
    out.add("beside-float-streamed.vrq", written(instrumentOf(false, false, true)));
    out.add("embedded-16bit.vrq", written(instrumentOf(true, true, false)));
    out.add("embedded-float.vrq", written(instrumentOf(true, false, false)));
    out.add("embedded-streamed.vrq", written(instrumentOf(true, true, true)));
    out.add("every-kind-of-group.vrq", written(everyKindOfGroup()));

    pack::InstrumentDescription withFace = instrumentOf(true, true, false);
    // Uses the picture and layout bytes that the scratch folder wrote.
    withFace.faceImage = fileBytes(ScratchFolder::get().path("face.gif"));
    const std::vector<uint8_t> layout = fileBytes(ScratchFolder::get().path("layout.xml"));
    withFace.layoutXml.assign(layout.begin(), layout.end());
    out.add("face-and-layout.vrq", written(withFace));

    pack::InstrumentDescription missing = instrumentOf(false, true, false);
    // Only the path changes: the sample's record still holds what sampleOf made for a.wav, while
    // gone.wav is never written.
    missing.groups[0].samples[0].wavPath = ScratchFolder::get().path("gone.wav");
    out.add("missing-sample.vrq", written(missing));
}

void writeWavSeeds(SeedFolder& out)
{
    // Eight files, four bit depths by one and two channels, named like pcm24-2ch.wav, each with
    // tinyAudio's default of 16 frames.
    for (int bits : {8, 16, 24, 32})
        for (int channels : {1, 2})
            out.add("pcm" + std::to_string(bits) + "-" + std::to_string(channels) + "ch.wav",
                    pack::encodeWav(tinyAudio(channels, bits)));

    pack::WavAudio looped = tinyAudio(2, 16, 64);
    looped.rootKey = 62;
    // Two loops, the second spanning only frames 2 to 3.
    looped.loops = {{8, 40}, {2, 3}};
    out.add("loops-and-root-key.wav", pack::encodeWav(looped));

    // One mono 16-bit data chunk of 16 frames, shared by the hand-built files below.
    const auto data = testfiles::chunk("data", pcm16(1, 16));
    // The data chunk comes before the fmt chunk it depends on.
    out.add("data-before-fmt.wav", testfiles::riffWave({data, testfiles::fmtChunk(1, 16)}));
    // A 3-byte LIST chunk followed by a lone zero byte, the pad byte RIFF places after a chunk of
    // odd size.
    out.add("odd-chunk-padded.wav",
            testfiles::riffWave({testfiles::fmtChunk(1, 16), testfiles::chunk("LIST", {'I', 'N', 'F'}),
                                 Bytes().u8(0).data, data}));
    // A 7-byte inst chunk with no pad byte added after it, unlike the padded seed above.
    out.add("odd-chunk-unpadded.wav",
            testfiles::riffWave(
                {testfiles::fmtChunk(1, 16), testfiles::chunk("inst", {60, 0, 0, 0, 0, 0, 0}), data}));
    out.add("fmt-20-bytes.wav", testfiles::riffWave({testfiles::fmtChunk(2, 24, -1, 20), data}));
    out.add("extensible-format.wav", testfiles::riffWave({testfiles::fmtChunk(1, 16, -1, 16, 0xFFFE), data}));
    // A data chunk that holds no bytes at all.
    out.add("no-frames.wav", testfiles::riffWave({testfiles::fmtChunk(1, 16), testfiles::chunk("data", {})}));
    // The smpl chunk comes between fmt and data here.
    out.add("smpl-then-data.wav",
            testfiles::riffWave({testfiles::fmtChunk(1, 16), testfiles::smplChunk(48, {{1, 9}}), data}));
}

void writeEmbeddedSeeds(SeedFolder& out)
{
    out.add("mono-16bit.entry", embeddedEntry(8, 2, 1, 32));
    out.add("stereo-16bit.entry", embeddedEntry(8, 2, 2, 16));
    out.add("mono-float.entry", embeddedEntry(8, 4, 1, 16));
    out.add("stereo-float.entry", embeddedEntry(16, 4, 2, 8));
    out.add("no-frames.entry", embeddedEntry(8, 2, 1, 0));
    // The first byte is also the header's first: an entry at 2 whose values take 2 bytes.
    out.add("at-its-own-size.entry", embeddedEntry(2, 2, 1, 8));
}

void writePackSeeds(SeedFolder& out)
{
    // Pack descriptions whose sample, picture and layout names are the scratch folder's own file
    // names.
    out.add("readme-example.txt",
            std::string(R"(# Lines that begin with # are comments; blank lines are ignored.
name = Little Piano
vendor = Dunmarrow
audio = embedded
sixteenBit = 1
polyphony = 32

[group Soft]
velocityHigh = 63

[sample a.wav]
rootKey = 60
keyLow = 0
keyHigh = 61

[sample b.wav]
keyLow = 62

[group Loud]
velocityLow = 64

[sample sub/c.wav]
)"));
    out.add("every-instrument-setting.txt", std::string(R"(name = Every
vendor = Setting
extraText = more
faceImage = face.gif
layout = layout.xml
list = one
list = two
formatVersion = 200
audio = beside
streamBufferFrames = 1024
sixteenBit = 0
diskStreaming = 1
polyphony = 16
interpolation = 1
velocityCurve = 2
voiceMode = 1
glideTime = 25.5
volume = -3
pan = 0.25
lfoShape = 3
lfoDestination = 2
lfoDepthSource = 1
lfoRate = 4.5
lfoDepth = 0.5
reverbLevel = 0.2
velocityFloor = -30
velocityOffset = 5
[group G]
[sample a.wav]
)"));
    out.add("every-group-and-sample-setting.txt", std::string(R"(name = Groups
[group Every Setting]
activation = 3
activationChannel = 2
activationNote = 24
activationController = 1
activationValueLow = 10
activationValueHigh = 100
activationProgram = 4
selection = 2
attackOffset = 5
decayOffset = 10
sustainOffset = -6
releaseOffset = 20
keyLow = 12
keyHigh = 100
velocityHigh = 120
velocityLow = 2
releaseTrigger = 1
releaseTriggerFade = 50
volume = -2
disabled = 0
output = 3
pan = -0.5
[sample b.wav]
rootKey = 64
keyLow = 0
keyHigh = 127
velocityHigh = 127
velocityLow = 0
loopMode = 2
start = 10
end = 390
loopStart = 100
loopEnd = 300
volume = -1.5
pan = 0.1
attack = 5
decay = 100
sustain = -12
release = 250
fineTune = -12.5
fixedPitch = 0
ignoreVelocity = 1
chokeGroup = 2
)"));
    // Each line breaks the format in another way: a key with no '=', group and sample headers with
    // no name, a sample file that does not exist, a doubled '=', a word where a number belongs,
    // and an unknown section.
    out.add("mistakes.txt", std::string("name\n[group]\n[sample]\n[sample missing.wav]\nkey = = value\n"
                                        "polyphony = lots\n[other thing]\n"));
}
