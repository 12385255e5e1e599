#include "InstrumentLibrary.h"

#include "files/InstrumentFile.h"
#include "sfz/SfzImporter.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace
{
struct Listed
{
    juce::String name;
    std::set<std::string> includedFiles; // of an SFZ file
};

// What a file shows in the library, or nothing when the library does not list it: a file that
// reads as an instrument with a vendor text lists under its name text, an SFZ file whose text
// reads under the name its import gives the instrument; other files (other kinds, instruments
// without a vendor) are left out.
std::optional<Listed> listingOf(const juce::File& file)
{
    const std::string path = file.getFullPathName().toStdString();
    if (isSfzInstrument(file.getFullPathName()))
    {
        sfz::SfzListing listing;
        if (!sfz::readSfzListing(path, listing))
            return std::nullopt;
        return Listed{juce::String::fromUTF8(listing.name.data(), static_cast<int>(listing.name.size())),
                      std::move(listing.includedFiles)};
    }
    std::string vendor;
    peekInstrumentText(path, vendor, true);
    if (vendor.empty())
        return std::nullopt;
    std::string name;
    peekInstrumentText(path, name, false);
    return Listed{juce::String::fromUTF8(name.data(), static_cast<int>(name.size())), {}};
}

// The file's path as the SFZ reader names included files: dots and symbolic links resolved.
std::string resolvedPath(const juce::File& file)
{
    std::error_code failed;
    return std::filesystem::weakly_canonical(file.getFullPathName().toStdString(), failed).string();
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
        std::optional<Listed> listed;
    };
    std::vector<Candidate> candidates;
    // Hidden files count too; a folder linked into itself is walked once.
    for (const auto& entry : juce::RangedDirectoryIterator(folder, true, "*", juce::File::findFiles,
                                                           juce::File::FollowSymlinks::noCycles))
        candidates.push_back(
            {entry.getFile().getRelativePathFrom(folder).toStdString(), entry.getFile(), {}});
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.pathInside < b.pathInside; });

    // SFZ libraries keep the parts of an instrument in files of their own, which its file
    // includes: they are no instruments, and would fail to load on their own.
    std::set<std::string> partsOfInstruments;
    for (auto& candidate : candidates)
    {
        candidate.listed = listingOf(candidate.file);
        if (candidate.listed.has_value())
            partsOfInstruments.insert(candidate.listed->includedFiles.begin(),
                                      candidate.listed->includedFiles.end());
    }
    const auto isPart = [&](const juce::File& file)
    {
        return !partsOfInstruments.empty() && isSfzInstrument(file.getFullPathName()) &&
               partsOfInstruments.count(resolvedPath(file)) != 0;
    };
    for (const auto& candidate : candidates)
        if (candidate.listed.has_value() && !isPart(candidate.file))
        {
            library.files.add(candidate.file);
            library.names.add(candidate.listed->name);
        }
    return library;
}
