#include "InstrumentLibrary.h"

#include "files/InstrumentFile.h"

InstrumentLibrary scanInstrumentLibrary(const juce::File& folder)
{
    InstrumentLibrary library;
    if (!folder.isDirectory())
        return library;

    // Hidden files count too; a folder linked into itself is walked once.
    for (const auto& entry : juce::RangedDirectoryIterator(folder, true, "*", juce::File::findFiles,
                                                           juce::File::FollowSymlinks::noCycles))
    {
        const juce::File file = entry.getFile();
        const std::string path = file.getFullPathName().toStdString();
        std::string vendor;
        peekInstrumentText(path, vendor, true);
        if (vendor.empty())
            continue;
        std::string name;
        peekInstrumentText(path, name, false);
        library.files.add(file);
        library.names.add(juce::String::fromUTF8(name.data(), static_cast<int>(name.size())));
    }
    return library;
}
