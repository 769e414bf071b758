// SPDX-License-Identifier: MIT
// Times whole searches of one tree in one process with chosen read sizes, to measure the
// comparison's first read, chunk growth and step memory against each other.
// Usage: compare_bench TREE [--probe B] [--largest B] [--step B] [--parallel B] [--piece B]
//        [--runs N]
//        [--cold]   (build with -DTWINFOLD_COMPARE_BENCH=ON; --cold drops the page cache
//        before each run, which needs root)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench_files.h"
#include "engine/search_thread.h"
#include "platform/open_file_limit.h"
#include "platform/thread.h"

using namespace twinfold;
using namespace twinfold::bench;

namespace {

bool DropCaches() {
    sync();
    std::ofstream drop("/proc/sys/vm/drop_caches");
    drop << "3\n";
    return bool(drop.flush());
}

}  // namespace

int main(int argc, char** argv) {
    RaiseOpenFileLimit();
    const std::string tree =
        FolderArgument(argc, argv,
                       "compare_bench TREE [--probe B] [--largest B] [--step B] "
                       "[--parallel B] [--runs N] [--cold]");
    TReadSizes sizes;
    int runs = 5;
    bool cold = false;
    bool announce = false;  // as the window: a compare handler, at most one call per 50 ms
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        auto value = [&] { return i + 1 < argc ? std::strtoull(argv[++i], nullptr, 0) : 0; };
        if (option == "--probe")
            sizes.Probe = value();
        else if (option == "--largest")
            sizes.LargestChunk = value();
        else if (option == "--step")
            sizes.StepMemory = value();
        else if (option == "--parallel")
            sizes.ParallelStep = value();
        else if (option == "--piece")
            sizes.Piece = value();
        else if (option == "--runs")
            runs = int(value());
        else if (option == "--announce")
            announce = true;
        else if (option == "--cold")
            cold = true;
    }
    std::vector<double> seconds;
    uint64_t bytes = 0, groups = 0;
    for (int run = 0; run < runs + (cold ? 0 : 1); ++run) {
        if (cold && !DropCaches()) {
            std::fprintf(stderr, "cannot drop the page cache\n");
            return 1;
        }
        TSearchRequest request;
        request.Places = {tree};
        request.CompareSizes = sizes;
        if (announce) request.ProgressInterval = 50;
        TSearchThread search(std::move(request));
        if (announce) {
            TSearchEvents events;
            events.Compare = [](TSearchThread&, const std::string&, const std::string&) {};
            search.SetEvents(std::move(events));
        }
        search.SetOnTerminate([&search](TThread&) { search.MarkFinished(); });
        const auto start = std::chrono::steady_clock::now();
        search.Resume();
        while (!search.ExecuteReturned()) CheckSynchronizeWait(100);
        search.WaitFor();
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (std::getenv("BENCH_VERBOSE")) std::fprintf(stderr, "run %d: %.4f s\n", run, elapsed);
        if (!cold && run == 0) continue;  // the warm-up
        seconds.push_back(elapsed);
        bytes = search.BytesCompared();
        groups = 0;
        int32_t last = 0;
        for (const TFileRecord* item : search.FileList().LockList()) {
            if (item->Group > last) last = item->Group;
        }
        groups = uint64_t(last);
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf(
        "probe %zu largest %zu step %zu parallel %zu piece %zu%s: median %.4f s (min %.4f, "
        "max %.4f), %llu bytes compared, %llu groups\n",
        sizes.Probe, sizes.LargestChunk, sizes.StepMemory, sizes.ParallelStep, sizes.Piece,
        cold ? " cold" : "", seconds[seconds.size() / 2], seconds.front(), seconds.back(),
        static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(groups));
    return 0;
}
