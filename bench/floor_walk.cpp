// SPDX-License-Identifier: MIT
// The floor of any search that must look at every entry of a tree: a parallel walk that lists
// every folder (getdents64) and reads every entry's status (statx relative to its folder), and
// does nothing else. Folders are opened relative to their parent, large folders have their
// entries' status read in slices by several threads, symbolic links are not followed, and no
// path is ever built. Prints the counts; the benchmarks time it beside twinfold-cli.
//
// With --read, also the floor of any search that must compare contents: after the walk, the
// first page of every regular file whose size another file has too is read once, on all
// threads, through an io_uring ring of each thread's own: 64 files to a submission, each an
// open relative to its folder (kept open while the open-file limit allows) into the ring's own
// table, one read of 4 KiB and the close, linked. No exact comparison can do less for such a
// file: before its first read nothing tells it from another file of its size.
//
// With --plain, each thread reads its files the ordinary way (openat relative to the folder,
// pread, close), blocking: the floor where a ring's opens fail or wait in the kernel's own
// workers, as over FUSE (sshfs refuses them). Over a network share give more threads than
// processors (-j 64): each waits for the network, not for a processor.
//
// Build: c++ -O2 -std=c++20 -pthread bench/floor_walk.cpp -o floor_walk -luring
// Usage: floor_walk [-j THREADS] [--read [--plain]] TREE   (THREADS: default the processors)
#include <dirent.h>
#include <fcntl.h>
#include <liburing.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t kListingBuffer = 32 * 1024;
constexpr size_t kSlice = 512;  // entries of a large folder whose status one task reads
constexpr size_t kFirstPage = 4096;

// An open folder whose entries are being examined; closed when the last slice is done.
struct TFolder {
    int fd = -1;
    std::string path;               // with --read only
    std::vector<char> names;        // NUL-terminated names, one after another
    std::vector<uint32_t> offsets;  // of the entries to examine
    std::vector<uint8_t> types;     // d_type of each
    std::atomic<size_t> slicesLeft{0};
    ~TFolder() {
        if (fd >= 0) close(fd);
    }
};

// How many files have each size: open addressing over atomics, so that the walk's threads
// count without a lock. Keys are size + 1 (0: a free slot).
class TSizeCounts {
public:
    explicit TSizeCounts(size_t slots) : mask_(slots - 1), keys_(slots), counts_(slots) {}
    void Add(uint64_t size) {
        for (size_t i = Slot(size);; i = (i + 1) & mask_) {
            uint64_t key = keys_[i].load(std::memory_order_relaxed);
            if (key == 0 && keys_[i].compare_exchange_strong(key, size + 1)) {
                key = size + 1;
                // A table that filled up would be searched for a free slot for ever.
                if (used_.fetch_add(1, std::memory_order_relaxed) + 1 > mask_ / 2) {
                    std::fprintf(stderr, "floor_walk: more distinct sizes than %zu\n", mask_ / 2);
                    std::exit(1);
                }
            }
            if (key == size + 1) {
                counts_[i].fetch_add(1, std::memory_order_relaxed);
                return;
            }
        }
    }
    bool Shared(uint64_t size) const {
        for (size_t i = Slot(size);; i = (i + 1) & mask_) {
            const uint64_t key = keys_[i].load(std::memory_order_relaxed);
            if (key == size + 1) return counts_[i].load(std::memory_order_relaxed) > 1;
            if (key == 0) return false;
        }
    }

private:
    size_t Slot(uint64_t size) const { return (size * 0x9E3779B97F4A7C15ull >> 20) & mask_; }
    const size_t mask_;
    std::vector<std::atomic<uint64_t>> keys_;
    std::vector<std::atomic<uint32_t>> counts_;
    std::atomic<size_t> used_{0};
};

// A folder with files to read: a descriptor of its own while the open-file limit allows,
// else its path, opened again for the read.
struct TReadFolder {
    int fd = -1;
    std::string path;
};

// A regular file for the read: its folder, the name's offset in its thread's names, its size.
struct TFileToRead {
    const TReadFolder* folder;
    uint32_t name;
    uint64_t size;
};

// What one walking thread kept for the read.
struct TKept {
    std::deque<TReadFolder> folders;  // do not move
    std::vector<char> names;
    std::vector<TFileToRead> files;
};

struct TWork {
    std::shared_ptr<TFolder> folder;  // a slice of this folder's entries, or
    size_t begin = 0, end = 0;
    int parentFd = -1;  // a folder to open relative to parentFd (kept by parent)
    std::shared_ptr<TFolder> parent;
    std::string name;
};

