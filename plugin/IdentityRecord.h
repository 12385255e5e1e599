#pragma once

// The identity record that gives each shipped copy of the plug-in its own unique identifier,
// effect name and vendor without a rebuild. The record sits at fixed offsets inside an identity
// block: at the start of the library file in the Windows layout, and in an ELF section of its own
// on Linux, where the first bytes of the file are the ELF headers. A branding tool overwrites it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace identity
{
inline constexpr size_t idOffset = 0x4E;
inline constexpr size_t nameOffset = 0x52;
inline constexpr size_t separatorOffset = 0x62;
inline constexpr size_t vendorOffset = 0x63;
inline constexpr size_t fieldLength = 16;
inline constexpr size_t idLength = 4;
inline constexpr size_t blockSize = 0x80;
inline constexpr uint32_t defaultUniqueId = 0x4E6F4566; // "NoEf"
inline constexpr const char* sectionName = ".vornel_identity";

struct Identity
{
    uint32_t uniqueId = defaultUniqueId;
    std::string effectName; // as stored, up to the first zero byte; not trimmed
    std::string vendorName;
};

// The record of a block starting at blockOffset; bytes past the end of the file count as zero.
Identity readIdentity(std::span<const uint8_t> fileBytes, size_t blockOffset);

// File offset of the identity section of an ELF file (32 or 64-bit), if it has one.
std::optional<size_t> findIdentitySection(std::span<const uint8_t> fileBytes);

// Offset of the identity block: the ELF section when the file is ELF, else 0 (Windows layout).
size_t identityBlockOffset(std::span<const uint8_t> fileBytes);

// Whether the bytes are a PE library: "MZ", and a PE header where the DOS header says, after the
// stub that holds the record.
bool isPortableExecutable(std::span<const uint8_t> fileBytes);

// Where a branding tool may write the record: the identity section of an ELF library, or offset 0
// of a PE library. Nothing for any other file, which branding must leave alone.
std::optional<size_t> brandableBlockOffset(std::span<const uint8_t> fileBytes);

// Reads a whole file; nullopt when the path is empty, names a folder or cannot be read completely.
std::optional<std::vector<uint8_t>> readWholeFile(const std::string& path);

// The identity of a library file, read by seeking to its record (through the section headers of
// an ELF file); the default identifier and empty texts when it cannot be read.
Identity readIdentityFromFile(const std::string& path);

// Writes a record into a block: the identifier must be exactly four characters, name and vendor
// at most sixteen bytes each (padded with spaces). Returns an error text, empty on success.
std::string writeIdentity(std::vector<uint8_t>& fileBytes, size_t blockOffset, const std::string& uniqueId,
                          const std::string& effectName, const std::string& vendorName);

// The block an unbranded build carries: the record inside the text of a stub message, as in the
// Windows layout. Built at compile time so that the bytes stand in the library file.
constexpr std::array<char, blockSize> makeBlock(const char* uniqueId, const char* effectName,
                                                const char* vendorName)
{
    std::array<char, blockSize> block{};
    const auto put = [&block](size_t at, const char* text, size_t limit, char pad)
    {
        size_t i = 0;
        for (; i < limit && text[i] != 0; ++i)
            block[at + i] = text[i];
        for (; i < limit; ++i)
            block[at + i] = pad;
    };
    put(0, "This program is a plug-in library and cannot be run on its own. Plug-in ", idOffset, ' ');
    put(idOffset, uniqueId, idLength, ' ');
    put(nameOffset, effectName, fieldLength, ' ');
    block[separatorOffset] = ' ';
    put(vendorOffset, vendorName, fieldLength, ' ');
    put(vendorOffset + fieldLength, ".\r\r\n$", 5, 0);
    return block;
}

std::string trimmed(const std::string& text);
} // namespace identity
