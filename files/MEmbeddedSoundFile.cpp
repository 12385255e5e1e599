/*
 * An entry is opened by reading its header at a given position of a shared stream and checking
 * that its sizes lie inside the file. Only then does openFlag become true, and every read tests it
 * first. Frame offsets are computed from the header with overflow guards, and reads are capped so
 * that their byte count fits size_t. Each read reports whole frames only.
 */
#include "MEmbeddedSoundFile.h"

#include "MFileStream.h"

#include <algorithm>
#include <limits>

int64_t embeddedEntryEnd(int64_t entryPosition, int32_t channels, int64_t frames, int64_t bytesPerSample,
                         int64_t fileSize)
{
    // The header's own bytes must fit too: an entry that starts fewer than 24 bytes before the end
    // is refused.
    if (channels < 0 || frames < 0 || bytesPerSample < 1 || entryPosition < 0 ||
        entryPosition > fileSize - files::embeddedHeaderSize)
        return -1;
    const int64_t dataStart = entryPosition + files::embeddedHeaderSize;
    const int64_t room = fileSize - dataStart;
    // Dividing the room instead of multiplying the frames avoids overflow. In a 1000-byte file, an
    // entry at 100 with 2 channels of 4-byte samples has 876 bytes of room, so it may hold at most
    // 109 frames and then ends at 996.
    if (channels != 0 && frames > room / bytesPerSample / channels)
        return -1;
    return dataStart + frames * channels * bytesPerSample;
}

namespace
{
// Whether a header read at entryPosition of a file of fileSize bytes describes an entry that can be
// read: 2 or 4 bytes per sample, one or two channels, and all its frames within the file, since
// the frame count sets how much a sample allocates.
bool isReadable(const EmbeddedSoundHeader& h, int64_t entryPosition, int64_t fileSize)
{
    return (h.bytesPerSample == 2 || h.bytesPerSample == 4) && (h.channels == 1 || h.channels == 2) &&
           embeddedEntryEnd(entryPosition, h.channels, h.frames, h.bytesPerSample, fileSize) >= 0;
}
} // namespace

bool MEmbeddedSoundFile::open(const std::string&, MFileStream* sharedStream, int64_t position)
{
    // Cleared first, so any failure below leaves the entry closed.
    openFlag = false;
    if (sharedStream == nullptr)
        return false;
    stream = sharedStream;
    entryPosition = position;

    EmbeddedSoundHeader read{};
    if (!stream->seek(position) || stream->read(&read, sizeof read) != sizeof read)
        return false;
    // The header is kept even when it is refused, so the getters report what was read.
    header = read;
    openFlag = isReadable(header, entryPosition, stream->size());
    return openFlag;
}

bool MEmbeddedSoundFile::open(std::shared_ptr<MFileStream> sharedStream, int64_t position)
{
    streamOwner = std::move(sharedStream);
    return open({}, streamOwner.get(), position);
}

bool MEmbeddedSoundFile::frameOffset(uint64_t frame, int64_t& offset) const
{
    const int64_t frameBytes = static_cast<int64_t>(header.channels) * header.bytesPerSample;
    const int64_t dataStart = entryPosition + files::embeddedHeaderSize;
    // This is the largest frame whose offset still fits int64_t. frameBytes is nonzero here
    // because open refuses zero channels.
    if (frame > static_cast<uint64_t>((std::numeric_limits<int64_t>::max() - dataStart) / frameBytes))
        return false;
    offset = dataStart + static_cast<int64_t>(frame) * frameBytes;
    return true;
}

void MEmbeddedSoundFile::seekFrame(uint64_t frame)
{
    if (!openFlag)
        return;
    // A frame that no file can hold lands at the end, where reads find nothing.
    int64_t offset = 0;
    stream->seek(frameOffset(frame, offset) ? offset : stream->size());
}

int64_t MEmbeddedSoundFile::read(void* dest, uint64_t frames)
{
    const auto frameBytes =
        static_cast<uint64_t>(header.channels) * static_cast<uint64_t>(header.bytesPerSample);
    const uint64_t maxFrames = std::numeric_limits<size_t>::max() / frameBytes;
    // Whatever the stream delivers is divided into frames, so a trailing partial frame is not
    // counted.
    const size_t bytes = stream->read(dest, static_cast<size_t>(std::min(frames, maxFrames) * frameBytes));
    return static_cast<int64_t>(bytes / frameBytes);
}

uint64_t MEmbeddedSoundFile::readFrames(uint64_t frame, uint64_t count, bool sixteenBit, void* dest)
{
    // The requested width must match the stored one; no conversion is done.
    if (!openFlag || dest == nullptr || header.bytesPerSample != (sixteenBit ? 2 : 4))
        return 0;
    // A frame that no file can hold is past its end, where reads find nothing.
    int64_t offset = 0;
    if (!frameOffset(frame, offset))
        return 0;
    const auto frameBytes =
        static_cast<uint64_t>(header.channels) * static_cast<uint64_t>(header.bytesPerSample);
    const uint64_t maxFrames = std::numeric_limits<size_t>::max() / frameBytes;
    const size_t bytes =
        stream->readAt(dest, static_cast<size_t>(std::min(count, maxFrames) * frameBytes), offset);
    return bytes / frameBytes;
}

int64_t MEmbeddedSoundFile::readFrames16(int16_t* dest, uint64_t frames)
{
    if (!openFlag || dest == nullptr || header.bytesPerSample != 2)
        return 0;
    return read(dest, frames);
}

int64_t MEmbeddedSoundFile::readFramesFloat(float* dest, uint64_t frames)
{
    if (!openFlag || dest == nullptr || header.bytesPerSample != 4)
        return 0;
    return read(dest, frames);
}

uint64_t MEmbeddedSoundFile::getStoredSize() const
{
    // Header plus data: a stereo 16-bit entry of 1000 frames takes 24 + 4000 bytes.
    return static_cast<uint64_t>(files::embeddedHeaderSize) +
           static_cast<uint64_t>(header.frames) * static_cast<uint64_t>(header.channels) *
               static_cast<uint64_t>(header.bytesPerSample);
}
