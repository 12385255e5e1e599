#include "MFileStream.h"

#include <cstddef>
#include <sys/stat.h>

MFileStream::~MFileStream()
{
    close();
}

bool MFileStream::open(const std::string& path, Mode mode)
{
    close();
    if (path.empty())
        return false;
    file = std::fopen(path.c_str(), mode == Mode::read ? "rb" : "wb");
    if (file == nullptr)
        return false;

    // fopen succeeds on a directory; reading it would fail later in confusing ways.
    struct stat info {};
    if (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode))
    {
        close();
        return false;
    }
    return true;
}

void MFileStream::close()
{
    if (file != nullptr)
    {
        std::fclose(file);
        file = nullptr;
    }
}

size_t MFileStream::read(void* dest, size_t bytes)
{
    if (file == nullptr || bytes == 0)
        return 0;
    return std::fread(dest, 1, bytes, file);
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
    struct stat info {};
    if (fstat(fileno(file), &info) != 0)
        return -1;
    return static_cast<int64_t>(info.st_size);
}
