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

void CVRN::getStateInformation(juce::MemoryBlock& destData)
{
    // While a load replaces the groups they cannot be read: the state then names the instrument
    // being loaded and carries the settings waiting for it, if any.
    if (!gate.tryEnter())
    {
        const juce::String name = fileNameToSave();
        juce::MemoryBlock settingsWaiting;
        {
            const juce::ScopedLock guard(requestLock);
            if (pendingState != nullptr)
                settingsWaiting = *pendingState;
        }
        stateblock::appendNameOnly(destData, name);
        destData.append(settingsWaiting.getData(), settingsWaiting.getSize());
        return;
    }
    stateblock::append(destData, fileNameToSave(), instrument);
    gate.exit();
}

void CVRN::setStateInformation(const void* data, int sizeInBytes)
{
    const auto parts = stateblock::split(data, static_cast<size_t>(juce::jmax(0, sizeInBytes)));
    // The state names a file of the library folder, never a path elsewhere.
    if (!stateblock::namesLibraryFile(parts.name))
        return;
    auto remainder = std::make_unique<juce::MemoryBlock>(parts.remainder, parts.remainderSize);
    requestLoad(-1, savedInstrumentPath(parts.name), true, true, std::move(remainder));
}

juce::String CVRN::savedInstrumentPath(const juce::String& fileName) const
{
    // The state keeps only the file's name. An instrument saved from a subfolder of the library is
    // found there, so that a project reopens with what it was saved with; a file of that name
    // directly in the library folder comes first.
    const juce::File direct = juce::File(instrumentsFolder).getChildFile(fileName);
    if (!direct.existsAsFile())
        for (const auto& file : libraryFiles)
            if (file.getFileName() == fileName)
                return file.getFullPathName();
    return instrumentsFolder + "/" + fileName;
}

void CVRN::applyPendingState()
{
    std::unique_ptr<juce::MemoryBlock> state;
    {
        const juce::ScopedLock guard(requestLock);
        state = std::move(pendingState);
    }
    if (state != nullptr)
        stateblock::apply(instrument, static_cast<const uint8_t*>(state->getData()), state->getSize());
}

void CVRN::applyPendingStateOf(uint64_t serial)
{
    std::unique_ptr<juce::MemoryBlock> state;
    {
        const juce::ScopedLock guard(requestLock);
        // A state for a later request waits for that request's read; one for an earlier request,
        // whose read never came, is dropped.
        if (pendingStateSerial <= serial)
            state = std::move(pendingState);
        if (pendingStateSerial < serial)
            state.reset();
    }
    if (state != nullptr)
        stateblock::apply(instrument, static_cast<const uint8_t*>(state->getData()), state->getSize());
}
