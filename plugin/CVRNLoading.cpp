// The processor's loads: requests, the loading thread, the reader's callbacks, missing samples and
// what the editor is told.

#include "CVRN.h"

#include "SampleSearch.h"

#include <cstring>

void CVRN::requestInstrumentLoad(int index, const juce::String& path, bool force, bool synchronous)
{
    requestLoad(index, path, force, synchronous, nullptr);
}

void CVRN::requestLoad(int index, juce::String path, bool force, bool synchronous,
                       std::unique_ptr<juce::MemoryBlock> state)
{
    if (index >= 0 && index < libraryFiles.size() && path.isEmpty())
    {
        path = libraryFiles[index].getFullPathName();
    }
    else
    {
        for (int i = 0; i < libraryFiles.size(); ++i)
            if (libraryFiles[i].getFullPathName() == path)
            {
                index = i;
                break;
            }
    }

    if (!synchronous)
    {
        Acceptance acceptance;
        {
            const juce::ScopedLock guard(requestLock);
            acceptance = accept(index, path, force);
            if (acceptance == Acceptance::accepted)
                startLoader();
        }
        if (acceptance == Acceptance::accepted)
            tellEditorLoadAccepted();
        else if (acceptance == Acceptance::applyPendingOnly)
            applyPendingStateNow();
        return;
    }

    // Asked for from inside a running load: by its own thread (a host calling back from a dialog
    // the load shows, for instance), or on the message thread from inside a dialog the load put
    // there. Waiting would wait for itself: the request is recorded and the running load reads it,
    // and applies the state, when its own read is done.
    if (gate.isHeldByCurrentThread() || (onMessageThread() && handover.isRunningFunction()))
    {
        Acceptance acceptance;
        {
            const juce::ScopedLock guard(requestLock);
            if (state != nullptr)
                pendingState = std::move(state);
            acceptance = accept(index, path, force);
            if (acceptance == Acceptance::accepted)
                readAgain = true;
        }
        if (acceptance == Acceptance::accepted)
            tellEditorLoadAccepted();
        return;
    }

    // A synchronous load waits for any other load to end first. The state it restores is set
    // aside only then, so that it lands on its own instrument and not on the one read before.
    gate.enter();
    Acceptance acceptance;
    {
        const juce::ScopedLock guard(requestLock);
        if (state != nullptr)
            pendingState = std::move(state);
        acceptance = accept(index, path, force);
        if (acceptance == Acceptance::accepted)
            readSerial = requestSerial;
    }
    if (acceptance == Acceptance::accepted)
    {
        tellEditorLoadAccepted();
        loadHoldingGate(path);
        const juce::ScopedLock guard(requestLock);
        // Still in progress when the loading thread is about to read a request of its own.
        loadInProgress = loaderPhase == LoaderPhase::starting;
    }
    else if (acceptance == Acceptance::applyPendingOnly)
    {
        applyPendingState();
    }
    gate.exit();
    if (acceptance == Acceptance::accepted)
        tellEditorLoadFinished();
}

void CVRN::applyPendingStateNow()
{
    // From inside a running load the state waits for that load's end, which applies it.
    if (gate.isHeldByCurrentThread() || (onMessageThread() && handover.isRunningFunction()))
        return;
    gate.enter();
    applyPendingState();
    gate.exit();
}

CVRN::Acceptance CVRN::accept(int index, const juce::String& path, bool force)
{
    if (path == currentInstrumentPath && !force)
        return Acceptance::refused;
    if (path.isEmpty())
        return force ? Acceptance::applyPendingOnly : Acceptance::refused;
    currentInstrumentPath = path;
    currentInstrumentIndex = index;
    loadInProgress = true;
    ++requestSerial;
    return Acceptance::accepted;
}

