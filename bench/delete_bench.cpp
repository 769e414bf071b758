// SPDX-License-Identifier: MIT
// Measures acting on a large result in the real window, offscreen: "Save to list" of every
// row, as text and as JSON, and "Delete files" of every second row from the click to the
// completion text, with the longest event-loop stall meanwhile, against
// `find DIR -type f -delete` on a tree of the same files.
// Usage: delete_bench DATA_DIR [GROUPS]   (build with -DTWINFOLD_UI_BENCH=ON)
// GROUPS pairs of identical files (default 100,000: 200,000 rows, 100,000 deleted).
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_files.h"
#include "operations/operation_worker.h"
#include "platform/program_folder.h"
#include "ui/main_window/main_thread_wakeup.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/settings_location.h"
#include "ui/results/results_view.h"
#include "window_bench.h"

using namespace twinfold;
using namespace twinfold::bench;

namespace {

double CpuMs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::string data = FolderArgument(argc, argv, "delete_bench DATA_DIR [GROUPS]");
    const int groups = argc > 2 ? std::atoi(argv[2]) : 100000;
    const std::string root = data + "delete-bench/";
    const std::string treeA = root + "a/", treeB = root + "b/", program = root + "program/";
    RemoveTree(root);
    mkdir(root.c_str(), 0755);
    mkdir(program.c_str(), 0755);
    MakeTree(treeA, groups);

    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    InstallMainThreadWakeup();
    SetIniFileNameForTesting(program + "Twinfold.ini");
    SetProgramFolderForTesting(program);  // the deletion log goes there

    auto ownDialogs = std::make_unique<TBenchDialogs>(treeA, root + "list.txt");
    TBenchDialogs* dialogs = ownDialogs.get();
    TMainWindow form(std::move(ownDialogs));
    form.show();
    form.AddSearchPlace();
    form.OnStartOrStopSearch();
    RunEventsUntil([&] { return !form.SearchRunning(); });
    TResultsView* view = form.ResultsView();
    const int rows = view->Items().Count();

    // Save to list: every row marked.
    form.OnMarkAll();
    auto start = std::chrono::steady_clock::now();
    form.OnSaveList();
    const double saveMs = Milliseconds(std::chrono::steady_clock::now() - start);
    struct stat listStatus {};
    stat((root + "list.txt").c_str(), &listStatus);
    // The same as JSON: every row of every group, with its size, time, CRC and mark.
    dialogs->SetList(root + "list.json");
    start = std::chrono::steady_clock::now();
    form.OnSaveList();
    const double jsonMs = Milliseconds(std::chrono::steady_clock::now() - start);
    struct stat jsonStatus {};
    stat((root + "list.json").c_str(), &jsonStatus);

    // The same files as those to be deleted, in a tree of their own, for find.
    form.OnUnmarkAll();
    form.MarkBy(MarkDuplicates);
    std::vector<TFileRequest> requests;
    view->GetMarkedFiles(requests);
    mkdir(treeB.c_str(), 0755);
    for (const TFileRequest& request : requests) {
        const std::string relative = request.Path.substr(treeA.size());
        const std::string folder = treeB + relative.substr(0, relative.find('/'));
        mkdir(folder.c_str(), 0755);
        WriteFile(treeB + relative, "content of a group\n");
    }
    sync();
    start = std::chrono::steady_clock::now();
    const int findStatus = std::system(("find '" + treeB + "' -type f -delete").c_str());
    const double findMs = Milliseconds(std::chrono::steady_clock::now() - start);

    // ORDER=size: the groups ordered by size, so that every batch of rows that leaves is
    // ordered again.
    if (const char* order = std::getenv("ORDER"); order != nullptr && std::string(order) == "size")
        view->SetGroupOrder(TGroupOrder::Size, true);
    TStallMeter stalls(&form);
    QLabel* status = form.findChild<QLabel*>("sbStatus");
    stalls.Start();
    const double mainCpu = CpuMs(CLOCK_THREAD_CPUTIME_ID), allCpu = CpuMs(CLOCK_PROCESS_CPUTIME_ID);
    start = std::chrono::steady_clock::now();
    form.ActOnMarked(TOperation::Delete);
    RunEventsUntil([&] { return !form.OperationRunning(); });
    const double deleteMs = Milliseconds(std::chrono::steady_clock::now() - start);
    const double mainCpuMs = CpuMs(CLOCK_THREAD_CPUTIME_ID) - mainCpu;
    const double otherCpuMs = CpuMs(CLOCK_PROCESS_CPUTIME_ID) - allCpu - mainCpuMs;
    stalls.Stop();
    const TOperationWorker* deletion = form.OperationWorker();

    std::printf("groups                      %d\n", groups);
    std::printf("result rows                 %d\n", rows);
    std::printf("save to list, %d rows   %.0f ms (%lld bytes)\n", rows, saveMs,
                (long long)listStatus.st_size);
    std::printf("save as JSON, %d rows   %.0f ms (%lld bytes)\n", rows, jsonMs,
                (long long)jsonStatus.st_size);
    std::printf("find -type f -delete        %.0f ms (%zu files, status %d)\n", findMs,
                requests.size(), findStatus);
    std::printf("delete files, click to end  %.0f ms (%d deleted, %zu failed) = %.2f x find\n",
                deleteMs, deletion->Result().DoneCount, deletion->Result().Failures.size(),
                deleteMs / findMs);
    std::printf("  CPU time: window thread   %.0f ms, other threads %.0f ms\n", mainCpuMs,
                otherCpuMs);
    std::printf("  longest event-loop stall  %lld ms (%lld over 100 ms)\n",
                (long long)stalls.Worst(), (long long)stalls.Over100());
    std::printf("  rows left                 %d\n", view->Items().Count());
    std::printf("  status                    %s\n", status->text().toUtf8().constData());
    form.close();
    RemoveTree(root);
    return 0;
}
