// The processor's loads: requests, the loading thread, the reader's callbacks, missing samples and
// what the editor is told.

#include "CVRN.h"

#include "InstrumentLibrary.h"
#include "SampleSearch.h"
#include "StateBlock.h"

#include "files/InstrumentFile.h"
#include "sfz/SfzImporter.h"
#include "sfz/SfzInstrumentLoader.h"

#include <cstring>

void CVRN::requestInstrumentLoad(int index, const juce::String& path, bool force, bool synchronous)
{
    requestLoad(index, path, force, synchronous, nullptr);
}

void CVRN::requestLoad(int index, juce::String path, bool force, bool synchronous,
                       std::unique_ptr<PendingSettings> state)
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
            {
                if (state != nullptr)
                    setPendingState(std::move(state));
                startLoader();
            }
        }
        if (acceptance == Acceptance::accepted)
        {
            // The running read, if any, gives way: the last request wins.
            loaderQuestion.wake();
            tellEditorLoadAccepted();
        }
        else if (acceptance == Acceptance::applyPendingOnly)
        {
            applyPendingStateNow();
        }
        return;
    }

    // Asked for from inside a running load by its own thread (a host calling back from inside
    // one of the load's calls, for instance). Waiting would wait for itself: the request is
    // recorded and the running load gives way to it once its own read stops.
    if (gate.isHeldByCurrentThread())
    {
        Acceptance acceptance;
        {
            const juce::ScopedLock guard(requestLock);
            acceptance = accept(index, path, force);
            if (state != nullptr)
                setPendingState(std::move(state));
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
        acceptance = accept(index, path, force);
        if (acceptance == Acceptance::accepted)
            readSerial = requestSerial;
        if (state != nullptr)
            setPendingState(std::move(state));
    }
    if (acceptance == Acceptance::accepted)
    {
        tellEditorLoadAccepted();
        loadHoldingGate(path);
    }
    else if (acceptance == Acceptance::applyPendingOnly)
    {
        applyPendingState();
    }
    exitGate();
    if (acceptance == Acceptance::accepted)
        tellEditorLoadFinished();
}

void CVRN::setPendingState(std::unique_ptr<PendingSettings> state)
{
    // For the request accepted last: the read of an earlier one leaves it alone.
    pendingState = std::move(state);
    pendingStateSerial = requestSerial;
}

void CVRN::applyPendingStateNow()
{
    // From inside a running load the state waits for that load's end, which applies it.
    if (gate.isHeldByCurrentThread())
        return;
    gate.enter();
    applyPendingState();
    exitGate();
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
    latestRequest = ++requestSerial;
    // A project whose instrument was missing keeps its state until another instrument is asked
    // for; its own instrument asked for again gets the settings the state holds.
    if (unrestoredState.has_value())
    {
        if (path == unrestoredPath)
        {
            const auto parts = stateblock::split(unrestoredState->getData(), unrestoredState->getSize());
            setPendingState(std::make_unique<PendingSettings>(
                PendingSettings{juce::MemoryBlock(parts.remainder, parts.remainderSize), *unrestoredState}));
        }
        else
        {
            unrestoredState.reset();
        }
    }
    return Acceptance::accepted;
}

void CVRN::startLoader()
{
    switch (loaderPhase)
    {
    case LoaderPhase::starting:
    case LoaderPhase::reading:
        // Starting: it will take this request's path. Reading: the running read gives way to this
        // request, which it reads next.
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
        if (served)
        {
            loaderPhase = LoaderPhase::finishing;
            loadInProgress = false;
        }
        else
        {
            loaderPhase = LoaderPhase::reading;
        }
    }
    if (!served)
        loadHoldingGate(path);
    exitGate();
    tellEditorLoadFinished();
}

