// vornel-brand: gives a built plug-in library its own identity (unique identifier, effect name,
// vendor) by rewriting its identity record in place, without a rebuild.
//
//   vornel-brand LIBRARY [--id ABCD] [--name TEXT] [--vendor TEXT]
//
// Values not given keep what the library holds. ELF libraries carry the record in their identity
// section, PE libraries in the stub at their start; any other file is refused and left as it is.
// A symbolic link brands the library it leads to and stays a link.

#include "plugin/IdentityRecord.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace
{
int fail(const std::string& message)
{
    std::fprintf(stderr, "vornel-brand: %s\n", message.c_str());
    return 1;
}

int usage()
{
    std::fprintf(stderr, "usage: vornel-brand LIBRARY [--id ABCD] [--name TEXT] [--vendor TEXT]\n");
    return 2;
}

bool writeFileReplacing(const std::string& path, const std::vector<uint8_t>& bytes)
{
    const std::string temporary = path + ".branding";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out.write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size())))
            return false;
    }
    struct stat info
    {
    };
    if (stat(path.c_str(), &info) == 0)
        chmod(temporary.c_str(), info.st_mode & 07777);
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}
} // namespace

int main(int argc, char** argv)
{
    std::string library;
    std::string id;
    std::string name;
    std::string vendor;
    bool haveId = false;
    bool haveName = false;
    bool haveVendor = false;

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--id" && hasValue)
            id = argv[++i], haveId = true;
        else if (arg == "--name" && hasValue)
            name = argv[++i], haveName = true;
        else if (arg == "--vendor" && hasValue)
            vendor = argv[++i], haveVendor = true;
        else if (!arg.empty() && arg[0] != '-' && library.empty())
            library = arg;
        else
            return usage();
    }
    if (library.empty())
        return usage();

    // The file itself, not a link to it: the new content replaces the library, never the link.
    char resolved[PATH_MAX];
    if (realpath(library.c_str(), resolved) == nullptr)
        return fail("cannot read " + library);
    const std::string target = resolved;

    auto bytes = identity::readWholeFile(target);
    if (!bytes)
        return fail("cannot read " + library);

    const auto found = identity::brandableBlockOffset(*bytes);
    if (!found)
        return fail(library + " is neither an ELF library with an identity section nor a PE library");
    const size_t offset = *found;

    const identity::Identity current = identity::readIdentity(*bytes, offset);
    if (!haveId)
    {
        const uint32_t v = current.uniqueId;
        id = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
              static_cast<char>(v)};
    }
    if (!haveName)
        name = identity::trimmed(current.effectName);
    if (!haveVendor)
        vendor = identity::trimmed(current.vendorName);

    if (const std::string error = identity::writeIdentity(*bytes, offset, id, name, vendor); !error.empty())
        return fail(error);
    if (!writeFileReplacing(target, *bytes))
        return fail("cannot write " + library);

    std::printf("%s: id %s, name \"%s\", vendor \"%s\"\n", library.c_str(), id.c_str(), name.c_str(),
                vendor.c_str());
    return 0;
}
