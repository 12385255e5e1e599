// Fuzz target "midi": arbitrary event sequences played into the engine. The input's first byte
// picks one of three small instruments (16-bit in memory, float in memory, streamed with short
// buffers), loaded afresh for every input; every later byte begins an action: a MIDI message of
// bytes as the processor posts it, any values at all for every argument of postMidiEvent, an
// editor event placed by the clock, a render of any block size into 0 to 32 channels, the
// instrument's or a group's player settings changed as the editor or a state restore changes them
// (only to values a file could hold), and the other calls the message thread makes. Time comes
// from a clock moved by the input, so every run of an input plays the same.

#include "harness/FuzzInput.h"
#include "harness/FuzzTarget.h"
#include "harness/ScratchFolder.h"
#include "support/ManualClock.h"

#include "engine/MGroup.h"
#include "engine/MInstrument.h"
#include "engine/MSample.h"
#include "files/InstrumentFile.h"
#include "files/RecordChecks.h"
#include "tools/pack/InstrumentWriter.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// Sizes the pointer array and the channel buffers; 32 is also the largest entry of channelCounts,
// so a render never asks for more channels than exist.
constexpr int maxChannels = 32;
// Each channel buffer holds this many floats. Renders take u16 % 4097, at most 4096 frames, and
// message offsets take u16 % 4096, so both stay within one buffer.
constexpr int maxBlockFrames = 4096;
// Indexed by a byte modulo 6; the 0 entry makes renders with no output channels.
constexpr int channelCounts[] = {0, 1, 2, 4, 18, 32};
constexpr float sampleRates[] = {44100.0f, 48000.0f, 96000.0f, 22050.0f, 192000.0f, 8000.0f};

// The player settings of the instrument record: the bytes a saved state carries.
constexpr size_t playerSettingsOffset = offsetof(InstrumentRecord, interpolation);
// The span from interpolation up to reserved; the seeds' instrumentSettings copies the same span.
constexpr size_t playerSettingsBytes = offsetof(InstrumentRecord, reserved) - playerSettingsOffset;
// Group settings are every byte of GroupRecord before reserved.
constexpr size_t groupSettingsBytes = offsetof(GroupRecord, reserved);

// Starts from the record derived from the sound file, then overrides the key and velocity ranges
// and sets a 30 release.
pack::SampleEntry sampleOf(const std::string& wav, int keyLow, int keyHigh, int velocityLow, int velocityHigh)
{
    pack::SampleEntry sample;
    sample.wavPath = wav;
    pack::sampleRecordForSound(wav, sample.record);
    sample.record.keyLow = keyLow;
    sample.record.keyHigh = keyHigh;
    sample.record.velocityLow = velocityLow;
    sample.record.velocityHigh = velocityHigh;
    sample.record.release = 30.0f;
    return sample;
}

pack::GroupEntry groupOf(const std::string& name, int32_t activation, int32_t selection)
{
    pack::GroupEntry group;
    group.name = name;
    group.record = pack::defaultGroupRecord();
    group.record.activation = activation;
    group.record.selection = selection;
    return group;
}

