// SPDX-License-Identifier: MIT
// Measures the search's walk on a real tree: how long the walk (and the ordering of the list)
// takes, how soon a stop during the walk ends the search, and whether a pause holds it still.
// Usage: walk_bench TREE   (build with -DTWINFOLD_UI_BENCH=ON)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "bench_files.h"
#include "engine/search_thread.h"

using namespace twinfold;
using namespace twinfold::bench;

namespace {

using TClock = std::chrono::steady_clock;

std::unique_ptr<TSearchThread> NewSearch(const std::string& tree, TSearchEvents events = {}) {
    TSearchRequest request;
    request.Places = {tree};
    auto search = std::make_unique<TSearchThread>(std::move(request));
    search->SetEvents(std::move(events));
    TSearchThread* raw = search.get();
    search->SetOnTerminate([raw](TThread&) { raw->MarkFinished(); });
    return search;
}

// Runs the main-thread queue until the search has ended.
void RunToEnd(TSearchThread& search) {
    while (!search.ExecuteReturned()) CheckSynchronizeWait(5);
    search.WaitFor();
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::string tree = FolderArgument(argc, argv, "walk_bench TREE");

    // The walk: from the start to the first pair announced, which comes when the list is in
    // order and the comparison begins.
    double walkMs = 0, walkOnlyMs = 0;
    uint64_t files = 0, folders = 0;
    {
        TClock::time_point start;
        TSearchEvents events;
        events.Compare = [&](TSearchThread& sender, const std::string&, const std::string&) {
            if (walkMs == 0) {
                walkMs = Milliseconds(TClock::now() - start);
                files = sender.FilesFound();
                folders = sender.FoldersWalked();
            }
            sender.Terminate();
        };
        auto search = NewSearch(tree, std::move(events));
        start = TClock::now();
        search->Resume();
        // The walk alone ends when the number of folders walked stops growing.
        uint64_t lastFolders = 0;
        while (!search->ExecuteReturned()) {
            CheckSynchronizeWait(2);
            if (walkMs == 0 && search->FoldersWalked() != lastFolders) {
                lastFolders = search->FoldersWalked();
                walkOnlyMs = Milliseconds(TClock::now() - start);
            }
        }
        search->WaitFor();
    }
    std::printf("walk                    %.0f ms (%llu files, %llu folders)\n", walkOnlyMs,
                (unsigned long long)files, (unsigned long long)folders);
    std::printf("walk and order          %.0f ms\n", walkMs);

    // Stops at several moments of the walk.
    double worstStop = 0;
    for (double fraction : {0.1, 0.3, 0.5, 0.7, 0.9}) {
        auto search = NewSearch(tree);
        search->Resume();
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(walkMs * fraction));
        const uint64_t found = search->FilesFound();
        const auto stop = TClock::now();
        search->Terminate();
        RunToEnd(*search);
        const double ms = Milliseconds(TClock::now() - stop);
        worstStop = std::max(worstStop, ms);
        std::printf("stop at %3.0f %% of the walk  %6.1f ms to end (%llu files found by then)\n",
                    fraction * 100, ms, (unsigned long long)found);
    }
    std::printf("longest stop            %.1f ms\n", worstStop);

    // A pause in the middle of the walk: nothing is listed or walked while it lasts.
    {
        auto search = NewSearch(tree);
        search->Resume();
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(walkMs * 0.4));
        search->Pause();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const uint64_t listed = search->FoldersListed(), found = search->FilesFound();
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        const bool still = listed == search->FoldersListed() && found == search->FilesFound();
        search->Continue();
        search->Terminate();
        RunToEnd(*search);
        std::printf("pause holds the walk    %s (%llu folders listed)\n", still ? "yes" : "NO",
                    (unsigned long long)listed);
    }
    return 0;
}
