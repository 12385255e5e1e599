// Loads the built VST 2.4 library as a host does (entry point, effect descriptor, dispatcher) and
// checks the identity it reports, before and after the branding tool rewrote a copy of it.

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <string>

namespace
{
namespace fs = std::filesystem;

// Answers the host-version query with 2400, the value a VST 2.4 host reports, and every other
// request with 0.
t_fstPtrInt hostCallback(AEffect*, int opcode, int, t_fstPtrInt, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

using EntryPoint = AEffect* (*)(audioMasterCallback);

// What queryIdentity reads back: its defaults (zero id, empty texts) are also what it returns
// after any failed step, so the test's comparisons fail too.
struct ReportedIdentity
{
    int32_t uniqueId = 0;
    std::string effectName;
    std::string vendorName;
};

ReportedIdentity queryIdentity(const std::string& library, const char* entryName)
{
    // Each test runs in a process of its own; the library stays loaded until it ends, as JUCE
    // plug-ins expect of their hosts.
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    // A failed step records a failure and returns early instead of aborting, so the caller's
    // checks still run and show the mismatch.
    EXPECT_NE(handle, nullptr) << dlerror();
    if (handle == nullptr)
        return {};
    auto entry = reinterpret_cast<EntryPoint>(dlsym(handle, entryName));
    EXPECT_NE(entry, nullptr) << entryName;
    if (entry == nullptr)
        return {};
    AEffect* effect = entry(hostCallback);
    EXPECT_NE(effect, nullptr);
    if (effect == nullptr)
        return {};

    ReportedIdentity reported;
    reported.uniqueId = effect->uniqueID;
    // Zero-filled, so the effect name reads as terminated text when the plug-in writes fewer than
    // 64 bytes.
    char text[64] = {};
    effect->dispatcher(effect, effGetEffectName, 0, 0, text, 0.0f);
    reported.effectName = text;
    // Refilled with non-zero bytes before the vendor request: a vendor written without its
    // terminator then stops at 64 bytes through strnlen and shows as trailing x characters,
    // instead of the earlier name's leftovers passing.
    std::fill(std::begin(text), std::end(text), 'x');
    effect->dispatcher(effect, effGetVendorString, 0, 0, text, 0.0f);
    reported.vendorName = std::string(text, strnlen(text, sizeof text));
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    return reported;
}

fs::path scratchFolder()
{
    // Named after the process id, so test processes running at once each get a folder of their
    // own.
    const auto folder = fs::temp_directory_path() / ("vornel-vst2-" + std::to_string(getpid()));
    fs::create_directories(folder);
    return folder;
}

// Packs the first character into the top byte, so "ABCD" gives 0x41424344; the parameter takes
// only four-character literals.
constexpr int32_t fourCharacters(const char (&code)[5])
{
    return static_cast<int32_t>((static_cast<uint32_t>(code[0]) << 24) |
                                (static_cast<uint32_t>(code[1]) << 16) |
                                (static_cast<uint32_t>(code[2]) << 8) | static_cast<uint32_t>(code[3]));
}
} // namespace

TEST(Vst2Entry, UnbrandedLibraryReportsTheBuildsDefaultIdentity)
{
    // Both exported entry names must lead to the same identity.
    for (const char* entryName : {"VSTPluginMain", "main"})
    {
        const auto reported = queryIdentity(VORNEL_VST2_LIBRARY, entryName);
        EXPECT_EQ(reported.uniqueId, fourCharacters(VORNEL_DEFAULT_ID)) << entryName;
        EXPECT_EQ(reported.effectName, VORNEL_DEFAULT_NAME) << entryName;
        EXPECT_EQ(reported.vendorName, VORNEL_DEFAULT_VENDOR) << entryName;
    }
}

TEST(Vst2Entry, BrandedCopyReportsItsNewIdentityThroughEntryPointAndDispatcher)
{
    const fs::path folder = scratchFolder();
    const fs::path copy = folder / "Harp.so";
    fs::copy_file(VORNEL_VST2_LIBRARY, copy, fs::copy_options::overwrite_existing);

    // The vendor goes in with a leading space and is expected back without it; the name is exactly
    // 16 bytes and must come back whole.
    const std::string command =
        std::string("\"") + VORNEL_BRAND_TOOL + "\" \"" + copy.string() +
        "\" --id ABCD --name \"Concert Harp 16b\" --vendor \" Strings Ltd\" > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);

    const auto reported = queryIdentity(copy.string(), "VSTPluginMain");
    EXPECT_EQ(reported.uniqueId, 0x41424344);
    EXPECT_EQ(reported.effectName, "Concert Harp 16b");
    EXPECT_EQ(reported.vendorName, "Strings Ltd");

    fs::remove_all(folder);
}

TEST(Vst2Entry, BrandingToolRefusesBadFields)
{
    const fs::path folder = scratchFolder();
    const fs::path copy = folder / "Copy.so";
    fs::copy_file(VORNEL_VST2_LIBRARY, copy, fs::copy_options::overwrite_existing);
    const std::string tool = std::string("\"") + VORNEL_BRAND_TOOL + "\" \"" + copy.string() + "\" ";
    // An id of three characters, a 17-byte name (one byte over the name accepted above) and a
    // library that does not exist must each make the tool exit non-zero.
    EXPECT_NE(std::system((tool + "--id ABC 2> /dev/null").c_str()), 0);
    EXPECT_NE(std::system((tool + "--name \"seventeen bytes!!\" 2> /dev/null").c_str()), 0);
    EXPECT_NE(
        std::system(
            (std::string("\"") + VORNEL_BRAND_TOOL + "\" /nonexistent.so --id ABCD 2> /dev/null").c_str()),
        0);
    fs::remove_all(folder);
}
