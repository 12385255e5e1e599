#include "SampleSearch.h"

juce::Array<juce::File> searchPathFolders(const juce::String& searchPath)
{
    juce::StringArray entries;
    entries.addTokens(searchPath, ";", "\"");
    entries.trim();
    entries.removeEmptyStrings();

    juce::Array<juce::File> folders;
    for (const auto& entry : entries)
    {
        const juce::String folder = entry.unquoted().trim();
        if (juce::File::isAbsolutePath(folder))
            folders.add(juce::File(folder));
    }
    return folders;
}

namespace
{
// The folders above the file of a path with "/" or "\\" separators, nearest first.
juce::StringArray foldersAbove(const juce::String& path)
{
    juce::StringArray parts;
    parts.addTokens(path, "/\\", "");
    parts.removeEmptyStrings();
    parts.removeRange(parts.size() - 1, 1);
    juce::StringArray nearestFirst;
    for (int i = parts.size(); --i >= 0;)
        nearestFirst.add(parts[i]);
    return nearestFirst;
}

// How many folders above two files match, from the files upwards.
int matchingFolders(const juce::StringArray& a, const juce::StringArray& b)
{
    int matching = 0;
    while (matching < a.size() && matching < b.size() && a[matching] == b[matching])
        ++matching;
    return matching;
}
} // namespace

juce::String findFileInSearchPath(const juce::String& searchPath, const juce::String& fileName,
                                  const std::function<bool()>& shouldStop, const juce::String& expectedPath)
{
    if (fileName.isEmpty())
        return {};
    const juce::StringArray expectedFolders = foldersAbove(expectedPath);
    juce::String best;
    int bestMatching = -1;
    for (const auto& folder : searchPathFolders(searchPath))
    {
        // Hidden folders are searched too; a folder linked into itself is walked once. The name is
        // matched here rather than by the walk, which would split it at "," and ";". Folders are
        // visited as entries so that the stop test comes between them too.
        for (const auto& entry :
             juce::RangedDirectoryIterator(folder, true, "*", juce::File::findFilesAndDirectories,
                                           juce::File::FollowSymlinks::noCycles))
        {
            if (shouldStop && shouldStop())
                return {};
            if (entry.isDirectory() || !entry.getFile().getFileName().matchesWildcard(
                                           fileName, !juce::File::areFileNamesCaseSensitive()))
                continue;
            const juce::String found = entry.getFile().getFullPathName();
            const int matching = matchingFolders(foldersAbove(found), expectedFolders);
            if (matching > bestMatching)
            {
                best = found;
                bestMatching = matching;
            }
            // Nothing can match more folders than the expected path has.
            if (bestMatching == expectedFolders.size())
                return best;
        }
    }
    return best;
}

juce::String searchPathOf(const juce::File& folder)
{
    const juce::String path = folder.getFullPathName();
    return path.containsChar(';') ? path.quoted() : path;
}

juce::String sampleFileName(const juce::String& samplePath)
{
    const int slash = juce::jmax(samplePath.lastIndexOfChar('/'), samplePath.lastIndexOfChar('\\'));
    return samplePath.substring(slash + 1);
}
