// The branding tool rewrites the record only in files that are plug-in libraries (ELF with the
// identity section, or PE), through a link into the library it leads to; and the identity of a
// library is read by seeking to its record, never by reading the whole file.

#include "plugin/IdentityRecord.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Writes value little-endian: the low byte first, at at, through the eighth byte at at + 7.
void put64(std::vector<uint8_t>& bytes, size_t at, uint64_t value)
{
    for (size_t i = 0; i < 8; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Writes the low byte, then the high byte.
void put16(std::vector<uint8_t>& bytes, size_t at, uint16_t value)
{
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

// The parts of a little-endian ELF64 file that lead to the identity section: the file header at
// offset 0, and the section names, the identity block and the section header table together at
// tailAt (null section, names, identity section when wanted).
struct ElfParts
{
    // The first 0x40 bytes of the file: the ELF64 file header.
    std::vector<uint8_t> header;
    // Names, identity block and section table, written to the file starting at tailAt.
    std::vector<uint8_t> tail;
    // File offset of the tail; every offset in the headers is tailAt plus a position within the
    // tail.
    uint64_t tailAt;
};

ElfParts elfParts(bool withSection, uint64_t tailAt = 0x100)
{
    // "\0.shstrtab\0" is 11 bytes, so the names section's name starts at index 1 and the identity
    // section's name at index 11.
    const std::string names(std::string("\0.shstrtab\0", 11) + identity::sectionName + std::string(1, '\0'));
    const auto block = identity::makeBlock("Elf1", "Elven", "Maker");
    // The identity block's position within the tail, ahead of the table at 0x100.
    constexpr size_t blockAt = 0x80; // within the tail
    constexpr size_t tableAt = 0x100;
    // The count includes the all-zero null section at index 0.
    const uint16_t sections = withSection ? 3 : 2;

    // The tail holds the table at 0x100 plus 0x40 bytes for each section header, e.g. 0x100 + 3 ×
    // 0x40 = 0x1C0 bytes.
    ElfParts parts{std::vector<uint8_t>(0x40, 0), std::vector<uint8_t>(tableAt + sections * 0x40u, 0),
                   tailAt};
    std::vector<uint8_t>& h = parts.header;
    std::memcpy(h.data(),
                "\x7f"
                "ELF",
                4);
    h[4] = 2; // 64-bit
    h[5] = 1; // little-endian
    // Byte 6 of the ELF identification is the version, 1.
    h[6] = 1;
    // e_shoff: where the section header table starts, e.g. 0x100 + 0x100 = 0x200 with the default
    // tailAt.
    put64(h, 0x28, tailAt + tableAt);
    // e_shentsize, e_shnum and e_shstrndx follow; e_shstrndx 1 points at the names section.
    put16(h, 0x3A, 0x40);
    put16(h, 0x3C, sections);
    put16(h, 0x3E, 1);

    std::vector<uint8_t>& t = parts.tail;
    std::memcpy(t.data(), names.data(), names.size());
    std::memcpy(t.data() + blockAt, block.data(), block.size());
    // Fills only sh_name, sh_offset (0x18) and sh_size (0x20) of an ELF64 section header; the rest
    // stays zero.
    const auto section = [&](size_t index, uint32_t nameIndex, uint64_t offset, uint64_t size)
    {
        const size_t at = tableAt + index * 0x40;
        std::memcpy(t.data() + at, &nameIndex, 4);
        put64(t, at + 0x18, offset);
        put64(t, at + 0x20, size);
    };
    section(1, 1, tailAt, names.size());
    if (withSection)
        section(2, 11, tailAt + blockAt, identity::blockSize);
    return parts;
}

std::vector<uint8_t> elfFile(bool withSection)
{
    const ElfParts parts = elfParts(withSection);
    // Zero bytes up to tailAt, then the tail appended, so the file is tailAt plus the tail's size.
    std::vector<uint8_t> bytes(parts.tailAt, 0);
    std::memcpy(bytes.data(), parts.header.data(), parts.header.size());
    bytes.insert(bytes.end(), parts.tail.begin(), parts.tail.end());
    return bytes;
}

// "MZ", the stub with the record, and, when wanted, a PE header where the DOS header says.
std::vector<uint8_t> peFile(bool withPeHeader)
{
    const auto block = identity::makeBlock("Win1", "Windy", "Maker");
    std::vector<uint8_t> bytes(block.begin(), block.end());
    // The record sits at offset 0 and its first two bytes are overwritten with MZ.
    bytes[0] = 'M';
    bytes[1] = 'Z';
    // Zero-filled to 0x200, so the offset in the DOS header and the PE signature at 0x80 fall
    // inside the file.
    bytes.resize(0x200, 0);
    const uint8_t peHeaderAt[4] = {0x80, 0, 0, 0}; // the DOS header's last field
    std::memcpy(bytes.data() + 0x3C, peHeaderAt, 4);
    if (withPeHeader)
        std::memcpy(bytes.data() + 0x80, "PE\0\0", 4);
    return bytes;
}

bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // Truncates any earlier content; returns false when the open or the write fails.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    return static_cast<bool>(
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())));
}

