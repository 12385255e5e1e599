/*
 * Checks the identity record: reading from a byte buffer at an offset, trimming the space padding,
 * writing with field checks, finding the record in ELF files or at offset 0 otherwise, and the
 * default identity when a file can't be read. The file's helper builds its buffers in the Windows
 * layout: the record at offset 0, followed by filler.
 */
#include "plugin/IdentityRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace
{
// A file in the Windows layout: the record at its start, inside the stub text.
std::vector<uint8_t> windowsLayoutFile(const char* id, const char* name, const char* vendor)
{
    const auto block = identity::makeBlock(id, name, vendor);
    std::vector<uint8_t> bytes(block.begin(), block.end());
    // The record is followed by 0x90 filler to 1024 bytes, so reads past the record see bytes that
    // are not zero.
    bytes.resize(1024, 0x90);
    return bytes;
}
} // namespace

TEST(IdentityRecord, FiveLetterNameIsTrimmedOfItsPadding)
{
    const auto bytes = windowsLayoutFile("ABCD", "Piano", "Acme");
    const auto id = identity::readIdentity(bytes, 0);
    // The name field holds 16 characters: "Piano" and 11 spaces.
    EXPECT_EQ(id.effectName, "Piano           ");
    EXPECT_EQ(identity::trimmed(id.effectName), "Piano");
    EXPECT_EQ(identity::trimmed(id.vendorName), "Acme");
}

TEST(IdentityRecord, FullSixteenByteNameIsReturnedWholeWithoutTheSeparatorOrVendor)
{
    const auto bytes = windowsLayoutFile("ABCD", "0123456789abcdef", "Vendor");
    const auto id = identity::readIdentity(bytes, 0);
    EXPECT_EQ(identity::trimmed(id.effectName), "0123456789abcdef");
}

TEST(IdentityRecord, IdentifierBytesCombineBigEndian)
{
    const auto bytes = windowsLayoutFile("ABCD", "x", "y");
    EXPECT_EQ(identity::readIdentity(bytes, 0).uniqueId, 0x41424344u);
}

TEST(IdentityRecord, BytesPastTheEndOfTheFileCountAsZero)
{
    auto bytes = windowsLayoutFile("ABCD", "Organ", "Acme");
    // Cut three bytes into the name, so the name reads "Org" and the vendor lies wholly past the
    // end.
    bytes.resize(identity::nameOffset + 3);
    const auto id = identity::readIdentity(bytes, 0);
    EXPECT_EQ(id.effectName, "Org");
    EXPECT_EQ(id.vendorName, "");
}

TEST(IdentityRecord, MissingFileGivesTheDefaultIdentifierAndEmptyTexts)
{
    const auto id = identity::readIdentityFromFile("/nonexistent/Vornel.so");
    EXPECT_EQ(id.uniqueId, 0x4E6F4566u);
    EXPECT_TRUE(id.effectName.empty());
    EXPECT_TRUE(id.vendorName.empty());
    // An empty path and a folder also give the default identifier.
    EXPECT_EQ(identity::readIdentityFromFile("").uniqueId, identity::defaultUniqueId);
    EXPECT_EQ(identity::readIdentityFromFile(std::filesystem::temp_directory_path().string()).uniqueId,
              identity::defaultUniqueId);
}

TEST(IdentityRecord, WritingChecksItsFieldsAndPadsWithSpaces)
{
    auto bytes = windowsLayoutFile("ABCD", "Long instrument", "Vendor");
    // A non-empty result is the error text: a three-letter identifier is refused, and so is a
    // 17-byte name below.
    EXPECT_FALSE(identity::writeIdentity(bytes, 0, "ABC", "n", "v").empty());
    EXPECT_FALSE(identity::writeIdentity(bytes, 0, "ABCD", "seventeen bytes!!", "v").empty());
    ASSERT_TRUE(identity::writeIdentity(bytes, 0, "WXYZ", "Harp", "Strings Ltd").empty());
    const auto id = identity::readIdentity(bytes, 0);
    EXPECT_EQ(id.uniqueId, 0x5758595Au);
    EXPECT_EQ(id.effectName, "Harp            ");
    EXPECT_EQ(identity::trimmed(id.vendorName), "Strings Ltd");
    // After a successful write, the byte between the name and the vendor is a space.
    EXPECT_EQ(bytes[identity::separatorOffset], ' ');
}

TEST(IdentityRecord, NonElfFilesUseTheWindowsLayoutAtOffsetZero)
{
    const auto bytes = windowsLayoutFile("ABCD", "x", "y");
    EXPECT_FALSE(identity::findIdentitySection(bytes).has_value());
    EXPECT_EQ(identity::identityBlockOffset(bytes), 0u);
}

TEST(IdentityRecord, TruncatedElfHeadersAreNotTrusted)
{
    std::vector<uint8_t> bytes = {0x7f, 'E', 'L', 'F', 2, 1, 1, 0};
    bytes.resize(0x40, 0);
    // e_shoff becomes 0xFF; three 0x40-byte headers from there would need 447 bytes of a 64-byte
    // file.
    bytes[0x28] = 0xff; // section headers far beyond the end of the file
    bytes[0x3A] = 0x40;
    bytes[0x3C] = 3;
    bytes[0x3E] = 1;
    EXPECT_FALSE(identity::findIdentitySection(bytes).has_value());
}
