/*
 * Sets fluidsynth up for offline rendering: the looped sound's sample rate, polyphony sized for
 * the notes, one core, effects and the thread-safe API off. The constructor then loads the
 * SoundFont, selects bank 0 preset 0 on all 16 channels and starts the sustained notes. Any
 * failure resets synth to null with failureText set, and every later member checks synth, giving
 * not ready, zero voices, a zero peak and an empty Measurement. renderPeak and renderFor both
 * render through Synth::renderBlock.
 */
#include "FluidSynthPlayer.h"

#include "LoopedSound.h"

#include "engine/Records.h"

#include <fluidsynth.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace bench
{
namespace
{
constexpr int midiChannels = 16;
constexpr int noteVelocity = 100;

// fluidsynth releases a note still sounding when the same key starts again on its channel; the
// notes go round the channels so that no two share a channel and a key (up to 16 x 61 notes).
int channelOf(int index)
{
    return index % midiChannels;
}

bool settingsHold(fluid_settings_t* settings, int notes)
{
    // Room for two voices per note plus one per channel: 256 notes ask for 528. The && chain stops
    // at the first setting refused.
    return fluid_settings_setnum(settings, "synth.sample-rate", LoopedSound::sampleRate) == FLUID_OK &&
           fluid_settings_setint(settings, "synth.polyphony", 2 * notes + midiChannels) == FLUID_OK &&
           fluid_settings_setint(settings, "synth.cpu-cores", 1) == FLUID_OK &&
           fluid_settings_setint(settings, "synth.reverb.active", 0) == FLUID_OK &&
           fluid_settings_setint(settings, "synth.chorus.active", 0) == FLUID_OK &&
           fluid_settings_setint(settings, "synth.threadsafe-api", 0) == FLUID_OK;
}
} // namespace

struct FluidSynthPlayer::Synth
{
    ~Synth()
    {
        // The synth is deleted before the settings it was created from.
        if (synth != nullptr)
            delete_fluid_synth(synth);
        if (settings != nullptr)
            delete_fluid_settings(settings);
    }

    // Offset 0 and increment 1 fill the two arrays contiguously with blockSize frames.
    void renderBlock() { fluid_synth_write_float(synth, blockSize, left.data(), 0, 1, right.data(), 0, 1); }

    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    std::array<float, blockSize> left{};
    std::array<float, blockSize> right{};
};

FluidSynthPlayer::FluidSynthPlayer(const std::string& soundFontPath, int notes, int32_t interpolation)
    : synth(std::make_unique<Synth>())
{
    synth->settings = new_fluid_settings();
    if (synth->settings == nullptr || !settingsHold(synth->settings, notes))
    {
        failureText = "fluidsynth refused its settings";
        // Destroying the Synth here deletes the settings already made; its destructor skips the
        // null synth.
        synth.reset();
        return;
    }
    synth->synth = new_fluid_synth(synth->settings);
    // A synth that could not be created counts as a failed load. Otherwise soundFont holds the
    // loaded font's id, used to select the preset below.
    const int soundFont =
        synth->synth == nullptr ? FLUID_FAILED : fluid_synth_sfload(synth->synth, soundFontPath.c_str(), 0);
    if (soundFont == FLUID_FAILED)
    {
        failureText = "fluidsynth could not load " + soundFontPath;
        synth.reset();
        return;
    }

    // Low gets linear interpolation; every other value gets 4th order.
    const int method = interpolation == interpolationLow ? FLUID_INTERP_LINEAR : FLUID_INTERP_4THORDER;
    // Channel -1 applies the method to all channels.
    fluid_synth_set_interp_method(synth->synth, -1, method);
    // Selected by bank and number, the preset plays on the drum channel too.
    for (int channel = 0; channel < midiChannels; ++channel)
        fluid_synth_program_select(synth->synth, channel, soundFont, 0, 0);
    // Note i plays on channel i % 16, so note 17 lands on channel 1.
    for (int i = 0; i < notes; ++i)
        fluid_synth_noteon(synth->synth, channelOf(i), sustainedKey(i), noteVelocity);
}

FluidSynthPlayer::~FluidSynthPlayer() = default;

bool FluidSynthPlayer::builtIn()
{
    return true;
}

bool FluidSynthPlayer::ready() const
{
    return synth != nullptr;
}

const std::string& FluidSynthPlayer::failure() const
{
    return failureText;
}

int FluidSynthPlayer::activeVoices() const
{
    return synth != nullptr ? fluid_synth_get_active_voice_count(synth->synth) : 0;
}

float FluidSynthPlayer::renderPeak()
{
    if (synth == nullptr)
        return 0.0f;
    synth->renderBlock();
    float peak = 0.0f;
    // The largest absolute value over both channels of the block; 0 means the block was silent.
    for (const auto* channel : {&synth->left, &synth->right})
        for (float value : *channel)
            peak = std::max(peak, std::fabs(value));
    return peak;
}

Measurement FluidSynthPlayer::renderFor(double seconds)
{
    if (synth == nullptr)
        return {};
    return renderForAWhile([this] { synth->renderBlock(); }, seconds);
}
} // namespace bench
