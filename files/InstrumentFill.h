#pragma once

// The steps that every way of refilling an instrument in place shares, whether it reads an
// instrument file or builds the instrument from an imported description: taking the new header
// over, finishing each group once its samples are in, and finishing or undoing the whole. Loading
// thread, while the instrument is suspended.

#include "engine/Records.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class MGroup;
class MInstrument;

// How adding an instrument's groups ended.
enum class FillOutcome
{
    done,
    stopped, // the delegate's loadProgress asked to stop
    refused, // the source is damaged, or its samples need more memory than is allowed
};

// The texts, face picture and stored settings an instrument takes over before its groups.
struct InstrumentHeader
{
    std::string name;
    std::string vendor;
    std::string extraText;
    std::string layoutXml;
    std::vector<uint8_t> faceImage;
    InstrumentRecord stored{};
};

// Takes the header over, with its stored settings put into effect, then lets addGroups add the
// groups and finishes:
// - done: voices are built, the first group is activated and the settings applied;
// - stopped: the groups added so far stay and get their voices; nothing is activated;
// - refused: the instrument is cleared and gets back the texts and settings it had.
FillOutcome fillInstrument(MInstrument& instrument, InstrumentHeader header,
                           const std::function<FillOutcome()>& addGroups);

// After a group's samples went in (all of them when whole, else those before a stop or refusal):
// builds its lookup, counts the frame bytes the instrument holds, and, for a whole group, derives
// its samples' values.
void finishGroup(MInstrument& instrument, MGroup& group, uint64_t frameBytesHeld, bool whole);
