// vornel-render: plays a MIDI file through the real plug-in processor, as a host would when it
// renders offline, and writes the result to a WAV file.

#include "RenderOptions.h"

#include "files/FilesConfig.h"
#include "plugin/CNoDialogs.h"
#include "plugin/CVRN.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace
{
// After the last MIDI event, rendering goes on until the output has been silent this long,
// or at most maxTailSeconds.
constexpr double silentTailSeconds = 0.5;
constexpr double maxTailSeconds = 10.0;
// The peak magnitude below which a block counts as silent; 1e-5 is -100 dBFS.
constexpr float silenceThreshold = 1.0e-5f;

void reportMissingSamples(const CVRN& processor)
{
    const juce::StringArray missing = processor.getMissingSamples();
    for (const auto& path : missing)
        std::fprintf(stderr, "vornel-render: sample not found, left out: %s\n", path.toRawUTF8());
    // The reader stops looking after this many; later missing samples are left out unreported.
    if (missing.size() >= files::maxFailedPrompts)
        std::fprintf(stderr, "vornel-render: more samples may be missing; only the first %d are reported\n",
                     files::maxFailedPrompts);
}

int fail(const juce::String& message)
{
    std::fprintf(stderr, "vornel-render: %s\n", message.toRawUTF8());
    return 1;
}

struct TimedEvent
{
    juce::MidiMessage message;
    int64_t sample;
};

// Converts each non-meta event's time in seconds to a sample index; 1.5 s at 48000 Hz gives 72000.
// All tracks are merged, and the stable sort keeps events at the same sample in track order.
bool readMidiEvents(const juce::File& file, double sampleRate, std::vector<TimedEvent>& events,
                    juce::String& error)
{
    juce::FileInputStream in(file);
    if (!in.openedOk())
    {
        error = "cannot open " + file.getFullPathName();
        return false;
    }
    juce::MidiFile midi;
    if (!midi.readFrom(in) || midi.getTimeFormat() == 0)
    {
        error = file.getFullPathName() + " is not a readable MIDI file";
        return false;
    }
    midi.convertTimestampTicksToSeconds();
    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* holder : *midi.getTrack(t))
        {
            const auto& m = holder->message;
            if (m.isMetaEvent())
                continue;
            events.push_back({m, static_cast<int64_t>(std::llround(m.getTimeStamp() * sampleRate))});
        }
    std::stable_sort(events.begin(), events.end(),
                     [](const TimedEvent& a, const TimedEvent& b) { return a.sample < b.sample; });
    return true;
}

class ProgressBar
{
public:
    explicit ProgressBar(bool shown) : visible(shown) {}

    // Redraws only when the number of filled cells changes, overwriting the line with a carriage
    // return. At 0.5 it draws 20 '#' and 20 spaces with "50%"; once the bar is full it stops
    // redrawing.
    void show(double fraction)
    {
        if (!visible)
            return;
        const int filled = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * width);
        if (filled == lastFilled)
            return;
        lastFilled = filled;
        std::fprintf(stderr, "\r[%.*s%*s] %3d%%", filled, "########################################",
                     width - filled, "", static_cast<int>(fraction * 100.0));
        std::fflush(stderr);
    }

    // Blanks the line only when something was drawn; width + 8 covers the brackets, the space and
    // "100%".
    void finish()
    {
        if (visible && lastFilled >= 0)
            std::fprintf(stderr, "\r%*s\r", width + 8, "");
    }

private:
    static constexpr int width = 40;
    bool visible;
    int lastFilled = -1;
};
} // namespace

