// SPDX-License-Identifier: MIT
// The folders of a run, the lanes' share of them, and the hand-over of what they did.
#include "operations/removal_lanes.h"

#include <oneapi/tbb/task_group.h>

#include <algorithm>
#include <chrono>
#include <string_view>
#include <unordered_map>

#include "platform/task_arena.h"

namespace twinfold {
namespace {

// Below this many files a run stays on its own thread: it ends within a few milliseconds
// anyway, and reports its attempts in the order asked.
constexpr size_t kMinFilesForLanes = 128;
// 100,000 files in folders of 1,000 on tmpfs (15 cores) took 2.2 to 2.4 s in one lane, 1.24 to
// 1.28 s in two, 0.63 to 0.87 s in four and 0.42 to 0.83 s in eight, in about the same processor
// time (2.2 to 2.8 s). The window's thread shows an attempt in some 6 µs, as slow as four lanes
// already; more would take cores from the machine's other work and leave more files moved
// aside at a kill.
constexpr size_t kMaxLanes = 4;

}  // namespace

std::vector<TFolderFiles> GroupByFolder(const std::vector<TFileRequest>& requests) {
    std::vector<TFolderFiles> folders;
    // Views of the requests' paths, which stay as they are meanwhile.
    std::unordered_map<std::string_view, size_t> byFolder;
    std::string_view previous;
    size_t previousFolder = SIZE_MAX;
    for (size_t i = 0; i < requests.size(); ++i) {
        const std::string& path = requests[i].Path;
        const size_t slash = path.rfind('/');
        const std::string_view folder(path.data(), slash == std::string::npos ? 0 : slash + 1);
        // The files of a folder mostly come together: the table is asked at each new folder.
        if (previousFolder == SIZE_MAX || folder != previous) {
            const auto [found, added] = byFolder.try_emplace(folder, folders.size());
            if (added) folders.push_back(TFolderFiles{std::string(folder), {}});
            previousFolder = found->second;
            previous = folder;
        }
        folders[previousFolder].Files.push_back(i);
    }
    return folders;
}

size_t RemovalLaneCount(size_t files, size_t folders, size_t processors) {
    if (files < kMinFilesForLanes || folders < 2) return 1;
    return std::max<size_t>(1, std::min({kMaxLanes, folders, processors}));
}

TRemovalLanes::TRemovalLanes(const std::vector<TFolderFiles>& folders, size_t lanes,
                             TControl control, int intervalMs)
    : folders_(folders),
      lanes_(std::max<size_t>(1, lanes)),
      control_(std::move(control)),
      intervalMs_(intervalMs) {}

void TRemovalLanes::Run(const TAct& act, const TTake& take) {
    RunIsolated([&] {
        tbb::task_group group;
        try {
            for (size_t lane = 1; lane < lanes_; ++lane)
                group.run([this, &act, lane] { Lane(lane, act); });
        } catch (...) {
            // Fewer lanes: the ones given out and this thread do the work.
        }
        try {
            Lead(act, take);
        } catch (...) {
            std::lock_guard lock(mutex_);
            Fail(std::current_exception());
        }
        {
            // The lanes use what the caller holds: none may be at work once this returns.
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return running_ == 0; });
        }
        // Lanes that begin only now find nothing to do.
        group.wait();
    });
    if (error_) std::rethrow_exception(error_);
}

bool TRemovalLanes::HasNext(const TCursor& cursor) const {
    return (cursor.Folder < folders_.size() &&
            cursor.Position < folders_[cursor.Folder].Files.size()) ||
           nextFolder_ < folders_.size();
}

bool TRemovalLanes::Next(TCursor& cursor, size_t& index) {
    if (cursor.Folder >= folders_.size() ||
        cursor.Position == folders_[cursor.Folder].Files.size()) {
        if (nextFolder_ == folders_.size()) return false;
        cursor.Folder = nextFolder_++;
        cursor.Position = 0;
    }
    index = folders_[cursor.Folder].Files[cursor.Position++];
    return true;
}

void TRemovalLanes::HandBack(TLaneAttempt&& attempt) {
    done_.push_back(std::move(attempt));
    --inFile_;
    if (waiting_ == TWaiting::Settling || (waiting_ == TWaiting::Idle && intervalMs_ <= 0))
        changed_.notify_one();
}

void TRemovalLanes::Fail(std::exception_ptr error) {
    if (!error_) error_ = std::move(error);
    changed_.notify_one();
    // Releases the lanes that a pause holds.
    control_.Stop();
}

void TRemovalLanes::Lane(size_t lane, const TAct& act) {
    std::unique_lock lock(mutex_);
    ++running_;
    TCursor cursor;
    // A lane that begins after the work is given out ends at once, paused or not.
    while (!Stopping() && HasNext(cursor)) {
        if (control_.PauseRequested()) {
            lock.unlock();
            control_.Hold();
            lock.lock();
            continue;
        }
        size_t index = 0;
        Next(cursor, index);
        ++inFile_;
        lock.unlock();
        TLaneAttempt attempt;
        try {
            attempt = act(lane, cursor.Folder, index);
        } catch (...) {
            lock.lock();
            --inFile_;
            Fail(std::current_exception());
            break;
        }
        lock.lock();
        HandBack(std::move(attempt));
    }
    --running_;
    changed_.notify_one();
}

void TRemovalLanes::Lead(const TAct& act, const TTake& take) {
    using TClock = std::chrono::steady_clock;
    const auto interval = std::chrono::milliseconds(std::max(intervalMs_, 0));
    bool handedOn = false;
    TClock::time_point lastHandOn{};
    std::vector<TLaneAttempt> batch;
    std::unique_lock lock(mutex_);
    const auto handOn = [&](bool settled) {
        batch.clear();
        batch.swap(done_);
        lock.unlock();
        take(batch, settled);
        handedOn = true;
        lastHandOn = TClock::now();
        lock.lock();
    };
    const auto due = [&] {
        return !done_.empty() &&
               (!handedOn || intervalMs_ <= 0 || TClock::now() - lastHandOn >= interval);
    };
    TCursor cursor;
    for (;;) {
        // Stopping: the lanes end after their current file, and the rest is handed on below.
        if (Stopping()) break;
        if (control_.PauseRequested()) {
            // What is done is handed on once no lane is in the middle of a file.
            waiting_ = TWaiting::Settling;
            changed_.wait(lock,
                          [&] { return inFile_ == 0 || Stopping() || !control_.PauseRequested(); });
            waiting_ = TWaiting::No;
            if (inFile_ != 0 || Stopping()) continue;
            handOn(true);
            lock.unlock();
            control_.Hold();
            lock.lock();
            continue;
        }
        if (due()) {
            handOn(false);
            continue;
        }
        size_t index = 0;
        if (Next(cursor, index)) {
            ++inFile_;
            lock.unlock();
            TLaneAttempt attempt = act(0, cursor.Folder, index);
            lock.lock();
            done_.push_back(std::move(attempt));
            --inFile_;
            continue;
        }
        // Every folder is given out: the other lanes end theirs.
        if (running_ == 0) break;
        waiting_ = TWaiting::Idle;
        if (intervalMs_ <= 0) {
            changed_.wait(lock);
        } else {
            // Woken by the lanes only as they end: the clock tells when the next hand-on is
            // due, or (nothing done meanwhile) when to look for a pause again.
            changed_.wait_until(lock,
                                done_.empty() ? TClock::now() + interval : lastHandOn + interval);
        }
        waiting_ = TWaiting::No;
    }
    changed_.wait(lock, [this] { return running_ == 0; });
    handOn(true);
}

}  // namespace twinfold
