#pragma once

// One mapped sample: its settings record, the values derived from them for the voices, and its
// sound: a frame source and the frames held in memory (the whole sound, or the head of a sample
// that streams from disk). Created and filled on the loading thread (the file layer makes samples
// of WAV files and embedded sounds); read by voices on the audio thread and by the streaming
// thread through readWindow.

#include "Records.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

class MInstrument;
class MGroup;
class MFrameSource;

// Memory for a frame array of at least bytes bytes, or std::bad_alloc. An array of a huge page or
// more gets a mapping of its own that starts on a huge page: memory that nothing has touched yet
// costs a fault for every page a load reads into, and on a virtual machine a fault of a small page
// costs far more than reading its frames from a warm cache, while an array placed as the heap
// places it begins and ends in small pages. Smaller arrays come from the heap.
void* allocateFrameMemory(size_t bytes);
// Gives back what allocateFrameMemory gave for the same bytes.
void releaseFrameMemory(void* memory, size_t bytes) noexcept;

// An allocator whose new values are left as they are: frame arrays are read into as soon as they
// are made, and zeroing them first would write every byte twice. Its memory is frame memory.
template <typename T>
struct UninitialisedAllocator : std::allocator<T>
{
    template <typename U>
    struct rebind
    {
        using other = UninitialisedAllocator<U>;
    };

    UninitialisedAllocator() = default;
    template <typename U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept
    {
    }

    T* allocate(size_t count)
    {
        if (count > std::numeric_limits<size_t>::max() / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(allocateFrameMemory(count * sizeof(T)));
    }
    void deallocate(T* values, size_t count) noexcept { releaseFrameMemory(values, count * sizeof(T)); }

    template <typename U>
    void construct(U* place) noexcept
    {
        ::new (static_cast<void*>(place)) U;
    }
    template <typename U, typename... Args>
    void construct(U* place, Args&&... args)
    {
        ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
    }
};

// Frames in memory that several samples of an instrument can play: the same sound read from the
// same place. One of the two arrays is used, as the instrument's sixteenBit setting says.
struct MSampleFrames
{
    std::vector<int16_t, UninitialisedAllocator<int16_t>> frames16;
    std::vector<float, UninitialisedAllocator<float>> framesFloat;

    size_t bytes() const { return frames16.size() * sizeof(int16_t) + framesFloat.size() * sizeof(float); }
};

class MSample
{
public:
    // A sample with no sound yet: its frame source is given, or tests and tools fill its frames
    // directly.
    explicit MSample(MInstrument* owner);

    // Stops every voice of the instrument first: none may go on reading freed frames.
    ~MSample();

    MSample(const MSample&) = delete;
    MSample& operator=(const MSample&) = delete;

    void updateDerived();
    void frameAt(int64_t frame, float& left, float& right) const noexcept;
    // Clamps the positions to the sound, then reloads the head of a streamed sample.
    void normalisePositions();
    // The clamping alone.
    void clampPositions();

    void loadAllFrames();
    void preloadHead();
    // Reads what this sample holds in memory (the whole sound, or the head from `start` when it
    // streams) into frames, allocated here; false when the sound cannot be opened or the memory
    // cannot be had. Loading thread.
    bool readFrames(MSampleFrames& frames);
    // readFrames in two steps, so that a load can read on another thread: prepareFrames opens the
    // sound for reads and allocates, on the loading thread, and fails as readFrames does;
    // fillFrames then reads into what it allocated and ends the reads, on any one thread, while
    // nothing else uses the sample's sound or reads its record.
    bool prepareFrames(MSampleFrames& frames);
    void fillFrames(MSampleFrames& frames);
    // Frames and bytes that readFrames would hold.
    uint64_t heldFrameCount() const;
    uint64_t heldFrameBytes() const;
    // Reads bufferFrames frames from startFrame into dest (bufferFrames x channels values of the
    // sample's kind), wrapping through the loop; returns where the following window begins. What
    // cannot be read (the file went, or was cut short) is left as it was.
    uint64_t readWindow(uint64_t startFrame, void* dest);
    // The same, telling whether every frame of the window was written.
    uint64_t readWindow(uint64_t startFrame, void* dest, bool& complete);

    SampleRecord record{};

    // Derived by updateDerived; written on the message or loading thread, read by voices.
    float attackCoef = 1.0f;
    float decayCoef = 0.0f;
    float releaseCoef = 0.0f;
    float sustainLevel = 1.0f;
    float leftGain = 1.0f;
    float rightGain = 1.0f;
    float volumeGain = 1.0f;

    MInstrument* instrument = nullptr;
    MGroup* group = nullptr;

    bool loaded = false;
    std::unique_ptr<MFrameSource> soundFile;
    bool mono = false;
    bool streaming = false;
    bool sixteenBit = false;
    int32_t bufferFrames = 0;
    // The sample's own frames, as loadAllFrames and preloadHead read them (tests and tools fill
    // them directly) ...
    std::vector<float> framesFloat;
    std::vector<int16_t> frames16;
    // ... unless it plays frames shared with other samples of the instrument.
    std::shared_ptr<const MSampleFrames> sharedFrames;

    std::span<const int16_t> heldFrames16() const noexcept
    {
        return sharedFrames != nullptr ? std::span<const int16_t>(sharedFrames->frames16) : frames16;
    }
    std::span<const float> heldFramesFloat() const noexcept
    {
        return sharedFrames != nullptr ? std::span<const float>(sharedFrames->framesFloat) : framesFloat;
    }

    // The sound's format, copied from the sound source when it opens so that the audio thread
    // reads plain values.
    uint64_t lengthInFrames = 0;
    int32_t channels = 2;
    int32_t soundSampleRate = 44100;
};
