#pragma once

// The inner loops of block rendering: interpolating a voice's frames at a run of read positions
// and mixing a voice's output into its channel pair. Each has a portable form and an AVX2 form,
// and the interpolation an AVX-512 form besides, chosen once at run time; all compute exactly what
// the per-sample voice computes, operation for operation, so that a render comes out the same
// whichever form runs. Audio thread only.
//
// This header is shared with the AVX2 and AVX-512 translation units, which are compiled for other
// instruction sets: it declares plain structures and functions only, nothing the linker could
// merge between them.

#include <cstdint>

// A streaming voice that reaches a buffer the streaming thread has not finished refilling plays
// what the buffer holds rather than wait (and counts an underrun): its reads of those frames race
// with the refill's writes by design. The functions that read a voice's frames carry this
// attribute, so that in the thread-sanitized stress test those reads go unwatched, whatever else
// the sanitizer still remembers of them; other builds are unchanged.
#if defined(__SANITIZE_THREAD__)
#define VORNEL_READS_FRAMES_BEING_REFILLED __attribute__((no_sanitize_thread))
#else
#define VORNEL_READS_FRAMES_BEING_REFILLED
#endif

namespace kernels
{
// Frames read straight from memory: a voice's sample in memory, a sample's head, or one of a
// streaming voice's buffers. A plain aggregate (no member initialisers) so that neither unit
// emits a constructor for it.
struct TapSource
{
    const int16_t* frames16; // one of the two is set
    const float* framesFloat;
    bool mono; // one value per frame, else two interleaved
    int32_t interpolation;
    // A read position's frame index is its integer part less base (the start of a streaming
    // voice's current part). Indices from firstIndex to lastIndex have all four neighbours, i - 1
    // to i + 2, in the array; any other position is left to the caller's exact per-sample read.
    int64_t base;
    int64_t firstIndex;
    int64_t lastIndex;
};

// Interpolates the frames at positions[0 .. count), writing left values (and right values for a
// stereo source) to the outputs. Positions it cannot read directly are not written; their indices
// go to slowIndices, in order, and their number is returned.
using InterpolateFunction = int32_t (*)(const TapSource& source, const double* positions, int32_t count,
                                        float* left, float* right, int32_t* slowIndices);

// out += (value x gain) x master for every sample of [from, to).
using MixFunction = void (*)(float* out, const float* value, const float* gain, const float* master,
                             int32_t from, int32_t to);

// Clips values[from .. to) to -1 .. 1 in place; a value that is not a number becomes 0.
using ClipFunction = void (*)(float* values, int32_t from, int32_t to);

// A stretch of samples read at evenly spaced positions with unchanging gains.
struct SteadyStretch
{
    double start;
    double step;
    float gainLeft;
    float gainRight;
    int32_t count;
};

// positions[k] = start + k x step, gainsLeft[k] = gainLeft and gainsRight[k] = gainRight for every
// k below count. The caller makes sure every k x step and every sum is exact (see EvenRun.h), so
// that the order of the operations does not matter.
using FillSteadyFunction = void (*)(const SteadyStretch& stretch, double* positions, float* gainsLeft,
                                    float* gainsRight);

// Where a steady stretch's values go: outLeft[k] += (left x gainLeft) x masterLeft[k], and the
// same on the right (a mono source's one value going to both), for k from the stretch's first
// sample.
struct MixTarget
{
    float* outLeft;
    float* outRight;
    const float* masterLeft;
    const float* masterRight;
};

// A steady stretch read and mixed in one pass, without its positions, gains or values ever
// leaving the registers: what fillSteady, interpolate and mix do one after another over its
// samples, to the bit. It goes as far as its positions can be read directly, by whole groups
// of lanes, and returns how many of the first samples it rendered and mixed; the caller takes
// the rest the long way.
using RenderSteadyFunction = int32_t (*)(const TapSource& source, const SteadyStretch& stretch,
                                         const MixTarget& target);

struct KernelSet
{
    InterpolateFunction interpolate;
    MixFunction mix;
    ClipFunction clip;
    FillSteadyFunction fillSteady;
    RenderSteadyFunction renderSteady;
};

// The output clip of one value, which also turns a value that is not a number into silence, so
// that nothing a broken sound or setting produces reaches the host. The clip kernels give the same
// value for every input.
float clipped(float value) noexcept;

// The forms in use: AVX2 where the processor has it, unless a test chose the portable form.
const KernelSet& activeKernels() noexcept;

enum class KernelChoice
{
    best,
    portable,
    avx2, // AVX2 even where AVX-512 would serve
};

// For tests: render with the portable or the AVX2 kernels even on a processor that has more. Not
// thread-safe; call it while nothing renders.
void chooseKernels(KernelChoice choice) noexcept;
// Whether the AVX2 kernels can run on this processor, and the AVX-512 interpolation (foundation,
// vector-length, byte-and-word and doubleword-and-quadword extensions).
bool avx2Available() noexcept;
bool avx512Available() noexcept;

// The portable forms, the AVX2 forms (defined only in the AVX2 translation unit) and the AVX-512
// interpolation and steady rendering (only in its own).
int32_t interpolatePortable(const TapSource& source, const double* positions, int32_t count, float* left,
                            float* right, int32_t* slowIndices);
void mixPortable(float* out, const float* value, const float* gain, const float* master, int32_t from,
                 int32_t to);
void clipPortable(float* values, int32_t from, int32_t to);
void fillSteadyPortable(const SteadyStretch& stretch, double* positions, float* gainsLeft, float* gainsRight);
int32_t renderSteadyPortable(const TapSource& source, const SteadyStretch& stretch, const MixTarget& target);
int32_t interpolateAvx2(const TapSource& source, const double* positions, int32_t count, float* left,
                        float* right, int32_t* slowIndices);
void mixAvx2(float* out, const float* value, const float* gain, const float* master, int32_t from,
             int32_t to);
void clipAvx2(float* values, int32_t from, int32_t to);
void fillSteadyAvx2(const SteadyStretch& stretch, double* positions, float* gainsLeft, float* gainsRight);
int32_t renderSteadyAvx2(const TapSource& source, const SteadyStretch& stretch, const MixTarget& target);
int32_t interpolateAvx512(const TapSource& source, const double* positions, int32_t count, float* left,
                          float* right, int32_t* slowIndices);
int32_t renderSteadyAvx512(const TapSource& source, const SteadyStretch& stretch, const MixTarget& target);
} // namespace kernels
