#pragma once

// Velocity in an imported instrument. SFZ gives each region a gain of 1 - t (1 - c(v)) at velocity
// v, with t its amp_veltrack (0 to 1) and c its amp_velcurve_N points joined by straight lines, or
// (v / 127)^2 without them. This player has one velocity curve for the whole instrument; each
// sample's level can move it up or down for the velocities the sample answers, and a region can
// become several samples, each answering a slice of its velocities at a level of its own. The
// curve, its floor and those slices are fitted together to what the regions ask. Any thread.

#include "engine/Records.h"

#include <compare>
#include <map>
#include <vector>

namespace sfz
{
struct VelocityResponse
{
    double track = 100.0;              // amp_veltrack, percent; its size counts here, not its sign
    std::map<int, double> curvePoints; // amp_velcurve_N: velocity N to gain (0 to 1)

    auto operator<=>(const VelocityResponse&) const = default;
};

// The level in dB that SFZ gives velocity 1 to 127, at least -144.
double sfzVelocityDb(const VelocityResponse& response, int velocity);

// Regions that share a response and a velocity range.
struct VelocityZone
{
    VelocityResponse response;
    int low = 1;
    int high = 127;
    int regions = 1; // how much it weighs in the fit

    auto operator<=>(const VelocityZone&) const = default;
};

// Velocities of a zone whose samples share one level.
struct VelocitySlice
{
    int low = 1;
    int high = 127;
    double offsetDb = 0.0; // what the samples add to their level
};

struct VelocityFit
{
    int32_t curve = velocityCurveNormal;
    int32_t floorDb = -48;
    // For each zone given, in order, its velocities in slices, each with its own level.
    std::vector<std::vector<VelocitySlice>> zoneSlices;
};

// The velocity curve and floor, and the slices of each zone, that follow what the zones ask within
// velocityFitToleranceDb at every velocity (levels below -60 dB count as -60) with the fewest
// samples: each slice of a zone is a sample of each of its regions.
VelocityFit fitVelocity(const std::vector<VelocityZone>& zones);
} // namespace sfz
