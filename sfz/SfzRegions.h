#pragma once

// What one SFZ region asks for, in the terms of this player: the sample record it becomes and what
// decides the group it goes into (key switch, release trigger, round robin or random choice,
// output), with every opcode value checked against its range. Any thread.

#include "SfzReader.h"
#include "SfzSamples.h"
#include "SfzVelocity.h"

#include "engine/Records.h"

#include <map>
#include <string>
#include <vector>

namespace sfz
{
// Notes for the user, each kept once with the number of regions it concerns.
class ImportNotes
{
public:
    void add(const std::string& note, int regions = 1) { counts[note] += regions; }
    std::vector<std::string> lines() const;

private:
    std::map<std::string, int> counts;
};

enum class Choice
{
    all,        // every region that matches plays
    roundRobin, // seq_length and seq_position
    random,     // lorand and hirand
};

// A controller whose value decides whether a region plays (locc, hicc); -1: none.
struct ControllerRange
{
    int controller = -1;
    int low = 0;
    int high = 127;

    auto operator<=>(const ControllerRange&) const = default;
};

struct ImportedRegion
{
    const Region* source = nullptr;
    const SoundInfo* sound = nullptr;
    SampleRecord record{};

    std::vector<int> switchKeys; // the key switches it plays under; none: it always plays
    std::vector<int> programs;   // loprog to hiprog; none: every program
    ControllerRange controllerRange;
    bool release = false;
    float releaseFadeDb = 0.0f; // rt_decay, dB per second
    Choice choice = Choice::all;
    int sequenceLength = 1;
    int sequencePosition = 1;
    double randomLow = 0.0;
    double randomHigh = 1.0;
    int output = 0;
    float velocityTrack = 100.0f; // amp_veltrack in percent
    VelocityResponse velocity;
    int velocityZone = -1;     // of the instrument's velocity fit; -1: it ignores velocity
    bool silent = false;       // its level or sustain is 0 with the controllers at their start values
    std::string label;         // sw_label, group_label or master_label, whichever is set
    int defaultSwitchKey = -1; // sw_default
    int instrumentVoices = 0;  // polyphony set in <global> or <control>; 0 when not

    // What the choke groups are made of: group, off_by (0: none), and the headers whose
    // polyphony or note_polyphony is 1.
    int64_t chokeGroup = 0;
    int64_t offBy = 0;
    int monoHeader = -1;
    int monoPerKeyHeader = -1;
};

// Reads a region. False with "file:line: ..." in error for a value that is no number, a key that
// is no key, or a value out of its range; true with played false for a region that can never
// sound (no sample file, no key, end=-1), which is noted. Opcodes without a counterpart are noted.
bool importRegion(const Region& region, SfzSamples& samples, ImportedRegion& out, bool& played,
                  ImportNotes& notes, std::string& error);

} // namespace sfz
