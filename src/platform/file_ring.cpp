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

// Files of one submission, each with a slot of the ring's table and three entries in each of
// its two rounds.
constexpr unsigned kBatch = 64;
constexpr unsigned kEntries = 4 * kBatch;
constexpr size_t kLargestLength = size_t(1) << 30;

// As TFileReader::OpenEntry, less O_CLOEXEC, which the kernel refuses for a direct descriptor
// (and which it needs not: the ring's table is never handed to another program).
constexpr int kOpenFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW;

enum : uint64_t { kOpen, kRead, kClose, kAdvise, kReadOn, kTimeout, kInstall, kCloseInstalled };

// IORING_OP_FIXED_FD_INSTALL (Linux 6.8), newer than the headers: a direct descriptor made one
// of the process's table (close-on-exec).
constexpr uint8_t kOpFixedFdInstall = 54;
// Whether the kernel knows it; learnt from the first answer.
std::atomic<bool> installWorks{true};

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
    // A ring whose submission failed for good, once every entry the kernel took is done:
    // never used again; its end closes the files still in its table.
    void Abandon() {
        if (made_) io_uring_queue_exit(&ring_);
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

// Submits what is queued on the ring and reaps every completion of it (queued entries in
// all), recording each in its file's place. False when the ring failed for good: then only
// the entries the kernel took were reaped, and the ring must not be used again.
template <class TRecord>
bool SubmitAndReap(io_uring& ring, unsigned queued, const TRecord& record) {
    // Every entry the kernel took gives one completion; it writes into the files' buffers
    // until then, so none may be given up before.
    unsigned completed = 0;
    bool failed = false;
    for (;;) {
        unsigned head, seen = 0;
        io_uring_cqe* cqe;
        io_uring_for_each_cqe(&ring, head, cqe) {
            record(unsigned(cqe->user_data >> 3), unsigned(cqe->user_data & 7), cqe->res);
            ++seen;
        }
        io_uring_cq_advance(&ring, seen);
        completed += seen;
        const unsigned taken = queued - io_uring_sq_ready(&ring);
        if (completed == queued || (failed && completed == taken)) break;
        if (taken < queued && !failed) {
            // Mostly one call: it submits the entries and returns when all of them are done.
            const int r = io_uring_submit_and_wait(&ring, queued - completed);
            if (r < 0 && r != -EINTR && r != -EAGAIN && r != -EBUSY) failed = true;
        } else {
            const int r = io_uring_wait_cqe_nr(&ring, &cqe, taken - completed);
            // Completions that never come would leave the buffers the kernel's.
            if (r < 0 && r != -EINTR && r != -EAGAIN) std::abort();
        }
    }
    return !failed;
}

// How the second round goes on with a file that the first round's read, which never waits,
// did not settle.
enum class TRest : uint8_t {
    None,  // settled, or left to the ordinary path: closed
    // Pages not in memory (EAGAIN), or only some of them (a short count): the read that gave
    // up has started them on their way. Taken into the process's table and read with pread,
    // which honours O_NONBLOCK for a FIFO or a device in the file's place.
    Pread,
    // A file system that cannot tell (EOPNOTSUPP: FUSE, network file systems; a FIFO too):
    // read on in the ring, waiting, once advice on the file has told a FIFO apart.
    InRing,
};

// Whether a file is to be left open once read: a first chunk that the caller keeps, where the
// kernel can take a direct descriptor into the process's table. Only a file whose first read
// had to wait is (taken into the table for pread, or read on in the ring): most first chunks
// end a file's comparison, and one read from memory is closed in the ring for nothing, where
// keeping it would cost a close of its own (on /usr, 30,000 closes to spare 1,400 openings).
bool Keeps(const TRingFile& file) {
    return file.Keep && !file.ToTheEnd && installWorks.load(std::memory_order_relaxed);
}

TRest RestOf(const TRingFile& file, int advised, int64_t got) {
    // ESPIPE: the advice met a FIFO, which the kernel would wait for for ever in the ring,
    // whatever the O_NONBLOCK of the open, while a writer holds it open.
    if (advised != 0) return TRest::None;
    if (got == -EOPNOTSUPP) return TRest::InRing;
    if (!installWorks.load(std::memory_order_relaxed)) return TRest::None;
    if (got == -EAGAIN || (got >= 0 && size_t(got) < file.Length)) return TRest::Pread;
    return TRest::None;
}

// Reads [from, wanted) of a file into into by pread, the way TFileReader::ReadAt reads: a read
// that comes up short once length bytes are in ends it. The bytes read from the start, or
// -errno.
int64_t ReadRest(int fd, char* into, size_t from, size_t wanted, size_t length) {
    size_t done = from;
    while (done < wanted) {
        const ssize_t got = pread(fd, into + done, wanted - done, off_t(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -errno;
        if (got == 0) break;
        done += size_t(got);
        if (done < wanted && done >= length) break;
    }
    return int64_t(done);
}

// A read in the ring that waits is given up after this long: a device node that a privileged
// user put in the file's place could hold it up for ever; the ordinary read, which gets the
// file's status first, refuses it.
constexpr __kernel_timespec kLongestWait{10, 0};

// One submission of at most kBatch files; files[i].Result is set for each. When the ring
// fails, the files it did not read have -EAGAIN and the ring is abandoned.
//
// The first round opens each file into a slot and reads it without waiting (RWF_NOWAIT; for
// a first chunk after turning read-ahead off, as TFileReader::Advise(Random) does for the
// ordinary first read: the read may start it even when it gives up at once, and a cold file
// would cost the kernel's read-ahead window). The second closes the slots, going on first
// with what the first left (TRest); a file not in memory is read where the ring opened it,
// never opened again for that.
void ReadBatch(TThreadRing& owner, io_uring& ring, TRingFile* files, unsigned count) {
    open_how hows[kBatch];
    int opened[kBatch];
    int advised[kBatch];
    int64_t read[kBatch];
    int64_t readOn[kBatch];
    int installed[kBatch];  // -1: not taken into the process's table
    TRest rest[kBatch];
    bool withoutAccessTime[kBatch];
    unsigned pending[kBatch];
    const char* paths[kBatch];
    size_t pathStart[kBatch];
    unsigned pendingCount = 0;
    size_t pathBytes = 0;
    for (unsigned i = 0; i < count; ++i) {
        TRingFile& file = files[i];
        file.Result = -EAGAIN;
        file.Fd = -1;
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
    auto record = [&](unsigned i, unsigned kind, int res) {
        if (kind == kOpen) opened[i] = res;
        if (kind == kAdvise) advised[i] = res;
        if (kind == kRead) read[i] = res;
        if (kind == kReadOn) readOn[i] = res;
        if (kind == kInstall) installed[i] = res;
    };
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
            installed[i] = -1;
            rest[i] = TRest::None;
            read[i] = readOn[i] = -ECANCELED;
            io_uring_sqe* open = io_uring_get_sqe(&ring);
            io_uring_prep_openat2_direct(open, file.FolderFd, paths[i], &hows[i], i);
            open->flags |= IOSQE_IO_LINK;
            open->user_data = uint64_t(i) << 3 | kOpen;
            // The read is left unlinked: whatever it gives, the slot stays for the second
            // round. The advice (for a first chunk) is hard-linked to it: the read follows
            // whatever the advice gave.
            advised[i] = 0;
            if (!file.ToTheEnd) {
                io_uring_sqe* advise = io_uring_get_sqe(&ring);
                io_uring_prep_fadvise(advise, int(i), 0, 0, POSIX_FADV_RANDOM);
                advise->flags |= IOSQE_FIXED_FILE | IOSQE_IO_HARDLINK;
                advise->user_data = uint64_t(i) << 3 | kAdvise;
                advised[i] = -ECANCELED;
                ++queued;
            }
            io_uring_sqe* sqe = io_uring_get_sqe(&ring);
            io_uring_prep_read(sqe, int(i), file.Into, unsigned(file.Length + file.ToTheEnd), 0);
            sqe->rw_flags = RWF_NOWAIT;
            sqe->flags |= IOSQE_FIXED_FILE;
            sqe->user_data = uint64_t(i) << 3 | kRead;
            queued += 2;
        }
        bool working = SubmitAndReap(ring, queued, record);
        // Advice on the files that would be read on in the ring and had none yet: a FIFO
        // fails it.
        queued = 0;
        for (unsigned k = 0; working && k < pendingCount; ++k) {
            const unsigned i = pending[k];
            if (opened[i] < 0 || read[i] != -EOPNOTSUPP || !files[i].ToTheEnd) continue;
            io_uring_sqe* advise = io_uring_get_sqe(&ring);
            io_uring_prep_fadvise(advise, int(i), 0, 0, POSIX_FADV_NORMAL);
            advise->flags |= IOSQE_FIXED_FILE;
            advise->user_data = uint64_t(i) << 3 | kAdvise;
            advised[i] = -ECANCELED;
            ++queued;
        }
        if (working && queued > 0) working = SubmitAndReap(ring, queued, record);
        // The second round: each slot closed, after its read on where that is due.
        queued = 0;
        // A kept file taken into the process's table, hard-linked to what follows (its close).
        auto queueInstallOnly = [&](unsigned i) {
            io_uring_sqe* install = io_uring_get_sqe(&ring);
            io_uring_prep_rw(kOpFixedFdInstall, install, int(i), nullptr, 0, 0);
            install->flags |= IOSQE_FIXED_FILE | IOSQE_IO_HARDLINK;
            install->user_data = uint64_t(i) << 3 | kInstall;
            ++queued;
        };
        auto queueClose = [&](unsigned i, bool readOn, bool linked) {
            const TRingFile& file = files[i];
            if (readOn) {
                const size_t from = read[i] > 0 ? size_t(read[i]) : 0;
                io_uring_sqe* sqe = io_uring_get_sqe(&ring);
                io_uring_prep_read(sqe, int(i), file.Into + from,
                                   unsigned(file.Length + file.ToTheEnd - from), from);
                sqe->flags |= IOSQE_FIXED_FILE | IOSQE_IO_HARDLINK;
                // Where the file system cannot read without waiting, the kernel would fail
                // the read of a file opened O_NONBLOCK at once instead of handing it to its
                // workers: it is handed over from the start.
                if (read[i] == -EOPNOTSUPP) sqe->flags |= IOSQE_ASYNC;
                sqe->user_data = uint64_t(i) << 3 | kReadOn;
                io_uring_sqe* timeout = io_uring_get_sqe(&ring);
                io_uring_prep_link_timeout(timeout, const_cast<__kernel_timespec*>(&kLongestWait),
                                           0);
                timeout->flags |= IOSQE_IO_HARDLINK;
                timeout->user_data = uint64_t(i) << 3 | kTimeout;
                queued += 2;
                if (Keeps(file)) queueInstallOnly(i);
            }
            io_uring_sqe* close = io_uring_get_sqe(&ring);
            io_uring_prep_close_direct(close, i);
            if (linked) close->flags |= IOSQE_IO_HARDLINK;
            close->user_data = uint64_t(i) << 3 | kClose;
            ++queued;
        };
        // A file whose pages are on their way from the disk (the read that gave up started
        // them) is taken into the process's table and read with pread, which finds them in
        // memory by then, mostly: a read that waits in the ring costs its thread a wake-up
        // for each file, which on a busy machine made a cold search a third slower.
        auto queueInstall = [&](unsigned i) {
            queueInstallOnly(i);
            queueClose(i, false, false);
        };
        // Files of a file system that cannot tell (FUSE, network file systems) are read one
        // after the other, in one chain: a few dozen reads at once from every thread left the
        // share's server thousands of files behind in closing them (over sshfs, until it ran
        // out of descriptors and refused to open more).
        unsigned slow[kBatch];
        unsigned slowCount = 0;
        for (unsigned k = 0; working && k < pendingCount; ++k) {
            const unsigned i = pending[k];
            if (opened[i] < 0) continue;  // no slot taken
            installed[i] = -1;
            rest[i] = RestOf(files[i], advised[i], read[i]);
            switch (rest[i]) {
                case TRest::InRing:
                    slow[slowCount++] = i;
                    break;
                case TRest::Pread:
                    queueInstall(i);
                    break;
                case TRest::None:
                    queueClose(i, false, false);
                    break;
            }
        }
        for (unsigned k = 0; k < slowCount; ++k) queueClose(slow[k], true, k + 1 < slowCount);
        if (working && queued > 0) working = SubmitAndReap(ring, queued, record);
        // The files taken into the process's table, read and closed (in one submission).
        queued = 0;
        for (unsigned k = 0; k < pendingCount; ++k) {
            const unsigned i = pending[k];
            if (opened[i] < 0 || installed[i] == -1) continue;
            if (installed[i] == -EINVAL) installWorks.store(false, std::memory_order_relaxed);
            if (installed[i] < 0) continue;  // left to the ordinary read
            if (!working) {
                close(installed[i]);
                continue;
            }
            TRingFile& file = files[i];
            if (rest[i] == TRest::Pread) {
                readOn[i] = ReadRest(installed[i], file.Into, read[i] > 0 ? size_t(read[i]) : 0,
                                     file.Length + file.ToTheEnd, file.Length);
            }
            if (Keeps(file) && readOn[i] == int64_t(file.Length)) {
                file.Fd = installed[i];
                continue;
            }
            io_uring_sqe* close = io_uring_get_sqe(&ring);
            io_uring_prep_close(close, installed[i]);
            close->user_data = uint64_t(i) << 3 | kCloseInstalled;
            ++queued;
        }
        if (working && queued > 0) working = SubmitAndReap(ring, queued, record);
        if (!working) {
            for (unsigned k = 0; k < pendingCount; ++k) {
                TRingFile& file = files[pending[k]];
                if (file.Fd >= 0) close(file.Fd);
                file.Fd = -1;
            }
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
            int64_t result = opened[i] < 0 ? opened[i] : read[i];
            if (opened[i] >= 0 && rest[i] == TRest::InRing) result = readOn[i];
            if (opened[i] >= 0 && rest[i] == TRest::Pread) {
                // Read from the start; a file the kernel could not take over is left to the
                // ordinary path.
                result = installed[i] >= 0 ? readOn[i] : -EAGAIN;
            }
            files[i].Result = result;
        }
    }
}

}  // namespace

bool CloseThroughRing(const int* fds, size_t count) {
    if (!FileRingAvailable()) return false;
    TThreadRing& owner = threadRing;
    for (size_t done = 0; done < count;) {
        io_uring* ring = owner.Get();
        if (ring == nullptr) {
            for (size_t i = done; i < count; ++i) close(fds[i]);
            return true;
        }
        const unsigned batch = unsigned(std::min<size_t>(kEntries, count - done));
        for (unsigned k = 0; k < batch; ++k) {
            io_uring_sqe* sqe = io_uring_get_sqe(ring);
            io_uring_prep_close(sqe, fds[done + k]);
            if (k + 1 < batch) sqe->flags |= IOSQE_IO_HARDLINK;
            sqe->user_data = uint64_t(k) << 3 | kCloseInstalled;
        }
        if (!SubmitAndReap(*ring, batch, [](unsigned, unsigned, int) {})) {
            // The closes the kernel did not take are made here.
            const unsigned left = io_uring_sq_ready(ring);
            for (unsigned k = batch - left; k < batch; ++k) close(fds[done + k]);
            owner.Abandon();
        }
        done += batch;
    }
    return true;
}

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
