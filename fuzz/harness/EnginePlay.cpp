/*
 * Loads an instrument while it is suspended, then plays it from one thread with a fixed set of
 * MIDI events, rendering a few blocks between them. loadAndPlay brackets the load with
 * setSuspended and calls playBriefly only when the load succeeds. playBriefly posts its events and
 * calls renderBlocks, which reuses one buffer on every call.
 */
#include "EnginePlay.h"

#include "engine/MInstrument.h"
#include "files/InstrumentFile.h"

#include <array>
#include <vector>

namespace
{
constexpr int outputChannels = 32;
constexpr int blockFrames = 256;

void renderBlocks(MInstrument& instrument, int blocks)
{
    // Static, so every call renders into the same 32 × 256 = 8192 floats, with channel c starting
    // at float c × 256.
    static std::vector<float> audio(static_cast<size_t>(outputChannels * blockFrames));
    std::array<float*, outputChannels> channels{};
    for (int c = 0; c < outputChannels; ++c)
        channels[static_cast<size_t>(c)] = audio.data() + c * blockFrames;
    for (int b = 0; b < blocks; ++b)
        instrument.renderBlock(channels.data(), outputChannels, blockFrames);
}
} // namespace

bool loadAndPlay(MInstrument& instrument, const std::string& path)
{
    instrument.setSuspended(true);
    const bool loaded = loadInstrumentFile(instrument, path);
    // Cleared even when the load fails, so a failed load never leaves the instrument suspended.
    instrument.setSuspended(false);
    if (loaded)
        playBriefly(instrument);
    return loaded;
}

void playBriefly(MInstrument& instrument)
{
    instrument.offlineRendering = true;
    constexpr int keys[] = {24, 26, 36, 48, 60, 64, 67, 72, 96, 127};
    for (int i = 0; i < static_cast<int>(std::size(keys)); ++i)
        instrument.postMidiEvent(0x90, 0, keys[i], 20 + i * 10, i * 20);
    instrument.postMidiEvent(0xB0, 0, 1, 100, 30);
    instrument.postMidiEvent(0xE0, 0, 0, 96, 40);
    renderBlocks(instrument, 3);
    // The sustain pedal goes down before the note-offs and comes up only after them, so the
    // note-offs arrive while it is held.
    instrument.postMidiEvent(0xB0, 0, 64, 127, 0);
    for (int key : keys)
        instrument.postMidiEvent(0x80, 0, key, 0, 10);
    instrument.postMidiEvent(0xB0, 0, 64, 0, 100);
    renderBlocks(instrument, 3);
    instrument.stopAllVoices();
}
