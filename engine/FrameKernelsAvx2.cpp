// The AVX2 forms of the block kernels, compiled for AVX2 (and nothing more: no fused multiply-add)
// and called only when the processor has it. Eight samples at a time, each operation the one the
// portable form performs on each sample, so the results are the same to the bit. This unit
// includes nothing but the kernels' plain header, the intrinsics and the shared vector
// interpolation (in an unnamed namespace), so that no shared inline code is compiled here for an
// instruction set other units cannot assume.

#include "FrameKernels.h"

#include <immintrin.h>

namespace kernels
{
namespace
{
#include "VectorInterpolation.inc"
} // namespace

int32_t interpolateAvx2(const TapSource& source, const double* positions, int32_t count, float* left,
                        float* right, int32_t* slowIndices)
{
    return interpolateVector(source, positions, count, left, right, slowIndices);
}

int32_t renderSteadyAvx2(const TapSource& source, const SteadyStretch& stretch, const MixTarget& target)
{
    return renderSteadyVector(source, stretch, target);
}

void mixAvx2(float* out, const float* value, const float* gain, const float* master, int32_t from, int32_t to)
{
    int32_t k = from;
    for (; k + lanes <= to; k += lanes)
    {
        const __m256 scaled = _mm256_mul_ps(_mm256_loadu_ps(value + k), _mm256_loadu_ps(gain + k));
        _mm256_storeu_ps(out + k, _mm256_add_ps(_mm256_loadu_ps(out + k),
                                                _mm256_mul_ps(scaled, _mm256_loadu_ps(master + k))));
    }
    for (; k < to; ++k)
        out[k] += value[k] * gain[k] * master[k];
}

void clipAvx2(float* values, int32_t from, int32_t to)
{
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 minusOne = _mm256_set1_ps(-1.0f);
    int32_t k = from;
    for (; k + lanes <= to; k += lanes)
    {
        const __m256 v = _mm256_loadu_ps(values + k);
        __m256 r = _mm256_blendv_ps(v, one, _mm256_cmp_ps(v, one, _CMP_GT_OQ));
        r = _mm256_blendv_ps(r, minusOne, _mm256_cmp_ps(v, minusOne, _CMP_LT_OQ));
        // A value that is not a number is unordered with itself and becomes 0.
        _mm256_storeu_ps(values + k, _mm256_and_ps(r, _mm256_cmp_ps(v, v, _CMP_ORD_Q)));
    }
    if (k < to)
        clipPortable(values, k, to);
}

void fillSteadyAvx2(const SteadyStretch& stretch, double* positions, float* gainsLeft, float* gainsRight)
{
    const __m256d start = _mm256_set1_pd(stretch.start);
    const __m256d step = _mm256_set1_pd(stretch.step);
    const __m256 left = _mm256_set1_ps(stretch.gainLeft);
    const __m256 right = _mm256_set1_ps(stretch.gainRight);
    // Whole numbers below 2^53 step by 8 exactly.
    __m256d low = _mm256_setr_pd(0.0, 1.0, 2.0, 3.0);
    __m256d high = _mm256_setr_pd(4.0, 5.0, 6.0, 7.0);
    const __m256d eight = _mm256_set1_pd(8.0);
    int32_t k = 0;
    for (; k + lanes <= stretch.count; k += lanes)
    {
        _mm256_storeu_pd(positions + k, _mm256_add_pd(start, _mm256_mul_pd(low, step)));
        _mm256_storeu_pd(positions + k + 4, _mm256_add_pd(start, _mm256_mul_pd(high, step)));
        _mm256_storeu_ps(gainsLeft + k, left);
        _mm256_storeu_ps(gainsRight + k, right);
        low = _mm256_add_pd(low, eight);
        high = _mm256_add_pd(high, eight);
    }
    for (; k < stretch.count; ++k)
    {
        positions[k] = stretch.start + static_cast<double>(k) * stretch.step;
        gainsLeft[k] = stretch.gainLeft;
        gainsRight[k] = stretch.gainRight;
    }
}
} // namespace kernels
