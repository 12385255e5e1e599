// The AVX2 forms of the block kernels, compiled for AVX2 (and nothing more: no fused multiply-add)
// and called only when the processor has it. Eight samples at a time, each operation the one the
// portable form performs on each sample, so the results are the same to the bit. This unit
// includes nothing but the kernels' plain header and the intrinsics, so that no shared inline
// code is compiled here for an instruction set other units cannot assume.

#include "FrameKernels.h"

#include <immintrin.h>

namespace kernels
{
namespace
{
constexpr int32_t lanes = 8;
constexpr int32_t largestIndex = 2147483647 - 8;

struct Neighbours
{
    __m256 before;
    __m256 at;
    __m256 next;
    __m256 after;
};

// A 16-bit value moved to the top of a 32-bit word is the value times 65536, which converts
// exactly; scaling that by 2^-31 gives the same float as converting the value and scaling by
// 2^-15, one operation sooner.
inline __m256 lowHalfAsFloat(__m256i pairs) noexcept
{
    return _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_slli_epi32(pairs, 16)), _mm256_set1_ps(0x1p-31f));
}

inline __m256 highHalfAsFloat(__m256i pairs) noexcept
{
    const __m256i top = _mm256_and_si256(pairs, _mm256_set1_epi32(static_cast<int32_t>(0xffff0000u)));
    return _mm256_mul_ps(_mm256_cvtepi32_ps(top), _mm256_set1_ps(0x1p-31f));
}

inline __m256 linear(__m256 f, __m256 at, __m256 next) noexcept
{
    return _mm256_add_ps(at, _mm256_mul_ps(_mm256_sub_ps(next, at), f));
}

inline __m256 hermite(__m256 f, const Neighbours& n) noexcept
{
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256 c0 = n.at;
    const __m256 c1 = _mm256_mul_ps(_mm256_sub_ps(n.next, n.before), half);
    const __m256 c2 =
        _mm256_sub_ps(_mm256_add_ps(_mm256_sub_ps(n.before, _mm256_mul_ps(_mm256_set1_ps(2.5f), n.at)),
                                    _mm256_mul_ps(_mm256_set1_ps(2.0f), n.next)),
                      _mm256_mul_ps(half, n.after));
    const __m256 c3 = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(n.after, n.before), half),
                                    _mm256_mul_ps(_mm256_set1_ps(1.5f), _mm256_sub_ps(n.at, n.next)));
    __m256 v = _mm256_add_ps(_mm256_mul_ps(c3, f), c2);
    v = _mm256_add_ps(_mm256_mul_ps(v, f), c1);
    return _mm256_add_ps(_mm256_mul_ps(v, f), c0);
}

inline __m256 optimal(__m256 f, const Neighbours& n) noexcept
{
    const __m256 z = _mm256_sub_ps(f, _mm256_set1_ps(0.5f));
    const __m256 even1 = _mm256_add_ps(n.next, n.at);
    const __m256 odd1 = _mm256_sub_ps(n.next, n.at);
    const __m256 even2 = _mm256_add_ps(n.after, n.before);
    const __m256 odd2 = _mm256_sub_ps(n.after, n.before);
    const __m256 c0 = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(0.45868972f), even1),
                                    _mm256_mul_ps(_mm256_set1_ps(0.04131402f), even2));
    const __m256 c1 = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(0.48068026f), odd1),
                                    _mm256_mul_ps(_mm256_set1_ps(0.17577925f), odd2));
    const __m256 c2 = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(-0.246185f), even1),
                                    _mm256_mul_ps(_mm256_set1_ps(0.24614027f), even2));
    const __m256 c3 = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(-0.36030924f), odd1),
                                    _mm256_mul_ps(_mm256_set1_ps(0.10174986f), odd2));
    __m256 v = _mm256_add_ps(_mm256_mul_ps(c3, z), c2);
    v = _mm256_add_ps(_mm256_mul_ps(v, z), c1);
    return _mm256_add_ps(_mm256_mul_ps(v, z), c0);
}

template <int32_t type>
inline __m256 kernel(__m256 f, const Neighbours& n) noexcept
{
    if constexpr (type == 0)
        return linear(f, n.at, n.next);
    else if constexpr (type == 1)
        return hermite(f, n);
    else
        return optimal(f, n);
}

// How a source's frames lie in memory; each has its own loop, so that none of them asks per
// eight samples.
enum class Layout
{
    stereo16,
    mono16,
    stereoFloat,
    monoFloat,
};

