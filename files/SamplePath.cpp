/*
 * Resolves a sample path stored in an instrument file against that file's folder. It turns
 * separators into this platform's own and takes each "../" as one folder up.
 */
#include "InstrumentFile.h"

#include <algorithm>

std::string resolveSamplePath(const std::string& samplePath, const std::string& instrumentPath,
                              char separator)
{
    // The other platform's separator, which stored paths may use.
    const char foreign = separator == '/' ? '\\' : '/';

    // Empty paths, rooted paths and drive paths such as "C:x.wav" are returned as they are, and so
    // is every path when the instrument path starts with '.'.
    if (samplePath.empty() || (!instrumentPath.empty() && instrumentPath[0] == '.') ||
        samplePath[0] == separator || (samplePath.size() > 1 && samplePath[1] == ':'))
        return samplePath;

    std::string relative = samplePath;
    std::replace(relative.begin(), relative.end(), foreign, separator);

    // Every "../" climbs one folder, wherever it stands; the path goes on after the last one.
    const std::string up = std::string("..") + separator;
    int climbs = 0;
    size_t afterLast = 0;
    for (size_t found = relative.find(up); found != std::string::npos;
         found = relative.find(up, found + up.size()))
    {
        ++climbs;
        afterLast = found + up.size();
    }
    // For "../a/../b.wav" this counts 2 climbs and keeps "b.wav"; the "a/" between the climbs is
    // dropped.
    relative.erase(0, afterLast);

    std::string folder = instrumentPath;
    if (const size_t last = folder.rfind(separator); last != std::string::npos)
        folder.erase(last);
    for (int i = 0; i < climbs; ++i)
    {
        const size_t last = folder.rfind(separator);
        // Extra climbs stop at the top folder. For example, "/x/y/i.ins" with "../s.wav" gives
        // "/x/s.wav".
        if (last == std::string::npos)
            break;
        folder.erase(last);
    }
    return folder + separator + relative;
}