class TFloorWalk {
public:
    // read: keep every regular file for ReadShared; the table of sizes has room for the
    // distinct sizes of a tree of a million files (at most half full).
    // folderBudget: how many folders may keep a descriptor for the read (the walk needs the
    // rest of the open-file limit).
    TFloorWalk(size_t threads, bool read, size_t folderBudget)
        : threads_(threads), read_(read), folderBudget_(folderBudget) {
        if (read) sizes_ = std::make_unique<TSizeCounts>(size_t(1) << 21);
    }

    void Run(const char* root) {
        const int fd = open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            std::perror(root);
            std::exit(1);
        }
        auto folder = std::make_shared<TFolder>();
        folder->fd = fd;
        if (read_) folder->path = root;
        List(folder);
        std::vector<std::thread> pool;
        for (size_t i = 1; i < threads_; ++i) pool.emplace_back([this] { Work(); });
        Work();
        for (std::thread& t : pool) t.join();
    }

    // Reads the first page of every file whose size is shared, in slices of each thread's
    // list that the threads take in turn.
    void ReadShared(bool plain) {
        constexpr size_t kReadSlice = 256;
        struct TSlice {
            const TKept* kept;
            size_t begin, end;
        };
        std::vector<TSlice> slices;
        for (const auto& kept : kept_) {
            for (size_t at = 0; at < kept->files.size(); at += kReadSlice)
                slices.push_back({kept.get(), at, std::min(kept->files.size(), at + kReadSlice)});
        }
        std::atomic<size_t> next{0};
        auto plainReader = [&] {
            std::unique_ptr<char[]> page(new char[kFirstPage]);
            uint64_t done = 0, failed = 0;
            for (size_t s = next++; s < slices.size(); s = next++) {
                const TSlice& slice = slices[s];
                for (size_t i = slice.begin; i < slice.end; ++i) {
                    const TFileToRead& file = slice.kept->files[i];
                    if (!sizes_->Shared(file.size)) continue;
                    const int folderFd =
                        file.folder->fd >= 0
                            ? file.folder->fd
                            : open(file.folder->path.c_str(),
                                   O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
                    const int fd = openat(folderFd, slice.kept->names.data() + file.name,
                                          O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
                    if (fd < 0 || pread(fd, page.get(), kFirstPage, 0) < 0) ++failed;
                    if (fd >= 0) close(fd);
                    if (file.folder->fd < 0 && folderFd >= 0) close(folderFd);
                    ++done;
                }
            }
            filesRead.fetch_add(done, std::memory_order_relaxed);
            failures.fetch_add(failed, std::memory_order_relaxed);
        };
        if (plain) {
            std::vector<std::thread> pool;
            for (size_t i = 1; i < threads_; ++i) pool.emplace_back(plainReader);
            plainReader();
            for (std::thread& t : pool) t.join();
            return;
        }
        auto reader = [&] {
            constexpr unsigned kBatch = 64;
            io_uring ring;
            io_uring_params params{};
            params.flags =
                IORING_SETUP_SUBMIT_ALL | IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN;
            if (io_uring_queue_init_params(4 * kBatch, &ring, &params) != 0 ||
                io_uring_register_files_sparse(&ring, kBatch) != 0) {
                std::fprintf(stderr, "no io_uring ring\n");
                std::exit(1);
            }
            std::unique_ptr<char[]> pages(new char[kBatch * kFirstPage]);
            uint64_t done = 0, failed = 0;
            std::vector<int> ownFolders;
            for (size_t s = next++; s < slices.size(); s = next++) {
                const TSlice& slice = slices[s];
                const TReadFolder* current = nullptr;
                int folderFd = -1;
                unsigned queued = 0;
                auto submit = [&] {
                    if (queued == 0) return;
                    io_uring_submit_and_wait(&ring, 3 * queued);
                    unsigned head, seen = 0;
                    io_uring_cqe* cqe;
                    io_uring_for_each_cqe(&ring, head, cqe) {
                        if (cqe->user_data == 1 && cqe->res < 0) ++failed;
                        ++seen;
                    }
                    io_uring_cq_advance(&ring, seen);
                    done += queued;
                    queued = 0;
                    // A folder opened by its path is opened again for the next submission.
                    if (!ownFolders.empty()) current = nullptr;
                    for (int fd : ownFolders) close(fd);
                    ownFolders.clear();
                };
                for (size_t i = slice.begin; i < slice.end; ++i) {
                    const TFileToRead& file = slice.kept->files[i];
                    if (!sizes_->Shared(file.size)) continue;
                    if (file.folder != current) {
                        current = file.folder;
                        folderFd = current->fd;
                        if (folderFd < 0) {
                            folderFd = open(current->path.c_str(),
                                            O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
                            ownFolders.push_back(folderFd);
                        }
                    }
                    io_uring_sqe* sqe = io_uring_get_sqe(&ring);
                    io_uring_prep_openat_direct(sqe, folderFd, slice.kept->names.data() + file.name,
                                                O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0,
                                                queued);
                    sqe->flags |= IOSQE_IO_LINK;
                    sqe->user_data = 0;
                    sqe = io_uring_get_sqe(&ring);
                    io_uring_prep_read(sqe, int(queued), pages.get() + queued * kFirstPage,
                                       kFirstPage, 0);
                    sqe->flags |= IOSQE_FIXED_FILE | IOSQE_IO_HARDLINK;
                    sqe->user_data = 1;
                    sqe = io_uring_get_sqe(&ring);
                    io_uring_prep_close_direct(sqe, queued);
                    sqe->user_data = 2;
                    if (++queued == kBatch) submit();
                }
                submit();
            }
            io_uring_queue_exit(&ring);
            filesRead.fetch_add(done, std::memory_order_relaxed);
            failures.fetch_add(failed, std::memory_order_relaxed);
        };
        std::vector<std::thread> pool;
        for (size_t i = 1; i < threads_; ++i) pool.emplace_back(reader);
        reader();
        for (std::thread& t : pool) t.join();
    }

    std::atomic<uint64_t> files{0}, folders{0}, others{0}, bytes{0}, failures{0}, filesRead{0};

private:
    void Push(TWork work) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(work));
        }
        ready_.notify_one();
    }

    void Work() {
        for (;;) {
            TWork work;
            {
                std::unique_lock lock(mutex_);
                ++idle_;
                if (idle_ == threads_ && queue_.empty()) {
                    done_ = true;
                    ready_.notify_all();
                    return;
                }
                ready_.wait(lock, [&] { return done_ || !queue_.empty(); });
                if (done_) return;
                --idle_;
                work = std::move(queue_.back());  // depth first: the newest work
                queue_.pop_back();
            }
            if (work.folder) {
                Examine(work.folder, work.begin, work.end);
            } else {
                const int fd = openat(work.parentFd, work.name.c_str(),
                                      O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
                std::string path;
                if (read_ && fd >= 0) path = work.parent->path + '/' + work.name;
                work.parent.reset();  // the parent's descriptor may close now
                if (fd < 0) {
                    failures.fetch_add(1, std::memory_order_relaxed);
                    continue;
                }
                auto folder = std::make_shared<TFolder>();
                folder->fd = fd;
                folder->path = std::move(path);
                List(folder);
            }
        }
    }

    // Reads the folder's entries, then examines them: here when few, else in slices.
    void List(const std::shared_ptr<TFolder>& folder) {
        folders.fetch_add(1, std::memory_order_relaxed);
        thread_local std::unique_ptr<char[]> buffer(new char[kListingBuffer]);
        for (;;) {
            const ssize_t n = getdents64(folder->fd, buffer.get(), kListingBuffer);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* entry = reinterpret_cast<const dirent64*>(buffer.get() + at);
                at += entry->d_reclen;
                const char* name = entry->d_name;
                if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                    continue;
                folder->offsets.push_back(uint32_t(folder->names.size()));
                folder->types.push_back(entry->d_type);
                folder->names.insert(folder->names.end(), name, name + std::strlen(name) + 1);
            }
        }
        const size_t count = folder->offsets.size();
        if (count <= 2 * kSlice) {
            Examine(folder, 0, count);
            return;
        }
        const size_t slices = (count + kSlice - 1) / kSlice;
        folder->slicesLeft.store(slices);
        for (size_t s = 1; s < slices; ++s) {
            TWork work;
            work.folder = folder;
            work.begin = s * kSlice;
            work.end = std::min(count, (s + 1) * kSlice);
            Push(std::move(work));
        }
        Examine(folder, 0, kSlice);
    }

    void Examine(const std::shared_ptr<TFolder>& folder, size_t begin, size_t end) {
        TKept* kept = read_ ? &KeptHere() : nullptr;
        const TReadFolder* readFolder = nullptr;
        for (size_t i = begin; i < end; ++i) {
            const char* name = folder->names.data() + folder->offsets[i];
            struct statx st;
            if (statx(folder->fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                      STATX_TYPE | STATX_MODE | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_CTIME,
                      &st) != 0) {
                failures.fetch_add(1, std::memory_order_relaxed);
                continue;
            }
            if (S_ISREG(st.stx_mode)) {
                files.fetch_add(1, std::memory_order_relaxed);
                bytes.fetch_add(st.stx_size, std::memory_order_relaxed);
                if (kept != nullptr) {
                    if (readFolder == nullptr) readFolder = &KeepFolder(*kept, *folder);
                    const char* end = name + std::strlen(name) + 1;
                    kept->files.push_back(
                        TFileToRead{readFolder, uint32_t(kept->names.size()), st.stx_size});
                    kept->names.insert(kept->names.end(), name, end);
                    sizes_->Add(st.stx_size);
                }
            } else if (S_ISDIR(st.stx_mode)) {
                TWork work;
                work.parentFd = folder->fd;
                work.parent = folder;
                work.name = name;
                Push(std::move(work));
            } else {
                others.fetch_add(1, std::memory_order_relaxed);
            }
        }
    }

    // The folder for its files' reads: a descriptor of its own while there are enough.
    TReadFolder& KeepFolder(TKept& kept, const TFolder& folder) {
        TReadFolder& kept_folder = kept.folders.emplace_back();
        if (heldFolders_.fetch_add(1, std::memory_order_relaxed) < folderBudget_) {
            kept_folder.fd = fcntl(folder.fd, F_DUPFD_CLOEXEC, 0);
        }
        if (kept_folder.fd < 0) kept_folder.path = folder.path;
        return kept_folder;
    }

    // This thread's files to read, in a list of its own (no lock while the walk runs).
    TKept& KeptHere() {
        thread_local TKept* mine = nullptr;
        if (mine == nullptr) {
            std::lock_guard lock(mutex_);
            kept_.push_back(std::make_unique<TKept>());
            mine = kept_.back().get();
        }
        return *mine;
    }

    const size_t threads_;
    const bool read_;
    std::unique_ptr<TSizeCounts> sizes_;
    std::vector<std::unique_ptr<TKept>> kept_;
    const size_t folderBudget_;
    std::atomic<size_t> heldFolders_{0};
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<TWork> queue_;
    size_t idle_ = 0;
    bool done_ = false;
};

