/*
 * Synthesises the demo's sounds as 16-bit mono audio. Sustained tones add phase-shifted harmonics
 * over a loop of whole cycles after a fading onset; plucked strings run a damped averaging delay
 * line seeded with noise. Both normalise through storeNormalised and put in fineTune the cents
 * from the synthesised pitch to the key's pitch.
 */
#include "DemoSounds.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace demo
{
namespace
{
// At 44100 Hz: 4410 frames of onset, a 44100-frame loop and a 441-frame tail.
constexpr int onsetFrames = sampleRate / 10;
constexpr int loopFrames = sampleRate;
constexpr int tailFrames = sampleRate / 100;
constexpr double nyquistMargin = 18000.0;

double keyFrequency(int key)
{
    return 440.0 * std::pow(2.0, (key - 69) / 12.0);
}

double centsBetween(double wanted, double actual)
{
    return 1200.0 * std::log2(wanted / actual);
}

// Scales so the largest magnitude lands at peakLevel and appends to audio; the tiny starting peak
// keeps an all-zero signal from dividing by zero.
void storeNormalised(const std::vector<double>& signal, double peakLevel, pack::WavAudio& audio)
{
    double peak = 1.0e-9;
    for (const double v : signal)
        peak = std::max(peak, std::abs(v));
    audio.samples.reserve(signal.size());
    for (const double v : signal)
        audio.samples.push_back(pack::pcmValue(v / peak * peakLevel, audio.bitsPerSample));
}
} // namespace

Tone sustainedTone(int key, bool bright)
{
    // The loop holds a whole number of cycles, so the pitch moves slightly; fineTune moves it back.
    const double wanted = keyFrequency(key);
    // Key 60 wants about 261.63 Hz, which rounds to 262 whole cycles in the one-second loop, so
    // the tone plays at 262 Hz and fineTune is near -2.5 cents.
    const double cycles = std::max(1.0, std::round(wanted * loopFrames / sampleRate));
    const double frequency = cycles * sampleRate / loopFrames;

    // Keeps the top harmonic under 18000 Hz: a 523 Hz tone allows 34, so a bright one gets its
    // full 16; at 2000 Hz it would get 9.
    const int harmonics = std::max(1, std::min(bright ? 16 : 6, static_cast<int>(nyquistMargin / frequency)));
    const double rolloff = bright ? 1.3 : 2.0;
    const int length = onsetFrames + loopFrames + tailFrames;

    std::vector<double> signal(static_cast<size_t>(length));
    for (int t = 0; t < length; ++t)
    {
        const double phase = 2.0 * std::numbers::pi * frequency * t / sampleRate;
        // The onset's extra brightness is gone by the time the loop starts, so the loop is seamless.
        const double onset =
            t < onsetFrames ? std::pow(1.0 - static_cast<double>(t) / onsetFrames, 3.0) : 0.0;
        double value = 0.0;
        for (int h = 1; h <= harmonics; ++h)
        {
            // In the onset harmonic h gains up to (h-1)/2 of itself, fading with the cube of the
            // onset left; the 0.3·h² term gives each harmonic a fixed phase.
            const double amplitude = (1.0 + onset * (h - 1) * 0.5) / std::pow(h, rolloff);
            value += amplitude * std::sin(h * phase + 0.3 * h * h);
        }
        signal[static_cast<size_t>(t)] = value;
    }

    Tone tone;
    tone.audio.channels = 1;
    tone.audio.bitsPerSample = 16;
    tone.audio.sampleRate = sampleRate;
    tone.audio.rootKey = static_cast<uint8_t>(key);
    // Inclusive frame indices 4410 to 48509: exactly the 44100 frames of whole cycles.
    tone.audio.loops.push_back(
        {static_cast<uint32_t>(onsetFrames), static_cast<uint32_t>(onsetFrames + loopFrames - 1)});
    storeNormalised(signal, bright ? 0.5 : 0.35, tone.audio);
    tone.fineTune = static_cast<float>(centsBetween(wanted, frequency));
    return tone;
}

Tone pluckedString(int key, int variation)
{
    // A delay line with a two-point average: its pitch is the rate over (delay + 1/2).
    const double wanted = keyFrequency(key);
    // Key 60: 44100 / 261.63 - 0.5 rounds to 168, giving 44100 / 168.5 ≈ 261.72 Hz and about -0.6
    // cents; the line is never shorter than two frames.
    const int delay = std::max(2, static_cast<int>(std::lround(sampleRate / wanted - 0.5)));
    const double frequency = sampleRate / (delay + 0.5);
    const double damping = 0.996 + 0.001 * (variation % 3);
    const int length = sampleRate * 3 / 2;
    const int fadeFrames = sampleRate / 10;

    std::mt19937 random(static_cast<uint32_t>(1234 + variation * 77 + key));
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    std::vector<double> line(static_cast<size_t>(delay));
    for (auto& v : line)
        v = noise(random);
    // A softer excitation for some variations: a smoothed burst.
    if (variation % 2 == 1)
        for (size_t i = 1; i < line.size(); ++i)
            line[i] = 0.5 * (line[i] + line[i - 1]);

    std::vector<double> signal(static_cast<size_t>(length));
    size_t index = 0;
    double previous = 0.0;
    for (int t = 0; t < length; ++t)
    {
        const double current = line[index];
        // Plays the oldest value and writes back the damped average of it and the value read one
        // step earlier, softening the tone on every trip round the line.
        line[index] = damping * 0.5 * (current + previous);
        previous = current;
        index = (index + 1) % line.size();
        const double fade = t > length - fadeFrames ? static_cast<double>(length - t) / fadeFrames : 1.0;
        signal[static_cast<size_t>(t)] = current * fade;
    }

    Tone tone;
    tone.audio.channels = 1;
    tone.audio.bitsPerSample = 16;
    tone.audio.sampleRate = sampleRate;
    tone.audio.rootKey = static_cast<uint8_t>(key);
    storeNormalised(signal, 0.5, tone.audio);
    tone.fineTune = static_cast<float>(centsBetween(wanted, frequency));
    return tone;
}
} // namespace demo
