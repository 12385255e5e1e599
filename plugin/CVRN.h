#pragma once

// The plug-in's audio processor: the one object a host creates per plug-in instance. It owns the
// instrument, presents sixteen stereo outputs, turns each block's MIDI into engine events, renders
// the block through the engine and keeps the output peaks the editor's meters show. It also holds
// the instrument library and runs loads, synchronously or on its loading thread.
//
// Threads: the host's audio thread calls processBlock; the message thread owns the editor and
// reads and resets outputPeaks; the loading thread runs loads with processing suspended.

#include "OutputPeaks.h"
#include "PluginConfig.h"

#include "engine/MInstrument.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

class CVRN : public juce::AudioProcessor, public juce::ListBoxModel, public VRQDelegate, public juce::Thread
{
public:
    CVRN();
    ~CVRN() override;

    // juce::AudioProcessor
    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    bool supportsDoublePrecisionProcessing() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    void reset() override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    // juce::ListBoxModel: the instrument library.
    int getNumRows() override;
    void paintListBoxItem(int rowNumber, juce::Graphics& g, int width, int height,
                          bool rowIsSelected) override;

    // VRQDelegate
    bool loadProgress(float fraction, const std::string& groupName, const std::string& samplePath) override;

    // juce::Thread: performs one load.
    void run() override;

    // The one entry for loading an instrument: a library index, or a full path; see the library.
    void requestInstrumentLoad(int index, const juce::String& path, bool force, bool synchronous);

    MInstrument instrument;

    juce::Array<juce::File> libraryFiles;
    juce::StringArray libraryNames;
    juce::String currentInstrumentPath;
    int currentInstrumentIndex = -1;
    std::atomic<bool> loadInProgress{false};
    std::atomic<bool> lastLoadSucceeded{true};
    std::unique_ptr<juce::PropertiesFile> settings;
    juce::String vendorName;
    juce::String pluginName;
    juce::String instrumentsFolder;

    // Raised by the audio thread, read and reset by the editor's meter timer; a peak that arrives
    // between a read and its reset is lost.
    OutputPeaks outputPeaks{};

private:
    static BusesProperties makeBusesProperties();
    void openSettings();
    void scanLibrary();

    juce::CriticalSection requestLock; // guards currentInstrumentPath against the loading thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CVRN)
};
