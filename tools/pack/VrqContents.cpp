/*
 * Reads an instrument file from front to back into a VrqContents and keeps every stored value
 * unchanged. FieldReader wraps the stream and remembers the first field that the file ends inside.
 * After that, every read does nothing and returns false, so callers can chain reads and check
 * failure once. ContentsReader reads the header and then each group with its samples. When audio
 * is embedded, an entry follows each sample path not seen before, and soundIndex turns repeated
 * paths into shared indexes. Texts cut off at their limit and bytes left over after the last group
 * go into irregularities instead of failing the read.
 */
#include "VrqContents.h"

#include "files/FilesConfig.h"
#include "files/MFileStream.h"

#include <cstring>
#include <map>

namespace pack
{
namespace
{
// Fields of an instrument file in order; the first field that the file ends inside is the failure.
class FieldReader
{
public:
    explicit FieldReader(MFileStream& s) : stream(s) {}

    // Once a failure is recorded, nothing more is read and dest is left untouched, so the message
    // keeps naming the first field that came up short.
    bool bytes(void* dest, size_t size, const char* what)
    {
        if (failure.empty() && stream.read(dest, size) != size)
            failure = std::string("the file ends inside ") + what;
        return failure.empty();
    }

    int32_t int32(const char* what)
    {
        // Starts at zero so that a failed read yields 0, which makes a count loop run no times.
        // The bytes are taken in the machine's own order.
        int32_t value = 0;
        bytes(&value, sizeof value, what);
        return value;
    }

    // The bytes before a zero byte, taking at most limit bytes; terminated tells whether the zero
    // byte came within them.
    std::string string(size_t limit, const char* what, bool& terminated)
    {
        std::string text;
        terminated = false;
        char c = 0;
        // The limit is checked before each read, so at most limit bytes are consumed. With limit 4
        // and "abcd\0", the loop stops after "abcd", leaves the zero byte unread and reports
        // terminated as false.
        while (text.size() < limit && bytes(&c, 1, what))
        {
            if (c == 0)
            {
                terminated = true;
                break;
            }
            text += c;
        }
        return text;
    }

    // Empty as long as every read so far got all its bytes.
    std::string failure;

private:
    MFileStream& stream;
};

class ContentsReader
{
public:
    // The size is taken once and bounds the face picture and each embedded entry; it is also used
    // to count the bytes left at the end.
    ContentsReader(MFileStream& s, VrqContents& c) : stream(s), in(s), contents(c), fileSize(s.size()) {}

    bool read(std::string& error)
    {
        if (!readHeader(error))
            return false;
        // A negative or zero count reads no groups. If the count itself could not be read, it is 0
        // and the failure is reported below.
        const int32_t groupCount = in.int32("the group count");
        // readGroup returns false only for errors it sets itself; a file that ends early is
        // reported after the loop from in.failure.
        for (int32_t g = 0; g < groupCount && in.failure.empty(); ++g)
            if (!readGroup(error))
                return false;
        if (!in.failure.empty())
        {
            error = in.failure;
            return false;
        }
        // With a 1000-byte file and the position at 990, this notes "10 bytes after the last group
        // are not kept".
        if (const int64_t rest = fileSize - stream.position(); rest > 0)
            contents.irregularities.push_back(std::to_string(rest) +
                                              " bytes after the last group are not kept");
        return true;
    }

private:
    bool readHeader(std::string& error)
    {
        // The magic bypasses FieldReader, so a file shorter than the magic is called "not an
        // instrument file" rather than a file that ends early.
        char magic[sizeof files::instrumentMagic] = {};
        if (stream.read(magic, sizeof magic) != sizeof magic ||
            std::memcmp(magic, files::instrumentMagic, sizeof magic) != 0)
        {
            error = "not an instrument file";
            return false;
        }
        contents.formatVersion = in.int32("the format version");
        // The check runs only when the version was read; if it was not, formatVersion stays 0 and
        // the failure surfaces at the final check.
        if (in.failure.empty() && contents.formatVersion > files::maxFormatVersion)
        {
            error = "format version " + std::to_string(contents.formatVersion) + " is newer than " +
                    std::to_string(files::maxFormatVersion);
            return false;
        }
        in.bytes(&contents.audioEmbedded, 1, "the header");
        contents.name = text(files::stringLimit, "the name");
        contents.vendor = text(files::stringLimit, "the vendor");
        in.bytes(&contents.record, sizeof contents.record, "the instrument settings");
        contents.extraText = text(files::stringLimit, "the extra text");
        const int32_t imageSize = in.int32("the face picture's size");
        // Checked against the bytes that remain, so the resize below never asks for more than the
        // file can hold. With 100 bytes left, a size of 200 is refused.
        if (in.failure.empty() && (imageSize < 0 || imageSize > fileSize - stream.position()))
        {
            error = "the face picture's size " + std::to_string(imageSize) + " does not fit in the file";
            return false;
        }
        if (in.failure.empty())
        {
            contents.faceImage.resize(static_cast<size_t>(imageSize));
            in.bytes(contents.faceImage.data(), contents.faceImage.size(), "the face picture");
        }
        contents.layoutXml = text(files::layoutXmlLimit, "the layout");
        const int32_t listCount = in.int32("the list");
        // A negative count adds nothing to the list.
        for (int32_t i = 0; i < listCount && in.failure.empty(); ++i)
            contents.list.push_back(text(files::stringLimit, "the list"));
        if (!in.failure.empty())
        {
            error = in.failure;
            return false;
        }
        return true;
    }

