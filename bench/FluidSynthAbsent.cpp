// Stands in for the fluidsynth player when the benchmark is built without fluidsynth: no player
// is ever ready, and each says why.

#include "FluidSynthPlayer.h"

namespace bench
{
struct FluidSynthPlayer::Synth
{
};

FluidSynthPlayer::FluidSynthPlayer(const std::string&, int, int32_t)
    : failureText("the benchmark was built without fluidsynth (libfluidsynth-dev was not found)")
{
}

FluidSynthPlayer::~FluidSynthPlayer() = default;

bool FluidSynthPlayer::builtIn()
{
    return false;
}

bool FluidSynthPlayer::ready() const
{
    return false;
}

const std::string& FluidSynthPlayer::failure() const
{
    return failureText;
}

int FluidSynthPlayer::activeVoices() const
{
    return 0;
}

float FluidSynthPlayer::renderPeak()
{
    return 0.0f;
}

Measurement FluidSynthPlayer::renderFor(double)
{
    return {};
}
} // namespace bench