// Groups of every activation and selection, with key switches, a release trigger, a choke group,
// a one-shot, loops and outputs other than the first.
pack::InstrumentDescription testInstrument(const ScratchFolder& scratch, bool sixteenBit, bool streamed)
{
    // Three sound files in the scratch folder, one in a subfolder, shared by all groups.
    const std::string a = scratch.path("a.wav");
    const std::string b = scratch.path("b.wav");
    const std::string c = scratch.path("sub/c.wav");

    pack::InstrumentDescription instrument;
    instrument.name = "Fuzz";
    instrument.audioEmbedded = streamed;
    // Each setting is written to both the live field and its stored copy, so both hold the same
    // value.
    instrument.record.sixteenBit = instrument.record.storedSixteenBit = sixteenBit ? 1 : 0;
    instrument.record.diskStreaming = instrument.record.storedDiskStreaming = streamed ? 1 : 0;
    // 64-frame stream buffers make a streamed voice refill often within one render.
    instrument.record.streamBufferFrames = instrument.record.storedStreamBufferFrames = 64;
    instrument.record.polyphony = instrument.record.storedPolyphony = 12;
    instrument.record.reverbLevel = 0.2f;
    instrument.record.lfoDepth = 0.5f;

    // Samples a and b split the velocity range at 63/64 over all keys, and c overlaps both on keys
    // 40..80. Sample b loops.
    pack::GroupEntry layers = groupOf("Layers", activationAlways, selectionStack);
    layers.samples = {sampleOf(a, 0, 127, 0, 63), sampleOf(b, 0, 127, 64, 127), sampleOf(c, 40, 80, 0, 127)};
    layers.samples[1].record.loopMode = loopModeLoop;

    // A key switch on note 24 with round-robin selection, routed to output 3.
    pack::GroupEntry switched = groupOf("Switched", activationNote, selectionRoundRobin);
    switched.record.activationNote = 24;
    switched.record.output = 3;
    switched.samples = {sampleOf(a, 30, 90, 0, 127), sampleOf(b, 30, 90, 0, 127),
                        sampleOf(c, 30, 90, 0, 127)};
    // This sample and the Controlled group's first sample share choke group 1 across groups.
    switched.samples[0].record.chokeGroup = 1;
    switched.samples[2].record.loopMode = loopModeOneShot;

    // Active while controller 1 is between 64 and 127, with random selection and pan -0.5.
    pack::GroupEntry controlled = groupOf("Controlled", activationController, selectionTotalRandom);
    controlled.record.activationController = 1;
    controlled.record.activationValueLow = 64;
    controlled.record.activationValueHigh = 127;
    controlled.record.pan = -0.5f;
    controlled.samples = {sampleOf(b, 0, 127, 0, 127), sampleOf(c, 0, 127, 0, 127)};
    controlled.samples[0].record.chokeGroup = 1;
    controlled.samples[1].record.fixedPitch = 1;

    // Activated by channel, and plays as a release trigger with a 100 fade on output 15.
    pack::GroupEntry release = groupOf("Release", activationChannel, selectionRandomRobin);
    release.record.activationChannel = 2;
    release.record.releaseTrigger = 1;
    release.record.releaseTriggerFade = 100.0f;
    release.record.output = 15;
    release.samples = {sampleOf(a, 0, 127, 0, 127), sampleOf(c, 0, 127, 0, 127)};

    pack::GroupEntry program = groupOf("Program", activationProgram, selectionStack);
    program.record.activationProgram = 3;
    program.samples = {sampleOf(b, 60, 72, 0, 127)};
    program.samples[0].record.ignoreVelocity = 1;

    pack::GroupEntry manual = groupOf("Manual", activationManual, selectionRoundRobin);
    manual.samples = {sampleOf(a, 0, 127, 0, 127)};

    // Six groups, one for each activation kind used above, all in a single instrument file.
    instrument.groups = {layers, switched, controlled, release, program, manual};
    return instrument;
}

// Held static by the entry point, so it lives across inputs. The constructor writes the three
// instrument files once, and each input reloads one of them.
struct Player
{
    Player()
    {
        const ScratchFolder& scratch = ScratchFolder::get();
        std::string error;
        for (size_t i = 0; i < files.size(); ++i)
        {
            files[i] = scratch.path("midi-" + std::to_string(i) + ".vrq");
            // i != 1 and i == 2 give file 0 16-bit in memory, file 1 float in memory and file 2
            // 16-bit streamed with embedded audio.
            pack::writeInstrument(testInstrument(scratch, i != 1, i == 2), files[i], error);
        }
        instrument.setClock(clock);
        for (auto& channel : channels)
            channel.resize(maxBlockFrames);
    }

    // All 32 pointers are always filled, so any channelCount up to 32 finds a buffer; frames must
    // not exceed maxBlockFrames.
    void render(int frames, int channelCount)
    {
        std::array<float*, maxChannels> pointers{};
        for (int c = 0; c < maxChannels; ++c)
            pointers[static_cast<size_t>(c)] = channels[static_cast<size_t>(c)].data();
        instrument.renderBlock(pointers.data(), channelCount, frames);
    }

    // Edits a copy so that bytes failing instrumentSettingsFit leave the live record untouched.
    // memcpy uses bytes.size(), not the constant, so only the returned bytes overwrite the front
    // of the span.
    void changeInstrumentSettings(FuzzInput& in)
    {
        InstrumentRecord candidate = instrument.record;
        const auto bytes = in.take(playerSettingsBytes);
        std::memcpy(reinterpret_cast<uint8_t*>(&candidate) + playerSettingsOffset, bytes.data(),
                    bytes.size());
        if (!instrumentSettingsFit(candidate))
            return;
        instrument.record = candidate;
        instrument.applySettings();
    }

