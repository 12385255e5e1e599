/*
 * Counts a piece of work's system calls by running it on a worker thread that installs a seccomp
 * filter with a user-notification listener. The main thread starts a watcher on that listener,
 * which counts each notified call by kind and lets it continue. The atomic listener value carries
 * the handshake: the worker publishes the descriptor, waits until the watcher runs, then does the
 * work. After the work ends, the watcher is stopped and the descriptor closed.
 */
#include "SystemCallCount.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// Each value indexes the counts array, in the same order as the fields of SystemCallCounts.
enum Kind : uint32_t
{
    readKind,
    lookKind,
    openKind,
    ringKind,
};

struct Watched
{
    long number;
    Kind kind;
};

constexpr std::array<Watched, 8> watched{{
    {SYS_pread64, readKind},
    {SYS_read, readKind},
    {SYS_fstat, lookKind},
    {SYS_newfstatat, lookKind},
    {SYS_statx, lookKind},
    {SYS_openat, openKind},
    {SYS_open, openKind},
    {SYS_io_uring_enter, ringKind},
}};

// Every watched call goes to the watcher; the others run as ever.
std::vector<sock_filter> filterProgram()
{
    std::vector<sock_filter> program;
    // Calls made under any architecture other than x86-64 are let through, since the numbers in
    // the table would not apply to them.
    program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    for (const Watched& w : watched)
    {
        // A match falls through to the notify return, and a miss skips over it to test the next
        // number.
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(w.number), 0, 1));
        program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF));
    }
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    return program;
}

// Counts and lets go on each call handed over, until told to stop. It takes no lock and allocates
// nothing: the thread it watches may be waiting in a call while holding one.
void watch(int listener, const std::atomic<bool>& stop, std::array<std::atomic<uint64_t>, 4>& counts)
{
    while (!stop.load())
    {
        pollfd ready{listener, POLLIN, 0};
        // The 10 ms timeout lets the loop see stop even when no call arrives.
        if (poll(&ready, 1, 10) <= 0 || (ready.revents & POLLIN) == 0)
            continue;
        seccomp_notif call;
        // The kernel expects the notification buffer to be zeroed before it receives into it.
        std::memset(&call, 0, sizeof call);
        if (ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &call) != 0)
            continue;
        for (const Watched& w : watched)
            if (call.data.nr == w.number)
                counts[w.kind].fetch_add(1);
        seccomp_notif_resp answer;
        std::memset(&answer, 0, sizeof answer);
        answer.id = call.id;
        // CONTINUE has the kernel carry out the call as though it had not been intercepted.
        answer.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &answer);
    }
}
} // namespace

std::optional<SystemCallCounts> countSystemCalls(const std::function<void()>& work)
{
    std::vector<sock_filter> program = filterProgram();
    // -2 means the worker has not reported yet and -3 means the watcher is running; any other
    // value is the descriptor, or -1.
    std::atomic<int> listener{-2};
    std::atomic<bool> stop{false};
    std::array<std::atomic<uint64_t>, 4> counts{};

    std::thread watcher;
    std::thread worker(
        [&]
        {
            sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
            int fd = -1;
            if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0)
                fd = static_cast<int>(
                    syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &filter));
            listener.store(fd);
            if (fd < 0)
                return;
            // The watcher starts before the first watched call, which would wait for it.
            while (listener.load() != -3)
                std::this_thread::yield();
            work();
        });
    while (listener.load() == -2)
        std::this_thread::yield();
    const int fd = listener.load();
    if (fd >= 0)
    {
        // The watcher is started from this thread, which the filter does not cover, so the
        // watcher's own polls and ioctls are never notified.
        watcher = std::thread(watch, fd, std::cref(stop), std::ref(counts));
        listener.store(-3);
    }
    worker.join();
    stop.store(true);
    if (watcher.joinable())
        watcher.join();
    if (fd < 0)
        return std::nullopt;
    close(fd);
    return SystemCallCounts{counts[readKind].load(), counts[lookKind].load(), counts[openKind].load(),
                            counts[ringKind].load()};
}
