#include "CVRN.h"

#include "IdentityRecord.h"
#include "OwnFile.h"

#include "editor/CVRNGUI.h"
#include "files/InstrumentFile.h"

CVRN::BusesProperties CVRN::makeBusesProperties()
{
    BusesProperties buses;
    buses = buses.withOutput(plugin::firstBusName, juce::AudioChannelSet::stereo(), true);
    for (int bus = 2; bus <= plugin::outputBusCount; ++bus)
        buses = buses.withOutput(plugin::otherBusNamePrefix + juce::String(bus),
                                 juce::AudioChannelSet::stereo(), true);
    return buses;
}

CVRN::CVRN() : juce::AudioProcessor(makeBusesProperties()), juce::Thread(plugin::loadingThreadName)
{
    openSettings();

    for (auto& peak : outputPeaks)
        peak.store(0.0f, std::memory_order_relaxed);

    const std::string moduleFile = ownfile::modulePath();
    const std::string pluginFile = moduleFile.empty() ? std::string() : ownfile::pluginFileFor(moduleFile);
    instrumentsFolder = juce::String::fromUTF8(ownfile::instrumentsFolderFor(pluginFile).c_str());

    const identity::Identity id = identity::readIdentityFromFile(moduleFile);
    pluginName = juce::String::fromUTF8(identity::trimmed(id.effectName).c_str());
    vendorName = juce::String::fromUTF8(identity::trimmed(id.vendorName).c_str());

    scanLibrary();

    currentInstrumentIndex = -1;
    instrument.delegate = this;
    loadInProgress = false;
    lastLoadSucceeded = true;

    if (!libraryFiles.isEmpty())
        requestInstrumentLoad(0, {}, false, true);
}

CVRN::~CVRN()
{
    signalThreadShouldExit();
    for (int waited = 0; isThreadRunning() && waited < plugin::destructorWaitMs;
         waited += plugin::destructorPollMs)
        juce::Thread::sleep(plugin::destructorPollMs);
    // The instrument is destroyed before the thread object: a load must never outlive it.
    stopThread(-1);

    if (settings != nullptr)
        settings->saveIfNeeded();
    settings.reset();
    instrument.delegate = nullptr;
}

void CVRN::openSettings()
{
    juce::PropertiesFile::Options options;
    options.applicationName = plugin::settingsApplicationName;
    options.filenameSuffix = plugin::settingsSuffix;
    options.folderName = plugin::settingsFolderName;
    options.osxLibrarySubFolder = plugin::settingsMacSubfolder;
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = true;
    options.storageFormat = juce::PropertiesFile::storeAsBinary;
    options.millisecondsBeforeSaving = plugin::settingsSaveDelayMs;
    settings = std::make_unique<juce::PropertiesFile>(options);
}

void CVRN::scanLibrary()
{
    const juce::File folder(instrumentsFolder);
    if (!folder.isDirectory())
        return;

    for (const auto& entry : juce::RangedDirectoryIterator(folder, true, "*", juce::File::findFiles))
    {
        const juce::File file = entry.getFile();
        const std::string path = file.getFullPathName().toStdString();
        std::string vendor;
        peekInstrumentText(path, vendor, true);
        if (vendor.empty())
            continue;
        std::string name;
        peekInstrumentText(path, name, false);
        libraryFiles.add(file);
        libraryNames.add(juce::String::fromUTF8(name.c_str()));
    }
}

const juce::String CVRN::getName() const
{
    return pluginName;
}

void CVRN::prepareToPlay(double sampleRate, int)
{
    instrument.setSampleRate(static_cast<float>(sampleRate));
}

void CVRN::releaseResources() {}

void CVRN::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const bool offline = isNonRealtime();
    instrument.offlineRendering.store(offline, std::memory_order_relaxed);

    for (const auto event : midi)
    {
        if (event.numBytes > plugin::maxMidiEventBytes || event.numBytes < 1)
            continue;
        const int status = event.data[0];
        const int data1 = event.numBytes > 1 ? event.data[1] : 0;
        const int data2 = event.numBytes > 2 ? event.data[2] : 0;
        instrument.postMidiEvent(status & 0xF0, status & 0x0F, data1, data2, event.samplePosition);
    }
    midi.clear();

    instrument.renderBlock(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());

    if (!offline)
        raiseOutputPeaks(outputPeaks, buffer.getArrayOfReadPointers(), buffer.getNumChannels(),
                         buffer.getNumSamples());
}

bool CVRN::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    if (!layouts.inputBuses.isEmpty())
        return false;
    for (const auto& bus : layouts.outputBuses)
        if (bus.size() != 2)
            return false;
    return true;
}

void CVRN::reset()
{
    instrument.releaseAllVoices();
}

juce::AudioProcessorEditor* CVRN::createEditor()
{
    return new CVRNGUI(*this);
}

int CVRN::getNumPrograms()
{
    return 1;
}

int CVRN::getCurrentProgram()
{
    return 0;
}

void CVRN::setCurrentProgram(int) {}

const juce::String CVRN::getProgramName(int)
{
    return {};
}

void CVRN::changeProgramName(int, const juce::String&) {}

void CVRN::getStateInformation(juce::MemoryBlock&) {}

void CVRN::setStateInformation(const void*, int) {}

int CVRN::getNumRows()
{
    return libraryNames.size();
}

void CVRN::paintListBoxItem(int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    if (rowIsSelected)
        g.fillAll(juce::Colours::lightblue);
    g.setColour(juce::Colours::black);
    g.drawText(libraryNames[rowNumber], 4, 0, width - 8, height, juce::Justification::centredLeft, true);
}

bool CVRN::loadProgress(float, const std::string&, const std::string&)
{
    return !threadShouldExit();
}

void CVRN::requestInstrumentLoad(int index, const juce::String& path, bool force, bool synchronous)
{
    juce::String resolvedPath = path;
    if (index >= 0 && index < libraryFiles.size() && path.isEmpty())
    {
        resolvedPath = libraryFiles[index].getFullPathName();
    }
    else if (!libraryFiles.isEmpty())
    {
        for (int i = 0; i < libraryFiles.size(); ++i)
            if (libraryFiles[i].getFullPathName() == path)
            {
                index = i;
                break;
            }
    }

    {
        const juce::ScopedLock guard(requestLock);
        if (resolvedPath == currentInstrumentPath && !force)
            return;
        if (resolvedPath.isEmpty())
            return;
        currentInstrumentPath = resolvedPath;
        currentInstrumentIndex = index;
        loadInProgress = true;
    }

    if (synchronous)
    {
        run();
        return;
    }
    if (!isThreadRunning())
        startThread(juce::Thread::Priority::low);
}

void CVRN::run()
{
    juce::String path;
    {
        const juce::ScopedLock guard(requestLock);
        path = currentInstrumentPath;
    }

    suspendProcessing(true);
    instrument.setSuspended(true);
    lastLoadSucceeded = instrument.loadInstrumentFile(path.toStdString());
    instrument.setSuspended(false);
    suspendProcessing(false);

    loadInProgress = false;
}
