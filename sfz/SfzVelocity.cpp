#include "SfzVelocity.h"

#include "SfzConfig.h"

#include "engine/EngineConfig.h"
#include "engine/SharedTables.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sfz
{
namespace
{
// SFZ's curve at velocity v: its points joined by straight lines, from 0 at velocity 0 to 1 at
// 127 where it gives none there.
double curveAt(const std::map<int, double>& points, int velocity)
{
    if (points.empty())
        return (velocity / 127.0) * (velocity / 127.0);
    std::map<int, double> all = points;
    all.emplace(0, 0.0);
    all.emplace(127, 1.0);
    const auto above = all.lower_bound(velocity);
    if (above->first == velocity || above == all.begin())
        return above->second;
    const auto below = std::prev(above);
    const double share = static_cast<double>(velocity - below->first) / (above->first - below->first);
    return below->second + share * (above->second - below->second);
}

double audible(double db)
{
    return std::max(db, velocityFitFloorDb);
}
} // namespace

double sfzVelocityDb(const VelocityResponse& response, int velocity)
{
    const double track = std::min(std::abs(response.track), 100.0) / 100.0;
    const double gain = 1.0 - track * (1.0 - curveAt(response.curvePoints, velocity));
    return gain > 0.0 ? std::max(20.0 * std::log10(gain), static_cast<double>(silentSustainDb))
                      : static_cast<double>(silentSustainDb);
}

namespace
{
// The zone's velocities in the fewest slices within each of which the curve, moved by one level,
// stays within the tolerance of what the zone asks; the squared differences that remain are
// added to error. Slices are made from the zone's top velocity down, and the top one plays that
// velocity at exactly the level asked, so that a region's level is its own where it is loudest.
std::vector<VelocitySlice> sliceZone(const VelocityZone& zone, int32_t curve, int32_t floorDb, double& error)
{
    const int low = std::max(zone.low, 1);
    std::vector<VelocitySlice> slices;
    for (int velocity = std::min(zone.high, 127); velocity >= low;)
    {
        VelocitySlice slice{velocity, velocity, 0.0};
        const bool top = slices.empty();
        double lowest = std::numeric_limits<double>::max();
        double highest = std::numeric_limits<double>::lowest();
        std::vector<double> differences;
        for (; velocity >= low; --velocity)
        {
            const double got = floorDb + velocityCurveValue(curve, velocity) * std::abs(floorDb);
            const double difference = audible(sfzVelocityDb(zone.response, velocity)) - audible(got);
            if (!differences.empty() &&
                (top ? std::abs(difference - differences.front()) > velocityFitToleranceDb
                     : std::max(highest, difference) - std::min(lowest, difference) >
                           2.0 * velocityFitToleranceDb))
                break;
            lowest = std::min(lowest, difference);
            highest = std::max(highest, difference);
            differences.push_back(difference);
            slice.low = velocity;
        }
        slice.offsetDb = top ? differences.front() : (lowest + highest) / 2.0;
        for (const double d : differences)
            error += zone.regions * (d - slice.offsetDb) * (d - slice.offsetDb);
        slices.push_back(slice);
    }
    std::reverse(slices.begin(), slices.end());
    return slices;
}
} // namespace

VelocityFit fitVelocity(const std::vector<VelocityZone>& zones)
{
    buildSharedTables();
    VelocityFit best;
    int64_t bestSamples = std::numeric_limits<int64_t>::max();
    double bestError = std::numeric_limits<double>::max();
    for (const int32_t curve : {velocityCurveNormal, velocityCurveWeak, velocityCurveStrong})
        for (int32_t floorDb = -engine::maxStoredVelocityDb; floorDb <= 0; ++floorDb)
        {
            VelocityFit fit{curve, floorDb, {}};
            int64_t samples = 0;
            double error = 0.0;
            for (const VelocityZone& zone : zones)
            {
                fit.zoneSlices.push_back(sliceZone(zone, curve, floorDb, error));
                samples +=
                    static_cast<int64_t>(zone.regions) * static_cast<int64_t>(fit.zoneSlices.back().size());
            }
            if (samples < bestSamples || (samples == bestSamples && error < bestError))
            {
                bestSamples = samples;
                bestError = error;
                best = std::move(fit);
            }
        }
    return best;
}
} // namespace sfz
