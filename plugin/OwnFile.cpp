/*
 * Finds where the loaded plug-in code lives on disk and derives paths from it. modulePath asks the
 * dynamic loader which file holds this function's own code, pluginFileFor walks up from that file
 * to a bundle folder, and instrumentsFolderFor builds the library folder's path beside the plug-in
 * file. Every path is handled as a '/'-separated string.
 */
#include "OwnFile.h"

#include <climits>
#include <cstddef>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

namespace ownfile
{
namespace
{
bool endsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string parentOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string realPath(const std::string& path)
{
    char resolved[PATH_MAX];
    // Empty when realpath fails, for instance when the file no longer exists.
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}
} // namespace

std::string modulePath()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&modulePath), &info) == 0 || info.dli_fname == nullptr)
        return {};

    // For the main program the loader may report the name it was started by, without a folder.
    std::string name = info.dli_fname;
    if (name.find('/') == std::string::npos)
    {
        char exe[PATH_MAX];
        // readlink adds no terminating zero; the returned length bounds the string instead.
        const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (length <= 0)
            return {};
        return std::string(exe, static_cast<size_t>(length));
    }
    const std::string resolved = realPath(name);
    return resolved.empty() ? name : resolved;
}

std::string pluginFileFor(const std::string& moduleFile)
{
    // A VST3 module sits in Name.vst3/Contents/<arch>/, an LV2 module in Name.lv2/.
    std::string folder = parentOf(moduleFile);
    // Three levels reach the bundle from Contents/<arch>/module:
    // /p/A.vst3/Contents/x86_64-linux/A.so tests x86_64-linux, then Contents, then A.vst3.
    for (int depth = 0; depth < 3 && !folder.empty(); ++depth)
    {
        if (endsWith(folder, ".vst3") || endsWith(folder, ".lv2"))
            return folder;
        folder = parentOf(folder);
    }
    return moduleFile;
}

std::string instrumentsFolderFor(const std::string& pluginFile)
{
    const auto slash = pluginFile.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : pluginFile.substr(0, slash);
    std::string fileName = slash == std::string::npos ? pluginFile : pluginFile.substr(slash + 1);
    const auto dot = fileName.find_last_of('.');
    // dot > 0 keeps a name whose only dot is its first character, such as ".hidden", whole.
    if (dot != std::string::npos && dot > 0)
        fileName.resize(dot);
    return folder + "/" + fileName + ".instruments";
}
} // namespace ownfile