void CVRN::loadHoldingGate(juce::String path)
{
    const bool showCursor = onMessageThread() && !constructing && dialogs->canAsk();
    if (showCursor)
        dialogs->showWaitCursor(true);

    LoadReport report;
    bool failed = false;
    juce::StringArray notes;
    juce::String refusal;
    for (;;)
    {
        uint64_t serial = 0;
        {
            const juce::ScopedLock guard(requestLock);
            serial = readSerial;
            requestBeingRead = serial;
            readingContent = true;
            missingSamples.clear();
            deferredQuestion.reset();
        }
        const bool succeeded = readInstrument(path, notes, refusal);
        lastLoadSucceeded = succeeded;
        applyPendingStateOf(serial, succeeded, path);

        const juce::ScopedLock guard(requestLock);
        if (requestSerial != serial)
        {
            // Asked for during the read, which gave way: the last request wins.
            readSerial = requestSerial;
            path = currentInstrumentPath;
            continue;
        }
        contentSerial = serial;
        readingContent = false;
        loadNotes = notes;
        loadRefusal = refusal;
        requestBeingRead = 0;
        if (pendingStateSerial <= serial)
            pendingState.reset();
        failed = !succeeded;
        if (!missingSamples.isEmpty())
        {
            report = {serial, juce::String::fromUTF8(instrument.name.c_str()), missingSamples};
            lastReport = report;
        }
        if (onLoadingThread())
        {
            loaderPhase = LoaderPhase::finishing;
            loadInProgress = false;
        }
        else
        {
            // Still in progress when the loading thread is about to read a request of its own.
            loadInProgress = loaderPhase == LoaderPhase::starting;
        }
        break;
    }

    if (showCursor)
        dialogs->showWaitCursor(false);
    tellUserOfLoad(report, failed, path, notes, refusal);
}

bool CVRN::readInstrument(const juce::String& path, juce::StringArray& notes, juce::String& refusal)
{
    notes.clear();
    refusal.clear();
    const std::string file = path.toStdString();
    const bool sfzFile = isSfzInstrument(path);
    // An SFZ file is read and checked, samples and all, before the instrument is touched: one
    // the import refuses leaves the instrument before it playing.
    sfz::InstrumentDescription imported;
    if (sfzFile)
    {
        std::vector<std::string> importNotes;
        std::string error;
        const bool readable = sfz::importSfz(file, true, imported, importNotes, error) &&
                              sfz::descriptionPlayable(imported, error);
        for (const std::string& note : importNotes)
            notes.add(juce::String::fromUTF8(note.c_str()));
        if (!readable)
        {
            refusal = juce::String::fromUTF8(error.c_str());
            return false;
        }
    }

    suspendProcessing(true);
    instrument.setSuspended(true);
    bool succeeded = false;
    if (sfzFile)
    {
        std::string error;
        succeeded = sfz::buildInstrument(instrument, imported, error);
        refusal = juce::String::fromUTF8(error.c_str());
    }
    else
    {
        succeeded = loadInstrumentFile(instrument, file);
    }
    ++instrumentGeneration;
    // A rate the host gave during the read reaches the new samples before they play.
    if (sampleRateWaiting.exchange(false))
        instrument.setSampleRate(static_cast<float>(hostSampleRate.load()));
    instrument.setSuspended(false);
    suspendProcessing(false);
    return succeeded;
}

void CVRN::tellUserOfLoad(const LoadReport& report, bool failed, const juce::String& path,
                          const juce::StringArray& notes, const juce::String& refusal)
{
    // Whether or not an editor is open, the log keeps it.
    if (!notes.isEmpty())
        loadLog.recordNotes(path, notes);
    if (failed)
        loadLog.recordFailed(path, refusal);
    if (!report.leftOut.isEmpty())
        loadLog.recordLeftOut(path, report.leftOut);
}

bool CVRN::readIsSuperseded() const
{
    const uint64_t reading = requestBeingRead.load();
    return reading != 0 && reading != latestRequest.load();
}

