// SPDX-License-Identifier: MIT
// Measures "Replace copies by hard links" against "Delete files" in the real window,
// offscreen, on two trees of the same shape: GROUPS pairs of identical files, a thousand files
// to a folder, "Select duplicates only" marking one file of each pair. Each command is timed
// from the click to the completion text, with the longest event-loop stall meanwhile.
// Usage: link_bench DATA_DIR [GROUPS]   (build with -DTWINFOLD_UI_BENCH=ON)
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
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

struct TRun {
    double Ms = 0;
    double ClickMs = 0, CompletionMs = 0;  // the click's handler, the completion's
    long long WorstStall = 0, Over100 = 0;
    int Done = 0;
    size_t Failed = 0;
    std::string Status;
};

// Searches the tree in a new window, marks one file of each pair and runs the command.
TRun RunCommand(const std::string& tree, const std::string& program, bool link) {
    SetIniFileNameForTesting(program + (link ? "link.ini" : "delete.ini"));
    TMainWindow form(std::make_unique<TBenchDialogs>(tree));
    form.show();
    form.AddSearchPlace();
    form.OnStartOrStopSearch();
    RunEventsUntil([&] { return !form.SearchRunning(); });
    form.MarkBy(MarkDuplicates);
    TStallMeter stalls(&form);
    stalls.Start();
    const auto start = std::chrono::steady_clock::now();
    if (link) {
        form.ActOnMarked(TOperation::HardLink);
    } else {
        form.ActOnMarked(TOperation::Delete);
    }
    TRun run;
    run.ClickMs = Milliseconds(std::chrono::steady_clock::now() - start);
    TOperationWorker* worker = form.OperationWorker();
    worker->SetOnTerminate([&form, &run](TThread& sender) {
        const auto end = std::chrono::steady_clock::now();
        form.OperationTerminated(static_cast<TOperationWorker&>(sender));
        run.CompletionMs = Milliseconds(std::chrono::steady_clock::now() - end);
    });
    RunEventsUntil([&] { return !form.OperationRunning(); });
    run.Ms = Milliseconds(std::chrono::steady_clock::now() - start);
    stalls.Stop();
    run.WorstStall = stalls.Worst();
    run.Over100 = stalls.Over100();
    run.Done = form.OperationWorker()->Result().DoneCount;
    run.Failed = form.OperationWorker()->Result().Failures.size();
    run.Status = form.findChild<QLabel*>("sbStatus")->text().toStdString();
    form.close();
    return run;
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::string data = FolderArgument(argc, argv, "link_bench DATA_DIR [GROUPS]");
    const int groups = argc > 2 ? std::atoi(argv[2]) : 100000;
    const std::string root = data + "link-bench/";
    const std::string linkTree = root + "link/", deleteTree = root + "delete/";
    const std::string program = root + "program/";
    RemoveTree(root);
    mkdir(root.c_str(), 0755);
    mkdir(program.c_str(), 0755);
    MakeTree(linkTree, groups);
    sync();
    MakeTree(deleteTree, groups);
    sync();

    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    InstallMainThreadWakeup();
    SetProgramFolderForTesting(program);  // the log goes there

    // Deleting first: the first run of a process also pays for the memory it takes from the
    // system, which the second then reuses.
    const TRun removal = RunCommand(deleteTree, program, false);
    const TRun link = RunCommand(linkTree, program, true);
    std::printf("groups                          %d\n", groups);
    std::printf("replace by hard links           %.0f ms (%d replaced, %zu failed)\n", link.Ms,
                link.Done, link.Failed);
    std::printf("  longest event-loop stall      %lld ms (%lld over 100 ms)\n", link.WorstStall,
                link.Over100);
    std::printf("  click / completion handler    %.0f / %.0f ms\n", link.ClickMs,
                link.CompletionMs);
    std::printf("  status                        %s\n", link.Status.c_str());
    std::printf("delete files                    %.0f ms (%d deleted, %zu failed)\n", removal.Ms,
                removal.Done, removal.Failed);
    std::printf("  longest event-loop stall      %lld ms (%lld over 100 ms)\n", removal.WorstStall,
                removal.Over100);
    std::printf("  click / completion handler    %.0f / %.0f ms\n", removal.ClickMs,
                removal.CompletionMs);
    std::printf("links / deletions               %.2f\n", link.Ms / removal.Ms);
    RemoveTree(root);
    return 0;
}
