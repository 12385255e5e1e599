// Sustained in-memory voices: a looped stereo 16-bit sample played on N keys at once, rendered
// through the whole instrument (dispatch, modulation, voices, mixing, clipping) for each
// interpolation type, side by side with fluidsynth playing the same sound on the same keys.
//
// Both sides are counted in mono voices, one channel of the sound played at one pitch: Vornel
// plays the stereo sample as one voice reading both channels, so N of its voices are 2N mono
// voices; fluidsynth plays each note as two voices, the sound's left and right channels as linked
// mono samples, so N notes are 2N of its voices, which the case checks are all sounding.

#include "BenchSupport.h"
#include "FluidSynthPlayer.h"
#include "LoopedSound.h"
#include "SoundFontWriter.h"

#include "engine/MGroup.h"
#include "engine/MInstrument.h"
#include "engine/MSample.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Vornel and fluidsynth take turns, so that both see the machine as it is at the time; the line
// gives the median of each side's rounds.
constexpr int rounds = 3;
constexpr double secondsPerRound = 0.4;
constexpr int monoVoicesPerVoice = 2;
constexpr int noteVelocity = 100;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Why fluidsynth's side of a case cannot be compared, or nothing when it sounds as asked.
std::optional<std::string> fluidSynthFault(bench::FluidSynthPlayer& fluid, int voices)
{
    if (!fluid.ready())
        return fluid.failure();
    const int active = fluid.activeVoices();
    if (active != monoVoicesPerVoice * voices)
        return std::to_string(active) + " of " + std::to_string(monoVoicesPerVoice * voices) +
               " fluidsynth voices sound";
    if (!(fluid.renderPeak() > 0.0f))
        return std::string("fluidsynth renders silence");
    return std::nullopt;
}

void runCase(int voices, int32_t interpolation, const bench::LoopedSound& sound, const std::string& soundFont)
{
    MInstrument instrument;
    instrument.record.diskStreaming = 0;
    instrument.record.polyphony = voices;
    instrument.record.interpolation = interpolation;
    instrument.buildVoices();
    instrument.setSampleRate(bench::sampleRate);
    instrument.groups[0]->addSample(bench::loopedStereoSample(instrument, sound));
    for (int i = 0; i < voices; ++i)
        instrument.postMidiEvent(0x90, 0, bench::sustainedKey(i), noteVelocity, 0);
    bench::OutputBuffers outputs(bench::blockSize);
    const auto renderVornel = [&]
    { instrument.renderBlock(outputs.channels(), bench::outputChannels, bench::blockSize); };
    renderVornel();

    bench::FluidSynthPlayer fluid(soundFont, voices, interpolation);
    std::optional<std::string> fluidFault = fluidSynthFault(fluid, voices);

    std::vector<double> vornelRates;
    std::vector<double> fluidRates;
    for (int round = 0; round < rounds; ++round)
    {
        vornelRates.push_back(bench::renderForAWhile(renderVornel, secondsPerRound).realtimeFactor());
        if (!fluidFault)
            fluidRates.push_back(fluid.renderFor(secondsPerRound).realtimeFactor());
    }

    // The notes must have held through the measurement on both sides.
    const int playing = bench::playingVoices(instrument);
    if (playing != voices)
        std::fprintf(stderr, "bench memory: only %d of %d voices play\n", playing, voices);
    if (!fluidFault)
        fluidFault = fluidSynthFault(fluid, voices);

    const double vornelRate = median(vornelRates);
    const double vornelMono = vornelRate * voices * monoVoicesPerVoice;
    std::string line = bench::caseLine("memory", voices, interpolation, vornelRate);
    char figures[160];
    std::snprintf(figures, sizeof figures, " mono_voice_seconds_per_cpu_second=%.1f", vornelMono);
    line += figures;
    if (!fluidFault)
    {
        const double fluidMono = median(fluidRates) * voices * monoVoicesPerVoice;
        std::snprintf(figures, sizeof figures,
                      " fluidsynth_mono_voice_seconds_per_cpu_second=%.1f ratio=%.2f", fluidMono,
                      vornelMono / fluidMono);
        line += figures;
    }
    else if (bench::FluidSynthPlayer::builtIn())
    {
        std::fprintf(stderr, "bench memory: no fluidsynth figures: %s\n", fluidFault->c_str());
    }
    bench::printLine(line);
}

void runMemoryCases(const std::vector<int>& voiceCounts)
{
    const bench::LoopedSound sound = bench::makeLoopedSound();
    const fs::path soundFont =
        fs::temp_directory_path() / ("vornel-bench-" + std::to_string(getpid()) + ".sf2");
    if (!bench::writeSoundFont(soundFont.string(), sound))
        std::fprintf(stderr, "bench memory: cannot write %s\n", soundFont.c_str());

    if (!bench::FluidSynthPlayer::builtIn())
        bench::printLine("bench memory: no fluidsynth comparison: " +
                         bench::FluidSynthPlayer(soundFont.string(), 0, interpolationLow).failure());

    const std::vector<int> defaults{32, 128, 512};
    for (int voices : voiceCounts.empty() ? defaults : voiceCounts)
        for (int32_t interpolation : {interpolationLow, interpolationMid, interpolationHigh})
            runCase(voices, interpolation, sound, soundFont.string());

    std::error_code ignored;
    fs::remove(soundFont, ignored);
}

const bench::Registration registration("memory", runMemoryCases);
} // namespace
