// SPDX-License-Identifier: MIT
// The floor of any search that must look at every entry of a tree: a parallel walk that lists
// every folder (getdents64) and reads every entry's status (statx relative to its folder), and
// does nothing else. Folders are opened relative to their parent, large folders have their
// entries' status read in slices by several threads, symbolic links are not followed, and no
// path is ever built. Prints the counts; the benchmarks time it beside twinfold-cli.
//
// Build: c++ -O2 -std=c++20 -pthread bench/floor_walk.cpp -o floor_walk
// Usage: floor_walk [-j THREADS] TREE   (THREADS: default the processors it may run on)
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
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

// An open folder whose entries are being examined; closed when the last slice is done.
struct TFolder {
    int fd = -1;
    std::vector<char> names;        // NUL-terminated names, one after another
    std::vector<uint32_t> offsets;  // of the entries to examine
    std::vector<uint8_t> types;     // d_type of each
    std::atomic<size_t> slicesLeft{0};
    ~TFolder() {
        if (fd >= 0) close(fd);
    }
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
    explicit TFloorWalk(size_t threads) : threads_(threads) {}

    void Run(const char* root) {
        const int fd = open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            std::perror(root);
            std::exit(1);
        }
        auto folder = std::make_shared<TFolder>();
        folder->fd = fd;
        List(folder);
        std::vector<std::thread> pool;
        for (size_t i = 1; i < threads_; ++i) pool.emplace_back([this] { Work(); });
        Work();
        for (std::thread& t : pool) t.join();
    }

    std::atomic<uint64_t> files{0}, folders{0}, others{0}, bytes{0}, failures{0};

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
                work.parent.reset();  // the parent's descriptor may close now
                if (fd < 0) {
                    failures.fetch_add(1, std::memory_order_relaxed);
                    continue;
                }
                auto folder = std::make_shared<TFolder>();
                folder->fd = fd;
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

    const size_t threads_;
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
    if (arg + 1 != argc) {
        std::fprintf(stderr, "usage: floor_walk [-j THREADS] TREE\n");
        return 2;
    }
    TFloorWalk walk(threads);
    walk.Run(argv[arg]);
    std::printf("%llu files, %llu folders, %llu others, %llu bytes, %llu failures\n",
                static_cast<unsigned long long>(walk.files.load()),
                static_cast<unsigned long long>(walk.folders.load()),
                static_cast<unsigned long long>(walk.others.load()),
                static_cast<unsigned long long>(walk.bytes.load()),
                static_cast<unsigned long long>(walk.failures.load()));
    return 0;
}
