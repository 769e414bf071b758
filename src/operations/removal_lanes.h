// SPDX-License-Identifier: MIT
// Removals of different folders side by side: a run's files grouped by folder, and lanes that
// work through the folders, each folder by one lane at a time. The kernel serializes the
// removals in one folder on that folder's lock anyway, while removals in different folders do
// not wait for each other, so a run over many folders takes less wall time in several lanes.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "operations/checked_removal.h"
#include "operations/file_request.h"

namespace twinfold {

// The files of one folder: indices into the run's requests, in the requests' order.
struct TFolderFiles {
    std::string Folder;  // the requests' folder, ending with "/" (empty for a bare name)
    std::vector<size_t> Files;
};

// The requests grouped by folder, the folders in the order of their first file.
std::vector<TFolderFiles> GroupByFolder(const std::vector<TFileRequest>& requests);

// How many lanes a run of files in folders is worth with the processors at hand: 1 (no lanes)
// for a run of a few files or of one folder, else at most one per folder and per processor.
size_t RemovalLaneCount(size_t files, size_t folders, size_t processors);

// One attempt of a lane: the request, whether its file was removed, and else the failure line.
struct TLaneAttempt {
    size_t Index = 0;
    bool Removed = false;
    TRemovalResult Outcome;  // why it was not removed
};

// Runs the lanes as tasks of the program's arena; the calling thread is the first lane and the
// only one that hands attempts on, so that whatever it tells the window stays on its thread.
// Every lane looks for a stop and a pause between two files: a stop ends it, a pause holds it
// (Hold, which blocks while the pause lasts); the calling thread is handed every attempt made so
// far, with settled set, once no lane is in the middle of a file, before it holds itself or
// ends. In between it is handed what was done at most every interval (the first attempt at
// once; 0: as each one comes). An exception in a lane stops the others after their current
// file and reaches the caller once all have ended.
class TRemovalLanes {
public:
    struct TControl {
        std::function<bool()> Stopped;         // safe from any thread
        std::function<bool()> PauseRequested;  // safe from any thread
        std::function<bool()> Hold;            // blocks while paused; returns Stopped()
        std::function<void()> Stop;            // asks every lane to stop (on an error)
    };
    // Acts on one request of a folder, on the lane's own tools (lane < lanes).
    using TAct = std::function<TLaneAttempt(size_t lane, size_t folder, size_t index)>;
    // On the calling thread: what the lanes did since the last call, in the order it was done.
    using TTake = std::function<void(std::vector<TLaneAttempt>& attempts, bool settled)>;

    TRemovalLanes(const std::vector<TFolderFiles>& folders, size_t lanes, TControl control,
                  int intervalMs);
    TRemovalLanes(const TRemovalLanes&) = delete;
    TRemovalLanes& operator=(const TRemovalLanes&) = delete;

    void Run(const TAct& act, const TTake& take);

private:
    // Where a lane is: its folder and the next of its files.
    struct TCursor {
        size_t Folder = SIZE_MAX;
        size_t Position = 0;
    };
    enum class TWaiting { No, Idle, Settling };

    void Lane(size_t lane, const TAct& act);
    void Lead(const TAct& act, const TTake& take);
    // Under mutex_: whether the lane has a file left, in its folder or in one not given out.
    bool HasNext(const TCursor& cursor) const;
    // Under mutex_: the next request for the lane, from its folder or from the next free one.
    bool Next(TCursor& cursor, size_t& index);
    // Under mutex_: a lane's attempt joins the list, and the lead learns of it if it waits.
    void HandBack(TLaneAttempt&& attempt);
    // Under mutex_: the first error is kept, and every lane stops.
    void Fail(std::exception_ptr error);
    // Under mutex_.
    bool Stopping() const { return error_ != nullptr || control_.Stopped(); }

    const std::vector<TFolderFiles>& folders_;
    const size_t lanes_;
    const TControl control_;
    const int intervalMs_;

    std::mutex mutex_;
    std::condition_variable changed_;
    size_t nextFolder_ = 0;
    size_t inFile_ = 0;   // lanes that took a file and have not handed its attempt back
    size_t running_ = 0;  // lane tasks that have begun and not ended (the lead not counted)
    TWaiting waiting_ = TWaiting::No;
    std::vector<TLaneAttempt> done_;
    std::exception_ptr error_;
};

}  // namespace twinfold
