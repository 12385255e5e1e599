#pragma once

// Finds and opens the sound files that SFZ regions play: the region's sample opcode under its
// default_path, from the SFZ file's folder, with either path separator, and with the case of file
// and folder names ignored when the exact name is not there (libraries made where case does not
// matter often spell names differently from the files). Each file is opened once. Any thread;
// one object per import.

#include "SfzReader.h"

#include "engine/Records.h"

#include <map>
#include <string>

namespace sfz
{
struct SoundInfo
{
    std::string path;
    SampleRecord defaults{}; // what the player gives a sample of this file
    uint64_t frames = 0;
    bool hasLoop = false;
    bool hasRootKey = false;
    int32_t rootKey = 0;
    int32_t bytesPerSample = 0;
    int32_t channels = 1;
    bool playerReadsFromDisk = false; // else it plays only embedded
};

class SfzSamples
{
public:
    explicit SfzSamples(const Document& d) : document(d) {}

    // The sound a region plays. Null with error set ("file:line: ...") when its file is missing
    // or holds no mono or stereo audio that the player or libsndfile reads; null with error empty when the
    // region names no file on disk (no sample opcode, or a generated sound such as *sine).
    const SoundInfo* find(const Region& region, std::string& error);

private:
    const Document& document;
    std::map<std::string, SoundInfo> opened;
};
} // namespace sfz
