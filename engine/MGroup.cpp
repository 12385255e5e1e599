/*
 * Keeps a group's samples and a per-key, per-velocity table of them, built from their ranges, and
 * picks among a cell's candidates when a note arrives. Samples come in through addSample, or
 * through appendSample followed by one rebuildLookup; deleteSamples empties both. The audio thread
 * calls pickSample for one sample per note, or calls nextStackSample until it returns null to get
 * every candidate. lastPick and stackIndex carry that choice from one call to the next.
 */
#include "MGroup.h"

#include "MInstrument.h"
#include "MSample.h"
#include "Relaxed.h"
#include "SharedTables.h"

#include <algorithm>
#include <cstddef>

MGroup::MGroup(MInstrument& owner, std::string groupName) : instrument(owner), name(std::move(groupName))
{
    // The low bounds stay zero from record's value-initialisation, so a new group accepts every
    // key and velocity.
    record.activationController = 1;
    record.keyHigh = 127;
    record.velocityHigh = 127;
}

MGroup::~MGroup()
{
    deleteSamples();
}

bool MGroup::addSample(std::unique_ptr<MSample> sample)
{
    if (!appendSample(std::move(sample)))
        return false;
    rebuildLookup();
    return true;
}

bool MGroup::appendSample(std::unique_ptr<MSample> sample)
{
    if (sample == nullptr)
        return false;
    sample->group = this;
    sample->updateDerived();
    samples.push_back(std::move(sample));
    return true;
}

void MGroup::rebuildLookup()
{
    // Two passes: count each cell's candidates, then place them, so that the table is one array.
    std::vector<uint32_t> counts(samples.empty() ? 0 : cellCount, 0);
    for (const auto& sample : samples)
    {
        const SampleRecord& r = sample->record;
        // Clamping keeps key * 128 + velocity inside cellCount: key 60, velocity 100 gives cell
        // 7780. An inverted range adds nothing.
        const int keyLow = std::max(r.keyLow, 0);
        const int keyHigh = std::min(r.keyHigh, 127);
        const int velocityLow = std::max(r.velocityLow, 0);
        const int velocityHigh = std::min(r.velocityHigh, 127);
        for (int key = keyLow; key <= keyHigh; ++key)
            for (int velocity = velocityLow; velocity <= velocityHigh; ++velocity)
                ++counts[static_cast<size_t>(key * 128 + velocity)];
    }

    uint32_t total = 0;
    for (const uint32_t count : counts)
        total += count;
    // With no cell filled, both vectors are emptied, and cell answers an empty span for every
    // note.
    if (total == 0)
    {
        cellStart = {};
        lookupSamples = {};
        return;
    }

    cellStart.assign(cellCount + 1, 0);
    total = 0;
    // Prefix sums: counts 2, 0, 3 give starts 0, 2, 2 and a final entry of 5.
    for (size_t c = 0; c < cellCount; ++c)
    {
        cellStart[c] = total;
        total += counts[c];
    }
    cellStart[cellCount] = total;

    lookupSamples.assign(total, nullptr);
    std::vector<uint32_t> filled(cellCount, 0);
    // The second pass follows the samples' order, so each cell lists its samples in the order they
    // were added. filled counts those already placed per cell.
    for (const auto& sample : samples)
    {
        const SampleRecord& r = sample->record;
        const int keyLow = std::max(r.keyLow, 0);
        const int keyHigh = std::min(r.keyHigh, 127);
        const int velocityLow = std::max(r.velocityLow, 0);
        const int velocityHigh = std::min(r.velocityHigh, 127);
        for (int key = keyLow; key <= keyHigh; ++key)
            for (int velocity = velocityLow; velocity <= velocityHigh; ++velocity)
            {
                const auto c = static_cast<size_t>(key * 128 + velocity);
                lookupSamples[cellStart[c] + filled[c]++] = sample.get();
            }
    }
}

void MGroup::deleteSamples()
{
    // Each sample stops the instrument's voices as it goes (MSample's destructor).
    while (!samples.empty())
        samples.pop_back();
    // Rebuilding the empty list clears the table, so no cell keeps a pointer to a deleted sample.
    rebuildLookup();
}

std::span<MSample* const> MGroup::cell(int key, int velocity) const noexcept
{
    if (key < 0 || key > 127 || velocity < 0 || velocity > 127 || cellStart.empty())
        return {};
    const auto c = static_cast<size_t>(key * 128 + velocity);
    return {lookupSamples.data() + cellStart[c], cellStart[c + 1] - cellStart[c]};
}

bool MGroup::acceptsNote(int key, int velocity) const noexcept
{
    return relaxedLoad(record.keyLow) <= key && key <= relaxedLoad(record.keyHigh) &&
           relaxedLoad(record.velocityLow) <= velocity && velocity <= relaxedLoad(record.velocityHigh);
}

MSample* MGroup::nextStackSample(int key, int velocity) noexcept
{
    if (acceptsNote(key, velocity))
    {
        const auto candidates = cell(key, velocity);
        // Each call returns the next candidate. Past the end, or for a note the group rejects,
        // stackIndex goes back to 0 and null ends the caller's loop.
        if (stackIndex >= 0 && static_cast<size_t>(stackIndex) < candidates.size())
            return candidates[static_cast<size_t>(stackIndex++)];
    }
    stackIndex = 0;
    return nullptr;
}

MSample* MGroup::pickSample(int key, int velocity) noexcept
{
    if (!acceptsNote(key, velocity))
        return nullptr;
    const auto candidates = cell(key, velocity);
    const auto k = static_cast<uint32_t>(candidates.size());
    if (k == 0)
        return nullptr;

    uint32_t index = 0;
    switch (effectiveSelection(relaxedLoad(record.selection)))
    {
    case selectionRoundRobin:
        // Next after the last pick, wrapping: k = 3 and lastPick 2 give 0. The modulo also bounds
        // a lastPick left from a larger cell.
        index = (static_cast<uint32_t>(lastPick) + 1) % k;
        break;
    case selectionRandomRobin:
        index = nextRandom() % k;
        // With more than one candidate, the last pick is never repeated: k = 4, lastPick 1, a draw
        // of 1 becomes 2.
        if (k > 1 && index == static_cast<uint32_t>(lastPick))
            index = (index + 1) % k;
        break;
    default:
        index = nextRandom() % k;
        break;
    }
    lastPick = static_cast<int32_t>(index);
    return candidates[index];
}
