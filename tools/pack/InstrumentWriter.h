#pragma once

// Writes instrument files (".vrq") for tests, users and the demo: the texts, settings, face and
// groups of an instrument, with each sample's audio either left in its WAV file beside the
// instrument (stored as a path relative to the instrument file) or embedded in the instrument file
// in its 16-bit or float format, every distinct sound once. Any thread; one writer per file.

#include "engine/Records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pack
{
struct SampleEntry
{
    std::string wavPath; // the WAV file the sample's audio comes from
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
// none. False when the WAV file cannot be opened.
bool sampleRecordForSound(const std::string& wavPath, SampleRecord& out);

// The sample path stored for a WAV file in an instrument written to outputPath: relative to the
// instrument's folder with "/" separators, or the absolute path when there is no relative one.
std::string storedSamplePath(const std::string& wavPath, const std::string& outputPath);

// Writes the instrument; on failure returns false with a message in error. The file is written
// beside outputPath under another name and takes its place only once it is whole: a failure
// leaves no partial file and whatever was at outputPath before.
bool writeInstrument(const InstrumentDescription& instrument, const std::string& outputPath,
                     std::string& error);
} // namespace pack
