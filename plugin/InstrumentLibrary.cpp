#include "InstrumentLibrary.h"

#include "files/InstrumentFile.h"
#include "sfz/SfzImporter.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace
{
// The name a file shows in the library, or nothing when the library does not list it: a file
// that reads as an instrument with a vendor text lists under its name text, an SFZ file whose
// text reads under the name its import gives the instrument; other files (other kinds,
// instruments without a vendor) are left out.
std::optional<juce::String> libraryNameOf(const juce::File& file)
{
    const std::string path = file.getFullPathName().toStdString();
    if (isSfzInstrument(file.getFullPathName()))
    {
        std::string name;
        if (!sfz::readSfzName(path, name))
            return std::nullopt;
        return juce::String::fromUTF8(name.data(), static_cast<int>(name.size()));
    }
    std::string vendor;
    peekInstrumentText(path, vendor, true);
    if (vendor.empty())
        return std::nullopt;
    std::string name;
    peekInstrumentText(path, name, false);
    return juce::String::fromUTF8(name.data(), static_cast<int>(name.size()));
}
} // namespace

bool isSfzInstrument(const juce::String& path)
{
    return path.endsWithIgnoreCase(".sfz");
}

InstrumentLibrary scanInstrumentLibrary(const juce::File& folder)
{
    InstrumentLibrary library;
    if (!folder.isDirectory())
        return library;

    struct Candidate
    {
        std::string pathInside; // UTF-8, compared byte by byte
        juce::File file;
    };
    std::vector<Candidate> candidates;
    // Hidden files count too; a folder linked into itself is walked once.
    for (const auto& entry : juce::RangedDirectoryIterator(folder, true, "*", juce::File::findFiles,
                                                           juce::File::FollowSymlinks::noCycles))
        candidates.push_back({entry.getFile().getRelativePathFrom(folder).toStdString(), entry.getFile()});
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.pathInside < b.pathInside; });

    for (const auto& candidate : candidates)
        if (const auto name = libraryNameOf(candidate.file))
        {
            library.files.add(candidate.file);
            library.names.add(*name);
        }
    return library;
}
