#pragma once

// A file descriptor that a sound source keeps open between its runs of reads, so that a later read
// is one positioned read and no open. Every kept descriptor of the process is counted against one
// limit, a fraction of the process's open-file limit: beyond it, the descriptors that have gone
// longest without a read are closed, and their sources open their files again when they next
// read. A descriptor in use (held) is never closed by another source.
// Each descriptor is used by one thread at a time (its source's); the list of all of them is
// shared by every thread that reads sounds, under a lock that no audio thread takes.

#include "MFileStream.h"

#include <cstddef>
#include <cstdint>
#include <string>

class MKeptDescriptor
{
public:
    MKeptDescriptor() = default;
    ~MKeptDescriptor();
    MKeptDescriptor(const MKeptDescriptor&) = delete;
    MKeptDescriptor& operator=(const MKeptDescriptor&) = delete;

    // Opens a regular file for reading and holds its descriptor, telling what the system knows of
    // the file; false when it cannot be opened or is no regular file. A descriptor held before is
    // closed first.
    bool open(const std::string& path, MFileStream::Identity& opened);
    // Holds the descriptor kept since the last release; false when there is none any more.
    bool holdKept();
    // Ends a run of reads: the descriptor stays open for the next one, as long as the limit allows.
    void release();
    // Closes the descriptor, held or kept.
    void close();

    // Makes the io_uring's reads of the held descriptor wait for the disk, as plain reads do: the
    // ring takes the flag the descriptor was opened with as a wish never to wait, and would fail
    // every read of frames not yet in memory. Done once per opening, before the first such read:
    // a load that only reads plainly never needs it.
    void letQueuedReadsWait();

    // What the system knows now of the file of the held descriptor; false when it cannot say.
    bool identity(MFileStream::Identity& now) const;

    // The descriptor while held, else -1.
    int fd() const { return held ? descriptor : -1; }
    bool isHeld() const { return held; }

    // For tests and the bench: the number of descriptors kept or held in the process, how many
    // files they have opened in all, and the limit on them, which a test may set lower (0 restores
    // the one made from the open-file limit).
    static size_t openCount();
    static uint64_t openings();
    static size_t limit();
    static void setLimit(size_t descriptors);

private:
    friend class KeptDescriptorList;

    int descriptor = -1;
    bool held = false;
    bool queuedReadsWait = false;
    // Neighbours in the list of released descriptors, least recently used first.
    MKeptDescriptor* older = nullptr;
    MKeptDescriptor* newer = nullptr;
};
