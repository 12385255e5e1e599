/*
 * Finds, reads and writes the identity record inside a library's bytes or file. The ELF path goes
 * through findSection, which takes a ReadAt callback, so one header walk serves both an in-memory
 * span (readerOf) and an open file read with pread (OpenedFile); a PE file keeps its block at
 * offset 0. readIdentity decodes a block from bytes already in hand, and writeIdentity patches a
 * block inside a byte vector that the caller then saves.
 */
#include "IdentityRecord.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace identity
{
namespace
{
// Bytes past the end read as zero, so a short or truncated block still decodes without going out
// of bounds.
uint8_t byteAt(std::span<const uint8_t> bytes, size_t offset)
{
    return offset < bytes.size() ? bytes[offset] : 0;
}

std::string fieldText(std::span<const uint8_t> bytes, size_t offset)
{
    // One more than the field, so a field of sixteen non-zero bytes still ends in a terminator.
    char field[fieldLength + 1] = {};
    for (size_t i = 0; i < fieldLength; ++i)
        field[i] = static_cast<char>(byteAt(bytes, offset + i));
    return std::string(field); // up to the first zero byte
}

// Little-endian read of a T at offset, or nullopt when the T would run past the end; for example,
// bytes 0x34 0x12 read as uint16_t give 0x1234.
template <typename T>
std::optional<T> readLittle(std::span<const uint8_t> bytes, size_t offset)
{
    // Tested as a subtraction, so a huge offset cannot wrap the sum around.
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
    // The identifier is stored big-endian, unlike the ELF fields: bytes 01 02 03 04 give
    // 0x01020304.
    result.uniqueId = (static_cast<uint32_t>(byteAt(fileBytes, id)) << 24) |
                      (static_cast<uint32_t>(byteAt(fileBytes, id + 1)) << 16) |
                      (static_cast<uint32_t>(byteAt(fileBytes, id + 2)) << 8) |
                      static_cast<uint32_t>(byteAt(fileBytes, id + 3));
    result.effectName = fieldText(fileBytes, blockOffset + nameOffset);
    result.vendorName = fieldText(fileBytes, blockOffset + vendorOffset);
    return result;
}

namespace
{
// Reads size bytes at offset of a file of a known size into out; false when they are not all there.
using ReadAt = std::function<bool(uint64_t offset, size_t size, std::vector<uint8_t>& out)>;

// Section tables larger than this are no library's; a damaged file must not make the reader
// allocate what its header claims.
constexpr uint64_t maxTableBytes = uint64_t{16} << 20;

template <typename T>
std::optional<T> fieldOf(const std::vector<uint8_t>& bytes, size_t offset)
{
    return readLittle<T>(std::span<const uint8_t>(bytes), offset);
}

// The file offset of the identity section of an ELF file (32 or 64-bit), reading only the file
// header, the section header table and the section names.
std::optional<uint64_t> findSection(const ReadAt& readAt, uint64_t fileSize)
{
    // 0x34 is the size of a 32-bit ELF header, and up to 0x40 bytes are read so that a 64-bit
    // header is whole; fields that fall past a shorter read come back as nullopt.
    std::vector<uint8_t> header;
    if (fileSize < 0x34 || !readAt(0, std::min<uint64_t>(fileSize, 0x40), header) || header[0] != 0x7f ||
        header[1] != 'E' || header[2] != 'L' || header[3] != 'F' || header[5] != 1 /* little-endian */)
        return std::nullopt;

    // Byte 4 is the ELF class: 1 means 32-bit, 2 means 64-bit, and any other value is refused.
    const bool is64 = header[4] == 2;
    if (!is64 && header[4] != 1)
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
        shoff = fieldOf<uint64_t>(header, shoffAt);
    else if (const auto shoff32 = fieldOf<uint32_t>(header, shoffAt))
        shoff = *shoff32;
    const auto shentsize = fieldOf<uint16_t>(header, shentsizeAt);
    const auto shnum = fieldOf<uint16_t>(header, shnumAt);
    const auto shstrndx = fieldOf<uint16_t>(header, shstrndxAt);
    // An entry smaller than the standard section header (0x28 or 0x40 bytes) would leave the
    // offset and size fields outside it, and the names index must point at an existing entry.
    if (!shoff || !shentsize || !shnum || !shstrndx || *shentsize < (is64 ? 0x40 : 0x28) ||
        *shstrndx >= *shnum)
        return std::nullopt;

    std::vector<uint8_t> table;
    // For example, 30 entries of 0x40 bytes make 1920 bytes; a product of two 16-bit values cannot
    // overflow 64 bits.
    const uint64_t tableBytes = uint64_t{*shnum} * *shentsize;
    // Before anything is allocated or read, the table must lie inside the file and stay under
    // maxTableBytes.
    if (*shoff > fileSize || tableBytes > fileSize - *shoff || tableBytes > maxTableBytes ||
        !readAt(*shoff, tableBytes, table))
        return std::nullopt;

    // Reads a section-header field at its native width, widened to 64 bits, or nullopt when it
    // falls outside the table.
    const auto sectionField = [&](size_t index, size_t fieldAt) -> std::optional<uint64_t>
    {
        const size_t at = index * *shentsize + fieldAt;
        if (is64)
            return fieldOf<uint64_t>(table, at);
        if (auto v = fieldOf<uint32_t>(table, at))
            return *v;
        return std::nullopt;
    };

    const auto namesOffset = sectionField(*shstrndx, sectionOffsetAt);
    const auto namesSize = sectionField(*shstrndx, sectionSizeAt);
    std::vector<uint8_t> names;
    if (!namesOffset || !namesSize || *namesOffset > fileSize || *namesSize > fileSize - *namesOffset ||
        *namesSize > maxTableBytes || !readAt(*namesOffset, *namesSize, names))
        return std::nullopt;

    const std::string_view wanted(sectionName);
    for (size_t i = 0; i < *shnum; ++i)
    {
        // The first field of each section header is the offset of its name within the names
        // section.
        const auto nameIndex = fieldOf<uint32_t>(table, i * *shentsize);
        const auto offset = sectionField(i, sectionOffsetAt);
        const auto size = sectionField(i, sectionSizeAt);
        if (!nameIndex || !offset || !size || *nameIndex >= names.size())
            continue;
        const char* name = reinterpret_cast<const char*>(names.data() + *nameIndex);
        // Limits the name scan to the rest of the names section, so an unterminated last name is
        // never read past its end.
        const size_t maxLength = names.size() - *nameIndex;
        // The match must be exact in length, so a longer name with the same start is rejected; the
        // section must also hold a whole block that lies inside the file.
        if (strnlen(name, maxLength) == wanted.size() && wanted == std::string_view(name, wanted.size()) &&
            *size >= blockSize && fileSize >= blockSize && *offset <= fileSize - blockSize)
            return *offset;
    }
    return std::nullopt;
}

// Adapts a span to ReadAt by copying the requested range, or returns false when the range is out
// of bounds. The lambda keeps the span itself, so its storage must outlive the reader.
ReadAt readerOf(std::span<const uint8_t> bytes)
{
    return [bytes](uint64_t offset, size_t size, std::vector<uint8_t>& out)
    {
        if (offset > bytes.size() || size > bytes.size() - offset)
            return false;
        out.assign(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                   bytes.begin() + static_cast<std::ptrdiff_t>(offset + size));
        return true;
    };
}

// A regular file opened for reading, without blocking on a FIFO or device; closed on destruction.
class OpenedFile
{
public:
    explicit OpenedFile(const std::string& path)
    {
        if (path.empty())
            return;
        // O_NONBLOCK keeps open from hanging on a FIFO; the regular-file check below then closes
        // any such descriptor.
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat info
        {
        };
        if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)))
        {
            ::close(fd);
            fd = -1;
        }
        if (fd >= 0)
            fileSize = static_cast<uint64_t>(info.st_size);
    }
    ~OpenedFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

    bool isOpen() const { return fd >= 0; }
    uint64_t size() const { return fileSize; }

    bool readAt(uint64_t offset, size_t size, std::vector<uint8_t>& out) const
    {
        out.resize(size);
        size_t done = 0;
        while (done < size)
        {
            // pread may return fewer bytes than asked, so the loop continues; zero (end of file)
            // or an error ends with false.
            const ssize_t got = pread(fd, out.data() + done, size - done, static_cast<off_t>(offset + done));
            if (got <= 0)
                return false;
            done += static_cast<size_t>(got);
        }
        return true;
    }

private:
    int fd = -1;
    uint64_t fileSize = 0;
};
} // namespace

