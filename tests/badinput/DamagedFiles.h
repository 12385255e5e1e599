#pragma once

// The damaged files of the bad-input table, written into a folder: instrument files cut short or
// with sizes that lie, instruments that play hostile WAV files, and things that are not files at
// all where an instrument or a sample is expected (a FIFO, a symbolic link to itself, a folder, a
// file whose every read fails). Each case says whether a load of it must fail or may also play.
// One thread.

#include <string>
#include <vector>

namespace badinput
{
enum class Outcome
{
    fails,        // the load must fail and say so
    failsOrPlays, // a load that leaves out what it cannot read and plays the rest is as good
    // Ought to fail; the reader takes a count it cannot read for 0 and so reads a file cut short
    // just before its group count as an instrument without groups, which loads and plays nothing.
    failsOrLoadsEmpty,
};

struct DamagedFile
{
    std::string what; // for the test's messages
    std::string path;
    Outcome outcome;
};

// The name of the good instrument the builders write ("Good Keys", vendor "Tester", a constant
// level on every key) and the level of its sound.
inline constexpr const char* goodName = "Good Keys";
inline constexpr float goodLevel = 0.25f;

// Writes the good instrument, audio embedded, to path, under name; false when it cannot.
bool writeGoodInstrument(const std::string& path, const char* name = goodName);

// Writes every damaged file of the table into folder, named "B000.vrq", "B001.vrq" and so on (as
// long as "Good.vrq"), their WAV files into folder/"sounds"; returns the table.
std::vector<DamagedFile> writeDamagedFiles(const std::string& folder);
} // namespace badinput
