/*
 * Unpacks an instrument file into a new folder by building everything in a staging folder beside
 * the target, then renaming it into place only after every write succeeded. unpackInstrument reads
 * the file's contents, checks the target, creates the StagingFolder and runs an Unpacker.
 * Unpacker::unpack exports the embedded sounds first, which fills soundFiles, then writes the
 * instrument, group and sample settings into a DescriptionText, and finally writes the
 * description, layout and face picture files. FolderNames hands out relative file names that are
 * unique regardless of case. Notes collect what a repacked file will not hold as this one does; on
 * any failure the staging folder's destructor removes the partial output.
 */
#include "Unpacker.h"

#include "DescriptionText.h"
#include "InstrumentWriter.h"
#include "PackConfig.h"
#include "SoundExport.h"
#include "VrqContents.h"

#include "files/FilesConfig.h"
#include "files/InstrumentFile.h"
#include "files/MFileStream.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <system_error>

#include <unistd.h>

namespace pack
{
namespace
{
namespace fs = std::filesystem;

// Passes each char as unsigned char, since std::tolower must not be given negative values other
// than EOF.
std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Compares the last four characters regardless of case, so "KICK.WAV" counts.
bool endsWithWav(const std::string& name)
{
    return name.size() >= 4 && lowerCase(name.substr(name.size() - 4)) == ".wav";
}

// Files of the unpacked folder, each name once (case aside, for file systems that ignore it).
class FolderNames
{
public:
    // Reserves the description name, the layout name and every name faceFileName can return, so no
    // sound file takes one of them.
    FolderNames()
    {
        for (const char* taken : {descriptionFileName, layoutFileName})
            used.insert(lowerCase(taken));
        for (const char* extension : {".png", ".jpg", ".gif", ".bin"})
            used.insert(lowerCase(std::string(faceFileStem) + extension));
    }

    // A relative WAV file name made from an embedded sound's key: its folders and name, without
    // anything that would lead out of the folder (drives, roots, "..") or make an odd file name.
    std::string forKey(const std::string& key)
    {
        std::string relative;
        size_t start = 0;
        // The <= also handles the text after the last separator. When no separator is left,
        // find_first_of gives npos, stop becomes key.size() and start passes it, which ends the
        // loop. An empty key runs once with an empty part.
        while (start <= key.size())
        {
            const size_t stop = std::min(key.find_first_of("/\\", start), key.size());
            std::string part = key.substr(start, stop - start);
            start = stop + 1;
            std::replace_if(
                part.begin(), part.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; }, '_');
            const size_t first = part.find_first_not_of(' ');
            part = first == std::string::npos ? std::string()
                                              : part.substr(first, part.find_last_not_of(' ') - first + 1);
            if (part.empty() || part == "." || part == ".." || part.back() == ':')
                continue;
            relative += (relative.empty() ? "" : "/") + part;
        }
        // Used when every part was dropped: the first such key gives "samples/sound-1", the next
        // "samples/sound-2", and so on.
        if (relative.empty())
            relative = unnamedSoundStem + std::to_string(++unnamed);
        // Example: "kick" becomes "kick.wav", while "kick.WAV" is kept as it is.
        if (!endsWithWav(relative))
            relative += ".wav";
        return unique(relative);
    }

private:
    // On a clash, inserts "-2", then "-3", and so on before the last four characters, the ".wav"
    // that forKey guarantees. The whole lowercased relative path is compared, so "Kick.wav" after
    // "kick.wav" becomes "Kick-2.wav".
    std::string unique(const std::string& name)
    {
        std::string candidate = name;
        for (int number = 2; !used.insert(lowerCase(candidate)).second; ++number)
            candidate = name.substr(0, name.size() - 4) + "-" + std::to_string(number) + ".wav";
        return candidate;
    }

    std::set<std::string> used;
    int unnamed = 0;
};

// Picks the extension from the image's leading bytes, with ".bin" when none match. The same call
// names both the written file and the faceImage setting, so the two agree.
std::string faceFileName(const std::vector<uint8_t>& image)
{
    const auto startsWith = [&](std::initializer_list<uint8_t> magic)
    { return image.size() >= magic.size() && std::equal(magic.begin(), magic.end(), image.begin()); };
    const char* extension = startsWith({0x89, 'P', 'N', 'G'})  ? ".png"
                            : startsWith({0xFF, 0xD8, 0xFF})   ? ".jpg"
                            : startsWith({'G', 'I', 'F', '8'}) ? ".gif"
                                                               : ".bin";
    return std::string(faceFileStem) + extension;
}

// With empty data no write is made and an empty file is left. Success is checked by the size on
// disk after closing, because buffered bytes are written only then.
bool writeBytes(const fs::path& path, const void* data, size_t size)
{
    MFileStream out;
    if (!out.open(path.string(), MFileStream::Mode::write) || (size > 0 && out.write(data, size) != size))
        return false;
    out.close();
    std::error_code failed;
    return fs::file_size(path, failed) == size && !failed;
}

// A folder beside target that nothing else uses, removed with its content unless kept.
class StagingFolder
{
public:
    // Tries up to 100 names of the form "<target name>.partial-<pid>-<n>". create_directory
    // returns false for a name that already exists, so no existing folder is reused. path stays
    // empty if every attempt fails, and the caller checks for that.
    explicit StagingFolder(const fs::path& target)
    {
        for (int attempt = 0; attempt < 100 && path.empty(); ++attempt)
        {
            const fs::path candidate =
                target.parent_path() / (target.filename().string() + ".partial-" + std::to_string(getpid()) +
                                        "-" + std::to_string(attempt));
            std::error_code failed;
            if (fs::create_directory(candidate, failed))
                path = candidate;
        }
    }