bool CVRN::loadProgress(float fraction, const std::string&, const std::string&)
{
    {
        const std::lock_guard<std::mutex> guard(editorLock);
        if (auto* current = editor.load())
            current->setLoadingProgress(fraction);
    }
    // A read that another request has replaced stops: the last request wins.
    return !threadShouldExit() && !readIsSuperseded();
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
        std::memcpy(newPath, bytes.c_str(), bytes.size() + 1);
}

void CVRN::sampleLeftOut(const std::string& samplePath)
{
    const juce::ScopedLock guard(requestLock);
    missingSamples.add(juce::String::fromUTF8(samplePath.c_str()));
}

juce::String CVRN::relocateSample(const juce::String& missingPath)
{
    const juce::String name = sampleFileName(missingPath);
    if (name.isEmpty())
        return {};
    const std::function<bool()> stop = [this] { return searchShouldStop(); };

    // Below the folder where the file was expected, when that is a folder of this system other
    // than the root, whose walk would cover every file system, /proc and /sys included.
    const juce::String expectedFolder = missingPath.upToLastOccurrenceOf("/", false, false);
    if (missingPath.startsWithChar('/') && expectedFolder.isNotEmpty())
    {
        const juce::String found =
            findFileInSearchPath(searchPathOf(juce::File(expectedFolder)), name, stop, missingPath);
        if (found.isNotEmpty())
            return found;
    }

    // Below the folder the user chose last time, here or in another instance, or the home folder.
    settings->takeInSaved();
    juce::String searchPath = settings->getValue(plugin::missingFolderKey);
    if (searchPathFolders(searchPath).isEmpty())
        searchPath = searchPathOf(juce::File::getSpecialLocation(juce::File::userHomeDirectory));
    if (const juce::String found = findFileInSearchPath(searchPath, name, stop, missingPath);
        found.isNotEmpty())
        return found;

    if (!onLoadingThread())
    {
        // This load may run on a thread the message thread waits for (the constructor's, a
        // host's worker): it asks nobody, and the editor asks once the load is done.
        const juce::ScopedLock guard(requestLock);
        if (!deferredQuestion.has_value())
            deferredQuestion = DeferredQuestion{name, searchPath, readSerial};
        return {};
    }

    const auto chosen = askForSampleFolder(name, searchPath);
    if (!chosen.has_value())
        return {};
    return findFileInSearchPath(searchPathOf(*chosen), name, stop, missingPath);
}

std::optional<juce::File> CVRN::askForSampleFolder(const juce::String& fileName,
                                                   const juce::String& searchPath)
{
    if (isNonRealtime())
        return std::nullopt;
    const PendingQuestion::Open open = [&](CDialogs::FolderAnswer answered) -> std::unique_ptr<CQuestion>
    {
        if (isNonRealtime() || !dialogs->canAsk())
            return nullptr;
        return dialogs->askForFolder(plugin::locateSampleTitlePrefix + fileName,
                                     searchPathFolders(searchPath).getFirst(), std::move(answered));
    };
    const auto chosen = loaderQuestion.askAndWait(open, [this] { return loaderShouldGiveUp(); });
    if (chosen.has_value())
        rememberMissingFolder(*chosen);
    return chosen;
}

void CVRN::rememberMissingFolder(const juce::File& folder)
{
    settings->setValue(plugin::missingFolderKey, searchPathOf(folder));
}

bool CVRN::onLoadingThread() const
{
    return juce::Thread::getCurrentThread() == this;
}

bool CVRN::loaderShouldGiveUp() const
{
    // Somebody waiting for the gate (the message thread, or a thread it may wait for) could never
    // let a question be answered, and wants an instrument of its own anyway; so does a newer
    // request.
    return threadShouldExit() || gate.someoneIsWaiting() || readIsSuperseded();
}

bool CVRN::searchShouldStop() const
{
    return destroying || (onLoadingThread() && loaderShouldGiveUp());
}

