// SPDX-License-Identifier: MIT
// What the window benchmarks share: scripted dialogs, running the event loop until a condition
// holds, and a meter of the event loop's longest stall.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>

#include "ui/dialogs/modal_dialogs.h"

namespace twinfold::bench {

inline double Milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Answers the folder picker with the tree and the save dialog with the list's name, and Yes to
// a question with three answers (the one before a deletion for good); no message is expected.
class TBenchDialogs : public TDialogs {
public:
    explicit TBenchDialogs(std::string folder, std::string list = {})
        : FFolder(std::move(folder)), FList(std::move(list)) {}
    std::string BrowseForFolder(QWidget*, const QString&, const std::string&) override {
        return FFolder;
    }
    TMessageAnswer MessageBox(QWidget*, const QString& text, const QString&,
                              TMessageKind) override {
        std::fprintf(stderr, "unexpected message: %s\n", text.toUtf8().constData());
        return TMessageAnswer::No;
    }
    TMessageAnswer Question(QWidget*, const QString&, const QString&, const QString&) override {
        return TMessageAnswer::Yes;
    }
    bool ChooseKeepRules(QWidget*, const QString&, TKeepRules&,
                         const std::vector<std::string>&) override {
        return true;
    }
    std::string SaveFileName(QWidget*, const std::string&, const QString&,
                             const QString&) override {
        return FList;
    }
    std::string OpenFileName(QWidget*, const std::string&, const QString&) override { return {}; }
    bool EditFilters(QWidget*, TScanFilters&) override { return false; }
    bool EditJobs(QWidget*, int&) override { return false; }
    // The name the next save dialogs answer.
    void SetList(std::string list) { FList = std::move(list); }

private:
    std::string FFolder, FList;
};

// Until the condition holds; each round blocks until events arrive, as the real event loop.
template <class F>
void RunEventsUntil(F&& done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// A 10 ms timer; its longest gap is the longest stall of the event loop.
class TStallMeter {
public:
    explicit TStallMeter(QObject* context) {
        FTicker.setTimerType(Qt::PreciseTimer);
        FTicker.setInterval(10);
        QObject::connect(&FTicker, &QTimer::timeout, context, [this] {
            const qint64 now = FClock.elapsed();
            if (!FUncounted) Count(now);
            FLast = now;
        });
    }
    void Start() {
        FClock.start();
        FLast = 0;
        FWorst = FOver100 = 0;
        FTicker.start();
    }
    void Stop() {
        Count(FClock.elapsed());
        FTicker.stop();
    }
    // Runs f without counting the stall it causes (work measured on its own).
    template <class F>
    void Uncounted(F&& f) {
        FUncounted = true;
        f();
        FUncounted = false;
        FLast = FClock.elapsed();
    }
    qint64 Worst() const { return FWorst; }
    qint64 Over100() const { return FOver100; }

private:
    void Count(qint64 now) {
        FWorst = std::max(FWorst, now - FLast);
        if (now - FLast > 100) ++FOver100;
    }

    QElapsedTimer FClock;
    QTimer FTicker;
    qint64 FLast = 0, FWorst = 0, FOver100 = 0;
    bool FUncounted = false;
};

}  // namespace twinfold::bench
