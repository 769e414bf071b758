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

#include "bench_files.h"
#include "ui/dialogs/modal_dialogs.h"

namespace twinfold::bench {

// Answers the folder picker with the tree and the save dialog with the list's name, and Yes to
// a question with three answers (the one before a deletion for good); no message is expected.
class TBenchDialogs : public TDialogs {
public:
    explicit TBenchDialogs(std::string folder, std::string list = {})
        : folder_(std::move(folder)), list_(std::move(list)) {}
    std::string BrowseForFolder(QWidget*, const QString&, const std::string&) override {
        return folder_;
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
        return list_;
    }
    std::string OpenFileName(QWidget*, const std::string&, const QString&) override { return {}; }
    bool EditFilters(QWidget*, TScanFilters&) override { return false; }
    bool EditJobs(QWidget*, int&) override { return false; }
    // The name the next save dialogs answer.
    void SetList(std::string list) { list_ = std::move(list); }

private:
    std::string folder_, list_;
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
        ticker_.setTimerType(Qt::PreciseTimer);
        ticker_.setInterval(10);
        QObject::connect(&ticker_, &QTimer::timeout, context, [this] {
            const qint64 now = clock_.elapsed();
            if (!uncounted_) Count(now);
            last_ = now;
        });
    }
    void Start() {
        clock_.start();
        last_ = 0;
        worst_ = over100_ = 0;
        ticker_.start();
    }
    void Stop() {
        Count(clock_.elapsed());
        ticker_.stop();
    }
    // Runs f without counting the stall it causes (work measured on its own).
    template <class F>
    void Uncounted(F&& f) {
        uncounted_ = true;
        f();
        uncounted_ = false;
        last_ = clock_.elapsed();
    }
    qint64 Worst() const { return worst_; }
    qint64 Over100() const { return over100_; }

private:
    void Count(qint64 now) {
        worst_ = std::max(worst_, now - last_);
        if (now - last_ > 100) ++over100_;
    }

    QElapsedTimer clock_;
    QTimer ticker_;
    qint64 last_ = 0, worst_ = 0, over100_ = 0;
    bool uncounted_ = false;
};

}  // namespace twinfold::bench
