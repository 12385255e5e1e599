// Seeds of the event sequences played into the engine and of saved states.

#include "Seeds.h"

#include "support/FileBuilders.h"

#include "engine/MGroup.h"
#include "engine/MInstrument.h"
#include "plugin/StateBlock.h"
#include "tools/pack/InstrumentWriter.h"

#include <cstring>

namespace
{
// An input of the "midi" target, written action by action in the target's own encoding.
class MidiScript
{
public:
    // The first byte is the instrument choice; the target takes it modulo 3, so 0 is the 16-bit
    // instrument in memory, 1 the float one in memory and 2 the streamed one.
    explicit MidiScript(uint8_t instrument) { b.u8(instrument); }

    // Action byte 0. The target reads status, data1 and data2, then the offset as a u16 taken
    // modulo 4096. It splits status into its high nibble as the message type and its low nibble as
    // the channel.
    MidiScript& message(uint8_t status, uint8_t data1, uint8_t data2, uint16_t offset = 0)
    {
        b.u8(0).u8(status).u8(data1).u8(data2).u16(offset);
        return *this;
    }
    // Action byte 2. The target reads five i32 values and hands them to postMidiEvent unchanged,
    // so out-of-range channels, data and offsets reach the engine as written.
    MidiScript& anyValues(int32_t status, int32_t channel, int32_t data1, int32_t data2, int32_t offset)
    {
        b.u8(2).i32(status).i32(channel).i32(data1).i32(data2).i32(offset);
        return *this;
    }
    // Action byte 3 carries no offset: the target posts these with offset -1, leaving their
    // placement to the clock.
    MidiScript& fromEditor(uint8_t status, uint8_t data1, uint8_t data2)
    {
        b.u8(3).u8(status).u8(data1).u8(data2);
        return *this;
    }
    // Action byte 4. The target takes frames modulo 4097, and channelCountIndex modulo 6 into {0,
    // 1, 2, 4, 18, 32}; the default 5 selects 32 channels.
    MidiScript& render(uint16_t frames, uint8_t channelCountIndex = 5)
    {
        b.u8(4).u16(frames).u8(channelCountIndex);
        return *this;
    }
    // Action byte 6 followed by 1, whose low bit selects the instrument settings. The bytes run
    // from interpolation up to reserved, the span the target copies over its record. It applies
    // them only if instrumentSettingsFit accepts the result.
    MidiScript& instrumentSettings(const InstrumentRecord& record)
    {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
        b.u8(6).u8(1).append({bytes + offsetof(InstrumentRecord, interpolation),
                              bytes + offsetof(InstrumentRecord, reserved)});
        return *this;
    }
    // Action byte 6 followed by 0 selects group settings. The target takes the group byte modulo
    // its group count, then copies the record bytes from the start up to reserved.
    MidiScript& groupSettings(uint8_t group, const GroupRecord& record)
    {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
        b.u8(6).u8(0).u8(group).append({bytes, bytes + offsetof(GroupRecord, reserved)});
        return *this;
    }
    // A call the message thread makes, with the argument bytes the target reads for it.
    MidiScript& call(uint8_t what, const std::vector<uint8_t>& arguments = {})
    {
        // The target takes what modulo 8 to pick the call; for call 7 the 0x80 bit chooses between
        // activating and deactivating a group.
        b.u8(7).u8(what).append(arguments);
        return *this;
    }

    std::vector<uint8_t> bytes() const { return b.data; }

private:
    testfiles::Bytes b;
};
} // namespace

