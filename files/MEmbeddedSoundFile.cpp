#include "MEmbeddedSoundFile.h"

#include "MFileStream.h"

#include <algorithm>
#include <limits>

namespace
{
// Whether a header read at entryPosition of a file of fileSize bytes describes an entry that can be
// read: 2 or 4 bytes per sample, one or two channels, and all its frames within the file, since
// the frame count sets how much a sample allocates.
bool isReadable(const EmbeddedSoundHeader& h, int64_t entryPosition, int64_t fileSize)
{
    if ((h.bytesPerSample != 2 && h.bytesPerSample != 4) || (h.channels != 1 && h.channels != 2) ||
        h.frames < 0)
        return false;
    if (entryPosition < 0 || fileSize < entryPosition + files::embeddedHeaderSize)
        return false;
    const int64_t room = fileSize - entryPosition - files::embeddedHeaderSize;
    return h.frames <= room / (static_cast<int64_t>(h.channels) * h.bytesPerSample);
}
} // namespace

bool MEmbeddedSoundFile::open(const std::string&, MFileStream* sharedStream, int64_t position)
{
    openFlag = false;
    if (sharedStream == nullptr)
        return false;
    stream = sharedStream;
    entryPosition = position;

    EmbeddedSoundHeader read{};
    if (!stream->seek(position) || stream->read(&read, sizeof read) != sizeof read)
        return false;
    header = read;
    openFlag = isReadable(header, entryPosition, stream->size());
    return openFlag;
}

void MEmbeddedSoundFile::seekFrame(uint64_t frame)
{
    if (!openFlag)
        return;
    const int64_t frameBytes = static_cast<int64_t>(header.channels) * header.bytesPerSample;
    const int64_t dataStart = entryPosition + files::embeddedHeaderSize;
    const auto maxFrame =
        static_cast<uint64_t>((std::numeric_limits<int64_t>::max() - dataStart) / frameBytes);
    // A frame that no file can hold lands at the end, where reads find nothing.
    if (frame > maxFrame)
        stream->seek(stream->size());
    else
        stream->seek(dataStart + static_cast<int64_t>(frame) * frameBytes);
}

int64_t MEmbeddedSoundFile::read(void* dest, uint64_t frames)
{
    const auto frameBytes =
        static_cast<uint64_t>(header.channels) * static_cast<uint64_t>(header.bytesPerSample);
    const uint64_t maxFrames = std::numeric_limits<size_t>::max() / frameBytes;
    const size_t bytes = stream->read(dest, static_cast<size_t>(std::min(frames, maxFrames) * frameBytes));
    return static_cast<int64_t>(bytes / frameBytes);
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
    return static_cast<uint64_t>(files::embeddedHeaderSize) +
           static_cast<uint64_t>(header.frames) * static_cast<uint64_t>(header.channels) *
               static_cast<uint64_t>(header.bytesPerSample);
}
