#include "MLFO.h"

#include "Relaxed.h"

#include <cmath>
#include <numbers>

MLFO::MLFO()
{
    setShape(0);
}

void MLFO::setShape(int32_t shape)
{
    // The audio thread may be reading the table: every entry is stored whole.
    const auto set = [this](int index, float entry) { relaxedStore(table[index], entry); };
    switch (shape)
    {
    case 0: // triangle, starting at 0 and rising
        for (int a = 0; a < 64; ++a)
        {
            set(a, static_cast<float>(a) / 64.0f);
            set(64 + a, static_cast<float>(64 - a) / 64.0f);
            set(128 + a, static_cast<float>(-a) / 64.0f);
            set(192 + a, static_cast<float>(a - 64) / 64.0f);
        }
        set(256, 0.0f);
        break;
    case 1: // sine; the guard entry is the value at 2 pi
        for (int i = 0; i <= 256; ++i)
            set(i, static_cast<float>(std::sin(2.0 * std::numbers::pi * i / 256.0)));
        break;
    case 2: // saw, rising from -1 to +1
        for (int i = 0; i < 256; ++i)
            set(i, 2.0f * static_cast<float>(i) / 255.0f - 1.0f);
        set(256, -1.0f);
        break;
    case 3: // square
        for (int i = 0; i < 128; ++i)
        {
            set(i, 1.0f);
            set(128 + i, -1.0f);
        }
        set(256, 1.0f);
        break;
    case 4: // exponential rise from -1, then fall from +1
    {
        const float e = static_cast<float>(std::numbers::e) - 1.0f;
        for (int b = 0; b < 128; ++b)
        {
            set(b, 2.0f * (std::exp(static_cast<float>(b) / 128.0f) - 1.0f) / e - 1.0f);
            set(128 + b, 2.0f * (std::exp(static_cast<float>(128 - b) / 128.0f) - 1.0f) / e - 1.0f);
        }
        set(256, -1.0f);
        break;
    }
    default: // unknown shapes leave the table as it was
        break;
    }
}

float MLFO::advance() noexcept
{
    const uint32_t p = phase;
    phase = p + relaxedLoad(increment);
    const uint32_t i = p >> 24;
    const float f = static_cast<float>(p & 0xffffffu) / 16777216.0f;
    value = relaxedLoad(table[i]) * (1.0f - f) + relaxedLoad(table[i + 1]) * f;
    return value;
}
