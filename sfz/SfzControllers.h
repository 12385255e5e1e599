#pragma once

// What a region's controller-driven opcodes (volume_oncc7, tune_cc41, ampeg_sustaincc64 ...) come
// to when the instrument loads: each is read at the value its controller has then, through its
// curve, and folded into the static value of the opcode it modulates. This player has no
// controller modulation, so the region keeps that value whatever the controller does later.
// Any thread.

#include "SfzReader.h"

#include <map>
#include <set>
#include <string>

namespace sfz
{
// The modulations of one opcode, summed at the controllers' values.
struct FoldedControllers
{
    double added = 0.0;             // to the opcode's value, in its unit
    double multiplied = 1.0;        // amplitude only: its modulations scale it
    std::set<std::string> families; // the modulating opcodes, with N for numbers (tune_ccN)
};

struct ControllerFold
{
    // By the name of the opcode modulated (volume, pan, tune, ampeg_sustain, width ...), after
    // the other names some players give it (gain_cc for volume_oncc, pitch_oncc for tune_oncc).
    std::map<std::string, FoldedControllers> byOpcode;
    bool customCurves = false; // a curve that a <curve> header defines, read as the linear one
};

// A controller's value when the instrument loads, from 0 to 1: set_hdccN, else set_ccN / 127,
// else what other players start with: 100 for the volume controller (7), the centre for pan (10),
// 127 for expression (11), 0 for the rest.
double controllerValueAtLoad(const Region& region, int controller);

// The built-in curves of curve_ccN-style opcodes at x (0 to 1): 0 linear, 1 from -1 to 1, 2 and 3
// the same falling, 4 x squared, 5 its square root, 6 the square root of 1 - x. Others: linear.
double curveValue(int curve, double x);

// Whether name modulates another opcode by a controller (X_onccN, X_ccN, and ampeg_XccN as older
// files write it); base is then the opcode it modulates and controller its number.
bool isControllerModulation(const std::string& name, std::string& base, int& controller);

// Every controller modulation of the region folded at the controllers' values at load. The
// volume and expression controllers that other players apply to every region unless the region
// modulates its level by them itself are folded into volume; the pan controller into pan when it
// is set.
ControllerFold foldControllers(const Region& region);
} // namespace sfz
