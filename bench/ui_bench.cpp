// SPDX-License-Identifier: MIT
// Measures the window on a real tree: event-loop stalls during the search, the time to fill
// and draw the results, marking and scrolling, and the search time against twinfold-cli; with
// ROUNDS, that many more rounds of a window search and a run of twinfold-cli in turn (the
// order alternating), and their ratio round by round.
// Usage: ui_bench TREE [TWINFOLD_CLI [ROUNDS]]   (build with -DTWINFOLD_UI_BENCH=ON)
#include <unistd.h>

#include <QApplication>
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_files.h"
#include "engine/search_thread.h"
#include "ui/main_window/main_thread_wakeup.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/settings_location.h"
#include "ui/results/folders_view.h"
#include "ui/results/results_view.h"
#include "window_bench.h"

using namespace twinfold;
using namespace twinfold::bench;

// Takes one window through a fixed sequence: a search, painting, marking, filtering, ordering and
// the folders view, then optional rounds against the command-line program. Each step works on what
// the step before left (marks, filter, group order, scroll position), so moving one changes what
// the later figures mean. The search runs on its own thread while main turns the event loop until
// the window says it has ended. Figures from the window steps are kept in locals and printed
// together afterwards, so no printing falls inside their timings.
int main(int argc, char* argv[]) {
    const std::string tree = FolderArgument(argc, argv, "ui_bench TREE [TWINFOLD_CLI]");
    // The last argument 0 keeps a platform already set in the environment. QApplication reads the
    // variable when it is constructed, so this must come first.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    InstallMainThreadWakeup();
    char settings[] = "/tmp/ui_bench_XXXXXX";
    int fd = mkstemp(settings);
    if (fd >= 0) close(fd);
    SetIniFileNameForTesting(settings);

    TMainWindow form(std::make_unique<TBenchDialogs>(tree));
    form.show();
    form.AddSearchPlace();
    // Handles the events left by showing the window before the stall meter starts, so they are not
    // counted as stalls of the search.
    QCoreApplication::processEvents();

    TStallMeter stalls(&form);

    double fillMs = 0;
    long announcements = 0;
    double announcingMs = 0;
    // The announcements are timed, and filling the list is measured on its own.
    form.SetOnSearchStarting([&](TSearchThread& search) {
        TSearchEvents events = search.Events();
        // The window's own handler is copied into the lambda. A reference would lead to
        // events.Folder after its replacement, and the lambda would call itself; the local events
        // is also gone by the time the search reports.
        events.Folder = [&, folder = events.Folder](TSearchThread& sender,
                                                    const std::string& path) {
            ++announcements;
            announcingMs += Time([&] { folder(sender, path); });
        };
        events.Compare = [&, compare = events.Compare](TSearchThread& sender,
                                                       const std::string& first,
                                                       const std::string& second) {
            ++announcements;
            announcingMs += Time([&] { compare(sender, first, second); });
        };
        search.SetEvents(std::move(events));
        // Wraps the completion handler already set, again by copy. Uncounted keeps the filling of
        // the list out of the stall figures, since fillMs reports it separately.
        search.SetOnTerminate([&, complete = search.OnTerminateHandler()](TThread& thread) {
            stalls.Uncounted([&] { fillMs = Time([&] { complete(thread); }); });
        });
    });
    auto searchStart = std::chrono::steady_clock::now();
    stalls.Start();
    form.OnStartOrStopSearch();
    // Kept for the count of files found, which is printed before the rounds below start another
    // search.
    TSearchThread* search = form.SearchThread();
    // No exec() runs here, so the events are processed by hand; the end of the search is checked
    // again after each call.
    while (form.SearchRunning())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    double searchMs = Milliseconds(std::chrono::steady_clock::now() - searchStart);
    stalls.Stop();

    TResultsView* view = form.ResultsView();
    const int rows = view->Items().Count();
    // repaint() paints before it returns, while update() would only queue the painting and leave
    // it outside the measured time.
    double firstPaintMs = Time([&] { view->viewport()->repaint(); });
    double scrollMs = Time([&] {
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
        view->viewport()->repaint();
    });
    double selectAllMs = Time([&] {
        form.OnMarkAll();
        view->viewport()->repaint();
    });
    double invertMs = Time([&] {
        form.OnInvertMarks();
        view->viewport()->repaint();
    });
    double duplicatesMs = Time([&] {
        form.MarkBy(MarkDuplicatesWithTheSameName);
        view->viewport()->repaint();
    });
    // The filter and the group orders over every row.
    auto filterBy = [&](const char* text) {
        // The filter stays in force after the timing, so the next call replaces it and the steps
        // between work on the filtered list.
        return Time([&] {
            view->Items().SetFilterText(QString::fromUtf8(text));
            view->viewport()->repaint();
        });
    };
    const double filterWideMs = filterBy("1.");
    // Read outside the timed part, and before the next filter changes the number.
    const int wideRows = view->model()->rowCount();
    const double filterNarrowMs = filterBy("d01");
    const int narrowRows = view->model()->rowCount();
    // Runs with the filter "d01" still on, unlike the marking steps above.
    const double filteredMarkMs = Time([&] {
        form.MarkBy(MarkDuplicates);
        view->viewport()->repaint();
    });
    const double filterOffMs = filterBy("");
    auto orderBy = [&](TGroupOrder order, bool descending) {
        return Time([&] {
            view->SetGroupOrder(order, descending);
            view->viewport()->repaint();
        });
    };
    const double sizeOrderMs = orderBy(TGroupOrder::Size, true);
    const double nameOrderMs = orderBy(TGroupOrder::Name, false);
    // The same text as the first filter, now with the groups ordered by name, so the two times can
    // be compared.
    const double orderedFilterMs = filterBy("1.");
    // The filter "1." is still on here, so this time is for the filtered list.
    const double listOrderMs = orderBy(TGroupOrder::List, false);
    filterBy("");
    // The folders view: its rows reach the table at its first showing.
    const double foldersMs = Time([&] {
        form.OnShowFoldersView();
        form.FoldersView()->Table()->viewport()->repaint();
    });
    // Read after the first showing, which is what fills the table.
    const size_t folderRows = form.FoldersView()->Rows().size();
    const double folderOrderMs = Time([&] {
        form.FoldersView()->Table()->sortByColumn(kFolderColumn, Qt::AscendingOrder);
        form.FoldersView()->Table()->viewport()->repaint();
    });
    // Back to the files view, so that the searches of the rounds run with the same view as the
    // first one.
    form.OnShowFilesView();

    std::printf("tree                      %s\n", tree.c_str());
    std::printf("files found               %llu\n", (unsigned long long)search->FilesFound());
    std::printf("result rows               %d\n", rows);
    std::printf("window search, total      %.0f ms\n", searchMs);
    std::printf("  filling the list        %.0f ms\n", fillMs);
    std::printf("  announcements           %ld, %.0f ms in the window's handlers\n", announcements,
                announcingMs);
    std::printf("  longest event-loop stall during the search  %lld ms (%lld over 100 ms)\n",
                (long long)stalls.Worst(), (long long)stalls.Over100());
    std::printf("first paint               %.1f ms\n", firstPaintMs);
    std::printf("scroll to end + paint     %.1f ms\n", scrollMs);
    std::printf("select all + paint        %.1f ms\n", selectAllMs);
    std::printf("invert + paint            %.1f ms\n", invertMs);
    std::printf("same-name marks + paint   %.1f ms\n", duplicatesMs);
    std::printf("filter \"1.\" + paint       %.1f ms (%d rows shown)\n", filterWideMs, wideRows);
    std::printf("filter \"d01\" + paint      %.1f ms (%d rows shown)\n", filterNarrowMs,
                narrowRows);
    std::printf("  duplicates marked       %.1f ms\n", filteredMarkMs);
    std::printf("filter off + paint        %.1f ms\n", filterOffMs);
    std::printf("groups by size + paint    %.1f ms\n", sizeOrderMs);
    std::printf("groups by name + paint    %.1f ms\n", nameOrderMs);
    std::printf("  then filter \"1.\"        %.1f ms\n", orderedFilterMs);
    std::printf("list order + paint        %.1f ms\n", listOrderMs);
    std::printf("folders view + paint      %.1f ms (%zu folders)\n", foldersMs, folderRows);
    std::printf("  by folder + paint       %.1f ms\n", folderOrderMs);

    if (argc > 2) {
        // The output is discarded so that writing to a terminal does not add to the time.
        std::string command = std::string("'") + argv[2] + "' --lf '" + tree + "' >/dev/null 2>&1";
        double cliMs = Time([&] { (void)std::system(command.c_str()); });
        std::printf("twinfold-cli              %.0f ms (window / cli = %.2f)\n", cliMs,
                    searchMs / cliMs);
        // Text that is not a number gives 0, which means no further rounds.
        const int rounds = argc > 3 ? std::atoi(argv[3]) : 0;
        std::vector<double> windows, clis, ratios;
        auto searchAgain = [&] {
            return Time([&] {
                form.OnStartOrStopSearch();
                while (form.SearchRunning()) {
                    QCoreApplication::processEvents(
                        QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
                }
            });
        };
        // The order alternates so that neither side always runs second, on files the other has
        // just brought into the system's cache. Three rounds run window, cli; cli, window; window,
        // cli.
        for (int r = 0; r < rounds; ++r) {
            double window = 0, cli = 0;
            if (r % 2 == 0) {
                window = searchAgain();
                cli = Time([&] { (void)std::system(command.c_str()); });
            } else {
                cli = Time([&] { (void)std::system(command.c_str()); });
                window = searchAgain();
            }
            windows.push_back(window);
            clis.push_back(cli);
            // The ratio is taken within a round, so a slow spell of the machine tends to weigh on
            // both sides. A window time of 3000 ms against 2000 ms gives 1.50.
            ratios.push_back(window / cli);
        }
        if (rounds > 0) {
            // Takes a copy, so sorting leaves the caller's series in round order. The series must
            // not be empty, which the check on rounds ensures.
            auto spread = [](std::vector<double> v, const char* format) {
                std::sort(v.begin(), v.end());
                // Of five values the median is the one at index 2; of four it is also index 2, the
                // upper of the two middle ones.
                std::printf(format, v.front(), v[v.size() / 2], v.back());
            };
            std::printf("%d more rounds, in turn, min / median / max:\n", rounds);
            spread(windows, "  window search           %.0f / %.0f / %.0f ms\n");
            spread(clis, "  twinfold-cli            %.0f / %.0f / %.0f ms\n");
            spread(ratios, "  window / cli            %.2f / %.2f / %.2f\n");
        }
    }
    // Closing saves the settings, so the file is removed only afterwards; the other way round, the
    // save could leave a new one behind.
    form.close();
    unlink(settings);
    return 0;
}
