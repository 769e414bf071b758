// SPDX-License-Identifier: MIT
// The deletion worker against another program and against the clock.
//
//   removal_bench race DATA_DIR [FILES] [RUNS] [delete|trash] [FOLDERS]
//     FILES marked files (default 5,000) in one folder (or spread over FOLDERS, which lanes
//     remove side by side) and as many unmarked ones in another; a second thread swaps the
//     next marked file the worker will take (after the last one reported, in its folder) with
//     its unmarked partner (renameat2 RENAME_EXCHANGE), again and again, while the worker
//     removes the marked ones. Prints, per run, how many unmarked files were removed or trashed
//     (goal 0).
//   removal_bench cost DATA_DIR [FILES] [RUNS] [delete|trash]
//     FILES files (default 100,000) in folders of 1,000; times the worker removing all of them
//     (no notifications, as a run without a window listening), and `find -delete` on a tree of
//     the same shape. Prints each run's times (the worker's also as CPU time of all threads)
//     and the medians. trash: the worker moves them to a trash below DATA_DIR/cost-home/ (on
//     a memory-backed mount there is none).
//
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench_files.h"
#include "operations/operation_worker.h"
#include "platform/file_time.h"
#include "platform/program_folder.h"

using namespace twinfold;
using twinfold::bench::WriteFile;

namespace {

TFileIdentity IdentityOf(const std::string& path) {
    struct stat file {
    }, folder{};
    const std::string dir = path.substr(0, path.rfind('/') + 1);
    if (stat(path.c_str(), &file) != 0 || stat(dir.c_str(), &folder) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    TFileIdentity identity;
    identity.Device = file.st_dev;
    identity.Inode = file.st_ino;
    identity.Size = file.st_size;
    identity.LastWrite = FileTimeFromTimespec(file.st_mtim);
    identity.StatusChange = FileTimeFromTimespec(file.st_ctim);
    identity.FolderDevice = folder.st_dev;
    identity.FolderInode = folder.st_ino;
    return identity;
}

void Run(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

std::set<std::string> ContentsIn(const std::string& folder) {
    std::set<std::string> contents;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return contents;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_type != DT_REG) continue;
        char buffer[64];
        const int fd = open((folder + entry->d_name).c_str(), O_RDONLY | O_CLOEXEC);
        const ssize_t n = fd >= 0 ? read(fd, buffer, sizeof buffer) : 0;
        if (fd >= 0) close(fd);
        if (n > 0) contents.insert(std::string(buffer, size_t(n)));
    }
    closedir(dir);
    return contents;
}

// User and system time of all the process's threads.
double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The contents of the regular files in the folder and in the folders directly below it.
std::set<std::string> ContentsBelow(const std::string& folder) {
    std::set<std::string> contents = ContentsIn(folder);
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return contents;
    while (dirent* entry = readdir(dir))
        if (entry->d_type == DT_DIR && entry->d_name[0] != '.')
            for (const std::string& content : ContentsIn(folder + entry->d_name + "/"))
                contents.insert(content);
    closedir(dir);
    return contents;
}

int Race(const std::string& data, int files, int runs, TOperation kind, int folders) {
    const std::string home = data + "/race-home/";
    Run("rm -rf '" + home + "' && mkdir -p '" + home + "'");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "data").c_str(), 1);
    int total = 0;
    for (int run = 0; run < runs; ++run) {
        const std::string root = data + "/race/";
        Run("rm -rf '" + root + "' && mkdir -p '" + root + "marked' '" + root + "unmarked' '" +
            root + "program'");
        SetProgramFolderForTesting(root + "program/");
        // In several folders, the files of each folder one after another, as lanes take them.
        const int perFolder = (files + folders - 1) / folders;
        const auto marked = [&](int i) {
            return folders == 1 ? root + "marked/m" + std::to_string(i)
                                : root + "marked/d" + std::to_string(i / perFolder) + "/m" +
                                      std::to_string(i);
        };
        TOperationRequest request;
        request.Kind = kind;
        for (int i = 0; i < files; ++i) {
            const std::string m = marked(i);
            if (folders > 1 && i % perFolder == 0) mkdir(m.substr(0, m.rfind('/')).c_str(), 0755);
            WriteFile(m, "marked " + std::to_string(i));
            WriteFile(root + "unmarked/u" + std::to_string(i), "unmarked " + std::to_string(i));
            request.Files.push_back({m, "", IdentityOf(m)});
        }
        std::atomic<int> next{0};
        std::atomic<bool> done{false};
        // The next file of the folder of the last attempt reported: the one its lane takes next.
        request.OnFileProcessed = [&](const std::string& name, bool) {
            next = std::atoi(name.c_str() + name.rfind("/m") + 2) + 1;
        };
        TOperationWorker op(std::move(request));
        std::thread swapper([&] {
            while (!done.load()) {
                const int i = next.load();
                if (i >= files) break;
                const std::string m = marked(i);
                const std::string u = root + "unmarked/u" + std::to_string(i);
                renameat2(AT_FDCWD, m.c_str(), AT_FDCWD, u.c_str(), RENAME_EXCHANGE);
            }
        });
        op.Resume();
        op.WaitFor();
        done = true;
        swapper.join();

        std::set<std::string> kept = ContentsBelow(root + "marked/");
        for (const std::string& content : ContentsIn(root + "unmarked/")) kept.insert(content);
        int lost = 0;
        for (int i = 0; i < files; ++i)
            if (!kept.count("unmarked " + std::to_string(i))) ++lost;
        std::printf("run %d: %d unmarked files %s, %d of %d marked files removed\n", run + 1, lost,
                    kind == TOperation::Trash ? "trashed" : "removed", op.Result().DoneCount,
                    files);
        std::fflush(stdout);
        total += lost;
        SetProgramFolderForTesting("");
        Run("rm -rf '" + home + "data/Trash'");
    }
    std::printf("total: %d unmarked files %s in %d runs\n", total,
                kind == TOperation::Trash ? "trashed" : "removed", runs);
    return 0;
}