void CVRN::startLoader()
{
    switch (loaderPhase)
    {
    case LoaderPhase::starting:
    case LoaderPhase::reading:
        // Starting: it will take this request's path. Reading: the read goes on with the path it
        // took; this request stays recorded.
        return;
    case LoaderPhase::finishing:
        // Past the point where it could take a new path; it ends without waiting for anything.
        waitForThreadToExit(-1);
        break;
    case LoaderPhase::idle:
        break;
    }
    loaderPhase = LoaderPhase::starting;
    if (!startThread(juce::Thread::Priority::low))
    {
        // No thread could be made: nothing will read the request.
        loaderPhase = LoaderPhase::finishing;
        loadInProgress = false;
    }
}

void CVRN::run()
{
    gate.enter();
    juce::String path;
    bool served = false;
    {
        const juce::ScopedLock guard(requestLock);
        // A synchronous load that came in while this thread waited may have read the newest
        // request already; reading it again would drop the state that load restored.
        served = readSerial == requestSerial;
        path = currentInstrumentPath;
        readSerial = requestSerial;
        loaderPhase = LoaderPhase::reading;
    }
    if (!served)
        loadHoldingGate(path);
    {
        // A request recorded during the read ends here too: it is not read.
        const juce::ScopedLock guard(requestLock);
        loaderPhase = LoaderPhase::finishing;
        loadInProgress = false;
    }
    gate.exit();
    tellEditorLoadFinished();
}

void CVRN::loadHoldingGate(juce::String path)
{
    const bool showCursor = onMessageThread() && dialogs->canAsk();
    if (showCursor)
        dialogs->showWaitCursor(true);
    messageThreadUnreachable = false;
    {
        const juce::ScopedLock guard(requestLock);
        missingSamples.clear();
    }

    for (;;)
    {
        suspendProcessing(true);
        instrument.setSuspended(true);
        lastLoadSucceeded = instrument.loadInstrumentFile(path.toStdString());
        instrument.setSuspended(false);
        suspendProcessing(false);

        const juce::ScopedLock guard(requestLock);
        if (!readAgain)
            break;
        readAgain = false;
        path = currentInstrumentPath;
        readSerial = requestSerial;
    }

    if (showCursor)
        dialogs->showWaitCursor(false);
    applyPendingState();
}

bool CVRN::loadProgress(float fraction, const std::string&, const std::string&)
{
    {
        const std::lock_guard<std::mutex> guard(editorLock);
        if (auto* current = editor.load())
            current->setLoadingProgress(fraction);
    }
    return !threadShouldExit();
}

void CVRN::activeGroupsChanged()
{
    instrumentChanges.fetch_or(activeGroupsChangeBit);
}

void CVRN::settingsChanged()
{
    instrumentChanges.fetch_or(settingsChangeBit);
}

void CVRN::locateMissingSample(const std::string& missingPath, char* newPath)
{
    const juce::String missing = juce::String::fromUTF8(missingPath.c_str());
    const juce::String answer = relocateSample(missing);
    const std::string bytes = answer.toStdString();
    // An answer that does not fit is no answer: a shortened path would name another file.
    if (answer.isNotEmpty() && bytes.size() < static_cast<size_t>(missingSamplePathBufferSize))
    {
        std::memcpy(newPath, bytes.c_str(), bytes.size() + 1);
        return;
    }
    const juce::ScopedLock guard(requestLock);
    missingSamples.add(missing);
}

juce::String CVRN::relocateSample(const juce::String& missingPath)
{
    const juce::String name = sampleFileName(missingPath);
    if (name.isEmpty())
        return {};

    // Below the folder where the file was expected, when that is a folder of this system other
    // than the root, whose walk would cover every file system, /proc and /sys included.
    const juce::String expectedFolder = missingPath.upToLastOccurrenceOf("/", false, false);
    if (missingPath.startsWithChar('/') && expectedFolder.isNotEmpty())
    {
        const juce::String found = findFileInSearchPath(searchPathOf(juce::File(expectedFolder)), name);
        if (found.isNotEmpty())
            return found;
    }

    // Below the folder the user chose last time, or the home folder.
    juce::String searchPath = settings->getValue(plugin::missingFolderKey);
    if (searchPathFolders(searchPath).isEmpty())
        searchPath = searchPathOf(juce::File::getSpecialLocation(juce::File::userHomeDirectory));
    if (const juce::String found = findFileInSearchPath(searchPath, name); found.isNotEmpty())
        return found;

    const auto chosen = askForSampleFolder(name, searchPath);
    if (!chosen.has_value())
        return {};
    return findFileInSearchPath(searchPathOf(*chosen), name);
}

