// Fuzz target "state": a saved state given to a processor as a host gives it. The processor's
// library holds two small instruments, "Grand.vrq" (three groups playing WAV files beside it) and
// "Solo.vrq" (one group, audio embedded); a state may name either, another file, or nothing. After
// the restore the processor plays a block with a note, as a host would next; and the state it then
// saves, restored again, must save the same bytes: a project saved and reopened keeps what it had.

#include "harness/FuzzTarget.h"
#include "harness/JuceFuzzEnvironment.h"
#include "harness/ScratchFolder.h"

#include "plugin/CNoDialogs.h"
#include "plugin/CVRN.h"
#include "tools/pack/InstrumentWriter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
constexpr int blockFrames = 256;

void writeLibraryInstrument(const ScratchFolder& scratch, const std::string& fileName, int groupCount,
                            bool embedded)
{
    pack::InstrumentDescription description;
    description.name = fileName;
    description.vendor = "Fuzz";
    description.audioEmbedded = embedded;
    description.record.diskStreaming = description.record.storedDiskStreaming = 0;
    description.record.polyphony = description.record.storedPolyphony = 8;
    const char* sounds[] = {"a.wav", "b.wav", "sub/c.wav"};
    for (int g = 0; g < groupCount; ++g)
    {
        pack::GroupEntry group;
        group.name = "Group " + std::to_string(g + 1);
        group.record = pack::defaultGroupRecord();
        pack::SampleEntry sample;
        sample.wavPath = scratch.path(sounds[g % 3]);
        pack::sampleRecordForSound(sample.wavPath, sample.record);
        group.samples.push_back(sample);
        description.groups.push_back(group);
    }
    std::string error;
    pack::writeInstrument(description, scratch.path("Library/" + fileName), error);
}

std::unique_ptr<CVRN> makeProcessor()
{
    const ScratchFolder& scratch = ScratchFolder::get();
    writeLibraryInstrument(scratch, "Grand.vrq", 3, false);
    writeLibraryInstrument(scratch, "Solo.vrq", 1, true);
    CVRNSetup setup;
    setup.instrumentsFolder = juce::String(scratch.path("Library"));
    setup.settingsFile = juce::File(scratch.path("Settings/pluginsettings.dat"));
    setup.dialogs = std::make_unique<CNoDialogs>();
    auto processor = std::make_unique<CVRN>(std::move(setup));
    processor->setNonRealtime(true);
    processor->setRateAndBufferSizeDetails(44100.0, blockFrames);
    processor->prepareToPlay(44100.0, blockFrames);
    return processor;
}

juce::MemoryBlock savedState(CVRN& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation(state);
    return state;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    startJuceWithoutDisplay();
    static std::unique_ptr<CVRN> processor = makeProcessor();
    static juce::AudioBuffer<float> buffer(processor->getTotalNumOutputChannels(), blockFrames);

    processor->setStateInformation(data, static_cast<int>(size));

    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.8f), 0);
    midi.addEvent(juce::MidiMessage::noteOff(1, 60), blockFrames / 2);
    processor->processBlock(buffer, midi);
    processor->reset();

    const juce::MemoryBlock saved = savedState(*processor);
    processor->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    if (savedState(*processor) != saved)
        std::abort();
    return 0;
}