inline __m256i blended(__m256i a, __m256i b, __m256i chooseB) noexcept
{
    return _mm256_castps_si256(
        _mm256_blendv_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _mm256_castsi256_ps(chooseB)));
}

// Two or three registers of consecutive 32-bit words, loaded once, from which each lane picks the
// word at its own offset: eight nearby reads at a fraction of a gather's cost.
struct Window
{
    __m256i part[3];
    bool third;

    __m256i pick(__m256i offset) const noexcept
    {
        // The permutes take the offset's low three bits; bit 3 (then bit 4), moved to the sign
        // bit, chooses the register.
        __m256i v = blended(_mm256_permutevar8x32_epi32(part[0], offset),
                            _mm256_permutevar8x32_epi32(part[1], offset), _mm256_slli_epi32(offset, 28));
        if (third)
            v = blended(v, _mm256_permutevar8x32_epi32(part[2], offset), _mm256_slli_epi32(offset, 27));
        return v;
    }
};

// The neighbours of eight frame indices, one channel or both.
template <Layout layout, bool fourPoint>
struct Reader
{
    const TapSource& source;
    int32_t last; // the last index whose neighbours are all in the array

    // Stereo 16-bit frames whose eight indices lie close together, none below the first lane's, are
    // read from one window that starts at the frame before the first lane's; false if they are not
    // (or the window would reach past the array), for the gathers to read.
    [[gnu::always_inline]] VORNEL_READS_FRAMES_BEING_REFILLED bool
    readNearby(__m256i index, Neighbours& left, Neighbours& right) const noexcept
    {
        const int32_t first = _mm256_cvtsi256_si32(index);
        const __m256i offset = _mm256_sub_epi32(index, _mm256_set1_epi32(first));
        const auto within = [&offset](int32_t most)
        {
            const __m256i bound = _mm256_set1_epi32(most);
            // Unsigned, so that an index below the first is out of range too.
            return _mm256_movemask_ps(_mm256_castsi256_ps(
                       _mm256_cmpeq_epi32(_mm256_max_epu32(offset, bound), bound))) == 0xff;
        };
        // A window of n registers holds words first - 1 to first + 8n - 2; the neighbours of the
        // lane at offset o are words first - 1 + o to first + o + 2.
        bool third = false;
        if (!within(12))
        {
            if (!within(20))
                return false;
            third = true;
        }
        const int64_t windowEnd = static_cast<int64_t>(first) + (third ? 24 : 16) - 2;
        if (windowEnd > static_cast<int64_t>(last) + 2)
            return false;

        const auto* words =
            reinterpret_cast<const __m256i*>(reinterpret_cast<const int*>(source.frames16) + first - 1);
        Window window{{_mm256_loadu_si256(words), _mm256_loadu_si256(words + 1), _mm256_setzero_si256()},
                      third};
        if (third)
            window.part[2] = _mm256_loadu_si256(words + 2);

        const __m256i one = _mm256_set1_epi32(1);
        const __m256i atOffset = _mm256_add_epi32(offset, one);
        const __m256i nextOffset = _mm256_add_epi32(atOffset, one);
        const __m256i at = window.pick(atOffset);
        const __m256i next = window.pick(nextOffset);
        left.at = lowHalfAsFloat(at);
        right.at = highHalfAsFloat(at);
        left.next = lowHalfAsFloat(next);
        right.next = highHalfAsFloat(next);
        if constexpr (fourPoint)
        {
            const __m256i before = window.pick(offset);
            const __m256i after = window.pick(_mm256_add_epi32(nextOffset, one));
            left.before = lowHalfAsFloat(before);
            right.before = highHalfAsFloat(before);
            left.after = lowHalfAsFloat(after);
            right.after = highHalfAsFloat(after);
        }
        return true;
    }

