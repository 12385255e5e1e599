#include "MWaveFile.h"

#include "FilesConfig.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <unistd.h>

namespace
{
uint16_t u16At(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t u32At(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

int32_t i24At(const uint8_t* p)
{
    const auto raw = static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                          (static_cast<uint32_t>(p[2]) << 16));
    return (raw & 0x800000) != 0 ? raw - 0x1000000 : raw;
}

bool idIs(const uint8_t* id, const char* text)
{
    return std::memcmp(id, text, 4) == 0;
}

constexpr uint16_t formatPcm = 1;
constexpr uint16_t formatExtensible = 0xFFFE;
// A 40-byte extensible "fmt " chunk ends in the sub-format GUID: its first two bytes are the format
// tag of the older form, the rest is the same for every such tag.
constexpr size_t extensibleFmtBytes = 40;
constexpr size_t subFormatOffset = 24;
constexpr uint8_t subFormatGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                           0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Integer PCM, said plainly or through the extensible form's sub-format.
bool isIntegerPcm(const uint8_t* fmt, int32_t chunkSize)
{
    const uint16_t formatTag = u16At(fmt);
    if (formatTag == formatPcm)
        return true;
    return formatTag == formatExtensible && chunkSize >= static_cast<int32_t>(extensibleFmtBytes) &&
           u16At(fmt + 16) >= extensibleFmtBytes - 18 && u16At(fmt + subFormatOffset) == formatPcm &&
           std::memcmp(fmt + subFormatOffset + 2, subFormatGuidTail, sizeof subFormatGuidTail) == 0;
}

// One staging buffer per reading thread: the loading thread of one instrument and the streaming
// thread may read at the same time. Allocated on first use so that threads that never read WAV
// data, and the shared library's static TLS, carry none of it.
uint8_t* stagingBuffer()
{
    thread_local std::unique_ptr<uint8_t[]> buffer;
    if (buffer == nullptr)
        buffer.reset(new (std::nothrow) uint8_t[files::stagingBufferBytes]());
    return buffer.get();
}

} // namespace

// The header's fields in order, read through a window of the file so that the many small reads
// of a chunk walk cost one read of the file or a few.
class HeaderCursor
{
public:
    HeaderCursor(int descriptor, int64_t bytes) : fd(descriptor), fileSize(bytes) {}

    size_t read(void* dest, size_t bytes)
    {
        auto* out = static_cast<uint8_t*>(dest);
        size_t done = 0;
        while (done < bytes)
        {
            if (position >= windowStart && position < windowStart + static_cast<int64_t>(windowBytes))
            {
                const auto offset = static_cast<size_t>(position - windowStart);
                const size_t count = std::min(bytes - done, windowBytes - offset);
                std::memcpy(out + done, window + offset, count);
                done += count;
                position += static_cast<int64_t>(count);
                continue;
            }
            if (bytes - done >= sizeof window)
            {
                const size_t got = MFileStream::readAt(fd, out + done, bytes - done, position);
                done += got;
                position += static_cast<int64_t>(got);
                break;
            }
            windowStart = position;
            windowBytes = MFileStream::readAt(fd, window, sizeof window, position);
            if (windowBytes == 0)
                break;
        }
        return done;
    }

    bool seek(int64_t to)
    {
        if (to < 0)
            return false;
        position = to;
        return true;
    }

    bool skip(int64_t bytes)
    {
        return bytes <= std::numeric_limits<int64_t>::max() - position && seek(position + bytes);
    }

