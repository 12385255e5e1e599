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

juce::String findFileInSearchPath(const juce::String& searchPath, const juce::String& fileName,
                                  const std::function<bool()>& shouldStop)
{
    if (fileName.isEmpty())
        return {};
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
            if (entry.isDirectory())
                continue;
            if (entry.getFile().getFileName().matchesWildcard(fileName,
                                                              !juce::File::areFileNamesCaseSensitive()))
                return entry.getFile().getFullPathName();
        }
    }
    return {};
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
