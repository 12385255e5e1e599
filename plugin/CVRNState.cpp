// The processor's programs (the library's instruments) and its saved state.

#include "CVRN.h"

#include "StateBlock.h"

int CVRN::getNumPrograms()
{
    return libraryNames.size();
}

int CVRN::getCurrentProgram()
{
    const juce::String path = getCurrentInstrumentPath();
    for (int i = 0; i < libraryFiles.size(); ++i)
        if (libraryFiles[i].getFullPathName() == path)
            return i;
    return 0;
}

void CVRN::setCurrentProgram(int index)
{
    requestInstrumentLoad(index, {}, false, false);
}

const juce::String CVRN::getProgramName(int index)
{
    return juce::isPositiveAndBelow(index, libraryNames.size()) ? libraryNames[index] : juce::String();
}

void CVRN::changeProgramName(int, const juce::String&) {}

juce::String CVRN::fileNameToSave() const
{
    return getCurrentInstrumentPath().fromLastOccurrenceOf("/", false, false);
}

juce::String CVRN::pathInsideLibrary(const juce::String& path) const
{
    const juce::File library(instrumentsFolder);
    const juce::File file(path);
    return file.isAChildOf(library) ? file.getRelativePathFrom(library) : juce::String();
}

void CVRN::getStateInformation(juce::MemoryBlock& destData)
{
    // What plays and its settings, unless a load is replacing it: the state then names the
    // instrument asked for, with the settings waiting to go over it, if any. The lock keeps a
    // load from beginning to replace the instrument while it is read here; a host's threads do
    // not wait for a load for it.
    const juce::ScopedLock guard(requestLock);
    if (unrestoredState.has_value())
    {
        destData.append(unrestoredState->getData(), unrestoredState->getSize());
        return;
    }
    const juce::String name = fileNameToSave();
    if (readingContent || contentSerial != requestSerial)
    {
        stateblock::appendNameOnly(destData, name);
        if (pendingState != nullptr && pendingStateSerial == requestSerial)
            destData.append(pendingState->remainder.getData(), pendingState->remainder.getSize());
        return;
    }
    stateblock::append(destData, name, instrument, pathInsideLibrary(currentInstrumentPath));
}

void CVRN::setStateInformation(const void* data, int sizeInBytes)
{
    const size_t size = static_cast<size_t>(juce::jmax(0, sizeInBytes));
    const auto parts = stateblock::split(data, size);
    // The state names a file inside the library folder, never a path elsewhere.
    const auto path = savedInstrumentPath(parts.name, parts.remainder, parts.remainderSize);
    if (!path.has_value())
        return;
    auto settingsSaved = std::make_unique<PendingSettings>();
    settingsSaved->remainder = juce::MemoryBlock(parts.remainder, parts.remainderSize);
    settingsSaved->hostBlock = juce::MemoryBlock(data, size);
    requestLoad(-1, *path, true, true, std::move(settingsSaved));
}

std::optional<juce::String> CVRN::savedInstrumentPath(const juce::String& fileName, const uint8_t* remainder,
                                                      size_t size) const
{
    if (!stateblock::isFileName(fileName))
        return std::nullopt;
    const juce::File library(instrumentsFolder);
    // Where the state says the file lies inside the library, when it says so, the place still
    // holds that file and it stays inside the library.
    // JUCE reads a path that begins with "~" as a home folder, never as one inside the library.
    if (const auto inside = stateblock::libraryPathIn(remainder, size);
        inside.has_value() && !juce::File::isAbsolutePath(*inside))
    {
        const juce::File file = library.getChildFile(*inside);
        if (file.isAChildOf(library) && file.getFileName() == fileName && file.existsAsFile())
            return file.getFullPathName();
    }
    // Otherwise by its name alone. An instrument saved from a subfolder of the library is found
    // there, so that a project reopens with what it was saved with; a file of that name directly
    // in the library folder comes first.
    const juce::File direct(library.getFullPathName() + "/" + fileName);
    if (!direct.isAChildOf(library))
        return std::nullopt;
    if (!direct.existsAsFile())
        for (const auto& file : libraryFiles)
            if (file.getFileName() == fileName)
                return file.getFullPathName();
    return instrumentsFolder + "/" + fileName;
}

void CVRN::applyPendingState()
{
    std::unique_ptr<PendingSettings> state;
    {
        const juce::ScopedLock guard(requestLock);
        state = std::move(pendingState);
    }
    if (state != nullptr)
        stateblock::apply(instrument, static_cast<const uint8_t*>(state->remainder.getData()),
                          state->remainder.getSize());
}

void CVRN::applyPendingStateOf(uint64_t serial, bool readSucceeded, const juce::String& path)
{
    juce::MemoryBlock settingsSaved;
    {
        const juce::ScopedLock guard(requestLock);
        // A state for a later request waits for that request's read; one for an earlier request,
        // whose read never came, is dropped. This read's own stays until the read is over, for a
        // save to carry meanwhile.
        if (pendingStateSerial < serial)
            pendingState.reset();
        const bool own = pendingState != nullptr && pendingStateSerial == serial;
        // The last word on a host's state: kept as it came when its instrument could not be
        // loaded, let go once its instrument is back.
        if (serial == requestSerial)
        {
            if (!readSucceeded && own && pendingState->hostBlock.getSize() > 0)
            {
                unrestoredState = pendingState->hostBlock;
                unrestoredPath = path;
            }
            else if (readSucceeded && path == unrestoredPath)
            {
                unrestoredState.reset();
            }
        }
        if (!own)
            return;
        // JUCE's copy of an empty block hands memcpy a null pointer; a state may be a name alone.
        if (pendingState->remainder.getSize() > 0)
            settingsSaved = pendingState->remainder;
    }
    stateblock::apply(instrument, static_cast<const uint8_t*>(settingsSaved.getData()),
                      settingsSaved.getSize());
}
