#include "IdentityRecord.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace identity
{
namespace
{
uint8_t byteAt(std::span<const uint8_t> bytes, size_t offset)
{
    return offset < bytes.size() ? bytes[offset] : 0;
}

std::string fieldText(std::span<const uint8_t> bytes, size_t offset)
{
    char field[fieldLength + 1] = {};
    for (size_t i = 0; i < fieldLength; ++i)
        field[i] = static_cast<char>(byteAt(bytes, offset + i));
    return std::string(field); // up to the first zero byte
}

template <typename T>
std::optional<T> readLittle(std::span<const uint8_t> bytes, size_t offset)
{
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T))
        return std::nullopt;
    T value = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        value = static_cast<T>(value | (static_cast<T>(bytes[offset + i]) << (8 * i)));
    return value;
}
} // namespace

Identity readIdentity(std::span<const uint8_t> fileBytes, size_t blockOffset)
{
    Identity result;
    const size_t id = blockOffset + idOffset;
    result.uniqueId = (static_cast<uint32_t>(byteAt(fileBytes, id)) << 24) |
                      (static_cast<uint32_t>(byteAt(fileBytes, id + 1)) << 16) |
                      (static_cast<uint32_t>(byteAt(fileBytes, id + 2)) << 8) |
                      static_cast<uint32_t>(byteAt(fileBytes, id + 3));
    result.effectName = fieldText(fileBytes, blockOffset + nameOffset);
    result.vendorName = fieldText(fileBytes, blockOffset + vendorOffset);
    return result;
}

std::optional<size_t> findIdentitySection(std::span<const uint8_t> bytes)
{
    if (bytes.size() < 0x34 || bytes[0] != 0x7f || bytes[1] != 'E' || bytes[2] != 'L' || bytes[3] != 'F' ||
        bytes[5] != 1 /* little-endian */)
        return std::nullopt;

    const bool is64 = bytes[4] == 2;
    if (!is64 && bytes[4] != 1)
        return std::nullopt;

    // Offsets of the fields this needs, in the file header and in a section header.
    const size_t shoffAt = is64 ? 0x28 : 0x20;
    const size_t shentsizeAt = is64 ? 0x3A : 0x2E;
    const size_t shnumAt = is64 ? 0x3C : 0x30;
    const size_t shstrndxAt = is64 ? 0x3E : 0x32;
    const size_t sectionOffsetAt = is64 ? 0x18 : 0x10;
    const size_t sectionSizeAt = is64 ? 0x20 : 0x14;

    std::optional<uint64_t> shoff;
    if (is64)
        shoff = readLittle<uint64_t>(bytes, shoffAt);
    else if (const auto shoff32 = readLittle<uint32_t>(bytes, shoffAt))
        shoff = *shoff32;
    const auto shentsize = readLittle<uint16_t>(bytes, shentsizeAt);
    const auto shnum = readLittle<uint16_t>(bytes, shnumAt);
    const auto shstrndx = readLittle<uint16_t>(bytes, shstrndxAt);
    if (!shoff || !shentsize || !shnum || !shstrndx || *shentsize < (is64 ? 0x40 : 0x28) ||
        *shstrndx >= *shnum)
        return std::nullopt;

    const auto sectionField = [&](size_t index, size_t fieldAt) -> std::optional<uint64_t>
    {
        const uint64_t header = *shoff + static_cast<uint64_t>(index) * *shentsize;
        if (header > bytes.size())
            return std::nullopt;
        if (is64)
            return readLittle<uint64_t>(bytes, static_cast<size_t>(header + fieldAt));
        if (auto v = readLittle<uint32_t>(bytes, static_cast<size_t>(header + fieldAt)))
            return *v;
        return std::nullopt;
    };

    const auto namesOffset = sectionField(*shstrndx, sectionOffsetAt);
    const auto namesSize = sectionField(*shstrndx, sectionSizeAt);
    if (!namesOffset || !namesSize || *namesOffset > bytes.size() || *namesSize > bytes.size() - *namesOffset)
        return std::nullopt;

    const std::string_view wanted(sectionName);
    for (size_t i = 0; i < *shnum; ++i)
    {
        const uint64_t header = *shoff + static_cast<uint64_t>(i) * *shentsize;
        const auto nameIndex = readLittle<uint32_t>(bytes, static_cast<size_t>(header));
        const auto offset = sectionField(i, sectionOffsetAt);
        const auto size = sectionField(i, sectionSizeAt);
        if (!nameIndex || !offset || !size || *nameIndex >= *namesSize)
            continue;
        const char* name = reinterpret_cast<const char*>(bytes.data() + *namesOffset + *nameIndex);
        const size_t maxLength = static_cast<size_t>(*namesSize - *nameIndex);
        if (strnlen(name, maxLength) == wanted.size() && wanted == std::string_view(name, wanted.size()) &&
            *size >= blockSize && *offset <= bytes.size() - blockSize)
            return static_cast<size_t>(*offset);
    }
    return std::nullopt;
}

size_t identityBlockOffset(std::span<const uint8_t> fileBytes)
{
    return findIdentitySection(fileBytes).value_or(0);
}

std::optional<std::vector<uint8_t>> readWholeFile(const std::string& path)
{
    if (path.empty())
        return std::nullopt;
    struct stat info
    {
    };
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size));
    if (!bytes.empty() &&
        !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        return std::nullopt;
    return bytes;
}

Identity readIdentityFromFile(const std::string& path)
{
    const auto bytes = readWholeFile(path);
    if (!bytes)
        return {};
    return readIdentity(*bytes, identityBlockOffset(*bytes));
}

std::string writeIdentity(std::vector<uint8_t>& fileBytes, size_t blockOffset, const std::string& uniqueId,
                          const std::string& effectName, const std::string& vendorName)
{
    if (uniqueId.size() != idLength)
        return "the identifier must be exactly four characters";
    if (effectName.size() > fieldLength)
        return "the name must be at most 16 bytes";
    if (vendorName.size() > fieldLength)
        return "the vendor must be at most 16 bytes";
    if (blockOffset > fileBytes.size() || fileBytes.size() - blockOffset < blockSize)
        return "the file has no room for an identity block";

    uint8_t* block = fileBytes.data() + blockOffset;
    std::memcpy(block + idOffset, uniqueId.data(), idLength);
    std::memset(block + nameOffset, ' ', fieldLength);
    std::memcpy(block + nameOffset, effectName.data(), effectName.size());
    block[separatorOffset] = ' ';
    std::memset(block + vendorOffset, ' ', fieldLength);
    std::memcpy(block + vendorOffset, vendorName.data(), vendorName.size());
    return {};
}

std::string trimmed(const std::string& text)
{
    const auto isSpace = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    size_t first = 0;
    size_t last = text.size();
    while (first < last && isSpace(static_cast<unsigned char>(text[first])))
        ++first;
    while (last > first && isSpace(static_cast<unsigned char>(text[last - 1])))
        --last;
    return text.substr(first, last - first);
}
} // namespace identity
