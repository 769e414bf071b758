// SPDX-License-Identifier: MIT
// Finds the sets of identical files among files of one recorded size. All files of a run are
// read together, chunk by chunk and each byte once (a class too large for one step's memory
// may read a chunk of a few files again): a small first read, then chunks that grow. The
// CRC-32 of the content comes along. The classes of files still equal, the files of a large
// class and the pieces of a large chunk are read as oneTBB tasks in the program's arena.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/open_file_budget.h"
#include "platform/file_time.h"

namespace twinfold {

// A file of a run as the walk recorded it. With Inode 0 its identity is unknown and taken
// from its first opening; otherwise the file opened must be this one (device, inode) with
// this last-write time, or it changed since the walk. With a folder descriptor the file is
// the entry Name of the folder Subpath below that open folder, opened and looked at relative
// to it (Path may then be empty); otherwise it is opened by Path.
struct TCandidateFile {
    std::string Path;
    uint64_t Device = 0;  // st_dev
    uint64_t Inode = 0;
    TFileTime LastWrite;
    int FolderDescriptor = -1;
    // With FolderDescriptor; both live as long as the comparison.
    const char* Subpath = "";  // "" or ending with "/"
    const char* Name = nullptr;
    // False where the file system may give the file another inode number meanwhile
    // (TFileSystemKind::UnstableInodes): the file is then known by its path, size and time.
    bool StableInode = true;
};
using TCandidateSource = std::function<TCandidateFile(size_t index)>;

// A file of a run that could not be opened or read (not one that changed), and why (errno;
// ENODATA: it ended before its size while its status still claims that size).
struct TUnreadMember {
    size_t Index = 0;
    int Error = 0;
};

struct TIdenticalSet {
    std::vector<size_t> Members;  // indices of the files, ascending
    uint32_t Crc = 0;
};

// How much is read at once (bench/ measured the defaults).
struct TReadSizes {
    size_t Probe = 4 * 1024;                // the first read of every file
    size_t LargestChunk = 4 * 1024 * 1024;  // later chunks double up to this
    // One step of a class holds a chunk of each of its files: a large class reads smaller
    // chunks, down to a page, and beyond that its files in batches.
    size_t StepMemory = 32 * 1024 * 1024;
    size_t ParallelStep = 256 * 1024;  // a step of fewer bytes is read on one thread
    size_t Piece = 128 * 1024;         // of a chunk, read and compared by one task at a time
    // Copies of the chunks of subclass heads that a step keeps across its batches; beyond
    // that, a head's chunk is read again when a later file's CRC points to it.
    size_t KeptHeads = 16 * 1024 * 1024;
    // From how many files in all a comparison reads through the threads' rings: making a ring
    // for each worker takes a few milliseconds, more than the rings save a search of a few
    // thousand files (TContentComparer::ExpectFiles).
    size_t RingsFrom = 8192;
};

// When the comparison reads a file's status after opening it, to learn that it is the
// recorded file, a regular one, of the run's size and unchanged since the walk. A caller that
// looks at every member of the sets again afterwards (DropChangedMembers) may leave that to
// its look for the files it gives relative to their folder with their identity, for their
// first read: they are read without it. Such a file that is no longer the recorded one is read
// all the same; one read whole is found by the look afterwards if it joined a set, one that
// goes on by the status its next opening reads.
enum class TOpeningCheck { EveryOpening, LeftToTheLookAfterwards };

class TContentComparer {
public:
    // stop: polled before each file's read of each chunk, on any worker and several at once
    // (it may block there while the search is paused); true abandons the comparison (no
    // sets are returned). bytesRead: increased by every chunk read. budget: the files that
    // may stay open between chunks, shared with other comparers; null gives this comparer a
    // budget of its own, sized from the open-file limit.
    TContentComparer(std::function<bool()> stop, std::atomic<uint64_t>* bytesRead,
                     TOpenFileBudget* budget = nullptr, TReadSizes sizes = {},
                     TOpeningCheck check = TOpeningCheck::EveryOpening);
    ~TContentComparer();

    // The sets of at least two of the count files whose content is equal over the whole
    // size and whose size is still the given one. A file that cannot be opened or read
    // fully, that is not the recorded file, or that changed between its chunks is in no
    // set; a file of size 0 belongs only when a read finds it empty. Sets are ordered by
    // their first member. firstRead, if given, is called with the index of a file before it
    // is first read (on the worker that reads it). unread, if given, receives the files that
    // could not be opened or read, each once, in no order. Several calls may run at once; the
    // work runs in ProgramArena(). Throws std::system_error when no descriptor can be had
    // for a file for a long while (the open-file limit is taken up elsewhere).
    // How many files the calls of FindIdentical will read in all, where the caller knows: a
    // comparison of fewer than TReadSizes::RingsFrom reads the ordinary way.
    void ExpectFiles(size_t count) { throughRings_ = count >= sizes_.RingsFrom; }

    std::vector<TIdenticalSet> FindIdentical(size_t count, const TCandidateSource& fileOf,
                                             int64_t size,
                                             const std::function<void(size_t)>& firstRead = nullptr,
                                             std::vector<TUnreadMember>* unread = nullptr);

private:
    class TRun;
    class TStep;
    class TBufferPool;
    std::function<bool()> stop_;
    std::atomic<uint64_t>* bytesRead_;
    std::unique_ptr<TOpenFileBudget> ownBudget_;
    TOpenFileBudget* budget_;
    TReadSizes sizes_;
    TOpeningCheck check_;
    bool throughRings_ = true;
    std::unique_ptr<TBufferPool> buffers_;
};

// Whether the file's path (or entry of its open folder) still names the file that was
// compared: the recorded device, inode and last-write time (any, when its identity was not
// recorded), a regular file of that size. error, if given, receives the errno of a look that
// failed other than for a file no longer there (0 otherwise): such a file is not known to have
// changed, it could not be looked at.
bool StillAsCompared(const TCandidateFile& file, int64_t size, int* error = nullptr);

// Looks at each member once more after the comparison and drops those whose path (or entry
// of their open folder) no longer names the file that was compared: another device or inode,
// another size or last-write time (a file replaced, renamed over, written to, grown or shrunk
// meanwhile); sets left with fewer than two members go.
void DropChangedMembers(std::vector<TIdenticalSet>& sets, const TCandidateSource& fileOf,
                        int64_t size);

}  // namespace twinfold
