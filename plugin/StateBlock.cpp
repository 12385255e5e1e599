/*
 * Writes and reads the plug-in's saved state block. append lays out the name, the instrument
 * record, the group count, the current index, the group records and an optional library-path
 * trailer in that order; the fixed offsets used by the readers depend on that order. On load,
 * split cuts the name from the remainder, then libraryPathIn and apply read the remainder at those
 * offsets, checking each declared length against the bytes present. apply checks every saved
 * record before it changes the instrument, so a rejected block leaves the instrument as it was.
 */
#include "StateBlock.h"

#include "PluginConfig.h"
#include "RelaxedRecords.h"

#include "engine/MGroup.h"
#include "engine/MInstrument.h"
#include "engine/MSample.h"
#include "files/RecordChecks.h"

#include <cstring>
#include <string>
#include <vector>

namespace stateblock
{
namespace
{
// The group count must sit directly after the instrument record, and the first group directly
// after the 4-byte current index; otherwise the offsets that the readers use would drift from what
// append writes.
static_assert(plugin::stateGroupCountOffset == sizeof(InstrumentRecord));
static_assert(plugin::stateFirstGroupOffset == plugin::stateCurrentGroupOffset + 4);

// Writes the value in little-endian order whatever the host's order: 600 (0x258) becomes the bytes
// 58 02 00 00.
void appendInt32(juce::MemoryBlock& out, int32_t value)
{
    const juce::uint32 littleEndian = juce::ByteOrder::swapIfBigEndian(static_cast<juce::uint32>(value));
    out.append(&littleEndian, sizeof littleEndian);
}

// Reads 4 little-endian bytes at any alignment; the caller must have checked that all 4 lie inside
// the block.
int32_t readInt32(const uint8_t* at)
{
    return static_cast<int32_t>(juce::ByteOrder::littleEndianInt(at));
}

// The text's UTF-8 bytes, whole characters only, at most limit bytes.
std::string truncatedUtf8(const juce::String& text, size_t limit)
{
    std::string bytes;
    // Steps one whole character at a time and measures its byte length, so a multi-byte character
    // is never cut: "aéb" with limit 3 keeps "a" (1) and "é" (2), then stops before "b" (which
    // would make 4).
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto start = p;
        ++p;
        const auto length = static_cast<size_t>(p.getAddress() - start.getAddress());
        if (bytes.size() + length > limit)
            break;
        bytes.append(start.getAddress(), length);
    }
    return bytes;
}
} // namespace

void appendNameOnly(juce::MemoryBlock& out, const juce::String& fileName)
{
    // One byte less than the buffer, so the name and its zero byte together still fit.
    const std::string name = truncatedUtf8(fileName, plugin::stateNameBufferBytes - 1);
    out.append(name.c_str(), name.size() + 1); // with its zero byte
}

void append(juce::MemoryBlock& out, const juce::String& fileName, const MInstrument& instrument,
            const juce::String& libraryPath)
{
    appendNameOnly(out, fileName);

    // Copies the record out, then appends those bytes; the group records below are copied the same
    // way.
    const InstrumentRecord record = relaxedCopy(instrument.record);
    out.append(&record, sizeof record);
    appendInt32(out, static_cast<int32_t>(instrument.groups.size()));
    appendInt32(out, instrument.currentGroupIndex());
    for (const auto& group : instrument.groups)
    {
        const GroupRecord groupRecord = relaxedCopy(group->record);
        out.append(&groupRecord, sizeof groupRecord);
    }
    // An empty path writes no trailer, and a reader then names the instrument by its file name
    // alone.
    if (libraryPath.isEmpty())
        return;
    const std::string path = libraryPath.toStdString();
    // A path longer than the limit is dropped without any notice: the block is still written, but
    // without a trailer.
    if (path.size() > static_cast<size_t>(plugin::stateTrailerPathLimit))
        return;
    // Tag, version and length come before the bytes of the path; the path itself gets no zero
    // byte.
    out.append(plugin::stateTrailerTag, 4);
    appendInt32(out, plugin::stateTrailerVersion);
    appendInt32(out, static_cast<int32_t>(path.size()));
    out.append(path.data(), path.size());
}

Parts split(const void* data, size_t size)
{
    Parts parts;
    // A null or empty block gives an empty name and a null remainder of size 0.
    if (data == nullptr || size == 0)
        return parts;
    const auto* bytes = static_cast<const uint8_t*>(data);
    const auto* zero = static_cast<const uint8_t*>(std::memchr(bytes, 0, size));
    // With no zero byte the whole block is the name and the remainder stays null.
    const size_t nameLength = zero != nullptr ? static_cast<size_t>(zero - bytes) : size;
    // Converted from a terminated copy, and only when it is UTF-8: a damaged name must not make
    // the conversion read past the block.
    const std::string name(reinterpret_cast<const char*>(bytes), nameLength);
    // Invalid UTF-8 leaves the name empty, but the remainder after the zero byte is still
    // returned.
    if (juce::CharPointer_UTF8::isValidString(name.c_str(), static_cast<int>(name.size())))
        parts.name = juce::String::fromUTF8(name.c_str());
    if (zero != nullptr)
    {
        parts.remainder = zero + 1;
        // Skips the name and its zero byte: a 10-byte block whose name is "abc" leaves a remainder
        // of 6 bytes.
        parts.remainderSize = size - nameLength - 1;
    }
    return parts;
}

