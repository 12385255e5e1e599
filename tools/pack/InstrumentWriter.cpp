/*
 * Serialises an InstrumentDescription into the binary instrument layout and then puts it in place.
 * writeInstrument creates a uniquely named partial file beside the target. writeContents checks
 * the string limits and then writes the fields in a fixed order through FieldWriter. The file's
 * size on disk is then compared with the stream position, and only a whole file is renamed over
 * the target; any failure removes the partial file. storedSamplePath decides the path each sample
 * records, and with embedded audio each distinct path's audio is written once, right after the
 * first sample that names it.
 */
#include "InstrumentWriter.h"

#include "sfz/SndfileSound.h"

#include "files/FilesConfig.h"
#include "files/MFileStream.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <set>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace pack
{
namespace
{
// Sequential little-endian output that remembers whether every write went through.
class FieldWriter
{
public:
    explicit FieldWriter(MFileStream& s) : stream(s) {}

    // After the first short write ok stays false and the short-circuit skips every later write, so
    // a single check at the end covers every field.
    void bytes(const void* data, size_t size) { ok = ok && stream.write(data, size) == size; }
    void int32(int32_t value) { bytes(&value, sizeof value); }
    // Each string is written with its zero terminator, so "ab" takes three bytes.
    void string(const std::string& text) { bytes(text.c_str(), text.size() + 1); }
    template <typename T>
    void fixed(const T& value)
    {
        // A record is written as its in-memory bytes, padding and reserved tail included.
        bytes(&value, sizeof value);
    }

    bool ok = true;

private:
    MFileStream& stream;
};

// A string the reader takes back whole: no zero byte inside, and room for its terminator.
bool fitsString(const std::string& text, size_t limit)
{
    // The strict comparison leaves room for the terminator: with a limit of 64, 63 characters fit
    // and 64 do not.
    return text.size() < limit && text.find('\0') == std::string::npos;
}
} // namespace

std::string storedSamplePath(const std::string& wavPath, const std::string& outputPath)
{
    namespace fs = std::filesystem;
    std::error_code failed;
    const fs::path wav = fs::absolute(wavPath, failed).lexically_normal();
    const fs::path folder = fs::absolute(outputPath, failed).parent_path().lexically_normal();
    if (failed)
        return fs::path(wavPath).generic_string();
    // lexically_relative returns an empty path when the two paths have different roots, and the
    // absolute path is kept. For an output of /a/i.vrq, /a/s/k.wav gives "s/k.wav" and /b/k.wav
    // gives "../b/k.wav".
    const fs::path relative = wav.lexically_relative(folder);
    return relative.empty() ? wav.generic_string() : relative.generic_string();
}

namespace
{
// Writes the whole instrument into stream; sample paths are made relative to outputPath.
bool writeContents(const InstrumentDescription& instrument, const std::string& outputPath,
                   MFileStream& stream, std::string& error)
{
    // The top-level text limits are checked before the first byte is written; each error quotes at
    // most 40 characters of the text.
    for (const std::string* text : {&instrument.name, &instrument.vendor, &instrument.extraText})
        if (!fitsString(*text, files::stringLimit))
        {
            error = "text too long or holding a zero byte: " + text->substr(0, 40);
            return false;
        }
    if (!fitsString(instrument.layoutXml, files::layoutXmlLimit))
    {
        error = "layout too long or holding a zero byte";
        return false;
    }
    // The face image's length is stored as an int32, which sets this bound.
    if (instrument.faceImage.size() > static_cast<size_t>(INT32_MAX))
    {
        error = "face image too large";
        return false;
    }

    FieldWriter out(stream);
    out.bytes(files::instrumentMagic, sizeof files::instrumentMagic);
    out.int32(instrument.formatVersion);
    const uint8_t audioEmbedded = instrument.audioEmbedded ? 1 : 0;
    out.bytes(&audioEmbedded, 1);
    out.string(instrument.name);
    out.string(instrument.vendor);
    out.fixed(instrument.record);
    out.string(instrument.extraText);
    out.int32(static_cast<int32_t>(instrument.faceImage.size()));
    out.bytes(instrument.faceImage.data(), instrument.faceImage.size());
    out.string(instrument.layoutXml);
    out.int32(static_cast<int32_t>(instrument.list.size()));
    // List entries are cut to stringLimit - 1 characters rather than refused.
    for (const std::string& text : instrument.list)
        out.string(text.substr(0, files::stringLimit - 1));

    // Embedded audio takes 2 bytes per sample value when storedSixteenBit is set, and 4 bytes
    // otherwise.
    const int32_t bytesPerSample = instrument.record.storedSixteenBit != 0 ? 2 : 4;
    std::set<std::string> embedded;
    out.int32(static_cast<int32_t>(instrument.groups.size()));
    for (const GroupEntry& group : instrument.groups)
    {
        if (!fitsString(group.name, files::stringLimit))
        {
            error = "group name too long: " + group.name.substr(0, 40);
            return false;
        }
        out.string(group.name);
        out.fixed(group.record);
        out.int32(static_cast<int32_t>(group.samples.size()));
        for (const SampleEntry& sample : group.samples)
        {
            // value_or takes its argument already evaluated, so storedSamplePath runs even when
            // the sample has its own storedPath.
            const std::string samplePath =
                sample.storedPath.value_or(storedSamplePath(sample.wavPath, outputPath));
            if (!fitsString(samplePath, files::stringLimit))
            {
                error = "sample path too long: " + samplePath.substr(0, 40);
                return false;
            }
            out.string(samplePath);
            // A missing or broken WAV file stays the player's to report when it loads; a sound in
            // another format would never play.
            if (!instrument.audioEmbedded && sfz::needsEmbedding(sample.wavPath))
            {
                error = "the player reads from disk only WAV files of integer PCM, mono or stereo; " +
                        sample.wavPath + " can only be embedded";
                return false;
            }
            // Audio shared by several samples is stored with the first of them only.
            if (instrument.audioEmbedded && embedded.insert(samplePath).second)
            {
                // Audio is written straight into stream between the sample's path and its record,
                // so the record always follows the audio. Audio write failures come back through
                // this return value, not through out.ok.
                const std::unique_ptr<MSoundFile> sound = sfz::openSampleSound(sample.wavPath);
                if (sound == nullptr)
                {
                    error = "cannot read sample " + sample.wavPath;
                    return false;
                }
                if (!sound->writeEmbedded(stream, bytesPerSample))
                {
                    error = "cannot store all the audio of sample " + sample.wavPath;
                    return false;
                }
            }
            out.fixed(sample.record);
        }
    }

    if (!out.ok)
    {
        error = "cannot write " + outputPath;
        return false;
    }
    return true;
}

// A new file beside path, created here so that no other writer has it; its name, or empty.
std::string createFileBeside(const std::string& path)
{
    // Tries names of the form "path.partial-PID-N". O_EXCL makes creation fail when a name already
    // exists, in which case the next number is tried, up to 100 attempts; any other error gives up
    // at once. The descriptor is closed here, and the file is reopened by name.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const std::string candidate =
            path + ".partial-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
        const int descriptor = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0)
        {
            close(descriptor);
            return candidate;
        }
        if (errno != EEXIST)
            return {};
    }
    return {};
}
} // namespace

bool writeInstrument(const InstrumentDescription& instrument, const std::string& outputPath,
                     std::string& error)
{
    const std::string partial = createFileBeside(outputPath);
    if (partial.empty())
    {
        error = "cannot write " + outputPath;
        return false;
    }
    // The stream's buffer is written out when it closes; what reached the disk is checked by size.
    int64_t length = -1;
    {
        // length stays -1 unless both opening the stream and writing the contents succeed.
        MFileStream stream;
        if (stream.open(partial, MFileStream::Mode::write) &&
            writeContents(instrument, outputPath, stream, error))
            length = stream.position();
    }
    std::error_code failed;
    // A size mismatch, or a size query that fails, counts as not whole.
    const bool whole = length >= 0 &&
                       std::filesystem::file_size(partial, failed) == static_cast<uintmax_t>(length) &&
                       !failed;
    if (whole && std::rename(partial.c_str(), outputPath.c_str()) == 0)
        return true;
    // A specific message from writeContents is kept; the generic one is used only when none was
    // set, as when the rename fails. The partial file is removed on every failure path.
    if (error.empty())
        error = "cannot write " + outputPath;
    std::remove(partial.c_str());
    return false;
}
} // namespace pack
