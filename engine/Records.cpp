/*
 * Turns stored enum fields, which come from files and may hold any value, into valid enum values.
 * Each function passes a value within its enum through and replaces any other with one fixed
 * fallback.
 */
#include "Records.h"

VelocityCurve effectiveVelocityCurve(int32_t stored)
{
    // Only normal and strong pass as stored; every other value, including an unknown one, reads as
    // weak.
    return (stored == velocityCurveNormal || stored == velocityCurveStrong) ? static_cast<VelocityCurve>(stored)
                                                                            : velocityCurveWeak;
}

SampleSelection effectiveSelection(int32_t stored)
{
    // Values outside the list read as total random, and activations outside it as manual.
    return (stored >= selectionStack && stored <= selectionTotalRandom) ? static_cast<SampleSelection>(stored)
                                                                        : selectionTotalRandom;
}

GroupActivation effectiveActivation(int32_t stored)
{
    return (stored >= activationAlways && stored <= activationManual) ? static_cast<GroupActivation>(stored)
                                                                      : activationManual;
}

LfoDestination effectiveLfoDestination(int32_t stored)
{
    // Unknown LFO destinations and depth sources both fall back to none, so the LFO then has no
    // effect.
    return (stored >= lfoDestinationNone && stored <= lfoDestinationPan) ? static_cast<LfoDestination>(stored)
                                                                         : lfoDestinationNone;
}

LfoDepthSource effectiveLfoDepthSource(int32_t stored)
{
    return (stored >= lfoDepthSourceNone && stored <= lfoDepthSourceVelocity) ? static_cast<LfoDepthSource>(stored)
                                                                              : lfoDepthSourceNone;
}