std::optional<juce::String> libraryPathIn(const uint8_t* remainder, size_t size)
{
    // The remainder must reach at least past the current-group index before the group count can be
    // read.
    if (remainder == nullptr || size < static_cast<size_t>(plugin::stateFirstGroupOffset))
        return std::nullopt;
    const int32_t groupCount = readInt32(remainder + plugin::stateGroupCountOffset);
    if (groupCount < 0)
        return std::nullopt;
    // Computed in 64 bits so that a large declared count cannot wrap around: with G = 2 the
    // trailer starts at 600 + 2 x 580 = 1760.
    const uint64_t trailer = static_cast<uint64_t>(plugin::stateFirstGroupOffset) +
                             sizeof(GroupRecord) * static_cast<uint64_t>(groupCount);
    if (size < trailer + plugin::stateTrailerHeaderBytes)
        return std::nullopt;
    const uint8_t* at = remainder + trailer;
    if (std::memcmp(at, plugin::stateTrailerTag, 4) != 0 || readInt32(at + 4) != plugin::stateTrailerVersion)
        return std::nullopt;
    const int32_t length = readInt32(at + 8);
    // This subtraction cannot underflow, because the check above already proved that the size
    // reaches past the trailer header.
    if (length <= 0 || length > plugin::stateTrailerPathLimit ||
        size - trailer - plugin::stateTrailerHeaderBytes < static_cast<uint64_t>(length))
        return std::nullopt;
    const std::string path(reinterpret_cast<const char*>(at + plugin::stateTrailerHeaderBytes),
                           static_cast<size_t>(length));
    // Rejects a path with a zero byte inside it, which would cut the text short when it is
    // converted.
    if (!juce::CharPointer_UTF8::isValidString(path.c_str(), length) || path.find('\0') != std::string::npos)
        return std::nullopt;
    return juce::String::fromUTF8(path.c_str(), length);
}

bool isFileName(const juce::String& name)
{
    // Rejects anything that, joined to a folder, would name another folder or go below it:
    // separators of either platform, "." and "..".
    return name.isNotEmpty() && name != "." && name != ".." && !name.containsChar('/') &&
           !name.containsChar('\\');
}

Restored apply(MInstrument& instrument, const uint8_t* remainder, size_t size)
{
    if (remainder == nullptr || size < static_cast<size_t>(plugin::stateFirstGroupOffset))
        return Restored::nothing;

    const int32_t groupCount = readInt32(remainder + plugin::stateGroupCountOffset);
    const int32_t currentGroup = readInt32(remainder + plugin::stateCurrentGroupOffset);
    // The remainder must hold every declared group: with G = 3 it needs 600 + 1740 = 2340 bytes.
    // Any bytes past that, such as the trailer, are ignored here.
    if (groupCount < 0 ||
        static_cast<uint64_t>(size) < static_cast<uint64_t>(plugin::stateFirstGroupOffset) +
                                          sizeof(GroupRecord) * static_cast<uint64_t>(groupCount))
        return Restored::nothing;

    InstrumentRecord saved;
    // Copied into a local record, because the remainder has no alignment guarantee.
    std::memcpy(&saved, remainder, sizeof saved);
    // The saved player settings are tried on a copy of the current record, so the check below
    // judges the record exactly as it would be applied.
    InstrumentRecord candidate = relaxedCopy(instrument.record);
    relaxedAssignPlayerSettings(candidate, saved);
    if (!instrumentSettingsFit(candidate))
        return Restored::nothing;

    // When the counts differ, the saved groups are not read at all, and only the instrument
    // settings are restored.
    const bool groupsMatch = static_cast<size_t>(groupCount) == instrument.groups.size();
    std::vector<GroupRecord> savedGroups;
    if (groupsMatch)
    {
        savedGroups.resize(static_cast<size_t>(groupCount));
        for (size_t i = 0; i < savedGroups.size(); ++i)
        {
            std::memcpy(&savedGroups[i], remainder + plugin::stateFirstGroupOffset + sizeof(GroupRecord) * i,
                        sizeof(GroupRecord));
            // A single group that does not fit rejects the whole block, even when the instrument
            // settings fit; nothing has been changed yet.
            if (!groupSettingsFit(savedGroups[i]))
                return Restored::nothing;
        }
    }

    // From here on the instrument is changed; every check that can fail has already passed.
    relaxedAssignPlayerSettings(instrument.record, saved);
    instrument.applySettings();
    if (!groupsMatch)
        return Restored::instrumentOnly;

    for (size_t i = 0; i < savedGroups.size(); ++i)
    {
        MGroup& group = *instrument.groups[i];
        relaxedAssign(group.record, savedGroups[i]);
        // Each sample recomputes its derived values from the new group record.
        for (auto& sample : group.samples)
            sample->updateDerived();
    }
    // Every group is deactivated first, so that at most the saved current group is active
    // afterwards.
    for (auto& group : instrument.groups)
        instrument.deactivateGroup(group.get());
    // An index outside the range of groups, such as -1, leaves no group current.
    if (currentGroup >= 0 && currentGroup < groupCount)
    {
        MGroup* group = instrument.groups[static_cast<size_t>(currentGroup)].get();
        instrument.activateGroup(group);
        instrument.currentGroup = group;
    }
    else
    {
        instrument.currentGroup = nullptr;
    }
    return Restored::instrumentAndGroups;
}
} // namespace stateblock
