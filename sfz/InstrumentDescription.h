#pragma once

// An instrument as plain structures: its texts, settings, face and groups, each sample naming the
// sound file its audio comes from. The SFZ importer builds one; the instrument writer of
// vornel-pack stores it as an instrument file, and the player builds a playing instrument from it.
// Any thread.

#include "engine/Records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sfz
{
struct SampleEntry
{
    std::string wavPath; // the sound file the sample's audio comes from
    SampleRecord record{};
    // The text stored as the sample's path, in place of the one made from wavPath: a WAV file's
    // path as the player resolves it, or the key of embedded audio, which samples with the same
    // text share (the first one's audio is stored).
    std::optional<std::string> storedPath = std::nullopt;
};

struct GroupEntry
{
    std::string name;
    GroupRecord record{};
    std::vector<SampleEntry> samples;
};

struct InstrumentDescription
{
    InstrumentDescription();

    int32_t formatVersion;
    bool audioEmbedded = false;
    std::string name;
    std::string vendor;
    // The stored twins (storedSixteenBit and so on) are what a load puts into effect;
    // storedSixteenBit also chooses the format of embedded audio.
    InstrumentRecord record{};
    std::string extraText;
    std::vector<uint8_t> faceImage; // the picture file's bytes; empty for the built-in face
    std::string layoutXml;          // the built-in default layout unless set
    std::vector<std::string> list;  // strings the player reads past
    std::vector<GroupEntry> groups;
};

// The settings of a new instrument, with the in-effect and stored twins alike.
InstrumentRecord defaultInstrumentRecord();
// The settings of a new group: every key and velocity, activation controller 1.
GroupRecord defaultGroupRecord();
// The record a sample of this sound starts with in the player (its end, loop and root key from
// the sound, release 100 ms), mapped to every key and velocity; root key 60 when the sound has
// none. False when the sound file cannot be opened.
bool sampleRecordForSound(const std::string& wavPath, SampleRecord& out);
} // namespace sfz
