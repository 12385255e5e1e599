#pragma once

// A group of mapped samples with its settings, its selection state and its lookup table: for every
// key and velocity, the samples mapped there in the order they were added. Samples and lookup
// change only while the instrument is suspended (loading thread); the audio thread reads them.

#include "Records.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class MInstrument;
class MSample;

class MGroup
{
public:
    MGroup(MInstrument& owner, std::string groupName);
    ~MGroup();
    MGroup(const MGroup&) = delete;
    MGroup& operator=(const MGroup&) = delete;

    bool addSample(std::unique_ptr<MSample> sample);
    // As addSample, but leaves the lookup to one rebuildLookup once all of the group's samples are
    // in (the instrument reader); the table is not searched until then.
    bool appendSample(std::unique_ptr<MSample> sample);
    void rebuildLookup();
    void deleteSamples();

    std::span<MSample* const> cell(int key, int velocity) const noexcept;

    // Candidate samples for a note (audio thread).
    MSample* nextStackSample(int key, int velocity) noexcept;
    MSample* pickSample(int key, int velocity) noexcept;

    MInstrument& instrument;

    GroupRecord record{};
    std::string name;
    std::vector<std::unique_ptr<MSample>> samples;
    int32_t lastPick = 0;
    int32_t stackIndex = 0;

private:
    bool acceptsNote(int key, int velocity) const noexcept;

    // lookup: cell (key, velocity) holds lookupSamples[cellStart[c] .. cellStart[c + 1]). Both are
    // empty while no sample is mapped anywhere, so that an empty group costs next to nothing.
    static constexpr int cellCount = 128 * 128;
    std::vector<uint32_t> cellStart;
    std::vector<MSample*> lookupSamples;
};
