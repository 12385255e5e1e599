// The AVX-512 forms of the interpolation and steady rendering kernels: the AVX2 forms' eight
// lanes, compiled with the AVX-512 foundation and vector-length extensions for their two-register
// permutes, which let a lane pick its frames from a wider window of nearby words, and with the
// byte-and-word extension for steady stereo 16-bit stretches, whose sixteen-lane registers take
// both channels at once (StereoWindowAvx512.inc), which take a position's fraction with the
// doubleword-and-quadword extension's reduction. Called only when the processor has them; mixing,
// clipping and filling stay with the AVX2 forms. Same results to the bit.

#include "FrameKernels.h"

#include <immintrin.h>

namespace kernels
{
namespace
{
#include "VectorInterpolation.inc"
} // namespace

int32_t interpolateAvx512(const TapSource& source, const double* positions, int32_t count, float* left,
                          float* right, int32_t* slowIndices)
{
    return interpolateVector(source, positions, count, left, right, slowIndices);
}

int32_t renderSteadyAvx512(const TapSource& source, const SteadyStretch& stretch, const MixTarget& target)
{
    return renderSteadyVector(source, stretch, target);
}
} // namespace kernels
