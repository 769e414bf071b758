// SPDX-License-Identifier: MIT
// A result file made into rows of the results list, every file checked first: a file that is
// gone, is no longer a regular file, or has another size or modified time than the file says
// is left out and counted; so is a second path to a file already listed (through a link to a
// folder, or a hard link), which removing would take from its only copy. Groups left with one
// file go. The rows take the identity their file has now (TResultRow::FromFile): the
// operations compare their content with the copy that stays before acting on them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/result_rows.h"
#include "operations/result_file_reader.h"
#include "platform/thread.h"

namespace twinfold {

struct TCheckedResultFile {
    std::vector<TResultRow> Rows;  // groups numbered from 1; no row texts yet
    int64_t LeftOut = 0;           // files changed or gone since the search
    bool Stopped = false;          // stop said true before every file was looked at
};

// done counts the files looked at; stop is asked between files.
TCheckedResultFile CheckResultFile(const TResultFile& file, std::atomic<int64_t>* done = nullptr,
                                   const std::function<bool()>& stop = {});

// What a load of a result file found: Error (the file could not be read, or is not a result
// file), or the rest.
struct TLoadedResultFile {
    std::string Error;
    TSearchRecord Record;
    bool HasRecord = false;
    int Version = 0;
    TCheckedResultFile Checked;
};

// Reads and checks a result file on a worker thread. The owner sets OnTerminate and calls
// Resume; Total and Done show the progress meanwhile, from any thread. Loaded is read once
// Execute has returned (in OnTerminate or later); the owner may take its rows.
class TResultFileLoad : public TThread {
public:
    explicit TResultFileLoad(std::string path) : TThread(true), path_(std::move(path)) {}
    ~TResultFileLoad() override { StopAndWait(); }

    const std::string& Path() const { return path_; }
    int64_t Total() const { return total_.load(std::memory_order_relaxed); }
    int64_t Done() const { return done_.load(std::memory_order_relaxed); }
    // Still reading the file, before the checks.
    bool Reading() const { return reading_.load(std::memory_order_acquire); }
    TLoadedResultFile& Loaded() { return loaded_; }

protected:
    void Execute() override;

private:
    const std::string path_;
    std::atomic<int64_t> total_{0};
    std::atomic<int64_t> done_{0};
    std::atomic<bool> reading_{true};
    TLoadedResultFile loaded_;
};

}  // namespace twinfold
