#pragma once

// A regular file opened for reading or writing raw bytes by its UTF-8 path, with 64-bit positions.
// Used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

class MFileStream
{
public:
    enum class Mode
    {
        read,
        write,
    };

    MFileStream() = default;
    ~MFileStream();
    MFileStream(const MFileStream&) = delete;
    MFileStream& operator=(const MFileStream&) = delete;

    bool open(const std::string& path, Mode mode = Mode::read);
    void close();
    bool isOpen() const { return file != nullptr; }

    // Both return the number of bytes moved; fewer than asked at the end of the file or on error.
    size_t read(void* dest, size_t bytes);
    size_t write(const void* source, size_t bytes);
    // Reads at a position of the file without moving the stream or touching its buffer: another
    // thread may call it while the stream's owner reads on.
    size_t readAt(void* dest, size_t bytes, int64_t position) const;
    // The same from any open descriptor, through interruptions and short reads.
    static size_t readAt(int descriptor, void* dest, size_t bytes, int64_t position);
    // The bytes before the next zero byte, taking at most limit bytes and the zero after them:
    // the next read begins after the last byte taken. Stops at the end of the file.
    std::string readText(size_t limit);

    bool seek(int64_t position);
    bool skip(int64_t bytes);
    int64_t position() const;
    // Size of the file in bytes, or -1 when it is not open.
    int64_t size() const;

    // The file opened last, as the system knew it then: two equal identities are the same file,
    // not written to in between.
    struct Identity
    {
        uint64_t device = 0;
        uint64_t inode = 0;
        int64_t size = -1;
        int64_t modifiedSeconds = 0;
        int64_t modifiedNanoseconds = 0;

        bool operator==(const Identity&) const = default;
    };
    const Identity& identity() const { return opened; }

private:
    std::FILE* file = nullptr;
    int descriptor = -1; // the stream's, kept apart for readAt
    Identity opened;
};