std::vector<uint8_t> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the tool with its output discarded; returns the exit code, or −1 when it did not exit
// normally.
int runBrandTool(const std::string& arguments)
{
    const std::string command =
        std::string("\"") + VORNEL_BRAND_TOOL + "\" " + arguments + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
} // namespace

TEST(BrandTool, BrandsPlugInLibrariesAndLeavesEveryOtherFileAlone)
{
    std::vector<uint8_t> text;
    const std::string line = "Not a library, only words long enough to fill a block of the record.\n";
    // The line is repeated until the text is at least 300 bytes, so the file is no shorter than a
    // record.
    while (text.size() < 300)
        text.insert(text.end(), line.begin(), line.end());
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        bool branded;
    };
    const Case cases[] = {
        {"ELF library with the identity section", elfFile(true), true},
        {"PE library", peFile(true), true},
        {"text file", text, false},
        {"ELF file without the identity section", elfFile(false), false},
        {"MZ without a PE header", peFile(false), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const std::string path = folder.path("library");
        ASSERT_TRUE(writeBytes(path, c.bytes));

        // The tool must exit 0 when it brands and 1 when it refuses the file.
        EXPECT_EQ(runBrandTool("\"" + path + "\" --id ABCD --name Piano --vendor Acme"), c.branded ? 0 : 1);
        if (!c.branded)
        {
            EXPECT_EQ(readBytes(path), c.bytes) << "the file is left as it was";
            continue;
        }
        const identity::Identity id = identity::readIdentityFromFile(path);
        // --id ABCD, combined big-endian, reads back as 0x41424344.
        EXPECT_EQ(id.uniqueId, 0x41424344u);
        EXPECT_EQ(identity::trimmed(id.effectName), "Piano");
        EXPECT_EQ(identity::trimmed(id.vendorName), "Acme");
        const std::vector<uint8_t> after = readBytes(path);
        ASSERT_EQ(after.size(), c.bytes.size());
        size_t changed = 0;
        for (size_t i = 0; i < after.size(); ++i)
            changed += after[i] != c.bytes[i] ? 1 : 0;
        // Counts differing bytes; even a rewrite of the whole record stays at or under blockSize.
        EXPECT_LE(changed, identity::blockSize) << "only the record changes";
    }
}

TEST(BrandTool, BrandingThroughALinkBrandsTheLibraryAndKeepsTheLink)
{
    TempFolder folder;
    const std::string library = folder.path("libs/Vornel.so");
    const std::string link = folder.path("Vornel.so");
    ASSERT_TRUE(writeBytes(library, elfFile(true)));
    std::filesystem::create_symlink(library, link);

    // Only --name is given, so the vendor written by makeBlock has to survive.
    EXPECT_EQ(runBrandTool("\"" + link + "\" --name Linked"), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(link)) << "the link is not replaced by a copy";
    EXPECT_EQ(std::filesystem::read_symlink(link), library);
    EXPECT_EQ(identity::trimmed(identity::readIdentityFromFile(library).effectName), "Linked");
    EXPECT_EQ(identity::trimmed(identity::readIdentityFromFile(library).vendorName), "Maker");
}

// A library far larger than any memory: its identity is found through its headers alone.
TEST(IdentityRecord, TheRecordIsReadBySeekingNotByReadingTheWholeFile)
{
    TempFolder folder;
    const std::string path = folder.path("huge.so");
    // tailAt 2^40 puts the tail a terabyte in; only the header and the tail are written, leaving a
    // sparse file.
    const ElfParts parts = elfParts(true, uint64_t{1} << 40);
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const bool written = pwrite(fd, parts.header.data(), parts.header.size(), 0) ==
                             static_cast<ssize_t>(parts.header.size()) &&
                         pwrite(fd, parts.tail.data(), parts.tail.size(), static_cast<off_t>(parts.tailAt)) ==
                             static_cast<ssize_t>(parts.tail.size());
    ::close(fd);
    // A file system that can't hold the sparse file makes the test skip rather than fail.
    if (!written)
        GTEST_SKIP() << "the temporary folder holds no sparse file of a terabyte";

    const identity::Identity id = identity::readIdentityFromFile(path);
    EXPECT_EQ(id.uniqueId, 0x456C6631u); // "Elf1"
    EXPECT_EQ(identity::trimmed(id.effectName), "Elven");
    EXPECT_EQ(identity::trimmed(id.vendorName), "Maker");
}