int main(int argc, char** argv)
{
    std::string error;
    const auto options = parseRenderOptions(argc, argv, error);
    if (!options)
    {
        std::fprintf(stderr, "vornel-render: %s\n%s", error.c_str(), renderUsage);
        return 2;
    }

    // Kept for the whole run, so the JUCE objects created after it find the library set up.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    // Relative paths are taken from the current directory; absolute paths stay as they are.
    const juce::File midiFile = juce::File::getCurrentWorkingDirectory().getChildFile(options->midiPath);
    const juce::File outputFile = juce::File::getCurrentWorkingDirectory().getChildFile(options->outputPath);

    std::vector<TimedEvent> events;
    juce::String midiError;
    // The MIDI file is read before the processor is built, so a bad file fails early.
    if (!readMidiEvents(midiFile, options->sampleRate, events, midiError))
        return fail(midiError);

    CVRNSetup setup;
    setup.dialogs = std::make_unique<CNoDialogs>();
    auto processor = std::make_unique<CVRN>(std::move(setup));
    if (options->instrumentPath != "-")
    {
        const juce::File instrumentFile =
            juce::File::getCurrentWorkingDirectory().getChildFile(options->instrumentPath);
        if (!instrumentFile.existsAsFile())
            return fail("cannot find the instrument " + instrumentFile.getFullPathName());
        processor->requestInstrumentLoad(-1, instrumentFile.getFullPathName(), true, true);
        // Load notes are printed before success is checked, so they appear even when the load
        // fails.
        for (const auto& note : processor->getLoadNotes())
            std::fprintf(stderr, "vornel-render: note: %s\n", note.toRawUTF8());
        if (!processor->lastLoadSucceeded)
        {
            const juce::String refusal = processor->getLoadRefusal();
            return fail("unable to load the instrument " + instrumentFile.getFullPathName() +
                        (refusal.isNotEmpty() ? ": " + refusal : juce::String()));
        }
    }
    // Also runs with "-", covering what the processor loaded by itself.
    reportMissingSamples(*processor);

    const int block = options->blockSize;
    processor->setNonRealtime(true);
    processor->setRateAndBufferSizeDetails(options->sampleRate, block);
    processor->prepareToPlay(options->sampleRate, block);

    // The old file is deleted first, because a FileOutputStream writes at the end of an existing
    // file.
    outputFile.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream>(outputFile);
    if (!stream->openedOk())
        return fail("cannot write " + outputFile.getFullPathName());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(
        stream.get(), options->sampleRate, static_cast<unsigned int>(options->channels), 32, {}, 0));
    if (writer == nullptr)
        return fail("cannot write a WAV file to " + outputFile.getFullPathName());
    // Released only once a writer exists; if creating the writer failed, the unique_ptr still
    // deletes the stream.
    stream.release(); // the writer owns it now

    const int totalChannels = processor->getTotalNumOutputChannels();
    // Sized to every output the processor has; only the first options->channels channels are
    // measured below.
    juce::AudioBuffer<float> buffer(totalChannels, block);
    juce::MidiBuffer midi;

    const int64_t lastEventSample = events.empty() ? 0 : events.back().sample;
    const auto silentTail = static_cast<int64_t>(silentTailSeconds * options->sampleRate);
    // No events make lastEventSample 0. At 48000 Hz with the last event at 96000, rendering stops
    // at 576000 at the latest.
    const int64_t hardEnd = lastEventSample + static_cast<int64_t>(maxTailSeconds * options->sampleRate);

    ProgressBar progress(isatty(fileno(stderr)) != 0);
    size_t nextEvent = 0;
    int64_t position = 0;
    int64_t silentSince = 0;
    float peak = 0.0f;
    for (;;)
    {
        midi.clear();
        // Events are sorted, so each one goes into the block that holds it at a nonnegative
        // offset. Position 1024, block 512 and an event at 1300 give offset 276.
        while (nextEvent < events.size() && events[nextEvent].sample < position + block)
        {
            const auto& e = events[nextEvent++];
            midi.addEvent(e.message, static_cast<int>(e.sample - position));
        }
        processor->processBlock(buffer, midi);

        float blockPeak = 0.0f;
        for (int c = 0; c < options->channels; ++c)
            blockPeak = std::max(blockPeak, buffer.getMagnitude(c, 0, block));
        peak = std::max(peak, blockPeak);
        if (blockPeak > silenceThreshold)
            silentSince = position + block;

        if (!writer->writeFromAudioSampleBuffer(buffer, 0, block))
            return fail("cannot write " + outputFile.getFullPathName());
        position += block;

        // Progress is measured against the last event; max with 1 avoids dividing by zero when
        // there are no events.
        progress.show(static_cast<double>(position) /
                      static_cast<double>(std::max<int64_t>(lastEventSample, 1)));
        const bool eventsDone = nextEvent >= events.size() && position > lastEventSample;
        // Output always ends on a whole block. At 44100 Hz, at least 22050 silent samples must
        // follow the last loud block.
        if ((eventsDone && position - silentSince >= silentTail) || position >= hardEnd)
            break;
    }
    progress.finish();
    // Destroying the writer finishes and closes the file before the summary is printed.
    writer.reset();
    processor->releaseResources();

    const double seconds = static_cast<double>(position) / options->sampleRate;
    // A peak of 0.5 prints as -6.0 dBFS; total silence prints as minus infinity.
    const double peakDb = peak > 0.0f ? 20.0 * std::log10(peak) : -INFINITY;
    std::printf("%s: %.2f s, %d channels, peak %.1f dBFS\n", outputFile.getFullPathName().toRawUTF8(),
                seconds, options->channels, peakDb);
    return 0;
}