    // Removes the folder and everything in it unless moveTo cleared path, so any early return
    // leaves nothing behind.
    ~StagingFolder()
    {
        std::error_code ignored;
        if (!path.empty())
            fs::remove_all(path, ignored);
    }

    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    // Moves the folder to target, which must not exist or be an empty folder.
    bool moveTo(const fs::path& target)
    {
        std::error_code failed;
        // An existing empty target is removed first so the rename can take its name. Errors from
        // these two calls are replaced by the rename's result. On success path is cleared, so the
        // destructor keeps the moved folder.
        if (fs::is_directory(target, failed))
            fs::remove(target, failed);
        fs::rename(path, target, failed);
        if (failed)
            return false;
        path.clear();
        return true;
    }

    fs::path path;
};

class Unpacker
{
public:
    // The description is given the same notes list the Unpacker adds to.
    Unpacker(const VrqContents& c, const fs::path& instrument, const fs::path& targetFolder,
             const fs::path& staging, std::vector<std::string>& notesOut)
        : contents(c), instrumentPath(instrument), target(targetFolder), stagingFolder(staging),
          notes(notesOut), description(notesOut)
    {
    }

    // Sounds must be exported first, because describeSample looks up soundFiles by each sample's
    // sound index.
    bool unpack(std::string& error)
    {
        if (!exportSounds(error))
            return false;
        describeInstrument();
        for (const StoredGroup& group : contents.groups)
            describeGroup(group);
        if (droppedSamples > 0)
            notes.push_back(std::to_string(droppedSamples) +
                            " samples whose embedded audio the player cannot play are left out");

        // Read only after every section has been added.
        const std::string& text = description.str();
        if (!writeBytes(stagingFolder / descriptionFileName, text.data(), text.size()) ||
            !writeBytes(stagingFolder / layoutFileName, contents.layoutXml.data(),
                        contents.layoutXml.size()) ||
            (!contents.faceImage.empty() &&
             !writeBytes(stagingFolder / faceFileName(contents.faceImage), contents.faceImage.data(),
                         contents.faceImage.size())))
        {
            error = "cannot write into " + stagingFolder.string();
            return false;
        }
        return true;
    }

private:
    // One open stream is shared by all sounds. Every sound gets a soundFiles entry, empty when it
    // cannot be played, so the entries line up with sample.sound. Names are made only for playable
    // sounds, so the unnamed numbering counts only those.
    bool exportSounds(std::string& error)
    {
        if (contents.audioEmbedded == 0)
            return true;
        MFileStream in;
        if (!in.open(instrumentPath.string()))
        {
            error = "cannot open " + instrumentPath.string();
            return false;
        }
        for (const StoredSound& sound : contents.sounds)
        {
            soundFiles.push_back(sound.playable ? names.forKey(sound.key) : std::string());
            if (!sound.playable)
                continue;
            const fs::path wav = stagingFolder / soundFiles.back();
            std::error_code failed;
            // Creates the subfolders the key's name needs; a failure here shows up when
            // exportSound cannot open the file.
            fs::create_directories(wav.parent_path(), failed);
            const SoundExportResult result = exportSound(in, sound, wav.string());
            if (result == SoundExportResult::failed)
            {
                error = "cannot write the audio of '" + sound.key + "' to " + wav.string();
                return false;
            }
            if (result == SoundExportResult::rounded)
                notes.push_back(
                    "the audio of '" + sound.key +
                    "' holds float values that no WAV file gives back exactly; they are rounded to "
                    "32-bit integers");
            if (sound.header.reserved != 0)
                notes.push_back("the reserved word of the audio of '" + sound.key + "' is not kept");
        }
        return true;
    }

    void describeInstrument()
    {
        const std::string source = instrumentPath.filename().string();
        description.comment("Unpacked from " + source +
                            " by vornel-pack --unpack. Packed into a file in this");
        description.comment("folder, it gives back the same instrument: vornel-pack FOLDER FOLDER/" + source);
        description.blankLine();
        description.setting("name", contents.name);
        description.setting("vendor", contents.vendor);
        if (!contents.extraText.empty())
            description.setting("extraText", contents.extraText);
        description.setting("audio", contents.audioEmbedded != 0 ? "embedded" : "beside");
        // Any value other than 0 is described as "embedded", so a flag above 1 is not kept.
        if (contents.audioEmbedded > 1)
            notes.push_back("the audio flag " + std::to_string(contents.audioEmbedded) + " is written as 1");
        // Written only when the file's version differs from files::maxFormatVersion.
        if (contents.formatVersion != files::maxFormatVersion)
            description.setting("formatVersion", std::to_string(contents.formatVersion));
        if (!contents.faceImage.empty())
            description.setting("faceImage", faceFileName(contents.faceImage));
        description.setting("layout", layoutFileName);
        for (const std::string& text : contents.list)
            description.setting("list", text);
        const InstrumentRecord defaults = defaultInstrumentRecord();
        description.settings(instrumentFields(), contents.record, &defaults);
    }

