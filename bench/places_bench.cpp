// SPDX-License-Identifier: MIT
// Measures the window's start with many stored places, offscreen: a settings file with N
// places (or one place of a given length) is written, and the window is timed from its
// construction until its event loop is idle (it waits for events and none come for a while),
// then the save of the settings that its close makes, which must write the places back
// unchanged.
// Usage: places_bench PLACES [--line BYTES] [--accessible]   (build with -DTWINFOLD_UI_BENCH=ON)
// --line makes the first place BYTES long; --accessible turns Qt's accessibility on, as a
// running screen reader does, so that the panel's accessibility events are sent.
#include <fcntl.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QAccessible>
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_files.h"
#include "ui/main_window/main_thread_wakeup.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/settings_location.h"
#include "ui/places/places_panel.h"
#include "window_bench.h"

using namespace twinfold;
using namespace twinfold::bench;

namespace {

std::string ReadFile(const std::string& path) {
    std::string content;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    char buffer[65536];
    ssize_t n;
    while (fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0) content.append(buffer, size_t(n));
    if (fd >= 0) close(fd);
    return content;
}

// Places /bench/place/I/, as the window writes them; the first one lineBytes long if asked.
std::string SettingsText(long places, long lineBytes) {
    // In the order a save leaves them: the places' section is written anew at the end.
    std::string text = "[Parameters]\r\nFILE_MASK=*.*\r\nDefaultLanguage=\r\n[Folders]\r\n";
    for (long i = 0; i < places; ++i) {
        std::string place = "/bench/place/" + std::to_string(i) + "/";
        if (i == 0 && lineBytes > 0) {
            place = "/bench/" + std::string(size_t(std::max(0L, lineBytes - 8)), 'x') + "/";
        }
        text += "SEARCH_IN_" + std::to_string(i) + "=" + place + "\r\n";
    }
    return text;
}

// The places' section of a settings text: from its heading to the next one.
std::string FoldersSection(const std::string& text) {
    const size_t start = text.find("[Folders]");
    if (start == std::string::npos) return {};
    const size_t end = text.find("\r\n[", start);
    std::string section =
        text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    while (!section.empty() && (section.back() == '\n' || section.back() == '\r'))
        section.pop_back();
    return section;
}

constexpr int kQuietMs = 500;

class TEventCounter : public QObject {
public:
    void Ignore(QObject* object) { ignored_ = object; }
    long Count() const { return count_; }

protected:
    bool eventFilter(QObject* watched, QEvent*) override {
        if (watched != ignored_) ++count_;
        return false;
    }

private:
    QObject* ignored_ = nullptr;
    long count_ = 0;
};

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: places_bench PLACES [--line BYTES] [--accessible]\n");
        return 2;
    }
    const long places = std::atol(argv[1]);
    long lineBytes = 0;
    bool accessible = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--line") == 0 && i + 1 < argc)
            lineBytes = std::atol(argv[++i]);
        else if (std::strcmp(argv[i], "--accessible") == 0)
            accessible = true;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    // A blinking text cursor repaints its edit box twice a second, and the loop is never idle.
    QApplication::setCursorFlashTime(0);
    InstallMainThreadWakeup();
    if (accessible) QAccessible::setActive(true);

    char folder[] = "/tmp/places_bench_XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string settings = std::string(folder) + "/Twinfold.ini";
    const std::string text = SettingsText(places, lineBytes);
    WriteFile(settings, text);
    SetIniFileNameForTesting(settings);

    // Idle: the event loop went to wait for events and none came for a while (the window's
    // first expose and paint come after its first wait). Events are counted by a filter on
    // the application; the quiet timer's own are left out. The application's quit would
    // close the window, and its close saves, so a loop of its own runs.
    QEventLoop loop;
    TEventCounter counter;
    QTimer quiet;
    quiet.setSingleShot(true);
    quiet.setInterval(kQuietMs);
    counter.Ignore(&quiet);
    application.installEventFilter(&counter);
    std::chrono::steady_clock::time_point lastWait{}, idle{};
    long eventsAtWait = 0;
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     [&] {
                         lastWait = std::chrono::steady_clock::now();
                         eventsAtWait = counter.Count();
                         quiet.start();
                     });
    QObject::connect(&quiet, &QTimer::timeout, [&] {
        if (counter.Count() != eventsAtWait) return;
        idle = lastWait;
        loop.quit();
    });

    const auto start = std::chrono::steady_clock::now();
    auto form = std::make_unique<TMainWindow>(std::make_unique<TBenchDialogs>("/"));
    const auto constructed = std::chrono::steady_clock::now();
    form->show();
    loop.exec();
    const int rows = form->Places()->Count() - 1;

    const auto saveStart = std::chrono::steady_clock::now();
    form->SaveSettings();
    const auto saved = std::chrono::steady_clock::now();
    form.reset();
    // The places go back as they were read (the save adds the window's other settings).
    const bool unchanged = FoldersSection(ReadFile(settings)) == FoldersSection(text);

    std::printf("places                    %ld%s%s\n", places,
                lineBytes > 0 ? (", first " + std::to_string(lineBytes) + " bytes").c_str() : "",
                accessible ? ", accessibility on" : "");
    std::printf("settings file             %zu bytes\n", text.size());
    std::printf("places shown              %d\n", rows);
    std::printf("construction              %.0f ms\n", Milliseconds(constructed - start));
    std::printf("start to idle             %.0f ms\n", Milliseconds(idle - start));
    std::printf("saving the settings       %.0f ms%s\n", Milliseconds(saved - saveStart),
                unchanged ? "" : " (the saved places differ from the ones read)");
    unlink(settings.c_str());
    rmdir(folder);
    return rows == places && unchanged ? 0 : 1;
}