void writeMidiSeeds(SeedFolder& out)
{
    // Instrument 0 gets note 60 at velocity 100, a 512-frame render into 32 channels, then a
    // note-off at offset 10 and a longer render so the release is heard.
    out.add("note-on-and-off.midi",
            MidiScript(0).message(0x90, 60, 100).render(512).message(0x80, 60, 0, 10).render(2048).bytes());
    // Note 24 matches the test instrument's Switched activationNote, controller 1 at 100 falls in
    // the Controlled group's 64..127 range, and program 3 matches the Program group. Render index
    // 3 gives 4 channels.
    out.add("switches-controllers-bend.midi", MidiScript(1)
                                                  .message(0x90, 24, 90)
                                                  .message(0x90, 62, 80, 5)
                                                  .message(0xB0, 1, 100, 6)
                                                  .message(0xE0, 0, 100, 7)
                                                  .message(0xC0, 3, 0, 8)
                                                  .message(0xD0, 90, 0, 9)
                                                  .render(700, 3)
                                                  .message(0x80, 62, 0)
                                                  .message(0x80, 24, 0)
                                                  .render(1500)
                                                  .bytes());
    MidiScript streamed(2);
    // The keys are 30, 37, …, 93, ten notes with velocity and offset equal to the key; 93 + 7 =
    // 100 ends the loop without wrapping the uint8_t.
    for (uint8_t key = 30; key < 100; key += 7)
        streamed.message(0x90, key, key, key);
    // Sustain pedal (controller 64) goes down before the renders, so the note-offs below are held
    // until it is released at offset 200.
    streamed.message(0xB0, 64, 127, 3).render(300).render(64).render(4096);
    for (uint8_t key = 30; key < 100; key += 7)
        streamed.message(0x80, key, 0, key);
    out.add("streamed-chord-with-pedal.midi", streamed.message(0xB0, 64, 0, 200).render(4096).bytes());
    // Status 0x91 reaches the target as type 0x90 on channel nibble 1; the note-off carries
    // release velocity 64.
    out.add("release-trigger-on-channel-2.midi",
            MidiScript(0).message(0x91, 50, 127).render(256).message(0x81, 50, 64).render(1024).bytes());
    // The bytes {20, 0} are the u16 the target reads for call 0's clock advance. Render index 2
    // gives 2 channels.
    out.add("editor-notes-and-clock.midi", MidiScript(0)
                                               .fromEditor(0x90, 64, 100)
                                               .call(0, {20, 0})
                                               .render(512)
                                               .fromEditor(0x80, 64, 0)
                                               .call(0, {0xF4, 0x01})
                                               .render(512, 2)
                                               .bytes());
    // Channel 17, velocity 300, a negative offset and 1 << 30 lie outside MIDI ranges. call(2,
    // {200}) reads 200 as int8 -56, giving a bend of -0.875. call(0x87, {2}) is call 7 with bit
    // 0x80 set, activating group 2 modulo the count. render(0, 0) asks for zero frames into zero
    // channels.
    out.add("odd-values-and-calls.midi", MidiScript(1)
                                             .anyValues(0x90, 17, 60, 300, -1)
                                             .anyValues(0x7F, 0, 0, 0, 1 << 30)
                                             .anyValues(0xFF, -1, -5, 128, -2)
                                             .call(1, {3})
                                             .call(2, {200})
                                             .call(3)
                                             .call(5)
                                             .call(6)
                                             .call(0x87, {2})
                                             .render(0, 0)
                                             .render(100, 1)
                                             .bytes());

    // Settings start from the writer's defaults, and only the changed fields differ.
    InstrumentRecord mono = pack::defaultInstrumentRecord();
    mono.voiceMode = voiceModeLegato;
    mono.glideTime = 120.0f;
    mono.interpolation = interpolationHigh;
    mono.lfoShape = lfoShapeSquare;
    mono.lfoDestination = lfoDestinationPan;
    mono.lfoDepth = 0.8f;
    mono.lfoDepthSource = lfoDepthSourceModWheel;
    mono.reverbLevel = 0.5f;
    GroupRecord loud = pack::defaultGroupRecord();
    loud.volume = 6.0f;
    loud.pan = 0.7f;
    loud.output = 2;
    // Settings change while note 60 sounds, then a second note and the first note's release
    // exercise the changed voice and group settings.
    out.add("settings-changed-while-playing.midi", MidiScript(0)
                                                       .message(0x90, 60, 100)
                                                       .instrumentSettings(mono)
                                                       .groupSettings(0, loud)
                                                       .render(400)
                                                       .message(0x90, 67, 100)
                                                       .message(0x80, 60, 0, 50)
                                                       .render(2000)
                                                       .bytes());
}

void writeStateSeeds(SeedFolder& out)
{
    // The instruments of the state target's library: "Grand.vrq" with three groups, "Solo.vrq"
    // with one.
    MInstrument instrument;
    // The groups are cleared first so that the instrument holds exactly the three named groups.
    instrument.deleteGroups();
    for (const char* name : {"Group 1", "Group 2", "Group 3"})
        instrument.addGroup(name)->record = pack::defaultGroupRecord();
    instrument.record = pack::defaultInstrumentRecord();
    instrument.record.volume = -4.5f;
    instrument.record.lfoDepth = 0.25f;
    instrument.groups[1]->record.volume = -12.0f;
    // The current group is set to the third group rather than the first, so the state carries a
    // non-default current group.
    instrument.currentGroup = instrument.groups[2].get();

    // SeedFolder::add takes a byte vector, so each block's bytes are copied out of the
    // MemoryBlock.
    const auto add = [&out](const std::string& name, const juce::MemoryBlock& block)
    {
        const auto* bytes = static_cast<const uint8_t*>(block.getData());
        out.add(name, std::vector<uint8_t>(bytes, bytes + block.getSize()));
    };

    juce::MemoryBlock grand;
    stateblock::append(grand, "Grand.vrq", instrument);
    add("grand-three-groups.state", grand);

    juce::MemoryBlock solo;
    // The state names Solo.vrq, which has one group in the state target's library, yet carries
    // three groups.
    stateblock::append(solo, "Solo.vrq", instrument);
    add("solo-with-three-groups-saved.state", solo);

    // The groups are rebuilt as one so this state's group count matches Solo.vrq.
    instrument.deleteGroups();
    instrument.addGroup("Only")->record = pack::defaultGroupRecord();
    juce::MemoryBlock soloOne;
    stateblock::append(soloOne, "Solo.vrq", instrument);
    add("solo-one-group.state", soloOne);

    juce::MemoryBlock nameOnly;
    stateblock::appendNameOnly(nameOnly, "Grand.vrq");
    add("name-only.state", nameOnly);

    juce::MemoryBlock elsewhere;
    // A relative path that climbs out of the library folder.
    stateblock::appendNameOnly(elsewhere, "../Grand.vrq");
    add("path-outside-the-library.state", elsewhere);

    juce::MemoryBlock unknown;
    // A name the state target's library lacks, carrying a full instrument.
    stateblock::append(unknown, "Absent.vrq", instrument);
    add("unknown-instrument.state", unknown);
}
