#include "SettingsFileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

SettingsFileLock::SettingsFileLock(const juce::File& settingsFile)
{
    settingsFile.getParentDirectory().createDirectory();
    const juce::String lockPath = settingsFile.getFullPathName() + ".lock";
    descriptor = ::open(lockPath.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // Locks on separate opens exclude each other, so threads of one process take turns too.
    if (descriptor >= 0)
        while (::flock(descriptor, LOCK_EX) != 0 && errno == EINTR)
        {
        }
}

SettingsFileLock::~SettingsFileLock()
{
    if (descriptor >= 0)
        ::close(descriptor);
}
