#include "MFileStream.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

MFileStream::~MFileStream()
{
    close();
}

bool MFileStream::open(const std::string& path, Mode mode)
{
    close();
    if (path.empty())
        return false;

    // Only regular files: a folder reads as nothing, and a FIFO or a device can block the opening
    // or a read for ever. Opening without blocking and looking at what was opened before any read
    // keeps both from ever waiting.
    const int access = mode == Mode::read ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC;
    const int fd = ::open(path.c_str(), access | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    struct stat info
    {
    };
    // Reads of a regular file are then made blocking again, as a buffered stream expects.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || fcntl(fd, F_SETFL, 0) != 0)
    {
        ::close(fd);
        return false;
    }
    file = fdopen(fd, mode == Mode::read ? "rb" : "wb");
    if (file == nullptr)
    {
        ::close(fd);
        return false;
    }
    descriptor = fd;
    opened = {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
              static_cast<int64_t>(info.st_size), static_cast<int64_t>(info.st_mtim.tv_sec),
              static_cast<int64_t>(info.st_mtim.tv_nsec)};
    return true;
}

void MFileStream::close()
{
    if (file != nullptr)
    {
        std::fclose(file);
        file = nullptr;
        descriptor = -1;
    }
}

size_t MFileStream::read(void* dest, size_t bytes)
{
    if (file == nullptr || bytes == 0)
        return 0;
    return std::fread(dest, 1, bytes, file);
}

size_t MFileStream::readAt(void* dest, size_t bytes, int64_t position) const
{
    return readAt(descriptor, dest, bytes, position);
}

size_t MFileStream::readAt(int from, void* dest, size_t bytes, int64_t position)
{
    auto* out = static_cast<uint8_t*>(dest);
    size_t done = 0;
    while (from >= 0 && done < bytes && position >= 0)
    {
        const ssize_t got = ::pread(from, out + done, bytes - done, static_cast<off_t>(position));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
        position += got;
    }
    return done;
}

std::string MFileStream::readText(size_t limit)
{
    std::string text;
    if (file == nullptr)
        return text;
    // From the stream's buffer, byte by byte: a read past the text and a seek back would cost a
    // system call each.
    while (text.size() < limit)
    {
        const int c = getc_unlocked(file);
        if (c == EOF || c == 0)
            break;
        text.push_back(static_cast<char>(c));
    }
    return text;
}

size_t MFileStream::write(const void* source, size_t bytes)
{
    if (file == nullptr || bytes == 0)
        return 0;
    return std::fwrite(source, 1, bytes, file);
}

bool MFileStream::seek(int64_t position)
{
    return file != nullptr && position >= 0 && fseeko(file, static_cast<off_t>(position), SEEK_SET) == 0;
}

bool MFileStream::skip(int64_t bytes)
{
    return file != nullptr && fseeko(file, static_cast<off_t>(bytes), SEEK_CUR) == 0;
}

int64_t MFileStream::position() const
{
    return file != nullptr ? static_cast<int64_t>(ftello(file)) : -1;
}

int64_t MFileStream::size() const
{
    if (file == nullptr)
        return -1;
    struct stat info
    {
    };
    if (fstat(fileno(file), &info) != 0)
        return -1;
    return static_cast<int64_t>(info.st_size);
}