std::optional<size_t> findIdentitySection(std::span<const uint8_t> bytes)
{
    const auto offset = findSection(readerOf(bytes), bytes.size());
    return offset ? std::optional<size_t>(static_cast<size_t>(*offset)) : std::nullopt;
}

bool isPortableExecutable(std::span<const uint8_t> bytes)
{
    constexpr size_t peOffsetAt = 0x3C;
    // The size test also guarantees that the four-byte read at 0x3C is in range.
    if (bytes.size() < blockSize || bytes[0] != 'M' || bytes[1] != 'Z')
        return false;
    const auto peOffset = readLittle<uint32_t>(bytes, peOffsetAt);
    // The PE header follows the DOS stub, in which the record lies.
    return peOffset && *peOffset >= blockSize && *peOffset <= bytes.size() - 4 &&
           std::memcmp(bytes.data() + *peOffset, "PE\0\0", 4) == 0;
}

std::optional<size_t> brandableBlockOffset(std::span<const uint8_t> fileBytes)
{
    if (const auto section = findIdentitySection(fileBytes))
        return section;
    if (isPortableExecutable(fileBytes))
        return 0;
    return std::nullopt;
}

// Unlike brandableBlockOffset this never refuses: a file that is not ELF, or that lacks the
// section, is read at offset 0.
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
    // The size comes from stat; an empty file returns an empty vector without any read.
    std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size));
    if (!bytes.empty() &&
        !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        return std::nullopt;
    return bytes;
}