size_t UsableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return size_t(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

int main(int argc, char** argv) {
    size_t threads = UsableProcessors();
    int arg = 1;
    if (arg + 1 < argc && std::strcmp(argv[arg], "-j") == 0) {
        threads = std::max(1, std::atoi(argv[arg + 1]));
        arg += 2;
    }
    bool read = false, plain = false;
    size_t folderBudget = 0;
    if (arg + 1 < argc && std::strcmp(argv[arg], "--read") == 0) {
        read = true;
        ++arg;
        if (arg + 1 < argc && std::strcmp(argv[arg], "--plain") == 0) {
            plain = true;
            ++arg;
        }
    }
    if (arg + 1 != argc) {
        std::fprintf(stderr, "usage: floor_walk [-j THREADS] [--read [--plain]] TREE\n");
        return 2;
    }
    if (read) {
        // Every folder with files stays open until the read: as many descriptors as may be had
        // (a million where the user may raise the hard limit, as root may).
        rlimit limit{};
        if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
            const rlimit wanted{std::max<rlim_t>(limit.rlim_max, 1 << 20),
                                std::max<rlim_t>(limit.rlim_max, 1 << 20)};
            if (setrlimit(RLIMIT_NOFILE, &wanted) != 0) {
                limit.rlim_cur = limit.rlim_max;
                setrlimit(RLIMIT_NOFILE, &limit);
            }
        }
        if (getrlimit(RLIMIT_NOFILE, &limit) == 0) folderBudget = size_t(limit.rlim_cur / 2);
    }
    TFloorWalk walk(threads, read, folderBudget);
    walk.Run(argv[arg]);
    if (read) walk.ReadShared(plain);
    std::printf("%llu files, %llu folders, %llu others, %llu bytes, %llu read, %llu failures\n",
                static_cast<unsigned long long>(walk.files.load()),
                static_cast<unsigned long long>(walk.folders.load()),
                static_cast<unsigned long long>(walk.others.load()),
                static_cast<unsigned long long>(walk.bytes.load()),
                static_cast<unsigned long long>(walk.filesRead.load()),
                static_cast<unsigned long long>(walk.failures.load()));
    return 0;
}
