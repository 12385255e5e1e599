/*
 * Resolves a region's sample opcode to a sound file and opens each file once. find joins
 * default_path and sample, turns backslashes into slashes, and resolves relative names under the
 * SFZ file's folder and absolute ones from the root, walking each name through findIgnoringCase.
 * The normalised path keys the opened map, so regions naming the same file share one SoundInfo.
 */
#include "SfzSamples.h"

#include "InstrumentDescription.h"
#include "SndfileSound.h"

#include "files/MWaveFile.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace sfz
{
namespace
{
namespace fs = std::filesystem;

std::string lowerCase(std::string text)
{
    // Goes through unsigned char so tolower never sees a negative byte; names are compared byte by
    // byte.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The file at relative under base, each name matched exactly or else ignoring case; empty when
// there is none.
fs::path findIgnoringCase(const fs::path& base, const fs::path& relative)
{
    std::error_code failed;
    fs::path found = base;
    for (const fs::path& part : relative)
    {
        if (part.empty() || part == ".")
            continue;
        // ".." is taken without a check; an exact name that exists is used as is.
        if (part == ".." || fs::exists(found / part, failed))
        {
            found /= part;
            continue;
        }
        const std::string wanted = lowerCase(part.string());
        fs::path match;
        for (fs::directory_iterator entry(found, failed), end; !failed && entry != end;
             entry.increment(failed))
            if (lowerCase(entry->path().filename().string()) == wanted)
            {
                match = entry->path();
                break;
            }
        if (match.empty())
            return {};
        found = match;
    }
    // Only a regular file counts, so a path ending at a folder gives empty.
    return fs::is_regular_file(found, failed) ? found : fs::path();
}
} // namespace

const SoundInfo* SfzSamples::find(const Region& region, std::string& error)
{
    error.clear();
    const Opcode* sample = region.find("sample");
    // A leading '*' is a generated sound, not a file, so null returns with error empty.
    if (sample == nullptr || sample->value.empty() || sample->value[0] == '*')
        return nullptr;
    std::string name = sample->value;
    // Joined as plain text, e.g. "samples/" + "a.wav"; a default_path without a trailing slash
    // runs into the name.
    if (const Opcode* folder = region.find("default_path"))
        name = folder->value + name;
    std::replace(name.begin(), name.end(), '\\', '/');

    // Only for the message; the search itself ignores case.
    const fs::path wanted = fs::path(name).is_absolute() ? fs::path(name) : fs::path(document.folder) / name;
    const fs::path path = fs::path(name).is_absolute() ? findIgnoringCase("/", fs::path(name).relative_path())
                                                       : findIgnoringCase(document.folder, name);
    if (path.empty())
    {
        error = sample->where.text() + ": the sample " + sample->value + " is not there (looked for " +
                wanted.lexically_normal().string() + ")";
        return nullptr;
    }
    const std::string key = path.lexically_normal().string();
    if (const auto known = opened.find(key); known != opened.end())
        return &known->second;

    const std::unique_ptr<MSoundFile> sound = openSampleSound(key);
    SoundInfo info;
    info.path = key;
    if (sound == nullptr || !sampleRecordForSound(key, info.defaults))
    {
        error = sample->where.text() + ": the sample " + key +
                " cannot be read: samples are sound files (WAV, FLAC, AIFF, Ogg Vorbis ...) of one or two "
                "channels";
        return nullptr;
    }
    info.frames = sound->getLengthInFrames();
    info.hasLoop = sound->hasLoop();
    info.hasRootKey = sound->hasRootKey();
    info.rootKey = sound->getRootKey();
    info.bytesPerSample = sound->getBytesPerSample();
    info.channels = sound->getNumChannels();
    info.playerReadsFromDisk = dynamic_cast<MWaveFile*>(sound.get()) != nullptr;
    // std::map keeps element addresses on insert, so returned pointers stay valid while this
    // object lives.
    return &opened.emplace(key, info).first->second;
}
} // namespace sfz