    // The empty check avoids a modulo by zero. An accepted record is followed by updateDerived on
    // every sample of the group.
    void changeGroupSettings(FuzzInput& in)
    {
        if (instrument.groups.empty())
            return;
        MGroup& group = *instrument.groups[in.u8() % instrument.groups.size()];
        GroupRecord candidate = group.record;
        const auto bytes = in.take(groupSettingsBytes);
        std::memcpy(&candidate, bytes.data(), bytes.size());
        if (!groupSettingsFit(candidate))
            return;
        group.record = candidate;
        for (auto& sample : group.samples)
            sample->updateDerived();
    }

    void messageThreadCall(FuzzInput& in)
    {
        const uint8_t what = in.u8();
        // For example, what = 0x87 takes case 7 and activates a group, while 0x07 deactivates it.
        switch (what % 8)
        {
        case 0:
            clock.advance(in.u16());
            break;
        case 1:
            instrument.setSampleRate(sampleRates[in.u8() % std::size(sampleRates)]);
            break;
        case 2:
            // The byte is read as signed, so 200 becomes -56 and gives -0.875; the range is -2.0
            // to 1.984375.
            instrument.setPitchBendAmount(static_cast<float>(static_cast<int8_t>(in.u8())) / 64.0f);
            break;
        case 3:
            instrument.releaseAllVoices();
            break;
        case 4:
            instrument.stopAllVoices();
            break;
        case 5:
            instrument.fadeOutAllVoices();
            break;
        case 6:
            instrument.resetControllers();
            break;
        case 7:
            if (!instrument.groups.empty())
            {
                MGroup* group = instrument.groups[in.u8() % instrument.groups.size()].get();
                if (what & 0x80)
                    instrument.activateGroup(group);
                else
                    instrument.deactivateGroup(group);
            }
            break;
        }
    }

    ManualClock clock; // before the instrument: it must outlive it
    MInstrument instrument;
    std::array<std::string, 3> files;
    std::array<std::vector<float>, maxChannels> channels;
};
} // namespace

// Steps come from the input byte by byte until it is used up, then a final full render and a stop
// close each input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Player player;
    FuzzInput in(data, size);
    MInstrument& instrument = player.instrument;

    // Loading happens with the instrument suspended, so no render overlaps the reload.
    instrument.setSuspended(true);
    const bool loaded = loadInstrumentFile(instrument, player.files[in.u8() % player.files.size()]);
    instrument.setSuspended(false);
    if (!loaded)
        return 0;
    // Set after each load.
    instrument.offlineRendering = true;

    while (!in.empty())
    {
        // Two cases each for posted messages and renders make those actions twice as likely as the
        // rest.
        switch (in.u8() % 8)
        {
        case 0:
        case 1:
        {
            const uint8_t status = in.u8();
            const uint8_t data1 = in.u8();
            const uint8_t data2 = in.u8();
            // The offset modulo 4096 keeps a posted message inside the largest block.
            instrument.postMidiEvent(status & 0xF0, status & 0x0F, data1, data2, in.u16() % maxBlockFrames);
            break;
        }
        case 2:
        {
            const int32_t status = in.i32();
            const int32_t channel = in.i32();
            const int32_t data1 = in.i32();
            const int32_t data2 = in.i32();
            instrument.postMidiEvent(status, channel, data1, data2, in.i32());
            break;
        }
        case 3:
        {
            const uint8_t status = in.u8();
            const uint8_t data1 = in.u8();
            // Editor events are posted with offset -1 rather than a frame in the block.
            instrument.postMidiEvent(status & 0xF0, status & 0x0F, data1, in.u8(), -1);
            break;
        }
        case 4:
        case 5:
        {
            // 0 to 4096 frames, so zero-length renders occur too.
            const int frames = in.u16() % (maxBlockFrames + 1);
            player.render(frames, channelCounts[in.u8() % std::size(channelCounts)]);
            break;
        }
        case 6:
            if (in.u8() & 1)
                player.changeInstrumentSettings(in);
            else
                player.changeGroupSettings(in);
            break;
        case 7:
            player.messageThreadCall(in);
            break;
        }
    }
    // A full block into all 32 channels plays whatever voices the input left, and stopAllVoices
    // ends them before the next input reloads the instrument.
    player.render(maxBlockFrames, maxChannels);
    instrument.stopAllVoices();
    return 0;
}
