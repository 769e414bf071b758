// SPDX-License-Identifier: MIT
// Measures the keep rules on a large result in the real window, offscreen: each rule of the
// Mark menu (and the default order through the dialog) from the command to the painted list
// and the status line, a single mark with its marked-files count, and the protection of a
// place, on rows made without a search.
// Usage: keep_bench [ROWS]   (build with -DTWINFOLD_UI_BENCH=ON; default 190,000 rows)
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "engine/keep_rules.h"
#include "ui/main_window/main_thread_wakeup.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/settings_location.h"
#include "ui/places/places_panel.h"
#include "ui/results/results_view.h"
#include "window_bench.h"

using namespace twinfold;
using namespace twinfold::bench;

namespace {

// Groups of two and three copies, as a photo collection has them: the original's name, or
// one with a copy mark, in folders of one to four levels below /photos/, with random times.
std::vector<TResultRow> MakeRows(int count) {
    std::mt19937 random(1);
    const char* marks[] = {"%s.jpg", "%s (1).jpg", "Copy of %s.jpg", "0 - %s.jpg", "%s - Copy.jpg"};
    const char* folders[] = {"/photos/album/", "/photos/phone/DCIM/Camera/",
                             "/photos/chat/saved/2024/", "/photos/backup/old/phone/DCIM/"};
    std::vector<TResultRow> rows;
    rows.reserve(size_t(count));
    for (int group = 1; int(rows.size()) < count; ++group) {
        const int copies = 2 + group % 2;
        char stem[32], name[64];
        std::snprintf(stem, sizeof stem, "IMG_%06d", group);
        for (int copy = 0; copy < copies && int(rows.size()) < count; ++copy) {
            TResultRow row;
            std::snprintf(name, sizeof name, marks[random() % 5], stem);
            row.Name = name;
            row.Folder = std::string(folders[random() % 4]) + std::to_string(group % 500) + "/";
            row.Identity.Size = 100000 + int64_t(random() % 5000000);
            row.Identity.LastWrite =
                FileTimeFromUnix(1600000000 + int64_t(random() % 100000000), 0);
            row.Group = group;
            row.DateText = "01.01.2024 10:00";
            row.SizeText = "1 Mb";
            row.CrcText = "1";
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

}  // namespace

int main(int argc, char* argv[]) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 190000;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    InstallMainThreadWakeup();
    char settings[] = "/tmp/keep_bench_XXXXXX";
    const int fd = mkstemp(settings);
    if (fd >= 0) close(fd);
    SetIniFileNameForTesting(settings);

    TMainWindow form(std::make_unique<TBenchDialogs>("/photos/phone/"));
    form.show();
    form.AddSearchPlace();
    TResultsView* view = form.ResultsView();
    TResultsModel& items = view->Items();
    items.SetItems(MakeRows(count));
    view->SetItemIndex(0);
    view->viewport()->repaint();
    QCoreApplication::processEvents();
    QLabel* status = form.findChild<QLabel*>("sbStatus");

    std::printf("result rows                       %d\n", items.Count());
    std::printf("%-33s %s\n", "command (to the painted list)", "ms, best of 5");
    auto best = [&](auto&& command) {
        double fastest = 1e9;
        for (int run = 0; run < 5; ++run) {
            form.OnUnmarkAll();
            fastest = std::min(fastest, Time([&] {
                                   command();
                                   view->viewport()->repaint();
                               }));
        }
        return fastest;
    };
    for (TKeepCriterion criterion : AllKeepCriteria())
        std::printf("  keeping by %-21s %.1f\n", KeepCriterionName(criterion),
                    best([&] { form.OnMarkKeepingRule(criterion); }));
    std::printf("  keeping, default order (dialog) %.1f\n", best([&] { form.OnMarkKeeping(); }));
    std::printf("  select duplicates only          %.1f\n",
                best([&] { form.MarkBy(MarkDuplicates); }));
    std::printf("  status: %s\n", status->text().toUtf8().constData());

    // One click on a check box: the mark, the count of marked files and bytes, the status.
    double click = 1e9, count_only = 1e9;
    for (int run = 0; run < 20; ++run) {
        const QModelIndex cell = items.index(run * 7, 0);
        click = std::min(click, Time([&] {
                             items.setData(cell, run % 2 ? Qt::Unchecked : Qt::Checked,
                                           Qt::CheckStateRole);
                             view->viewport()->repaint();
                         }));
        count_only = std::min(count_only, Time([&] { (void)items.Marked(); }));
    }
    std::printf("one mark, count and status + paint %.2f\n", click);
    std::printf("  of which the marked totals      %.2f\n", count_only);

    // Protecting a place: every row looked at by path (the folders do not exist here, so no
    // folder is climbed).
    const double protect = Time([&] { form.OnPlaceRowProtectionRequested(0); });
    int protectedRows = 0;
    for (const TResultRow& row : items.Rows()) protectedRows += row.Protected;
    std::printf("protecting a place                %.1f (%d rows protected)\n", protect,
                protectedRows);
    std::printf("  keeping by protected then       %.1f\n",
                best([&] { form.OnMarkKeepingRule(TKeepCriterion::InProtectedPlace); }));
    form.close();
    unlink(settings);
    return 0;
}