    [[gnu::always_inline]] VORNEL_READS_FRAMES_BEING_REFILLED void read(__m256i index, Neighbours& left,
                                                                        Neighbours& right) const noexcept
    {
        const __m256i one = _mm256_set1_epi32(1);
        const __m256i two = _mm256_set1_epi32(2);
        if constexpr (layout == Layout::stereo16)
        {
            if (readNearby(index, left, right))
                return;
            // A stereo frame is one 32-bit word: left in its low half, right in its high half.
            const auto* words = reinterpret_cast<const int*>(source.frames16);
            const __m256i at = _mm256_i32gather_epi32(words, index, 4);
            const __m256i next = _mm256_i32gather_epi32(words, _mm256_add_epi32(index, one), 4);
            left.at = lowHalfAsFloat(at);
            right.at = highHalfAsFloat(at);
            left.next = lowHalfAsFloat(next);
            right.next = highHalfAsFloat(next);
            if constexpr (fourPoint)
            {
                const __m256i before = _mm256_i32gather_epi32(words, _mm256_sub_epi32(index, one), 4);
                const __m256i after = _mm256_i32gather_epi32(words, _mm256_add_epi32(index, two), 4);
                left.before = lowHalfAsFloat(before);
                right.before = highHalfAsFloat(before);
                left.after = lowHalfAsFloat(after);
                right.after = highHalfAsFloat(after);
            }
        }
        else if constexpr (layout == Layout::mono16)
        {
            // Two mono frames at a time, read as one 32-bit word from a 16-bit position.
            const auto* words = reinterpret_cast<const int*>(source.frames16);
            if constexpr (fourPoint)
            {
                const __m256i first = _mm256_i32gather_epi32(words, _mm256_sub_epi32(index, one), 2);
                const __m256i second = _mm256_i32gather_epi32(words, _mm256_add_epi32(index, one), 2);
                left.before = lowHalfAsFloat(first);
                left.at = highHalfAsFloat(first);
                left.next = lowHalfAsFloat(second);
                left.after = highHalfAsFloat(second);
            }
            else
            {
                const __m256i pair = _mm256_i32gather_epi32(words, index, 2);
                left.at = lowHalfAsFloat(pair);
                left.next = highHalfAsFloat(pair);
            }
        }
        else if constexpr (layout == Layout::stereoFloat)
        {
            const float* l = source.framesFloat;
            const float* r = source.framesFloat + 1;
            const __m256i next = _mm256_add_epi32(index, one);
            left.at = _mm256_i32gather_ps(l, index, 8);
            right.at = _mm256_i32gather_ps(r, index, 8);
            left.next = _mm256_i32gather_ps(l, next, 8);
            right.next = _mm256_i32gather_ps(r, next, 8);
            if constexpr (fourPoint)
            {
                const __m256i before = _mm256_sub_epi32(index, one);
                const __m256i after = _mm256_add_epi32(index, two);
                left.before = _mm256_i32gather_ps(l, before, 8);
                right.before = _mm256_i32gather_ps(r, before, 8);
                left.after = _mm256_i32gather_ps(l, after, 8);
                right.after = _mm256_i32gather_ps(r, after, 8);
            }
        }
        else
        {
            const float* l = source.framesFloat;
            left.at = _mm256_i32gather_ps(l, index, 4);
            left.next = _mm256_i32gather_ps(l, _mm256_add_epi32(index, one), 4);
            if constexpr (fourPoint)
            {
                left.before = _mm256_i32gather_ps(l, _mm256_sub_epi32(index, one), 4);
                left.after = _mm256_i32gather_ps(l, _mm256_add_epi32(index, two), 4);
            }
        }
    }
};

// Hands samples [from, from + count) to the portable form, its slow indices shifted to match.
int32_t portableStretch(const TapSource& source, const double* positions, int32_t from, int32_t count,
                        float* left, float* right, int32_t* slowIndices) noexcept
{
    const int32_t slow =
        interpolatePortable(source, positions + from, count, left + from, right + from, slowIndices);
    for (int32_t s = 0; s < slow; ++s)
        slowIndices[s] += from;
    return slow;
}