std::optional<juce::File> CVRN::askForSampleFolder(const juce::String& fileName,
                                                   const juce::String& searchPath)
{
    if (threadShouldExit() || isNonRealtime() || messageThreadUnreachable)
        return std::nullopt;

    std::optional<juce::File> chosen;
    const std::function<void()> ask = [&]
    {
        if (isNonRealtime() || !dialogs->canAsk())
            return;
        const juce::File start = searchPathFolders(searchPath).getFirst();
        chosen = dialogs->chooseFolder(plugin::locateSampleTitlePrefix + fileName, start);
        if (chosen.has_value())
            settings->setValue(plugin::missingFolderKey, searchPathOf(*chosen));
    };

    if (onMessageThread())
    {
        ask();
    }
    else if (!handover.run(
                 ask, [this] { return !canWaitForMessageThread(); }, messageThreadPickUpTimeout))
    {
        // Not asked. If the message thread did not take the question, it will not take the next
        // one of this load either.
        messageThreadUnreachable = true;
    }
    return chosen;
}

bool CVRN::canWaitForMessageThread() const
{
    // The message thread waiting for the gate this load holds would never take the question.
    return !threadShouldExit() && !gate.messageThreadIsWaiting();
}

juce::StringArray CVRN::getMissingSamples() const
{
    const juce::ScopedLock guard(requestLock);
    return missingSamples;
}

juce::String CVRN::getCurrentInstrumentPath() const
{
    const juce::ScopedLock guard(requestLock);
    return currentInstrumentPath;
}

int CVRN::getCurrentInstrumentIndex() const
{
    const juce::ScopedLock guard(requestLock);
    return currentInstrumentIndex;
}

void CVRN::attachEditor(CEditorDelegate& newEditor)
{
    const std::lock_guard<std::mutex> guard(editorLock);
    editor = &newEditor;
}

void CVRN::detachEditor(CEditorDelegate& oldEditor)
{
    const std::lock_guard<std::mutex> guard(editorLock);
    if (editor.load() == &oldEditor)
        editor = nullptr;
}

void CVRN::tellEditorLoadAccepted()
{
    if (onMessageThread())
    {
        if (auto* current = editor.load())
            current->showLoadingOverlay();
        return;
    }
    overlayWanted = true;
    editorCatchUp.triggerAsyncUpdate();
}

void CVRN::tellEditorLoadFinished()
{
    if (onMessageThread())
    {
        finishLoadOnMessageThread();
        return;
    }
    // Not waited for: the message thread may be the one waiting, for this load or for the end of
    // the plug-in.
    finishWanted = true;
    editorCatchUp.triggerAsyncUpdate();
}

void CVRN::catchUpEditor()
{
    const bool finished = finishWanted.exchange(false);
    const bool accepted = overlayWanted.exchange(false);
    if (finished)
        finishLoadOnMessageThread();
    if ((finished || accepted) && loadInProgress)
        if (auto* current = editor.load())
            current->showLoadingOverlay();
}

void CVRN::finishLoadOnMessageThread()
{
    auto* current = editor.load();
    if (current == nullptr)
        return;
    current->hideLoadingOverlay();
    current->rebuildPlayerFace();
    // The editor may be gone once the modal box returns; it is not touched again.
    if (!lastLoadSucceeded && !isNonRealtime() && dialogs->canAsk())
        dialogs->showMessage(plugin::loadFailedTitle, plugin::loadFailedMessage);
}