    void describeGroup(const StoredGroup& group)
    {
        description.groupSection(group.name);
        const GroupRecord defaults = defaultGroupRecord();
        description.settings(groupFields(), group.record, &defaults);
        for (const StoredSample& sample : group.samples)
            describeSample(sample);
    }

    void describeSample(const StoredSample& sample)
    {
        // The WAV file, as the description names it (relative to the folder where it can be) and
        // where it is now; and the path a writer would store for it.
        std::string file;
        fs::path wav;
        if (contents.audioEmbedded != 0)
        {
            // A sample with a negative sound index, or whose sound was left out, gets no section
            // and is only counted.
            if (sample.sound < 0 || soundFiles[static_cast<size_t>(sample.sound)].empty())
            {
                ++droppedSamples;
                return;
            }
            file = soundFiles[static_cast<size_t>(sample.sound)];
            wav = stagingFolder / file;
        }
        else
        {
            // The stored path is resolved against the original instrument's location and
            // normalised, then named relative to the target when possible. Example: the target
            // /out/inst and the file /a/samples/k.wav give "../../a/samples/k.wav". When
            // lexically_relative finds no relative path, it returns empty and the absolute path is
            // used.
            wav = fs::path(resolveSamplePath(sample.path, instrumentPath.string(), files::pathSeparator))
                      .lexically_normal();
            const fs::path relative = wav.lexically_relative(target);
            file = relative.empty() ? wav.generic_string() : relative.generic_string();
        }
        description.sampleSection(file);

        // The stored path is written as it was whenever a writer would store another one, unless
        // the audio is beside the instrument and that path would not find it from this folder.
        const std::string instrumentHere = (target / "instrument.vrq").string();
        const std::string written = storedSamplePath((target / file).string(), instrumentHere);
        const bool findsItHere =
            contents.audioEmbedded != 0 ||
            fs::path(resolveSamplePath(sample.path, instrumentHere, files::pathSeparator))
                    .lexically_normal() == wav;
        if (written != sample.path && findsItHere)
            description.setting("storedPath", sample.path);

        // The sample defaults come from the WAV file; when it cannot be read, settings gets
        // nullptr instead and a note is added.
        SampleRecord defaults{};
        const bool readable = sampleRecordForSound(wav.string(), defaults);
        if (!readable)
            notes.push_back("the WAV file " + wav.string() + " cannot be read; packing the folder needs it");
        description.settings(sampleFields(), sample.record, readable ? &defaults : nullptr);
    }

    const VrqContents& contents;
    const fs::path instrumentPath;
    const fs::path target;
    const fs::path stagingFolder;
    std::vector<std::string>& notes;
    DescriptionText description;
    FolderNames names;
    std::vector<std::string> soundFiles; // per embedded sound, its file in the folder; empty when left out
    int droppedSamples = 0;
};
} // namespace

bool unpackInstrument(const std::string& instrumentPath, const std::string& folder,
                      std::vector<std::string>& notes, std::string& error)
{
    VrqContents contents;
    if (!readVrqContents(instrumentPath, contents, error))
    {
        error = instrumentPath + ": " + error;
        return false;
    }
    // Replaces whatever the caller's notes held with the irregularities found while reading.
    notes = contents.irregularities;

    std::error_code failed;
    // Makes the folder absolute and normal. A trailing separator leaves an empty filename, which
    // parent_path removes, so "out/inst/" and "out/inst" name the same target.
    fs::path target = fs::absolute(folder, failed).lexically_normal();
    if (target.filename().empty())
        target = target.parent_path();
    // Refuses a target that is a file or a folder with content; error codes from these checks are
    // not reported separately.
    if (fs::exists(target, failed) && !(fs::is_directory(target, failed) && fs::is_empty(target, failed)))
    {
        error = folder + " exists and is not an empty folder";
        return false;
    }
    // The parent folder must exist before the staging folder can be created beside the target.
    fs::create_directories(target.parent_path(), failed);
    StagingFolder staging(target);
    if (staging.path.empty())
    {
        error = "cannot create a folder beside " + target.string();
        return false;
    }
    const fs::path instrument = fs::absolute(instrumentPath, failed).lexically_normal();
    // On failure the staging folder is removed when staging goes out of scope.
    if (!Unpacker(contents, instrument, target, staging.path, notes).unpack(error))
        return false;
    // If the move fails, the staging folder's destructor still removes everything, so the target
    // is left untouched.
    if (!staging.moveTo(target))
    {
        error = "cannot create " + target.string();
        return false;
    }
    return true;
}
} // namespace pack
