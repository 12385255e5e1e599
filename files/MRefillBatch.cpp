#include "MRefillBatch.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <liburing.h>
#include <new>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace
{
// Two entries a read (the look, then the read), so a gathering takes at most half this many.
constexpr unsigned ringEntries = 512;
constexpr size_t mostReads = ringEntries / 2;
// The bytes of a gathering are kept for the next, up to this much; a longer read goes on its own.
constexpr size_t blockBytes = size_t{4} << 20;
constexpr size_t mostBytesKept = size_t{64} << 20;
constexpr size_t longestRead = size_t{8} << 20;

std::atomic<bool> ringAllowed{true};
std::atomic<uint64_t> sendCount{0};
std::atomic<uint64_t> readsSentCount{0};
// Every gathering of every batch has its own number, so that a ticket never leads into another.
std::atomic<uint64_t> gatherings{0};

MFileStream::Identity identityOf(const struct statx& look)
{
    return {static_cast<uint64_t>(makedev(look.stx_dev_major, look.stx_dev_minor)),
            static_cast<uint64_t>(look.stx_ino), static_cast<int64_t>(look.stx_size),
            static_cast<int64_t>(look.stx_mtime.tv_sec), static_cast<int64_t>(look.stx_mtime.tv_nsec)};
}

// The kernel's own io_uring for statx on a descriptor and positioned reads (Linux 5.6 on).
bool supportsLookAndRead(io_uring& ring)
{
    io_uring_probe* probe = io_uring_get_probe_ring(&ring);
    if (probe == nullptr)
        return false;
    const bool supported =
        io_uring_opcode_supported(probe, IORING_OP_STATX) && io_uring_opcode_supported(probe, IORING_OP_READ);
    io_uring_free_probe(probe);
    return supported;
}
} // namespace

struct MRefillBatch::Ring
{
    io_uring ring{};
    bool usable = false;
    // One per read, where the kernel writes what it found of the file.
    std::vector<struct statx> looks;

    Ring()
    {
        if (io_uring_queue_init(ringEntries, &ring, 0) != 0)
            return;
        usable = supportsLookAndRead(ring);
        if (!usable)
            io_uring_queue_exit(&ring);
        else
            looks.resize(mostReads);
    }

    ~Ring()
    {
        if (usable)
            io_uring_queue_exit(&ring);
    }

    Ring(const Ring&) = delete;
    Ring& operator=(const Ring&) = delete;

    // Sends the reads and waits for all of them; false when the ring failed, which then takes no
    // more reads: what it may still be doing writes only into blocks that stay with the batch.
    bool run(std::vector<Read>& gathered)
    {
        static const char noPath[] = "";
        for (size_t i = 0; i < gathered.size(); ++i)
        {
            Read& r = gathered[i];
            io_uring_sqe* look = io_uring_get_sqe(&ring);
            io_uring_sqe* read = io_uring_get_sqe(&ring);
            if (look == nullptr || read == nullptr)
                return fail();
            io_uring_prep_statx(look, r.fd, noPath, AT_EMPTY_PATH, STATX_BASIC_STATS, &looks[i]);
            // The read waits for the look, as a refill reads only after it has seen the file.
            look->flags |= IOSQE_IO_LINK;
            io_uring_sqe_set_data64(look, 2 * i);
            io_uring_prep_read(read, r.fd, r.data, static_cast<unsigned>(r.bytes),
                               static_cast<uint64_t>(r.offset));
            io_uring_sqe_set_data64(read, 2 * i + 1);
        }
        const auto expected = static_cast<unsigned>(2 * gathered.size());
        int submitted = 0;
        do
        {
            submitted = io_uring_submit_and_wait(&ring, expected);
            sendCount.fetch_add(1, std::memory_order_relaxed);
        } while (submitted == -EINTR);
        if (submitted < 0)
            return fail();
        readsSentCount.fetch_add(gathered.size(), std::memory_order_relaxed);
        // Every entry taken ends in one completion, a cancelled one too. Entries the kernel did
        // not take stay behind, and the ring with them.
        const bool whole = static_cast<unsigned>(submitted) == expected;
        const auto completions = static_cast<unsigned>(submitted);

        for (unsigned seen = 0; seen < completions; ++seen)
        {
            io_uring_cqe* done = nullptr;
            if (io_uring_peek_cqe(&ring, &done) != 0)
            {
                int waited = 0;
                do
                {
                    waited = io_uring_wait_cqe(&ring, &done);
                    sendCount.fetch_add(1, std::memory_order_relaxed);
                } while (waited == -EINTR);
                if (waited != 0)
                    return fail();
            }
            const uint64_t which = io_uring_cqe_get_data64(done);
            const int result = done->res;
            io_uring_cqe_seen(&ring, done);
            if (which / 2 >= gathered.size())
                continue;
            Read& r = gathered[which / 2];
            if (which % 2 == 0)
            {
                r.looked = result == 0;
                if (r.looked)
                    r.file = identityOf(looks[which / 2]);
            }
            else
            {
                r.got = result >= 0 ? result : -1;
            }
        }
        return whole || fail();
    }