void MakeTree(const std::string& root, int files, std::vector<std::string>* paths) {
    Run("rm -rf '" + root + "' && mkdir -p '" + root + "'");
    for (int i = 0; i < files; ++i) {
        const std::string folder = root + "d" + std::to_string(i / 1000) + "/";
        if (i % 1000 == 0) mkdir(folder.c_str(), 0755);
        const std::string path = folder + "f" + std::to_string(i);
        WriteFile(path, "content " + std::to_string(i));
        if (paths) paths->push_back(path);
    }
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int Cost(const std::string& data, int files, int runs, TOperation kind) {
    const std::string home = data + "/cost-home/";
    if (kind == TOperation::Trash) {
        Run("rm -rf '" + home + "' && mkdir -p '" + home + "'");
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "data").c_str(), 1);
    }
    std::vector<double> worker, workerCpu, find;
    for (int run = 0; run < runs; ++run) {
        const std::string root = data + "/cost/";
        std::vector<std::string> paths;
        MakeTree(root + "tree/", files, &paths);
        Run("mkdir -p '" + root + "program'");
        SetProgramFolderForTesting(root + "program/");
        TOperationRequest request;
        request.Kind = kind;
        for (const std::string& path : paths)
            request.Files.push_back({path, "    info", IdentityOf(path)});
        TOperationWorker op(std::move(request));
        Run("sync");
        const double cpuStart = ProcessCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        op.Resume();
        op.WaitFor();
        worker.push_back(Seconds(start));
        workerCpu.push_back(ProcessCpuSeconds() - cpuStart);
        if (op.Result().DoneCount != files) {
            std::fprintf(stderr, "only %d of %d removed\n", op.Result().DoneCount, files);
            return 1;
        }
        SetProgramFolderForTesting("");
        if (kind == TOperation::Trash) Run("rm -rf '" + home + "data/Trash'");

        MakeTree(root + "tree/", files, nullptr);
        Run("sync");
        const auto findStart = std::chrono::steady_clock::now();
        Run("find '" + root + "tree/' -type f -delete");
        find.push_back(Seconds(findStart));
        std::printf("run %d: worker %.3f s (CPU %.3f s), find -delete %.3f s\n", run + 1,
                    worker.back(), workerCpu.back(), find.back());
        std::fflush(stdout);
    }
    std::printf("median: worker %.3f s (CPU %.3f s), find -delete %.3f s (%.2f x)\n",
                Median(worker), Median(workerCpu), Median(find), Median(worker) / Median(find));
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: removal_bench race DATA_DIR [FILES] [RUNS] [delete|trash] [FOLDERS]\n"
                     "       removal_bench cost DATA_DIR [FILES] [RUNS] [delete|trash]\n");
        return 2;
    }
    const std::string mode = argv[1], data = argv[2];
    const TOperation kind =
        argc > 5 && std::strcmp(argv[5], "trash") == 0 ? TOperation::Trash : TOperation::Delete;
    if (mode == "race")
        return Race(data, argc > 3 ? std::atoi(argv[3]) : 5000, argc > 4 ? std::atoi(argv[4]) : 10,
                    kind, argc > 6 ? std::max(1, std::atoi(argv[6])) : 1);
    if (mode == "cost")
        return Cost(data, argc > 3 ? std::atoi(argv[3]) : 100000, argc > 4 ? std::atoi(argv[4]) : 5,
                    kind);
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
}