Identity readIdentityFromFile(const std::string& path)
{
    // Only the headers that lead to the record, and the record: a library file is tens of
    // megabytes, of which the record is a few dozen bytes.
    const OpenedFile file(path);
    if (!file.isOpen())
        return {};
    const auto readAt = [&file](uint64_t offset, size_t size, std::vector<uint8_t>& out)
    { return file.readAt(offset, size, out); };
    // Without a section (a PE or unknown file) the block is read from offset 0. At most blockSize
    // bytes are read, fewer when the file is shorter, and readIdentity treats the rest as zero.
    const uint64_t blockOffset = findSection(readAt, file.size()).value_or(0);
    std::vector<uint8_t> block;
    if (!readAt(blockOffset, static_cast<size_t>(std::min<uint64_t>(blockSize, file.size() - blockOffset)),
                block))
        return {};
    return readIdentity(block, 0);
}

std::string writeIdentity(std::vector<uint8_t>& fileBytes, size_t blockOffset, const std::string& uniqueId,
                          const std::string& effectName, const std::string& vendorName)
{
    // Every check comes before any write, so on error the bytes are left unchanged.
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
    // Each field is filled with spaces before the text is copied in, so "Echo" becomes four bytes
    // followed by twelve spaces; bytes after the vendor field are not touched.
    std::memset(block + nameOffset, ' ', fieldLength);
    std::memcpy(block + nameOffset, effectName.data(), effectName.size());
    block[separatorOffset] = ' ';
    std::memset(block + vendorOffset, ' ', fieldLength);
    std::memcpy(block + vendorOffset, vendorName.data(), vendorName.size());
    return {};
}

std::string trimmed(const std::string& text)
{
    // Space and the ASCII controls from tab through carriage return count as white space; for
    // example, "  Echo \r\n" becomes "Echo", and an all-space text becomes empty.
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
