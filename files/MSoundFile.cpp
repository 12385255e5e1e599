/*
 * Adapts the sound source to the engine's frame-source calls and writes a sound as an embedded
 * entry. beginReads reopens the source and reports whether it is open; endReads closes it, and
 * when no reads follow it also gives back what the source keeps open. writeEmbedded opens a closed
 * source itself, writes a header and then the frames in fixed blocks, and afterwards closes only
 * what it opened.
 */
#include "MSoundFile.h"

#include "FilesConfig.h"
#include "MEmbeddedSoundFile.h"
#include "MFileStream.h"

#include <algorithm>
#include <cstring>
#include <vector>

bool MSoundFile::beginReads()
{
    reopen();
    return isOpen();
}

void MSoundFile::endReads(bool moreReadsFollow)
{
    close();
    if (!moreReadsFollow)
        closeFile();
}

int32_t MSoundFile::channelCount() const
{
    return getNumChannels();
}

uint64_t MSoundFile::readFrames(uint64_t frame, uint64_t count, bool sixteenBit, void* dest)
{
    seekFrame(frame);
    const int64_t got = sixteenBit ? readFrames16(static_cast<int16_t*>(dest), count)
                                   : readFramesFloat(static_cast<float*>(dest), count);
    // A negative result from the read counts as zero frames.
    return static_cast<uint64_t>(std::max<int64_t>(got, 0));
}

bool MSoundFile::writeEmbedded(MFileStream& out, int32_t bytesPerSample)
{
    if (bytesPerSample != 2 && bytesPerSample != 4)
        return false;
    const bool openedHere = !isOpen();
    if (openedHere && !open(getPath(), nullptr, 0))
        return false;

    EmbeddedSoundHeader header{};
    header.bytesPerSample = bytesPerSample;
    header.sampleRate = getSampleRate();
    header.channels = getNumChannels();
    header.reserved = 0;
    header.frames = static_cast<int64_t>(getLengthInFrames());
    bool complete = out.write(&header, sizeof header) == sizeof header;

    // In blocks, so that writing a long sound takes a fixed amount of memory.
    constexpr uint64_t blockFrames = 16384;
    const auto channels = static_cast<uint64_t>(std::max(getNumChannels(), 0));
    const uint64_t frameBytes = channels * static_cast<uint64_t>(bytesPerSample);
    std::vector<uint8_t> block(static_cast<size_t>(blockFrames * frameBytes));
    seekFrame(0);
    // Zero channels make frameBytes zero, so only the header is written. A short read or write
    // ends the loop with complete false. For example, 40000 frames go out as blocks of 16384,
    // 16384 and 7232.
    for (uint64_t done = 0; complete && done < getLengthInFrames() && frameBytes != 0;)
    {
        const uint64_t count = std::min(blockFrames, getLengthInFrames() - done);
        const int64_t got = bytesPerSample == 2
                                ? readFrames16(reinterpret_cast<int16_t*>(block.data()), count)
                                : readFramesFloat(reinterpret_cast<float*>(block.data()), count);
        const auto bytes = static_cast<size_t>(count * frameBytes);
        complete = got == static_cast<int64_t>(count) && out.write(block.data(), bytes) == bytes;
        done += count;
    }

    if (openedHere)
    {
        close();
        closeFile();
    }
    return complete;
}

std::string MSoundFile::getFileName()
{
    const std::string path = getPath();
    // With no separator in the path, the baseText from an earlier call is returned unchanged.
    const size_t last = path.rfind(files::pathSeparator);
    if (last != std::string::npos)
        baseText = path.substr(last + 1);
    return baseText;
}
