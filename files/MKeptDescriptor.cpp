#include "MKeptDescriptor.h"

#include <algorithm>
#include <fcntl.h>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The host, other plug-ins and other instruments open files too: kept descriptors take at most
// a quarter of what the process may open.
constexpr rlim_t shareOfOpenFileLimit = 4;
constexpr size_t fewestKept = 16;
constexpr size_t mostKept = 65536;

MFileStream::Identity identityOf(const struct stat& info)
{
    return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
            static_cast<int64_t>(info.st_size), static_cast<int64_t>(info.st_mtim.tv_sec),
            static_cast<int64_t>(info.st_mtim.tv_nsec)};
}

size_t limitFromOpenFileLimit()
{
    rlimit limits{};
    if (getrlimit(RLIMIT_NOFILE, &limits) != 0)
        return fewestKept;
    if (limits.rlim_cur == RLIM_INFINITY)
        return mostKept;
    return std::clamp(static_cast<size_t>(limits.rlim_cur / shareOfOpenFileLimit), fewestKept, mostKept);
}
} // namespace

// Every descriptor kept open in the process: the released ones in a list from the least to the
// most recently used, the held ones only counted.
class KeptDescriptorList
{
public:
    // Never destroyed: sources in objects that outlive the statics still close through it.
    static KeptDescriptorList& shared()
    {
        static auto* list = new KeptDescriptorList;
        return *list;
    }

    void opened(MKeptDescriptor& d)
    {
        std::lock_guard<std::mutex> guard(lock);
        ++count;
        ++openingCount;
        d.held = true;
        closeBeyondLimit();
    }

    bool hold(MKeptDescriptor& d)
    {
        std::lock_guard<std::mutex> guard(lock);
        if (d.descriptor < 0)
            return false;
        if (!d.held)
            unlink(d);
        d.held = true;
        return true;
    }

    void release(MKeptDescriptor& d)
    {
        std::lock_guard<std::mutex> guard(lock);
        if (d.descriptor < 0 || !d.held)
            return;
        d.held = false;
        d.older = newest;
        d.newer = nullptr;
        (newest != nullptr ? newest->newer : oldest) = &d;
        newest = &d;
        closeBeyondLimit();
    }

    void close(MKeptDescriptor& d)
    {
        std::lock_guard<std::mutex> guard(lock);
        if (d.descriptor < 0)
            return;
        if (!d.held)
            unlink(d);
        closeDescriptor(d);
    }

    size_t openCount()
    {
        std::lock_guard<std::mutex> guard(lock);
        return count;
    }

    uint64_t openings()
    {
        std::lock_guard<std::mutex> guard(lock);
        return openingCount;
    }

    size_t currentLimit()
    {
        std::lock_guard<std::mutex> guard(lock);
        return limit;
    }

    void setLimit(size_t descriptors)
    {
        std::lock_guard<std::mutex> guard(lock);
        limit = descriptors != 0 ? descriptors : limitFromOpenFileLimit();
        closeBeyondLimit();
    }

private:
    void unlink(MKeptDescriptor& d)
    {
        (d.older != nullptr ? d.older->newer : oldest) = d.newer;
        (d.newer != nullptr ? d.newer->older : newest) = d.older;
        d.older = d.newer = nullptr;
    }

    void closeDescriptor(MKeptDescriptor& d)
    {
        ::close(d.descriptor);
        d.descriptor = -1;
        d.held = false;
        --count;
    }

    // Held descriptors are in use and stay open, even when they alone exceed the limit.
    void closeBeyondLimit()
    {
        while (count > limit && oldest != nullptr)
        {
            MKeptDescriptor& victim = *oldest;
            unlink(victim);
            closeDescriptor(victim);
        }
    }

    std::mutex lock;
    MKeptDescriptor* oldest = nullptr;
    MKeptDescriptor* newest = nullptr;
    size_t count = 0;
    uint64_t openingCount = 0;
    size_t limit = limitFromOpenFileLimit();
};

MKeptDescriptor::~MKeptDescriptor()
{
    close();
}

bool MKeptDescriptor::open(const std::string& path, MFileStream::Identity& opened)
{
    close();
    if (path.empty())
        return false;
    // Only regular files: a FIFO or a device could block the opening or a read for ever. Without
    // blocking, the opening returns at once; for a regular file the flag changes nothing after,
    // except to the io_uring (letQueuedReadsWait).
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info
    {
    };
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        ::close(fd);
        return false;
    }
    opened = identityOf(info);
    descriptor = fd;
    queuedReadsWait = false;
    KeptDescriptorList::shared().opened(*this);
    return true;
}

void MKeptDescriptor::letQueuedReadsWait()
{
    if (held && !queuedReadsWait)
        queuedReadsWait = fcntl(descriptor, F_SETFL, 0) == 0;
}

bool MKeptDescriptor::identity(MFileStream::Identity& now) const
{
    struct stat info
    {
    };
    if (!held || fstat(descriptor, &info) != 0)
        return false;
    now = identityOf(info);
    return true;
}

bool MKeptDescriptor::holdKept()
{
    return KeptDescriptorList::shared().hold(*this);
}

void MKeptDescriptor::release()
{
    KeptDescriptorList::shared().release(*this);
}

void MKeptDescriptor::close()
{
    KeptDescriptorList::shared().close(*this);
}

size_t MKeptDescriptor::openCount()
{
    return KeptDescriptorList::shared().openCount();
}

uint64_t MKeptDescriptor::openings()
{
    return KeptDescriptorList::shared().openings();
}

size_t MKeptDescriptor::limit()
{
    return KeptDescriptorList::shared().currentLimit();
}

void MKeptDescriptor::setLimit(size_t descriptors)
{
    KeptDescriptorList::shared().setLimit(descriptors);
}
