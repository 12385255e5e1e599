/*
 * Wraps libsndfile as an MSoundFile. open reads the file's format, frame count and stored size,
 * turns on clipping, and takes the root key and first loop from any instrument chunk. The reads
 * and the seek then go through that one SNDFILE handle until close releases it, and reopen opens
 * the remembered path again after a close. openSampleSound tries the player's own WAV reader first
 * and falls back to libsndfile. needsEmbedding reports when that fallback is what opened the file.
 */
#include "SndfileSound.h"

#include "files/MWaveFile.h"

#include <sndfile.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace sfz
{
namespace
{
int32_t bytesPerSampleOf(int format)
{
    // Only the subtype bits count: a FLAC file of 24-bit PCM gives SF_FORMAT_PCM_24 and so 3,
    // while Vorbis and the other codecs fall to the default of 2.
    switch (format & SF_FORMAT_SUBMASK)
    {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return 1;
    case SF_FORMAT_PCM_24:
        return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        return 4;
    case SF_FORMAT_DOUBLE:
        return 8;
    default:
        return 2;
    }
}
} // namespace

SndfileSound::~SndfileSound()
{
    close();
}

bool SndfileSound::open(const std::string& newPath, MFileStream*, int64_t)
{
    // Closing first lets open run again on the same object without keeping the earlier handle.
    close();
    SF_INFO info{};
    SNDFILE* opened = sf_open(newPath.c_str(), SFM_READ, &info);
    if (opened == nullptr)
        return false;
    // Files of more than two channels, or with a negative length or a non-positive rate, are
    // refused and their handle is closed, so file stays null and isOpen stays false.
    if (info.channels < 1 || info.channels > 2 || info.frames < 0 || info.samplerate <= 0)
    {
        sf_close(opened);
        return false;
    }
    file = opened;
    path = newPath;
    sampleRate = info.samplerate;
    channels = info.channels;
    frames = static_cast<uint64_t>(info.frames);
    bytesPerSample = bytesPerSampleOf(info.format);
    std::error_code failed;
    // The error_code overload keeps a failed size query from throwing out of open.
    storedSize = static_cast<uint64_t>(std::filesystem::file_size(newPath, failed));
    // Float audio beyond full scale stops there in 16-bit instruments instead of wrapping round.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);

    SF_INSTRUMENT instrument{};
    // Both flags are reset before the query, so an object opened again keeps nothing from an
    // earlier file.
    rootKeyKnown = loopKnown = false;
    if (sf_command(file, SFC_GET_INSTRUMENT, &instrument, sizeof instrument) == SF_TRUE)
    {
        rootKeyKnown = true;
        rootKey = static_cast<uint8_t>(instrument.basenote);
        // Only the first loop is taken, and only when its end lies past its start; any other loop
        // counts as no loop.
        if (instrument.loop_count > 0 && instrument.loops[0].end > instrument.loops[0].start)
        {
            loopKnown = true;
            loopStart = instrument.loops[0].start;
            loopEnd = instrument.loops[0].end;
        }
    }
    return true;
}

void SndfileSound::reopen()
{
    // This does something only after a close; an object that was never opened has an empty path
    // and stays closed.
    if (file == nullptr && !path.empty())
        open(path, nullptr, 0);
}

void SndfileSound::close()
{
    if (file != nullptr)
        sf_close(file);
    file = nullptr;
}

int64_t SndfileSound::readFrames16(int16_t* dest, uint64_t count)
{
    if (file == nullptr || dest == nullptr)
        return 0;
    const sf_count_t read = sf_readf_short(file, dest, static_cast<sf_count_t>(count));
    // Errors and end of file both come back as 0 frames read.
    return read > 0 ? read : 0;
}

int64_t SndfileSound::readFramesFloat(float* dest, uint64_t count)
{
    if (file == nullptr || dest == nullptr)
        return 0;
    const sf_count_t read = sf_readf_float(file, dest, static_cast<sf_count_t>(count));
    return read > 0 ? read : 0;
}

void SndfileSound::seekFrame(uint64_t frame)
{
    if (file != nullptr)
        sf_seek(file, static_cast<sf_count_t>(std::min(frame, frames)), SEEK_SET);
}

bool needsEmbedding(const std::string& path)
{
    const std::unique_ptr<MSoundFile> sound = openSampleSound(path);
    // The result is true exactly when the player's WAV reader turned the file down and libsndfile
    // took it.
    return sound != nullptr && dynamic_cast<MWaveFile*>(sound.get()) == nullptr;
}

std::unique_ptr<MSoundFile> openSampleSound(const std::string& path)
{
    // The WAV reader goes first, so a file it can read is never handed to libsndfile.
    if (auto wave = std::make_unique<MWaveFile>(); wave->open(path, nullptr, 0))
        return wave;
    if (auto decoded = std::make_unique<SndfileSound>(); decoded->open(path, nullptr, 0))
        return decoded;
    return nullptr;
}
} // namespace sfz
