#include "MSoundFile.h"

#include "FilesConfig.h"
#include "MEmbeddedSoundFile.h"
#include "MFileStream.h"

#include <algorithm>
#include <cstring>
#include <vector>

void MSoundFile::writeEmbedded(MFileStream& out, int32_t bytesPerSample)
{
    if (bytesPerSample != 2 && bytesPerSample != 4)
        return;
    const bool openedHere = !isOpen();
    if (openedHere && !open(getPath(), nullptr, 0))
        return;

    EmbeddedSoundHeader header{};
    header.bytesPerSample = bytesPerSample;
    header.sampleRate = getSampleRate();
    header.channels = getNumChannels();
    header.reserved = 0;
    header.frames = static_cast<int64_t>(getLengthInFrames());
    out.write(&header, sizeof header);

    // In blocks, so that writing a long sound takes a fixed amount of memory. Frames the sound
    // could not deliver are written as silence: the entry must be as long as its header says.
    constexpr uint64_t blockFrames = 16384;
    const auto channels = static_cast<uint64_t>(std::max(getNumChannels(), 0));
    const uint64_t frameBytes = channels * static_cast<uint64_t>(bytesPerSample);
    std::vector<uint8_t> block(static_cast<size_t>(blockFrames * frameBytes));
    seekFrame(0);
    bool readable = true;
    for (uint64_t done = 0; done < getLengthInFrames() && frameBytes != 0;)
    {
        const uint64_t count = std::min(blockFrames, getLengthInFrames() - done);
        std::fill(block.begin(), block.end(), uint8_t{0});
        if (readable)
        {
            const int64_t got = bytesPerSample == 2
                                    ? readFrames16(reinterpret_cast<int16_t*>(block.data()), count)
                                    : readFramesFloat(reinterpret_cast<float*>(block.data()), count);
            readable = got == static_cast<int64_t>(count);
        }
        out.write(block.data(), static_cast<size_t>(count * frameBytes));
        done += count;
    }

    if (openedHere)
        close();
}

std::string MSoundFile::getFileName()
{
    const std::string path = getPath();
    const size_t last = path.rfind(files::pathSeparator);
    if (last != std::string::npos)
        baseText = path.substr(last + 1);
    return baseText;
}
