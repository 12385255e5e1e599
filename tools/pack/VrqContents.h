#pragma once

// Everything an instrument file holds, read back field by field as it is stored: texts, records,
// face, layout, groups, each sample's stored path and record, and where each embedded sound's
// frames lie in the file. Unlike the player, which fits what it reads to what it can play, this
// keeps every stored value as it is, so that the instrument can be written again the same.
// Any thread.

#include "engine/Records.h"
#include "files/MEmbeddedSoundFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pack
{
struct StoredSound
{
    std::string key; // the sample path that first named it
    EmbeddedSoundHeader header{};
    int64_t framesPosition = 0; // where its frames begin in the file
    // Whether the player can play it: one or two channels of 2-byte integers or 4-byte floats.
    bool playable = false;
};

struct StoredSample
{
    std::string path;
    SampleRecord record{};
    int sound = -1; // index of its embedded sound, when the audio is embedded
};

struct StoredGroup
{
    std::string name;
    GroupRecord record{};
    std::vector<StoredSample> samples;
};

struct VrqContents
{
    int32_t formatVersion = 0;
    uint8_t audioEmbedded = 0;
    std::string name;
    std::string vendor;
    InstrumentRecord record{};
    std::string extraText;
    std::vector<uint8_t> faceImage;
    std::string layoutXml;
    std::vector<std::string> list;
    std::vector<StoredGroup> groups;
    std::vector<StoredSound> sounds;
    // What the file holds beyond what an instrument writer can write again: texts without their
    // terminator, bytes after the last group.
    std::vector<std::string> irregularities;
};

// Reads the instrument file at path. False with a message in error when it is no instrument file
// (magic, version), ends inside a field, or holds embedded audio the player would refuse.
bool readVrqContents(const std::string& path, VrqContents& out, std::string& error);
} // namespace pack
