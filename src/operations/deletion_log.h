// SPDX-License-Identifier: MIT
// The deletion log "files_have_been_deleted.txt": one line per removed file, appended over
// all runs, in the program's folder when it keeps its files there (a build or an unpacked
// folder that may be written), else in the user's data folder. Used by the deletion worker
// only. A record is one line: its control bytes are written escaped (EscapedForLog), and it
// ends with CR LF.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "platform/descriptor.h"

namespace twinfold {

inline constexpr const char* kDeletionLogName = "files_have_been_deleted.txt";

// Where the log goes: the program's folder when it keeps its files there
// (KeepsFilesInProgramFolder), otherwise $XDG_DATA_HOME/Twinfold/ ($HOME/.local/share/Twinfold/
// when that is unset or relative).
std::string DeletionLogPath();

// The record as the log writes it: "\n", "\r" and "\t" for those bytes, "\\" for a backslash,
// "\xHH" (two lower-case hex digits) for the other bytes below 0x20 and for 0x7F; every other
// byte (invalid UTF-8 too) as it is.
std::string EscapedForLog(const std::string& record);

// Opened on the first line and kept open for the run; each line is one write, so the log is
// complete up to the last removed file whenever the program stops. It is opened without
// following a link and without blocking, and used only when it is a regular file, so that a
// FIFO planted at its path cannot hang the worker and a link cannot redirect it. Append is
// safe from several threads at once: each line is written whole, by one write, before Append
// returns; the lines of several threads do not wait for each other here (the kernel orders
// the writes of an appending file). A write counts only when it took the whole line: the
// caller removes a file only once Append said so. No sync follows a line: a local file system
// reserves the space as the write is made and says ENOSPC there; a sync per file would cost
// more than the removal.
class TDeletionLog {
public:
    TDeletionLog() = default;
    TDeletionLog(const TDeletionLog&) = delete;
    TDeletionLog& operator=(const TDeletionLog&) = delete;

    // Appends the record (without a line end), escaped, with CR LF. True when the whole line
    // was written, or when the log is waived. After the first failure the log is given up for
    // the run, and every later call returns false at once; the failure stays in Problem().
    bool Append(const std::string& record);

    // Once a line has failed: the run goes on without the log, every later Append returns
    // true and writes nothing. Safe from any thread.
    void Waive();

    // Empty while nothing failed; otherwise the path tried, two blanks and the reason. Set
    // once, before an Append returns false: readable by a thread whose Append returned false,
    // and by anyone once no Append runs any more.
    const std::string& Problem() const { return problem_; }

private:
    enum TState : int { kUnopened, kOpen, kGivenUp, kWaived };

    // The state, the log opened first when it was not.
    TState Opened();
    // Under mutex_. A log whose last line lacks its end (a write cut short by a full disk)
    // gets the end first, so that the next record does not join that line.
    bool Open();
    // Under mutex_: keeps the path tried and the reason (an errno, or kNotRegular) in problem_.
    void GiveUp(int error);

    // Held to open the log and to give it up. Given up, it stays open until it is destroyed:
    // closed meanwhile, its descriptor's number could be another file's by the time a write
    // of another thread comes.
    std::mutex mutex_;
    std::atomic<TState> state_{kUnopened};
    TDescriptor fd_;  // set once, before state_ says kOpen
    std::string path_;
    std::string problem_;
};

}  // namespace twinfold
