#pragma once

// The comparison side of the in-memory cases: fluidsynth playing the looped sound from a SoundFont
// on the same keys, rendered offline on the calling thread (one core, no audio driver, reverb and
// chorus off). When the benchmark was built without fluidsynth, no player is ever ready and
// failure() says why. Used on the benchmark's one thread.

#include "BenchSupport.h"

#include <cstdint>
#include <memory>
#include <string>

namespace bench
{
class FluidSynthPlayer
{
public:
    // Starts `notes` sustained notes at the interpolation matching Vornel's (linear for Low,
    // 4-point for Mid and High). Each note sounds two mono voices, one per channel of the sound.
    FluidSynthPlayer(const std::string& soundFontPath, int notes, int32_t interpolation);
    ~FluidSynthPlayer();
    FluidSynthPlayer(const FluidSynthPlayer&) = delete;
    FluidSynthPlayer& operator=(const FluidSynthPlayer&) = delete;

    // Whether the benchmark was built with fluidsynth.
    static bool builtIn();

    bool ready() const;
    const std::string& failure() const;

    int activeVoices() const;

    // Renders one block and returns its peak level, for checking that the notes sound.
    float renderPeak();

    Measurement renderFor(double seconds);

private:
    struct Synth;
    std::unique_ptr<Synth> synth;
    std::string failureText;
};
} // namespace bench