    bool readGroup(std::string& error)
    {
        // A group is pushed even if one of its fields came up short; read() then fails, and
        // readVrqContents never hands these partial contents out.
        StoredGroup group;
        group.name = text(files::stringLimit, "a group name");
        in.bytes(&group.record, sizeof group.record, "a group's settings");
        const int32_t sampleCount = in.int32("a group's sample count");
        for (int32_t s = 0; s < sampleCount && in.failure.empty(); ++s)
        {
            StoredSample sample;
            sample.path = text(files::stringLimit, "a sample path");
            // Skipped when the path itself could not be read, so no sound entry is looked for past
            // the end of the file.
            if (contents.audioEmbedded != 0 && in.failure.empty() && !readSound(sample, error))
                return false;
            // The record comes after the sound entry, because readSound leaves the stream at the
            // entry's end.
            in.bytes(&sample.record, sizeof sample.record, "a sample's settings");
            group.samples.push_back(std::move(sample));
        }
        contents.groups.push_back(std::move(group));
        return true;
    }

    // The embedded sound a sample plays: the one its path named first, or the entry that follows.
    bool readSound(StoredSample& sample, std::string& error)
    {
        // A path already seen reuses the earlier sound's index and reads no entry, because each
        // sound is stored once, after the first sample that names it.
        if (const auto known = soundIndex.find(sample.path); known != soundIndex.end())
        {
            sample.sound = known->second;
            return true;
        }
        // The header starts here, and the frames begin embeddedHeaderSize bytes later.
        const int64_t entryPosition = stream.position();
        StoredSound sound;
        sound.key = sample.path;
        // A short header leaves sample.sound at -1 and the failure in FieldReader, for read() to
        // report.
        if (!in.bytes(&sound.header, sizeof sound.header, "an embedded sound's header"))
            return true;
        // Stepped over with the instrument's value width, as the player does.
        const int64_t valueBytes = contents.record.storedSixteenBit != 0 ? 2 : 4;
        const int32_t width = sound.header.bytesPerSample;
        // Other widths are not refused; they are kept as stored and marked as not playable.
        const bool readableWidth = width == 2 || width == 4;
        // A header that says 4 inside an instrument whose storedSixteenBit is set (2-byte values)
        // is refused.
        if (readableWidth && width != valueBytes)
        {
            error = "the embedded audio of '" + sample.path + "' holds " + std::to_string(width) +
                    "-byte values in an instrument of " + std::to_string(valueBytes) + "-byte values";
            return false;
        }
        const int64_t end =
            embeddedEntryEnd(entryPosition, sound.header.channels, sound.header.frames, valueBytes, fileSize);
        // A negative end is taken to mean the entry does not lie inside the file.
        if (end < 0)
        {
            error = "the embedded audio of '" + sample.path + "' does not lie inside the file";
            return false;
        }
        sound.framesPosition = entryPosition + files::embeddedHeaderSize;
        sound.playable = readableWidth && (sound.header.channels == 1 || sound.header.channels == 2);
        // The index is taken before the push, so it is the position the new sound gets in
        // contents.sounds.
        sample.sound = static_cast<int>(contents.sounds.size());
        soundIndex.emplace(sample.path, sample.sound);
        contents.sounds.push_back(std::move(sound));
        // The frames are not loaded into memory; seeking past them puts the stream at the sample
        // record that follows.
        stream.seek(end);
        return true;
    }

    std::string text(size_t limit, const char* what)
    {
        bool terminated = false;
        std::string read = in.string(limit, what, terminated);
        // A writer ends every text within its limit: one byte goes for the end.
        if (!terminated && in.failure.empty())
        {
            // With limit 256 and 256 bytes read but no terminator, 255 are kept; the note quotes
            // at most the first 40 of them.
            read.resize(limit - 1);
            contents.irregularities.push_back(std::string(what) + " '" + read.substr(0, 40) +
                                              "...' has no end within " + std::to_string(limit) +
                                              " bytes; its last byte is left out");
        }
        return read;
    }

    MFileStream& stream;
    FieldReader in;
    VrqContents& contents;
    const int64_t fileSize;
    // Maps each sample path to its index in contents.sounds, for this read only.
    std::map<std::string, int> soundIndex;
};
} // namespace

bool readVrqContents(const std::string& path, VrqContents& out, std::string& error)
{
    MFileStream stream;
    if (!stream.open(path))
    {
        error = "cannot open " + path;
        return false;
    }
    // Read into a local copy, so out is left unchanged when reading fails.
    VrqContents contents;
    if (!ContentsReader(stream, contents).read(error))
        return false;
    out = std::move(contents);
    return true;
}
} // namespace pack
