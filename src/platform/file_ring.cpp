// SPDX-License-Identifier: MIT
// The threads' rings (file_ring.h): a submission per batch of files, each file an open into a
// slot of the ring's table, linked to its read, linked to the slot's close.
#include "platform/file_ring.h"

#include <fcntl.h>
#include <liburing.h>
#include <limits.h>
#include <linux/openat2.h>
#include <pthread.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/file_reader.h"

namespace twinfold {

namespace {

// Files of one submission, each with a slot of the ring's table and three entries (four for a
// first chunk).
constexpr unsigned kBatch = 64;
constexpr unsigned kEntries = 4 * kBatch;
constexpr size_t kLargestLength = size_t(1) << 30;

// As TFileReader::OpenEntry, less O_CLOEXEC, which the kernel refuses for a direct descriptor
// (and which it needs not: the ring's table is never handed to another program).
constexpr int kOpenFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW;

enum : uint64_t { kOpen, kRead, kClose, kAdvise };

// A forked child has the parent's thread-local rings in its memory (or, with
// io_uring_ring_dontfork, no longer their mappings); it must not submit to them.
std::atomic<unsigned> forkGeneration{0};

void CountFork() { forkGeneration.fetch_add(1, std::memory_order_relaxed); }

bool MakeRing(io_uring& ring) {
    io_uring_params params{};
    // One thread submits to the ring and reaps it; its completions' work runs when it waits.
    params.flags =
        IORING_SETUP_SUBMIT_ALL | IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN;
    if (io_uring_queue_init_params(kEntries, &ring, &params) != 0) {
        params = io_uring_params{};
        if (io_uring_queue_init_params(kEntries, &ring, &params) != 0) return false;
    }
    if (io_uring_register_files_sparse(&ring, kBatch) != 0) {
        io_uring_queue_exit(&ring);
        return false;
    }
    io_uring_ring_dontfork(&ring);
    return true;
}

// Whether a read linked to a direct open reads the file that the open put in the slot: a
// kernel before 5.18 looked the slot up when the read was submitted, before the open ran.
// A folder opened that way reads EISDIR; an empty slot would give EBADF.
bool LinkedReadsSeeTheOpen(io_uring& ring) {
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY;
    char byte = 0;
    io_uring_sqe* open = io_uring_get_sqe(&ring);
    io_uring_prep_openat2_direct(open, AT_FDCWD, "/", &how, 0);
    open->flags |= IOSQE_IO_LINK;
    open->user_data = kOpen;
    io_uring_sqe* read = io_uring_get_sqe(&ring);
    io_uring_prep_read(read, 0, &byte, 1, 0);
    read->flags |= IOSQE_FIXED_FILE | IOSQE_IO_HARDLINK;
    read->user_data = kRead;
    io_uring_sqe* close = io_uring_get_sqe(&ring);
    io_uring_prep_close_direct(close, 0);
    close->user_data = kClose;
    if (io_uring_submit_and_wait(&ring, 3) != 3) return false;
    int readResult = 0, got = 0;
    while (got < 3) {
        io_uring_cqe* cqe = nullptr;
        if (io_uring_wait_cqe(&ring, &cqe) != 0) return false;
        if (cqe->user_data == kRead) readResult = cqe->res;
        io_uring_cqe_seen(&ring, cqe);
        ++got;
    }
    return readResult == -EISDIR;
}

// Decided once: a kernel without io_uring or these operations (before 5.19: sparse tables),
// io_uring turned off (/proc/sys/kernel/io_uring_disabled), a seccomp filter that refuses
// io_uring_setup (container runtimes do), or a ring that cannot be locked in memory
// (RLIMIT_MEMLOCK on kernels before 5.12) all leave the ordinary reads. A sandbox that lets
// io_uring_setup through but fails its operations is caught by the trial read.
bool DecideOnce() {
    if (const char* setting = std::getenv("TWINFOLD_FILE_RING");
        setting != nullptr && std::strcmp(setting, "0") == 0) {
        return false;
    }
    io_uring ring;
    if (!MakeRing(ring)) return false;
    const bool works = LinkedReadsSeeTheOpen(ring);
    io_uring_queue_exit(&ring);
    if (works) pthread_atfork(nullptr, nullptr, CountFork);
    return works;
}

// A thread's ring, made on first use and kept for the thread's life.
class TThreadRing {
public:
    ~TThreadRing() {
        if (made_ && generation_ == forkGeneration.load(std::memory_order_relaxed)) {
            io_uring_queue_exit(&ring_);
        }
    }
    io_uring* Get() {
        const unsigned generation = forkGeneration.load(std::memory_order_relaxed);
        if (made_ && generation_ != generation) {
            // The parent's ring, without its mappings here: only its descriptor is ours.
            close(ring_.ring_fd);
            made_ = false;
            failed_ = false;
        }
        if (!made_ && !failed_) {
            made_ = MakeRing(ring_);
            failed_ = !made_;
            generation_ = generation;
        }
        return made_ ? &ring_ : nullptr;
    }
    // A ring whose submission failed for good: left alone, never used again.
    void Abandon() {
        made_ = false;
        failed_ = true;
    }
    // Room for the paths of one submission, grown to the longest batch met: most paths are
    // short, and a buffer of PATH_MAX for each slot would weigh 256 KiB on every worker.
    char* Paths(size_t bytes) {
        if (paths_.size() < bytes) paths_.resize(bytes);
        return paths_.data();
    }

private:
    io_uring ring_{};
    bool made_ = false;
    bool failed_ = false;
    unsigned generation_ = 0;
    std::vector<char> paths_;
};

thread_local TThreadRing threadRing;

// One submission of at most kBatch files; files[i].Result is set for each. When the ring
// fails, the files it did not read have -EAGAIN and the ring is abandoned.
void ReadBatch(TThreadRing& owner, io_uring& ring, TRingFile* files, unsigned count) {
    open_how hows[kBatch];
    int opened[kBatch];
    int64_t read[kBatch];
    bool withoutAccessTime[kBatch];
    unsigned pending[kBatch];
    const char* paths[kBatch];
    size_t pathStart[kBatch];
    unsigned pendingCount = 0;
    size_t pathBytes = 0;
    for (unsigned i = 0; i < count; ++i) {
        TRingFile& file = files[i];
        file.Result = -EAGAIN;
        withoutAccessTime[i] = true;
        if (file.Length >= kLargestLength) continue;
        const size_t length = std::strlen(file.Subpath) + std::strlen(file.Name) + 1;
        if (length > PATH_MAX) {
            file.Result = -ENAMETOOLONG;
            continue;
        }
        pathStart[i] = pathBytes;
        pathBytes += length;
        pending[pendingCount++] = i;
    }
    char* pathRoom = owner.Paths(pathBytes);
    for (unsigned k = 0; k < pendingCount; ++k) {
        const unsigned i = pending[k];
        char* path = pathRoom + pathStart[i];
        const size_t room =
            (k + 1 < pendingCount ? pathStart[pending[k + 1]] : pathBytes) - pathStart[i];
        JoinEntryPath(files[i].Subpath, files[i].Name, path, room);
        paths[i] = path;
    }
    // A second round opens the files whose owner refused O_NOATIME without it, as
    // TFileReader does.
    while (pendingCount > 0) {
        unsigned queued = 0;  // entries of this round
        for (unsigned k = 0; k < pendingCount; ++k) {
            const unsigned i = pending[k];
            const TRingFile& file = files[i];
            hows[i] = open_how{};
            hows[i].flags = uint64_t(kOpenFlags | (withoutAccessTime[i] ? O_NOATIME : 0));
            hows[i].resolve = *file.Subpath != '\0' ? RESOLVE_NO_SYMLINKS : 0;
            opened[i] = -ECANCELED;
            read[i] = -ECANCELED;
            io_uring_sqe* open = io_uring_get_sqe(&ring);
            io_uring_prep_openat2_direct(open, file.FolderFd, paths[i], &hows[i], i);
            open->flags |= IOSQE_IO_LINK;
            open->user_data = uint64_t(i) << 2 | kOpen;
            // A hard link: a read that comes up short (as every read that sees the end does)
            // or fails still closes the slot. RWF_NOWAIT: a read that cannot be done at once
            // gives EAGAIN instead of waiting. Without it the kernel would wait for data of a
            // FIFO put in the file's place while a writer holds it open, for ever, whatever the
            // O_NONBLOCK of the open; so a regular file whose pages are not in memory, or on a
            // file system that cannot tell (EOPNOTSUPP), is left to the ordinary read.
            if (!file.ToTheEnd) {
                // A first chunk: read-ahead off, as TFileReader::Advise(Random) turns it off for
                // the ordinary first read, before the read, which may start it even when it
                // gives up at once (a cold file would cost the kernel's read-ahead window).
                io_uring_sqe* advise = io_uring_get_sqe(&ring);
                io_uring_prep_fadvise(advise, int(i), 0, 0, POSIX_FADV_RANDOM);
                advise->flags |= IOSQE_FIXED_FILE | IOSQE_IO_HARDLINK;
                advise->user_data = uint64_t(i) << 2 | kAdvise;
            }
            io_uring_sqe* sqe = io_uring_get_sqe(&ring);
            io_uring_prep_read(sqe, int(i), file.Into, unsigned(file.Length + file.ToTheEnd), 0);
            sqe->rw_flags = RWF_NOWAIT;
            sqe->flags |= IOSQE_FIXED_FILE | IOSQE_IO_HARDLINK;
            sqe->user_data = uint64_t(i) << 2 | kRead;
            io_uring_sqe* close = io_uring_get_sqe(&ring);
            io_uring_prep_close_direct(close, i);
            close->user_data = uint64_t(i) << 2 | kClose;
            queued += file.ToTheEnd ? 3 : 4;
        }
        // Every entry the kernel took gives one completion; it writes into the files' buffers
        // until then, so none may be given up before.
        unsigned completed = 0;
        bool failed = false;
        for (;;) {
            unsigned head, seen = 0;
            io_uring_cqe* cqe;
            io_uring_for_each_cqe(&ring, head, cqe) {
                const unsigned i = unsigned(cqe->user_data >> 2);
                if ((cqe->user_data & 3) == kOpen) opened[i] = cqe->res;
                if ((cqe->user_data & 3) == kRead) read[i] = cqe->res;
                ++seen;
            }
            io_uring_cq_advance(&ring, seen);
            completed += seen;
            const unsigned taken = queued - io_uring_sq_ready(&ring);
            if (completed == queued || (failed && completed == taken)) break;
            if (taken < queued && !failed) {
                // Mostly one call: it submits the batch and returns when all of it is done.
                const int r = io_uring_submit_and_wait(&ring, queued - completed);
                if (r < 0 && r != -EINTR && r != -EAGAIN && r != -EBUSY) failed = true;
            } else {
                const int r = io_uring_wait_cqe_nr(&ring, &cqe, taken - completed);
                // Completions that never come would leave the buffers the kernel's.
                if (r < 0 && r != -EINTR && r != -EAGAIN) std::abort();
            }
        }
        if (failed) {
            owner.Abandon();
            return;
        }
        const unsigned round = pendingCount;
        pendingCount = 0;
        for (unsigned k = 0; k < round; ++k) {
            const unsigned i = pending[k];
            if (opened[i] == -EPERM && withoutAccessTime[i]) {
                withoutAccessTime[i] = false;
                pending[pendingCount++] = i;
                continue;
            }
            files[i].Result = opened[i] < 0 ? opened[i] : read[i];
        }
    }
}

}  // namespace

bool FileRingAvailable() {
    static const bool available = DecideOnce();
    return available;
}

bool ReadFilesFromStart(TRingFile* files, size_t count) {
    if (!FileRingAvailable()) return false;
    TThreadRing& owner = threadRing;
    for (size_t done = 0; done < count;) {
        io_uring* ring = owner.Get();
        if (ring == nullptr) {
            if (done == 0) return false;
            // The ring failed on the way: the rest are read the ordinary way.
            for (size_t i = done; i < count; ++i) files[i].Result = -EAGAIN;
            return true;
        }
        const unsigned batch = unsigned(std::min<size_t>(kBatch, count - done));
        ReadBatch(owner, *ring, files + done, batch);
        done += batch;
    }
    return true;
}

}  // namespace twinfold
