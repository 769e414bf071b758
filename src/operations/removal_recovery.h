// SPDX-License-Identifier: MIT
// Putting back what a killed removal had moved aside: a private name carries the name the
// file had (removal_names.h), and a journal beside the deletion log names the folders a run
// opened, so that the next start finds them without a search. A leftover is touched only
// when its name is one this program makes and the process that made it is gone.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/descriptor.h"
#include "platform/thread.h"

namespace twinfold {

// A file found under a private name.
struct TLeftover {
    std::string Path;      // the full path it was found at
    std::string Original;  // the full path of the name it had; empty when that is not known
    // Where it is now: Original when it got its name back, a recovery name beside it when
    // that name was taken (NAME.twinfold-recovered-…), else Path (not known, or not movable).
    std::string Now;

    bool PutBack() const { return !Original.empty() && Now == Original; }
};

// Gives every file under a private name in the folder open at folderFd (whose path, ending
// with "/", is folderPath) its name back, with no replace; a taken name leaves it beside as
// NAME.twinfold-recovered-…. Names of processes that may still run are left alone and not
// reported; an older program's names, which carry no name, are reported where they are.
// Private folders (a name too long to carry) give their entries back the same way and go
// when empty.
std::vector<TLeftover> RecoverLeftovers(int folderFd, const std::string& folderPath);

// The folders of one run, each noted before the first file in it is moved aside, in
// "removal-journal-PID-N" in the deletion log's folder. The first note makes the file and
// syncs it and its folder (one sync per run); later notes are one write each, which a kill
// cannot lose. Finish removes the file once the run has ended; a run that did not end leaves
// it for RecoverAfterKilledRuns. Without a writable folder the run goes on without it: the
// next run in a folder still puts back what it finds there. Thread-safe.
class TRemovalJournal {
public:
    TRemovalJournal() = default;
    TRemovalJournal(const TRemovalJournal&) = delete;
    TRemovalJournal& operator=(const TRemovalJournal&) = delete;

    void Note(const std::string& folderPath, uint64_t device, uint64_t inode);
    void Finish();

private:
    void Drop();  // under mutex_

    std::mutex mutex_;
    bool tried_ = false;
    std::string path_;
    TDescriptor fd_;
};

// For the start of the program: the journals whose process is gone, each folder in them
// that is still the folder noted, put back as RecoverLeftovers does; each journal goes once
// all its folders are done. stop is asked between two folders; a journal not done stays.
// May take a while on a large journal: not for the main thread.
std::vector<TLeftover> RecoverAfterKilledRuns(const std::function<bool()>& stop = {});

// RecoverAfterKilledRuns on a thread of its own, for the window's start; Found is read once
// Execute has returned (in OnTerminate). Destroyed while it runs, it stops after the folder
// in hand.
class TKilledRunsRecovery : public TThread {
public:
    TKilledRunsRecovery() : TThread(true) {}
    ~TKilledRunsRecovery() override { StopAndWait(); }

    const std::vector<TLeftover>& Found() const { return found_; }

protected:
    void Execute() override {
        found_ = RecoverAfterKilledRuns([this] { return Terminated(); });
    }

private:
    std::vector<TLeftover> found_;
};

}  // namespace twinfold
