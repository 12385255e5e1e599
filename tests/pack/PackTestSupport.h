#pragma once

// Helpers of the vornel-pack tests: running the tools as a user would, WAV files of one level or
// one pitch that tell in a render which sample played, MIDI files of notes, and reading renders.

#include "support/CommandRun.h"

#include <string>
#include <vector>

namespace packtest
{
using ::RunResult;

// Runs program with the arguments, each quoted.
RunResult run(const std::string& program, const std::vector<std::string>& arguments);

bool writeText(const std::string& path, const std::string& text);
std::string readText(const std::string& path);

// A mono 16-bit WAV of frames frames at 44100 Hz, every frame at level.
bool writeLevelWav(const std::string& path, double level, int frames);

// A mono 16-bit WAV of frames frames holding level before frame loopStart, loopLevel from it to
// loopEnd (the loop's last frame, as the file stores it) and tailLevel after; the file carries
// the loop.
bool writeLoopedWav(const std::string& path, double level, double loopLevel, double tailLevel, int frames,
                    int loopStart, int loopEnd);

// A mono 16-bit WAV of a sine of the given period in frames, looped over its whole periods.
bool writeSineWav(const std::string& path, int periodFrames, int periods);

// A sound file in one of libsndfile's formats (SF_FORMAT_FLAC | SF_FORMAT_PCM_24 and so on) of
// interleaved values from -1 to 1.
bool writeSoundFile(const std::string& path, int format, int channels, int sampleRate,
                    const std::vector<float>& values);

struct Note
{
    int key;
    int start;  // in ticks of 1/960 s
    int length; // in ticks
    int velocity;
};

// A format 0 MIDI file at 480 ticks per beat and 120 beats per minute, so that a tick is 1/960 s
// (45.9375 frames at 44100 Hz); notes on channel 1.
bool writeMidi(const std::string& path, const std::vector<Note>& notes);

// The frame at 44100 Hz where a tick begins.
int frameOfTick(int tick);

// The left channel of a 32-bit float stereo WAV file as vornel-render writes it.
std::vector<float> readRenderLeft(const std::string& path);

// Zero crossings per second of the frames from start, over count frames, at 44100 Hz (twice the
// frequency of a sine).
double crossingsPerSecond(const std::vector<float>& frames, int start, int count);
} // namespace packtest
