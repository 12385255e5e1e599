#include "CVRNGUI.h"

#include "plugin/CVRN.h"

namespace
{
constexpr int faceWidth = 593;
constexpr int faceHeight = 242;
constexpr int keyboardHeight = 60;
constexpr int overlayRefreshMs = 100;
} // namespace

CVRNGUI::CVRNGUI(CVRN& owner) : juce::AudioProcessorEditor(owner), processor(owner)
{
    keyboard.setAvailableRange(36, 95);
    addAndMakeVisible(keyboard);
    keyboardState.addListener(this);
    setSize(faceWidth, faceHeight);

    processor.attachEditor(*this);
    showLoadingOverlay();
    if (!processor.loadInProgress)
        rebuildPlayerFace();
    // A load that failed while no editor was open is tried again now that one is.
    if (!processor.lastLoadSucceeded)
        processor.requestInstrumentLoad(-1, processor.getCurrentInstrumentPath(), true, false);
}

CVRNGUI::~CVRNGUI()
{
    processor.detachEditor(*this);
    keyboardState.removeListener(this);
}

void CVRNGUI::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff202428));
    g.setColour(juce::Colours::white);
    g.setFont(20.0f);
    const juce::String title =
        processor.pluginName.isNotEmpty() ? processor.pluginName : juce::String("Vornel");
    g.drawText(title, 0, 20, getWidth(), 28, juce::Justification::centred);
    g.setFont(15.0f);
    const juce::String text = processor.libraryFiles.isEmpty()
                                  ? juce::String("Cannot find any instruments.")
                                  : juce::String::fromUTF8(processor.instrument.name.c_str());
    g.drawText(text, 0, 70, getWidth(), 24, juce::Justification::centred);
}

void CVRNGUI::resized()
{
    keyboard.setBounds(9, getHeight() - keyboardHeight - 2, getWidth() - 18, keyboardHeight);
    loadingOverlay.setBounds(getLocalBounds());
}

void CVRNGUI::showLoadingOverlay()
{
    if (!processor.loadInProgress)
        return;
    addAndMakeVisible(loadingOverlay);
    loadingOverlay.toFront(false);
    loadingOverlay.setBounds(getLocalBounds());
    startTimer(overlayRefreshMs);
}

void CVRNGUI::setLoadingProgress(float fraction)
{
    loadingProgress.store(fraction, std::memory_order_relaxed);
}

void CVRNGUI::hideLoadingOverlay()
{
    stopTimer();
    removeChildComponent(&loadingOverlay);
}

void CVRNGUI::rebuildPlayerFace()
{
    repaint();
}

void CVRNGUI::timerCallback()
{
    loadingOverlay.progress = loadingProgress.load(std::memory_order_relaxed);
    loadingOverlay.repaint();
}

void CVRNGUI::LoadingOverlay::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black.withAlpha(0.6f));
    g.setColour(juce::Colours::white);
    g.setFont(15.0f);
    g.drawText("Loading " + juce::String(juce::roundToInt(progress * 100.0f)) + " %", getLocalBounds(),
               juce::Justification::centred);
}

void CVRNGUI::handleNoteOn(juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity)
{
    processor.instrument.postMidiEvent(0x90, midiChannel - 1, midiNoteNumber,
                                       juce::jlimit(1, 127, juce::roundToInt(velocity * 127.0f)), -1);
}

void CVRNGUI::handleNoteOff(juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float)
{
    processor.instrument.postMidiEvent(0x80, midiChannel - 1, midiNoteNumber, 0, -1);
}