template <Layout layout, int32_t type>
VORNEL_READS_FRAMES_BEING_REFILLED int32_t interpolateAs(const TapSource& source, const double* positions,
                                                         int32_t count, float* left, float* right,
                                                         int32_t* slowIndices) noexcept
{
    constexpr bool stereo = layout == Layout::stereo16 || layout == Layout::stereoFloat;
    const int32_t last =
        source.lastIndex > largestIndex ? largestIndex : static_cast<int32_t>(source.lastIndex);
    const __m256i base = _mm256_set1_epi32(static_cast<int32_t>(source.base));
    const __m256i belowFirst = _mm256_set1_epi32(static_cast<int32_t>(source.firstIndex) - 1);
    const __m256i pastLast = _mm256_set1_epi32(last + 1);
    const __m256d zero = _mm256_setzero_pd();
    const __m256d limit = _mm256_set1_pd(2147483648.0);
    const Reader<layout, type != 0> reader{source, last};
    const bool fromZero = source.base == 0;

    int32_t slow = 0;
    int32_t k = 0;
    for (; k + lanes <= count; k += lanes)
    {
        const __m256d p0 = _mm256_loadu_pd(positions + k);
        const __m256d p1 = _mm256_loadu_pd(positions + k + 4);
        // A position the conversion cannot take becomes the lowest integer, which from a base of 0
        // lies below every usable index anyway.
        if (!fromZero)
        {
            const int inRange = _mm256_movemask_pd(_mm256_and_pd(_mm256_cmp_pd(p0, zero, _CMP_GE_OQ),
                                                                 _mm256_cmp_pd(p0, limit, _CMP_LT_OQ))) |
                                (_mm256_movemask_pd(_mm256_and_pd(_mm256_cmp_pd(p1, zero, _CMP_GE_OQ),
                                                                  _mm256_cmp_pd(p1, limit, _CMP_LT_OQ)))
                                 << 4);
            if (inRange != 0xff)
            {
                slow += portableStretch(source, positions, k, lanes, left, right, slowIndices + slow);
                continue;
            }
        }
        const __m128i whole0 = _mm256_cvttpd_epi32(p0);
        const __m128i whole1 = _mm256_cvttpd_epi32(p1);
        const __m256i index = _mm256_sub_epi32(_mm256_set_m128i(whole1, whole0), base);
        const __m256i usable =
            _mm256_and_si256(_mm256_cmpgt_epi32(index, belowFirst), _mm256_cmpgt_epi32(pastLast, index));
        if (_mm256_movemask_ps(_mm256_castsi256_ps(usable)) != 0xff)
        {
            slow += portableStretch(source, positions, k, lanes, left, right, slowIndices + slow);
            continue;
        }

        const __m256d fraction0 = _mm256_sub_pd(p0, _mm256_cvtepi32_pd(whole0));
        const __m256d fraction1 = _mm256_sub_pd(p1, _mm256_cvtepi32_pd(whole1));
        const __m256 f = _mm256_set_m128(_mm256_cvtpd_ps(fraction1), _mm256_cvtpd_ps(fraction0));
        // Usable positions are at least 1, so a fraction other than 0 is a multiple of at least
        // 2^-52, which stays a normal float: f is 0 exactly when the fraction is.
        const __m256 onFrame = _mm256_cmp_ps(f, _mm256_setzero_ps(), _CMP_EQ_OQ);

        Neighbours l{};
        Neighbours r{};
        reader.read(index, l, r);
        // A position right on a frame reads that frame as it is.
        _mm256_storeu_ps(left + k, _mm256_blendv_ps(kernel<type>(f, l), l.at, onFrame));
        if constexpr (stereo)
            _mm256_storeu_ps(right + k, _mm256_blendv_ps(kernel<type>(f, r), r.at, onFrame));
    }
    if (k < count)
        slow += portableStretch(source, positions, k, count - k, left, right, slowIndices + slow);
    return slow;
}

template <Layout layout>
int32_t interpolateIn(const TapSource& source, const double* positions, int32_t count, float* left,
                      float* right, int32_t* slowIndices) noexcept
{
    if (source.interpolation == 0)
        return interpolateAs<layout, 0>(source, positions, count, left, right, slowIndices);
    if (source.interpolation == 1)
        return interpolateAs<layout, 1>(source, positions, count, left, right, slowIndices);
    return interpolateAs<layout, 2>(source, positions, count, left, right, slowIndices);
}
} // namespace

int32_t interpolateAvx2(const TapSource& source, const double* positions, int32_t count, float* left,
                        float* right, int32_t* slowIndices)
{
    const bool known = source.interpolation >= 0 && source.interpolation <= 2;
    if (!known || source.base < 0 || source.base > largestIndex || source.firstIndex < 1 ||
        source.lastIndex < source.firstIndex)
        return portableStretch(source, positions, 0, count, left, right, slowIndices);
    if (source.frames16 != nullptr)
        return source.mono
                   ? interpolateIn<Layout::mono16>(source, positions, count, left, right, slowIndices)
                   : interpolateIn<Layout::stereo16>(source, positions, count, left, right, slowIndices);
    return source.mono
               ? interpolateIn<Layout::monoFloat>(source, positions, count, left, right, slowIndices)
               : interpolateIn<Layout::stereoFloat>(source, positions, count, left, right, slowIndices);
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