    bool fail()
    {
        usable = false;
        return false;
    }
};

MRefillBatch& MRefillBatch::forThisThread()
{
    thread_local MRefillBatch batch;
    return batch;
}

MRefillBatch::MRefillBatch() : ring(std::make_unique<Ring>())
{
    reads.reserve(mostReads);
    startGathering();
}

MRefillBatch::~MRefillBatch()
{
    // A ring that failed may still be finishing reads into the blocks: they go after it.
    ring.reset();
}

void MRefillBatch::startGathering()
{
    reads.clear();
    blockInUse = 0;
    usedInBlock = 0;
    gathering = gatherings.fetch_add(1, std::memory_order_relaxed) + 1;
    sent = false;
}

uint8_t* MRefillBatch::take(size_t bytes)
{
    for (; blockInUse < blocks.size(); ++blockInUse, usedInBlock = 0)
    {
        if (blockSizes[blockInUse] - usedInBlock >= bytes)
        {
            uint8_t* data = blocks[blockInUse].get() + usedInBlock;
            usedInBlock += bytes;
            return data;
        }
    }
    const size_t size = std::max(bytes, blockBytes);
    if (bytesKept + size > mostBytesKept)
        return nullptr;
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[size]);
    if (block == nullptr)
        return nullptr;
    blocks.push_back(std::move(block));
    blockSizes.push_back(size);
    bytesKept += size;
    blockInUse = blocks.size() - 1;
    usedInBlock = bytes;
    return blocks.back().get();
}

bool MRefillBatch::gather(int fd, int64_t offset, size_t bytes, Ticket& ticket)
{
    if (!ringAllowed.load(std::memory_order_relaxed) || !ring->usable || fd < 0 || offset < 0 || bytes == 0 ||
        bytes > longestRead)
        return false;
    if (sent)
        startGathering();
    if (reads.size() >= mostReads)
        return false;
    uint8_t* data = take(bytes);
    if (data == nullptr)
        return false;

    Read r;
    r.fd = fd;
    r.offset = offset;
    r.bytes = bytes;
    r.data = data;
    reads.push_back(r);
    const int index = static_cast<int>(reads.size() - 1);
    if (holds(ticket) && ticket.last >= 0)
    {
        reads[static_cast<size_t>(ticket.last)].nextOfSource = index;
    }
    else
    {
        ticket.gathering = gathering;
        ticket.first = index;
    }
    ticket.last = index;
    return true;
}

void MRefillBatch::send()
{
    if (sent)
        return;
    sent = true;
    if (reads.empty())
        return;
    if (!ring->usable || !ring->run(reads))
    {
        for (Read& r : reads)
        {
            r.got = -1;
            r.looked = false;
        }
    }
}

bool MRefillBatch::holds(const Ticket& ticket) const
{
    return ticket.gathering == gathering && ticket.first >= 0 &&
           static_cast<size_t>(ticket.first) < reads.size();
}

const MRefillBatch::Read* MRefillBatch::first(const Ticket& ticket)
{
    if (!holds(ticket))
        return nullptr;
    send();
    return &reads[static_cast<size_t>(ticket.first)];
}

const MRefillBatch::Read* MRefillBatch::next(const Read& read) const
{
    return read.nextOfSource >= 0 ? &reads[static_cast<size_t>(read.nextOfSource)] : nullptr;
}

bool MRefillBatch::hasRing() const
{
    return ring->usable;
}

void MRefillBatch::allowRing(bool allowed)
{
    ringAllowed.store(allowed, std::memory_order_relaxed);
}

uint64_t MRefillBatch::sends()
{
    return sendCount.load(std::memory_order_relaxed);
}

uint64_t MRefillBatch::readsSent()
{
    return readsSentCount.load(std::memory_order_relaxed);
}
