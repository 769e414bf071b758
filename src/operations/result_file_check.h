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

// Reads and checks a result file on a worker thread. The owner sets path_, OnTerminate and
// calls Resume; total_ and done_ show the progress meanwhile. After the run: error_ (the file
// could not be read, or is not a result file), or record_, version_ and checked_.
class TResultFileLoad : public TThread {
public:
    TResultFileLoad() : TThread(true) {}
    ~TResultFileLoad() override { StopAndWait(); }

    std::string path_;
    std::atomic<int64_t> total_{0};
    std::atomic<int64_t> done_{0};
    std::atomic<bool> reading_{true};  // still reading the file, before the checks
    std::string error_;
    TSearchRecord record_;
    bool hasRecord_ = false;
    int version_ = 0;
    TCheckedResultFile checked_;

protected:
    void Execute() override;
};

}  // namespace twinfold
