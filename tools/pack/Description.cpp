#include "Description.h"

#include "files/MFileStream.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <limits>
#include <span>

namespace pack
{
namespace
{
enum class Kind
{
    int32,
    uint32,
    uint64,
    float32,
};

// A record field that a description may set, by its name in the record. Setting a field that has
// a stored twin sets the twin too, so that the value is the one a load puts into effect.
struct Field
{
    const char* name;
    size_t offset;
    Kind kind;
    size_t twin = std::numeric_limits<size_t>::max();
};

#define VORNEL_FIELD(Record, field, kind)                                                                    \
    Field                                                                                                    \
    {                                                                                                        \
#field, offsetof(Record, field), Kind::kind                                                          \
    }
#define VORNEL_TWINNED(Record, field, stored, kind)                                                          \
    Field                                                                                                    \
    {                                                                                                        \
#field, offsetof(Record, field), Kind::kind, offsetof(Record, stored)                                \
    }

const Field instrumentFields[] = {
    VORNEL_TWINNED(InstrumentRecord, streamBufferFrames, storedStreamBufferFrames, int32),
    VORNEL_TWINNED(InstrumentRecord, sixteenBit, storedSixteenBit, uint32),
    VORNEL_TWINNED(InstrumentRecord, diskStreaming, storedDiskStreaming, uint32),
    VORNEL_TWINNED(InstrumentRecord, polyphony, storedPolyphony, int32),
    VORNEL_FIELD(InstrumentRecord, interpolation, int32),
    VORNEL_FIELD(InstrumentRecord, velocityCurve, int32),
    VORNEL_FIELD(InstrumentRecord, voiceMode, int32),
    VORNEL_FIELD(InstrumentRecord, glideTime, float32),
    VORNEL_FIELD(InstrumentRecord, volume, float32),
    VORNEL_FIELD(InstrumentRecord, pan, float32),
    VORNEL_FIELD(InstrumentRecord, lfoShape, int32),
    VORNEL_FIELD(InstrumentRecord, lfoDestination, int32),
    VORNEL_FIELD(InstrumentRecord, lfoDepthSource, int32),
    VORNEL_FIELD(InstrumentRecord, lfoRate, float32),
    VORNEL_FIELD(InstrumentRecord, lfoDepth, float32),
    VORNEL_FIELD(InstrumentRecord, reverbLevel, float32),
    VORNEL_FIELD(InstrumentRecord, velocityFloor, int32),
    VORNEL_FIELD(InstrumentRecord, velocityOffset, int32),
};

const Field groupFields[] = {
    VORNEL_FIELD(GroupRecord, activation, int32),
    VORNEL_FIELD(GroupRecord, activationChannel, int32),
    VORNEL_FIELD(GroupRecord, activationNote, int32),
    VORNEL_FIELD(GroupRecord, activationController, int32),
    VORNEL_FIELD(GroupRecord, activationValueLow, int32),
    VORNEL_FIELD(GroupRecord, activationValueHigh, int32),
    VORNEL_FIELD(GroupRecord, activationProgram, int32),
    VORNEL_FIELD(GroupRecord, selection, int32),
    VORNEL_FIELD(GroupRecord, attackOffset, float32),
    VORNEL_FIELD(GroupRecord, decayOffset, float32),
    VORNEL_FIELD(GroupRecord, sustainOffset, float32),
    VORNEL_FIELD(GroupRecord, releaseOffset, float32),
    VORNEL_FIELD(GroupRecord, keyLow, int32),
    VORNEL_FIELD(GroupRecord, keyHigh, int32),
    VORNEL_FIELD(GroupRecord, velocityHigh, int32),
    VORNEL_FIELD(GroupRecord, velocityLow, int32),
    VORNEL_FIELD(GroupRecord, releaseTrigger, int32),
    VORNEL_FIELD(GroupRecord, releaseTriggerFade, float32),
    VORNEL_FIELD(GroupRecord, volume, float32),
    VORNEL_FIELD(GroupRecord, disabled, int32),
    VORNEL_FIELD(GroupRecord, output, int32),
    VORNEL_FIELD(GroupRecord, pan, float32),
};

const Field sampleFields[] = {
    VORNEL_FIELD(SampleRecord, rootKey, int32),        VORNEL_FIELD(SampleRecord, keyLow, int32),
    VORNEL_FIELD(SampleRecord, keyHigh, int32),        VORNEL_FIELD(SampleRecord, velocityHigh, int32),
    VORNEL_FIELD(SampleRecord, velocityLow, int32),    VORNEL_FIELD(SampleRecord, loopMode, int32),
    VORNEL_FIELD(SampleRecord, start, uint64),         VORNEL_FIELD(SampleRecord, end, uint64),
    VORNEL_FIELD(SampleRecord, loopStart, uint64),     VORNEL_FIELD(SampleRecord, loopEnd, uint64),
    VORNEL_FIELD(SampleRecord, volume, float32),       VORNEL_FIELD(SampleRecord, pan, float32),
    VORNEL_FIELD(SampleRecord, attack, float32),       VORNEL_FIELD(SampleRecord, decay, float32),
    VORNEL_FIELD(SampleRecord, sustain, float32),      VORNEL_FIELD(SampleRecord, release, float32),
    VORNEL_FIELD(SampleRecord, fineTune, float32),     VORNEL_FIELD(SampleRecord, fixedPitch, int32),
    VORNEL_FIELD(SampleRecord, ignoreVelocity, int32), VORNEL_FIELD(SampleRecord, chokeGroup, int32),
};

#undef VORNEL_FIELD
#undef VORNEL_TWINNED

std::string trim(const std::string& text)
{
    const char* space = " \t\r";
    const size_t first = text.find_first_not_of(space);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

template <typename T>
bool parseNumber(const std::string& text, T& value)
{
    const char* end = text.data() + text.size();
    const auto [stop, failure] = std::from_chars(text.data(), end, value);
    return failure == std::errc() && stop == end;
}

// Writes the value into the record's bytes; false when it is no number of the field's kind.
bool setField(const Field& field, const std::string& text, void* record)
{
    auto* bytes = static_cast<uint8_t*>(record);
    const auto store = [&](const auto value)
    {
        std::memcpy(bytes + field.offset, &value, sizeof value);
        if (field.twin != std::numeric_limits<size_t>::max())
            std::memcpy(bytes + field.twin, &value, sizeof value);
        return true;
    };
    switch (field.kind)
    {
    case Kind::int32:
    {
        int32_t value = 0;
        return parseNumber(text, value) && store(value);
    }
    case Kind::uint32:
    {
        uint32_t value = 0;
        return parseNumber(text, value) && store(value);
    }
    case Kind::uint64:
    {
        uint64_t value = 0;
        return parseNumber(text, value) && store(value);
    }
    case Kind::float32:
    {
        float value = 0.0f;
        return parseNumber(text, value) && store(value);
    }
    }
    return false;
}

const Field* findField(std::span<const Field> fields, const std::string& key)
{
    for (const Field& field : fields)
        if (key == field.name)
            return &field;
    return nullptr;
}

bool readBytes(const std::string& path, std::string& out)
{
    MFileStream file;
    if (!file.open(path))
        return false;
    const int64_t size = file.size();
    if (size < 0)
        return false;
    out.resize(static_cast<size_t>(size));
    return file.read(out.data(), out.size()) == out.size();
}

std::string inFolder(const std::string& baseFolder, const std::string& name)
{
    const std::filesystem::path path(name);
    if (path.is_absolute() || baseFolder.empty())
        return name;
    return (std::filesystem::path(baseFolder) / path).string();
}
} // namespace

bool parseDescription(const std::string& text, const std::string& baseFolder, InstrumentDescription& out,
                      std::string& error)
{
    InstrumentDescription parsed;
    GroupEntry* group = nullptr;
    SampleEntry* sample = nullptr;

    size_t lineStart = 0;
    for (int number = 1; lineStart < text.size(); ++number)
    {
        const size_t lineEnd = std::min(text.find('\n', lineStart), text.size());
        std::string line = text.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;

        const auto fail = [&](const std::string& message)
        {
            error = "line " + std::to_string(number) + ": " + message;
            return false;
        };
        line = trim(line);
        if (line.empty() || line[0] == '#')
            continue;

        if (line.front() == '[')
        {
            if (line.back() != ']')
                return fail("a section header ends with ']'");
            const std::string header = trim(line.substr(1, line.size() - 2));
            const size_t space = header.find_first_of(" \t");
            const std::string kind = header.substr(0, space);
            const std::string argument =
                space == std::string::npos ? std::string() : trim(header.substr(space));
            if (kind == "group")
            {
                parsed.groups.push_back({argument, defaultGroupRecord(), {}});
                group = &parsed.groups.back();
                sample = nullptr;
            }
            else if (kind == "sample")
            {
                if (group == nullptr)
                    return fail("a sample belongs to a group: put a [group NAME] line before it");
                if (argument.empty())
                    return fail("a sample needs its WAV file: [sample FILE]");
                SampleEntry entry;
                entry.wavPath = inFolder(baseFolder, argument);
                if (!sampleRecordForSound(entry.wavPath, entry.record))
                    return fail("cannot read the WAV file " + entry.wavPath);
                group->samples.push_back(entry);
                sample = &group->samples.back();
            }
            else
            {
                return fail("unknown section '" + kind + "'; sections are [group NAME] and [sample FILE]");
            }
            continue;
        }

        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            return fail("expected 'key = value'");
        const std::string key = trim(line.substr(0, equals));
        const std::string value = trim(line.substr(equals + 1));

        if (sample != nullptr)
        {
            const Field* field = findField(sampleFields, key);
            if (field == nullptr)
                return fail("unknown sample setting '" + key + "'");
            if (!setField(*field, value, &sample->record))
                return fail("'" + value + "' is not a valid value for " + key);
        }
        else if (group != nullptr)
        {
            const Field* field = findField(groupFields, key);
            if (field == nullptr)
                return fail("unknown group setting '" + key + "'");
            if (!setField(*field, value, &group->record))
                return fail("'" + value + "' is not a valid value for " + key);
        }
        else if (key == "name")
            parsed.name = value;
        else if (key == "vendor")
            parsed.vendor = value;
        else if (key == "extraText")
            parsed.extraText = value;
        else if (key == "list")
            parsed.list.push_back(value);
        else if (key == "audio")
        {
            if (value != "beside" && value != "embedded")
                return fail("audio is 'beside' or 'embedded'");
            parsed.audioEmbedded = value == "embedded";
        }
        else if (key == "formatVersion")
        {
            if (!parseNumber(value, parsed.formatVersion))
                return fail("'" + value + "' is not a valid value for formatVersion");
        }
        else if (key == "faceImage")
        {
            std::string bytes;
            if (!readBytes(inFolder(baseFolder, value), bytes))
                return fail("cannot read the face image " + value);
            parsed.faceImage.assign(bytes.begin(), bytes.end());
        }
        else if (key == "layout")
        {
            if (!readBytes(inFolder(baseFolder, value), parsed.layoutXml))
                return fail("cannot read the layout " + value);
        }
        else
        {
            const Field* field = findField(instrumentFields, key);
            if (field == nullptr)
                return fail("unknown instrument setting '" + key + "'");
            if (!setField(*field, value, &parsed.record))
                return fail("'" + value + "' is not a valid value for " + key);
        }
    }

    out = std::move(parsed);
    return true;
}

bool readDescriptionFile(const std::string& path, InstrumentDescription& out, std::string& error)
{
    std::string text;
    if (!readBytes(path, text))
    {
        error = "cannot read " + path;
        return false;
    }
    return parseDescription(text, std::filesystem::path(path).parent_path().string(), out, error);
}
} // namespace pack