void CVRN::askDeferredQuestion()
{
    if (editor.load() == nullptr || deferredQuestionDialog != nullptr || isNonRealtime())
        return;
    DeferredQuestion question;
    {
        const juce::ScopedLock guard(requestLock);
        if (!deferredQuestion.has_value() || deferredQuestion->serial != requestSerial || loadInProgress)
            return;
        question = *deferredQuestion;
        deferredQuestion.reset();
    }
    if (!dialogs->canAsk())
        return;

    const std::weak_ptr<Lifetime> weakLifetime = lifetime;
    const uint64_t serial = question.serial;
    deferredQuestionDialog =
        dialogs->askForFolder(plugin::locateSampleTitlePrefix + question.fileName,
                              searchPathFolders(question.searchPath).getFirst(),
                              [this, weakLifetime, serial](std::optional<juce::File> folder)
                              {
                                  const auto life = weakLifetime.lock();
                                  if (life == nullptr)
                                      return;
                                  const std::lock_guard<std::mutex> guard(life->lock);
                                  if (!life->alive)
                                      return;
                                  deleteSoonOnMessageThread(std::move(deferredQuestionDialog));
                                  if (!folder.has_value())
                                      return;
                                  rememberMissingFolder(*folder);
                                  reloadKeepingSettings(serial);
                              });
}

void CVRN::reloadKeepingSettings(uint64_t serial)
{
    // The instrument's settings as they are now (the user may have changed them since the load)
    // go over it again once it has been read with the samples found. A load asked for or running
    // since the question was put makes the reload needless.
    juce::MemoryBlock block;
    juce::String path;
    {
        const juce::ScopedLock guard(requestLock);
        if (serial != contentSerial || serial != requestSerial || readingContent)
            return;
        path = currentInstrumentPath;
        stateblock::append(block, fileNameToSave(), instrument, pathInsideLibrary(path));
    }
    const auto parts = stateblock::split(block.getData(), block.getSize());
    auto settingsNow = std::make_unique<PendingSettings>();
    settingsNow->remainder = juce::MemoryBlock(parts.remainder, parts.remainderSize);
    requestLoad(-1, path, true, false, std::move(settingsNow));
}

juce::StringArray CVRN::getMissingSamples() const
{
    const juce::ScopedLock guard(requestLock);
    return missingSamples;
}

juce::StringArray CVRN::getLoadNotes() const
{
    const juce::ScopedLock guard(requestLock);
    return loadNotes;
}

juce::String CVRN::getLoadRefusal() const
{
    const juce::ScopedLock guard(requestLock);
    return loadRefusal;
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
    {
        const std::lock_guard<std::mutex> guard(editorLock);
        editor = &newEditor;
    }
    // A question a load left for the editor is asked once the editor has been made.
    editorCatchUp.triggerAsyncUpdate();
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
    tellEditorOfLeftOutSamples();
    askDeferredQuestion();
}

void CVRN::finishLoadOnMessageThread()
{
    auto* current = editor.load();
    if (current == nullptr)
        return;
    current->hideLoadingOverlay();
    current->rebuildPlayerFace();
    if (!lastLoadSucceeded && !isNonRealtime() && dialogs->canAsk())
        dialogs->showMessage(plugin::loadFailedTitle, plugin::loadFailedMessage);
    tellEditorOfLeftOutSamples();
    askDeferredQuestion();
}

void CVRN::tellEditorOfLeftOutSamples()
{
    auto* current = editor.load();
    if (current == nullptr)
        return;
    LoadReport report;
    {
        const juce::ScopedLock guard(requestLock);
        // Once, and only while it is about what the instrument holds.
        if (lastReport.serial == toldReport || lastReport.serial != contentSerial || readingContent)
            return;
        report = lastReport;
        toldReport = report.serial;
    }
    current->showMissingSamples(report.instrumentName, report.leftOut);
}
