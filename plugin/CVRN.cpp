#include "CVRN.h"

#include "CNativeDialogs.h"
#include "DefaultLookAndFeel.h"
#include "IdentityRecord.h"
#include "InstrumentLibrary.h"
#include "OwnFile.h"

#include "editor/CVRNGUI.h"

CVRN::BusesProperties CVRN::makeBusesProperties()
{
    BusesProperties buses;
    buses = buses.withOutput(plugin::firstBusName, juce::AudioChannelSet::stereo(), true);
    for (int bus = 2; bus <= plugin::outputBusCount; ++bus)
        buses = buses.withOutput(plugin::otherBusNamePrefix + juce::String(bus),
                                 juce::AudioChannelSet::stereo(), true);
    return buses;
}

CVRN::CVRN() : CVRN(CVRNSetup{}) {}

CVRN::CVRN(CVRNSetup setup)
    : juce::AudioProcessor(makeBusesProperties()), juce::Thread(plugin::loadingThreadName),
      dialogs(setup.dialogs != nullptr ? std::move(setup.dialogs) : std::make_unique<CNativeDialogs>()),
      loadLog(settingsFileFor(setup.settingsFile)), gate([this] { loaderQuestion.wake(); })
{
    openSettings(settingsFileFor(setup.settingsFile));

    for (auto& peak : outputPeaks)
        peak.store(0.0f, std::memory_order_relaxed);

    const std::string moduleFile = ownfile::modulePath();
    const std::string pluginFile = moduleFile.empty() ? std::string() : ownfile::pluginFileFor(moduleFile);
    instrumentsFolder = setup.instrumentsFolder.isNotEmpty()
                            ? setup.instrumentsFolder
                            : juce::String::fromUTF8(ownfile::instrumentsFolderFor(pluginFile).c_str());

    const identity::Identity id = identity::readIdentityFromFile(moduleFile);
    pluginName = juce::String::fromUTF8(identity::trimmed(id.effectName).c_str());
    vendorName = juce::String::fromUTF8(identity::trimmed(id.vendorName).c_str());

    InstrumentLibrary library = scanInstrumentLibrary(juce::File(instrumentsFolder));
    libraryFiles.swapWith(library.files);
    libraryNames.swapWith(library.names);

    makeDefaultLookAndFeel(lookAndFeel);

    instrument.delegate = this;
    // The host may be creating the plug-in only to look at it: this load shows no window, and a
    // question it has waits for an editor.
    if (!libraryFiles.isEmpty())
        requestInstrumentLoad(0, {}, false, true);
    constructing = false;
}

CVRN::~CVRN()
{
    {
        const std::lock_guard<std::mutex> guard(lifetime->lock);
        lifetime->alive = false;
    }
    // The running read stops at its next progress report, a search it runs at its next file, and
    // a question it is waiting for is withdrawn and its dialog closed. The members go only once
    // the thread has really ended.
    destroying = true;
    signalThreadShouldExit();
    loaderQuestion.withdrawForGood();
    stopThread(-1);

    editorCatchUp.cancelPendingUpdate();
    deleteOnMessageThread(std::move(deferredQuestionDialog));
    deleteOnMessageThread(std::move(dialogs));
    // Saves what this instance changed, over what others saved meanwhile.
    settings.reset();
    instrument.delegate = nullptr;
    withdrawDefaultLookAndFeel(lookAndFeel);
}

juce::File CVRN::settingsFileFor(const juce::File& given)
{
    // The user's application data folder (~/.config here), as on the other platforms.
    if (given != juce::File())
        return given;
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile(plugin::settingsFolderName)
        .getChildFile(plugin::settingsApplicationName)
        .withFileExtension(plugin::settingsSuffix);
}

void CVRN::openSettings(const juce::File& file)
{
    juce::PropertiesFile::Options options;
    options.applicationName = plugin::settingsApplicationName;
    options.filenameSuffix = plugin::settingsSuffix;
    options.folderName = plugin::settingsFolderName;
    options.osxLibrarySubFolder = plugin::settingsMacSubfolder;
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = true;
    options.storageFormat = juce::PropertiesFile::storeAsBinary;
    settings = std::make_unique<SettingsFile>(file, options, plugin::settingsSaveDelayMs);
}

const juce::String CVRN::getName() const
{
    return pluginName;
}

void CVRN::prepareToPlay(double sampleRate, int)
{
    // Hosts call this without the callback lock, also while a load replaces the groups whose
    // samples the rate reaches: it is applied where no load runs.
    hostSampleRate = sampleRate;
    sampleRateWaiting = true;
    applyWaitingSampleRate();
}

void CVRN::applyWaitingSampleRate()
{
    // Whoever holds the gate applies the rate when it leaves (exitGate), and a load before it
    // resumes processing.
    if (!sampleRateWaiting || !gate.tryEnter())
        return;
    if (sampleRateWaiting.exchange(false))
        instrument.setSampleRate(static_cast<float>(hostSampleRate.load()));
    exitGate();
}

void CVRN::exitGate()
{
    gate.exit();
    applyWaitingSampleRate();
}

void CVRN::releaseResources() {}

void CVRN::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const bool offline = isNonRealtime();
    instrument.offlineRendering.store(offline, std::memory_order_relaxed);
    if (voiceReleaseWanted.load(std::memory_order_relaxed) && voiceReleaseWanted.exchange(false))
        instrument.releaseAllVoices();
    const bool showNotes = !offline && hostNotes.isListening();

    for (const auto event : midi)
    {
        if (event.numBytes > plugin::maxMidiEventBytes || event.numBytes < 1)
            continue;
        const int status = event.data[0];
        const int data1 = event.numBytes > 1 ? event.data[1] : 0;
        const int data2 = event.numBytes > 2 ? event.data[2] : 0;
        const int kind = status & 0xF0;
        if (showNotes && (kind == 0x80 || kind == 0x90))
            hostNotes.push(
                {static_cast<uint8_t>(status), static_cast<uint8_t>(data1), static_cast<uint8_t>(data2)});
        instrument.postMidiEvent(kind, status & 0x0F, data1, data2, event.samplePosition);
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
    // Hosts call this on any thread, the audio thread included, without the callback lock, also
    // while a load replaces the voices: the audio thread releases them before its next block.
    voiceReleaseWanted = true;
}

juce::AudioProcessorEditor* CVRN::createEditor()
{
    return new CVRNGUI(*this);
}

std::vector<MGroup*> CVRN::copyActiveGroups()
{
    std::vector<MGroup*> active;
    instrument.copyActiveGroups(active);
    return active;
}

int CVRN::getNumRows()
{
    return libraryNames.size();
}

void CVRN::paintListBoxItem(int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    if (rowIsSelected)
        g.fillAll(juce::Colour::fromRGB(56, 117, 215));
    else
        g.fillAll(rowNumber % 2 == 0 ? juce::Colours::white : juce::Colour::fromRGB(237, 243, 254));
    g.setColour(rowIsSelected ? juce::Colours::white : juce::Colours::black);
    g.drawText(libraryNames[rowNumber], 2, 0, width - 4, height, juce::Justification::centredLeft, true);
}

void CVRN::listBoxItemDoubleClicked(int row, const juce::MouseEvent&)
{
    requestInstrumentLoad(row, {}, false, false);
}
