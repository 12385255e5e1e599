#pragma once

// The reads that the refills of one streaming pass expect, done together: each is a look at the
// file (whether it is still the one parsed, see MWaveFile::reopen) followed by a read of its
// bytes, and all of them go to the kernel in one call through an io_uring, where a refill would
// otherwise make two calls of its own (fstat, pread). Sources gather their reads, the first read
// of the pass sends them all and waits for them, and each source then takes its bytes from here.
//
// One batch per thread, made on the thread's first use. Where the kernel has no io_uring, or
// will not give one (a seccomp policy, a system that turns it off, an old kernel), the batch
// takes no reads and every refill reads on its own as before.

#include "MFileStream.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class MRefillBatch
{
public:
    // A read a source gathered: where its bytes and the look at the file are once the batch is
    // sent. A source holds the number of its first read, and each read the number of the same
    // source's next, or -1.
    struct Read
    {
        int fd = -1;
        int64_t offset = 0;
        size_t bytes = 0;
        uint8_t* data = nullptr;
        // Bytes read (fewer at the file's end), or -1 when the read or the look failed.
        int64_t got = -1;
        bool looked = false;
        MFileStream::Identity file;
        int nextOfSource = -1;
    };

    // Which batch, and which gathering of it, a source's reads belong to.
    struct Ticket
    {
        uint64_t gathering = 0;
        int first = -1;
        int last = -1;
    };

    static MRefillBatch& forThisThread();

    ~MRefillBatch();
    MRefillBatch(const MRefillBatch&) = delete;
    MRefillBatch& operator=(const MRefillBatch&) = delete;

    // Gathers a read of bytes at offset of the open descriptor fd, which must stay open until the
    // batch is sent; the ticket then leads to it. False when the batch cannot take it: the source
    // reads it on its own.
    bool gather(int fd, int64_t offset, size_t bytes, Ticket& ticket);
    // Sends what was gathered, if anything waits, and waits until every read is done.
    void send();
    // The reads of a ticket, sending the batch first when they are still waiting; empty when the
    // ticket is of another gathering or batch.
    const Read* first(const Ticket& ticket);
    const Read* next(const Read& read) const;
    // Whether the ticket leads to reads of the gathering under way.
    bool holds(const Ticket& ticket) const;

    // Whether the kernel gave this batch an io_uring: without one it takes no reads.
    bool hasRing() const;

    // For tests: false makes every batch take no reads, as where the kernel has no io_uring
    // (true again uses the ring a thread has); how many times batches have called the kernel to
    // send their reads, and how many reads those carried.
    static void allowRing(bool allowed);
    static uint64_t sends();
    static uint64_t readsSent();

private:
    MRefillBatch();

    uint8_t* take(size_t bytes);
    void startGathering();

    struct Ring;
    std::unique_ptr<Ring> ring;
    std::vector<Read> reads;
    // The bytes of the reads: blocks kept from one gathering to the next.
    std::vector<std::unique_ptr<uint8_t[]>> blocks;
    std::vector<size_t> blockSizes;
    size_t blockInUse = 0;
    size_t usedInBlock = 0;
    size_t bytesKept = 0;
    uint64_t gathering = 0;
    bool sent = false;
};
