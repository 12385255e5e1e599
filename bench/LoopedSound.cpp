#include "LoopedSound.h"

#include <cmath>
#include <numbers>

namespace bench
{
LoopedSound makeLoopedSound()
{
    LoopedSound sound;
    sound.left.resize(LoopedSound::frames);
    sound.right.resize(LoopedSound::frames);
    for (size_t i = 0; i < sound.left.size(); ++i)
    {
        const double phase = 2.0 * std::numbers::pi * static_cast<double>(i) / LoopedSound::sampleRate;
        sound.left[i] = static_cast<int16_t>(8000.0 * std::sin(220.0 * phase));
        sound.right[i] = static_cast<int16_t>(8000.0 * std::sin(330.0 * phase));
    }
    return sound;
}
} // namespace bench
