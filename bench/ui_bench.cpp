// SPDX-License-Identifier: MIT
// Measures the window on a real tree: event-loop stalls during the search, the time to fill
// and draw the results, marking and scrolling, and the search time against twinfold-cli.
// Usage: ui_bench TREE [TWINFOLD_CLI]   (build with -DTWINFOLD_UI_BENCH=ON)
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/find_utility.h"
#include "ui/main_form.h"
#include "ui/main_thread_wakeup.h"
#include "ui/settings_location.h"
#include "ui/unitExtenedListView.h"

using namespace twinfold;

namespace {

// Answers the folder picker with the tree; no message is expected.
class TBenchDialogs : public TDialogs {
public:
    explicit TBenchDialogs(std::string folder) : FFolder(std::move(folder)) {}
    std::string BrowseForFolder(QWidget*, const QString&, const std::string&) override {
        return FFolder;
    }
    TMessageAnswer MessageBox(QWidget*, const QString& text, const QString&,
                              TMessageKind) override {
        std::fprintf(stderr, "unexpected message: %s\n", text.toUtf8().constData());
        return TMessageAnswer::No;
    }
    std::string SaveFileName(QWidget*, const std::string&, const QString&,
                             const QString&) override {
        return FSaveName;
    }

    std::string FSaveName;

private:
    std::string FFolder;
};

double Milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

template <class F>
double Time(F&& f) {
    auto start = std::chrono::steady_clock::now();
    f();
    return Milliseconds(std::chrono::steady_clock::now() - start);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: ui_bench TREE [TWINFOLD_CLI]\n");
        return 2;
    }
    std::string tree = argv[1];
    if (tree.back() != '/') tree += '/';
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    InstallMainThreadWakeup();
    char settings[] = "/tmp/ui_bench_XXXXXX";
    int fd = mkstemp(settings);
    if (fd >= 0) close(fd);
    SetIniFileNameForTesting(settings);

    TMainForm form(std::make_unique<TBenchDialogs>(tree));
    form.show();
    form.AddSearchPlace();
    QCoreApplication::processEvents();

    // A timer that should fire every 10 ms; the longest gap is the longest stall.
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, worstGap = 0, gapsOver100 = 0;
    bool filling = false;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, &form, [&] {
        qint64 now = clock.elapsed();
        if (!filling) {
            worstGap = std::max(worstGap, now - last);
            if (now - last > 100) ++gapsOver100;
        }
        last = now;
    });

    double fillMs = 0;
    auto searchStart = std::chrono::steady_clock::now();
    ticker.start();
    last = clock.elapsed();
    form.btnStartSearchClick();
    // The worker waits in its first announcement, so the completion handler can be wrapped.
    TFindUtility* search = form.SearchThread();
    auto complete = search->OnTerminate;
    long announcements = 0;
    double announcingMs = 0;
    auto folder = search->FOnFolder;
    auto compare = search->FOnCompare;
    search->FOnFolder = [&](TFindUtility& sender, const std::string& path) {
        ++announcements;
        announcingMs += Time([&] { folder(sender, path); });
    };
    search->FOnCompare = [&](TFindUtility& sender, const std::string& first,
                             const std::string& second) {
        ++announcements;
        announcingMs += Time([&] { compare(sender, first, second); });
    };
    search->OnTerminate = [&](TThread& thread) {
        filling = true;
        fillMs = Time([&] { complete(thread); });
        filling = false;
        last = clock.elapsed();
    };
    while (form.SearchRunning())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    double searchMs = Milliseconds(std::chrono::steady_clock::now() - searchStart);
    ticker.stop();

    TExtendedListView* view = form.ResultsView();
    const int rows = view->Items().Count();
    double firstPaintMs = Time([&] { view->viewport()->repaint(); });
    double scrollMs = Time([&] {
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
        view->viewport()->repaint();
    });
    double selectAllMs = Time([&] {
        form.mnuSelectAllClick();
        view->viewport()->repaint();
    });
    double invertMs = Time([&] {
        form.mnuInvertSelectionClick();
        view->viewport()->repaint();
    });
    double duplicatesMs = Time([&] {
        form.mnuSelectDuplicates2Click();
        view->viewport()->repaint();
    });

    std::printf("tree                      %s\n", tree.c_str());
    std::printf("files found               %llu\n", (unsigned long long)search->FilesFound());
    std::printf("result rows               %d\n", rows);
    std::printf("window search, total      %.0f ms\n", searchMs);
    std::printf("  filling the list        %.0f ms\n", fillMs);
    std::printf("  announcements           %ld, %.0f ms in the window's handlers\n", announcements,
                announcingMs);
    std::printf("  longest event-loop stall during the search  %lld ms (%lld over 100 ms)\n",
                (long long)worstGap, (long long)gapsOver100);
    std::printf("first paint               %.1f ms\n", firstPaintMs);
    std::printf("scroll to end + paint     %.1f ms\n", scrollMs);
    std::printf("select all + paint        %.1f ms\n", selectAllMs);
    std::printf("invert + paint            %.1f ms\n", invertMs);
    std::printf("same-name marks + paint   %.1f ms\n", duplicatesMs);

    if (argc > 2) {
        std::string command = std::string("'") + argv[2] + "' --lf '" + tree + "' >/dev/null 2>&1";
        double cliMs = Time([&] { (void)std::system(command.c_str()); });
        std::printf("twinfold-cli              %.0f ms (window / cli = %.2f)\n", cliMs,
                    searchMs / cliMs);
    }
    form.close();
    unlink(settings);
    return 0;
}