    int64_t size() const { return fileSize; }

private:
    const int fd;
    const int64_t fileSize;
    int64_t position = 0;
    uint8_t window[4096];
    int64_t windowStart = 0;
    size_t windowBytes = 0;
};

MWaveFile::~MWaveFile()
{
    closeFile();
}

bool MWaveFile::open(const std::string& newPath, MFileStream*, int64_t)
{
    closeFile();
    parsedFrom.reset();
    MFileStream::Identity opened;
    if (!descriptor.open(newPath, opened))
        return false;
    path = newPath;
    return takeFormat(opened);
}

bool MWaveFile::takeFormat(const MFileStream::Identity& identity)
{
    // Chunks are walked as the format's reference reader walks them, with no pad byte after an
    // odd-sized chunk other than "inst". Files that pad every odd chunk, as the RIFF rules say
    // and many editors do, lose their way in that walk; they are walked again with the padding.
    HeaderCursor file(descriptor.fd(), identity.size);
    Format parsed;
    if (!parse(file, parsed, ChunkWalk::asStored))
    {
        parsed = Format{};
        if (!file.seek(0) || !parse(file, parsed, ChunkWalk::riffPadding))
        {
            descriptor.close();
            return false;
        }
    }
    format = parsed;
    parsedFrom = identity;
    parsedJustNow = true;
    openFlag = true;
    return true;
}

bool MWaveFile::parse(HeaderCursor& file, Format& f, ChunkWalk walk)
{
    uint8_t header[12] = {};
    if (file.read(header, sizeof header) != sizeof header || !idIs(header, "RIFF") ||
        !idIs(header + 8, "WAVE"))
        return false;
    f.riffSize = u32At(header + 4);

    // The frame count comes from the last "data" chunk and the last "fmt " chunk, whichever order
    // they come in; a "data" chunk before any "fmt " would otherwise have no frame size.
    int64_t dataSize = 0;
    bool haveData = false;

    int64_t offset = 12;
    if (f.riffSize > 4)
    {
        do
        {
            uint8_t chunk[8] = {};
            // Chunks the file does not hold are not there: a RIFF size larger than the file must
            // not make the list spin over the end of it.
            if (file.read(chunk, sizeof chunk) != sizeof chunk)
                break;
            const auto size = static_cast<int32_t>(u32At(chunk + 4));
            if (size < 0)
                return false; // 2 GiB or more: the walk would go backwards
            const int64_t payload = offset + 8;

            if (idIs(chunk, "fmt "))
            {
                // Room for the extensible form even from a 16-byte chunk; the position then goes
                // back to its end.
                uint8_t fmt[extensibleFmtBytes] = {};
                const auto got = static_cast<int64_t>(file.read(fmt, sizeof fmt));
                file.skip(size - got);

                const uint16_t channelCount = u16At(fmt + 2);
                const uint16_t blockAlignField = u16At(fmt + 12);
                const uint16_t bitsPerSample = u16At(fmt + 14);
                if (!isIntegerPcm(fmt, size) || channelCount == 0 || channelCount > 2)
                    return false;
                f.sampleRate = static_cast<int32_t>(u32At(fmt + 4));
                f.channels = channelCount;
                f.blockAlign = blockAlignField != 0 ? blockAlignField : channelCount * bitsPerSample / 8;
                f.bytesPerSample = bitsPerSample / 8;
                // A frame smaller than its samples cannot be right, and reading it would overrun.
                if (f.blockAlign == 0 || f.blockAlign < static_cast<int64_t>(f.channels) * f.bytesPerSample)
                    return false;
            }
            else if (idIs(chunk, "data"))
            {
                dataSize = size;
                haveData = true;
                f.dataStart = payload;
                file.skip(size);
            }
            else if (idIs(chunk, "smpl"))
            {
                uint8_t smpl[36] = {};
                file.read(smpl, sizeof smpl);
                f.hasRootKey = true;
                f.rootKey = smpl[12];
                const uint32_t loopCount = u32At(smpl + 28);
                int64_t counted = sizeof smpl;
                if (loopCount != 0)
                {
                    f.hasLoop = true;
                    uint8_t loop[24] = {};
                    file.read(loop, sizeof loop);
                    f.loopStart = u32At(loop + 8);
                    f.loopEnd = static_cast<int64_t>(u32At(loop + 12)) + 1;
                    // The other loops are read past, not used.
                    const int64_t loopBytes = static_cast<int64_t>(loopCount) * 24;
                    file.skip(loopBytes - 24);
                    counted += loopBytes;
                }
                if (counted < size)
                    file.skip(size - counted);
            }
            else if (idIs(chunk, "cue "))
            {
                // The cue points are read past by their own count, not by the chunk size.
                uint8_t count[4] = {};
                file.read(count, sizeof count);
                file.skip(static_cast<int64_t>(u32At(count)) * 24);
            }
            else if (idIs(chunk, "inst"))
            {
                file.skip(static_cast<int64_t>(size) + 1);
                if (walk == ChunkWalk::asStored)
                    offset += 1;
            }
            else
            {
                file.skip(size);
            }
            offset += 8 + static_cast<int64_t>(size);
            if (walk == ChunkWalk::riffPadding)
            {
                // Every chunk starts at an even offset, whatever its content moved the position to.
                offset += size & 1;
                file.seek(offset);
            }
        } while (offset - 8 < f.riffSize);
    }

    if (f.blockAlign == 0)
        return false; // no "fmt " chunk: frames have no size
    if (!haveData)
        return false; // no frames: nothing to play, and likely a walk that lost its way
    f.length = dataSize / f.blockAlign;
    if (f.dataStart + f.length * f.blockAlign > file.size())
        return false; // the frames it declares are not in the file
    return true;
}

void MWaveFile::reopen()
{
    if (openFlag)
        return;
    // A streamed sample reopens its file for every refill: the layout parsed from it still holds
    // as long as it is the same file, unchanged. The descriptor kept since the last reads is
    // asked, or the file opened again when the limit on kept descriptors closed it.
    if (parsedFrom)
    {
        MFileStream::Identity now;
        if (descriptor.holdKept())
        {
            if (parsedJustNow || unchangedSinceParsed())
            {
                parsedJustNow = false;
                openFlag = true;
                return;
            }
        }
        else if (descriptor.open(path, now) && now == *parsedFrom)
        {
            openFlag = true;
            return;
        }
    }
    // Changed, or replaced by another file at the same path: parsed again from the path.
    open(path, nullptr, 0);
}

bool MWaveFile::unchangedSinceParsed() const
{
    auto& batch = MRefillBatch::forThisThread();
    if (batch.holds(expected))
    {
        for (const MRefillBatch::Read* r = batch.first(expected); r != nullptr; r = batch.next(*r))
            if (r->looked)
                return r->file == *parsedFrom;
    }
    MFileStream::Identity now;
    return descriptor.identity(now) && now == *parsedFrom;
}

void MWaveFile::close()
{
    if (openFlag)
    {
        descriptor.release();
        openFlag = false;
        heldForExpected = false;
    }
}

void MWaveFile::closeFile()
{
    descriptor.close();
    openFlag = false;
    expected = {};
    heldForExpected = false;
}

void MWaveFile::expectFrames(uint64_t frame, uint64_t count)
{
    if (openFlag || !parsedFrom || count == 0)
        return;
    const auto frameBytes = static_cast<uint64_t>(format.blockAlign);
    const auto maxBytes = static_cast<uint64_t>(std::numeric_limits<int64_t>::max() - format.dataStart);
    if (frame > maxBytes / frameBytes || count > (maxBytes - frame * frameBytes) / frameBytes ||
        count * frameBytes > std::numeric_limits<size_t>::max())
        return;
    auto& batch = MRefillBatch::forThisThread();
    const bool gatheredBefore = batch.holds(expected);
    if (!descriptor.isHeld())
    {
        if (!descriptor.holdKept())
            return; // closed by the limit: the refill opens the file again
        heldForExpected = true;
    }
    const auto offset = format.dataStart + static_cast<int64_t>(frame * frameBytes);
    if (batch.gather(descriptor.fd(), offset, static_cast<size_t>(count * frameBytes), expected))
    {
        // Before the batch is sent, with the first read of the pass.
        descriptor.letQueuedReadsWait();
    }
    else if (!gatheredBefore && heldForExpected)
    {
        descriptor.release();
        heldForExpected = false;
    }
}

void MWaveFile::dropExpectedFrames()
{
    auto& batch = MRefillBatch::forThisThread();
    // The descriptor may close once it is let go: reads still waiting for it are done first.
    if (batch.holds(expected))
        batch.send();
    expected = {};
    if (heldForExpected && !openFlag)
        descriptor.release();
    heldForExpected = false;
}

bool MWaveFile::readExpected(void* dest, size_t bytes) const
{
    if (expected.first < 0 || !parsedFrom)
        return false;
    auto& batch = MRefillBatch::forThisThread();
    for (const MRefillBatch::Read* r = batch.first(expected); r != nullptr; r = batch.next(*r))
    {
        if (!r->looked || r->got < 0 || r->file != *parsedFrom || readPosition < r->offset)
            continue;
        const auto from = static_cast<uint64_t>(readPosition - r->offset);
        if (from <= static_cast<uint64_t>(r->got) && bytes <= static_cast<uint64_t>(r->got) - from)
        {
            std::memcpy(dest, r->data + from, bytes);
            return true;
        }
    }
    return false;
}

void MWaveFile::seekFrame(uint64_t frame)
{
    if (!openFlag)
        return;
    const auto maxFrame =
        static_cast<uint64_t>((std::numeric_limits<int64_t>::max() - format.dataStart) / format.blockAlign);
    // A frame that no file can hold lands past every end, where reads find nothing.
    if (frame > maxFrame)
        readPosition = std::numeric_limits<int64_t>::max();
    else
        readPosition = format.dataStart + static_cast<int64_t>(frame) * format.blockAlign;
}

size_t MWaveFile::readData(void* dest, size_t bytes)
{
    parsedJustNow = false;
    const size_t got =
        readExpected(dest, bytes) ? bytes : MFileStream::readAt(descriptor.fd(), dest, bytes, readPosition);
    readPosition += static_cast<int64_t>(got);
    return got;
}

template <typename Sample, typename Convert>
int64_t MWaveFile::readConverted(Sample* dest, uint64_t frames, Convert convert)
{
    uint8_t* staging = stagingBuffer();
    if (staging == nullptr)
        return 0;
    const auto frameBytes = static_cast<uint64_t>(format.blockAlign);
    const uint64_t framesPerPass = files::stagingBufferBytes / frameBytes;
    const auto channels = static_cast<uint64_t>(format.channels);
    const auto sampleBytes = static_cast<uint64_t>(format.bytesPerSample);

    uint64_t total = 0;
    while (total < frames)
    {
        const uint64_t pass = std::min(frames - total, framesPerPass);
        const uint64_t whole = readData(staging, static_cast<size_t>(pass * frameBytes)) / frameBytes;
        Sample* out = dest + total * channels;
        for (uint64_t f = 0; f < whole; ++f)
            for (uint64_t c = 0; c < channels; ++c)
                *out++ = convert(staging + f * frameBytes + c * sampleBytes);
        total += whole;
        if (whole < pass)
            break;
    }
    return static_cast<int64_t>(total);
}

int64_t MWaveFile::readFrames16(int16_t* dest, uint64_t frames)
{
    if (!openFlag || dest == nullptr)
        return 0;
    switch (format.bytesPerSample)
    {
    case 1:
        return readConverted(dest, frames,
                             [](const uint8_t* p) { return static_cast<int16_t>((p[0] - 128) * 256); });
    case 2:
        if (format.blockAlign == static_cast<int64_t>(format.channels) * 2)
        {
            // The file's frames are the destination's frames: no staging.
            const auto frameBytes = static_cast<uint64_t>(format.blockAlign);
            const uint64_t framesPerPass = files::stagingBufferBytes / frameBytes;
            uint64_t total = 0;
            while (total < frames)
            {
                const uint64_t pass = std::min(frames - total, framesPerPass);
                const uint64_t whole = readData(dest + total * static_cast<uint64_t>(format.channels),
                                                static_cast<size_t>(pass * frameBytes)) /
                                       frameBytes;
                total += whole;
                if (whole < pass)
                    break;
            }
            return static_cast<int64_t>(total);
        }
        return readConverted(dest, frames, [](const uint8_t* p) { return static_cast<int16_t>(u16At(p)); });
    case 3:
        return readConverted(dest, frames,
                             [](const uint8_t* p) { return static_cast<int16_t>(i24At(p) / 256); });
    case 4:
        // The top 16 bits, so that 32-bit files play in 16-bit instruments too.
        return readConverted(dest, frames,
                             [](const uint8_t* p)
                             { return static_cast<int16_t>(static_cast<int32_t>(u32At(p)) >> 16); });
    default:
        return 0;
    }
}

int64_t MWaveFile::readFramesFloat(float* dest, uint64_t frames)
{
    if (!openFlag || dest == nullptr)
        return 0;
    switch (format.bytesPerSample)
    {
    case 1:
        return readConverted(dest, frames,
                             [](const uint8_t* p) { return static_cast<float>(p[0] - 128) / 128.0f; });
    case 2:
        return readConverted(dest, frames,
                             [](const uint8_t* p)
                             { return static_cast<float>(static_cast<int16_t>(u16At(p))) / 32768.0f; });
    case 3:
        return readConverted(dest, frames,
                             [](const uint8_t* p) { return static_cast<float>(i24At(p)) / 8388608.0f; });
    case 4:
        return readConverted(dest, frames,
                             [](const uint8_t* p) {
                                 return static_cast<float>(
                                     static_cast<double>(static_cast<int32_t>(u32At(p))) / 2147483648.0);
                             });
    default:
        return 0;
    }
}
