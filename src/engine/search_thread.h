// SPDX-License-Identifier: MIT
// The search thread: it walks the places into a file list and groups the files of identical
// content.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/content_compare.h"
#include "engine/file_list.h"
#include "engine/folder_tree.h"
#include "engine/mask_filter.h"
#include "engine/scan_filters.h"
#include "platform/identity_hash.h"
#include "platform/thread.h"

namespace twinfold {

// A place or folder that could not be listed, and why (errno).
struct TListingFailure {
    std::string Folder;
    int Error = 0;
    bool IsPlace = false;
    // Listed in part: a read failed on the way, also when it was listed again; the entries that
    // were read are searched.
    bool Partial = false;
};

// A file (or an entry of unknown kind) that the search could not examine or read, and why
// (errno; ENODATA: the file system did not tell what the walk needs, or the file ended before
// its size). It is in no group, whatever its content.
struct TUnreadFile {
    std::string Path;
    int Error = 0;
};

class TSearchThread;
class TFolderWalk;
struct TWalkFolder;
struct TFolderReach;
struct TFolderWay;

// What a search is to do, given at its creation.
struct TSearchRequest {
    std::vector<std::string> Places;  // walked in this order
    // The places whose files are never marked or removed: not walked differently, but kept
    // with the search for whoever marks its results.
    std::vector<std::string> ProtectedPlaces;
    std::string Mask;      // the file mask's text; empty: every file
    TScanFilters Filters;  // beside the mask; the excluded places among them
    // Requests kept in flight (folders listed, files read at once); 0: one a processor, or
    // kRemoteJobs where a place is on a remote file system (engine/search_jobs.h).
    int Jobs = 0;
    // Folder descriptors the walk may hold open at once; below 0: a share of RLIMIT_NOFILE.
    int WalkDescriptorBudget = -1;
    // Folders the walk may hold open for the comparison; below 0: a share of RLIMIT_NOFILE.
    int HeldFolderBudget = -1;
    // At most one announcement of each kind per this many ms; 0: every one.
    int ProgressInterval = 0;
    TReadSizes CompareSizes;  // how the comparison reads; the defaults suit every tree
    // Gather the folders walked (FolderTree), for the folder figures.
    bool CollectFolders = false;
};

// What the search tells its owner while it runs; any of them may be unassigned.
//
// Folder when the walk of a folder begins. Compare when a file of a run of equal size is
// first read: first = the file that starts the comparison of its run, second = the file being
// read with it. Both run on the main thread while the worker waits (through Synchronize) and
// must not lock the file list. ResultsReady runs on the worker after a comparison that no stop
// cut short, before OnTerminate, so that the owner can prepare its view of a large result
// without holding up its own thread; it must not touch the owner's state.
struct TSearchEvents {
    std::function<void(TSearchThread& sender, const std::string& folder)> Folder;
    std::function<void(TSearchThread& sender, const std::string& first, const std::string& second)>
        Compare;
    std::function<void(TSearchThread& sender)> ResultsReady;
};

// The search thread. The owner creates it suspended with its request, attaches the events
// (SetEvents), sets OnTerminate and calls Resume; the results (FileList, FolderTree, the
// failures, the counts) are read after the end.
//
// Folders are listed as tasks of the program's arena, ahead of the search thread, which takes
// them in the order of a sequential walk and makes every folder announcement itself; the
// comparison reads runs as tasks in the same arena (a comparison announces from whichever
// worker reads the file). The results do not depend on either, and each announcement still
// waits for its handler.
class TSearchThread : public TThread {
public:
    explicit TSearchThread(TSearchRequest request, bool createSuspended = true);
    ~TSearchThread() override;

    const TSearchRequest& Request() const { return request_; }
    // Set before the start.
    void SetEvents(TSearchEvents events) { events_ = std::move(events); }
    const TSearchEvents& Events() const { return events_; }

    // The files found, put in order of size (SortBySize), and grouped; read after the end.
    TFileList& FileList() { return fileList_; }
    // What the last announcements named: the folder, and the pair of files.
    const std::string& CurrentFolder() const { return currentFolder_; }
    const std::string& FirstFile() const { return firstFile_; }
    const std::string& SecondFile() const { return secondFile_; }
    // Whether a stop cut the search short; set by Execute as its last step.
    bool Aborted() const { return aborted_; }
    // Whether the owner's OnTerminate handler has taken the end in (MarkFinished).
    bool Finished() const { return finished_; }
    void MarkFinished() { finished_ = true; }

    // Progress, readable from any thread while the search runs.
    uint64_t FoldersWalked() const { return foldersWalked_.load(std::memory_order_relaxed); }
    // Folders listed so far; the listing runs ahead of the walk.
    uint64_t FoldersListed() const { return foldersListed_.load(std::memory_order_relaxed); }
    uint64_t FilesFound() const { return filesFound_.load(std::memory_order_relaxed); }
    uint64_t BytesCompared() const { return bytesCompared_.load(std::memory_order_relaxed); }
    // Once the walk has ended (WalkEnded): the files whose size another file shares, and the
    // sum of their sizes, which the comparison reads at most.
    bool WalkEnded() const { return walkEnded_.load(std::memory_order_acquire); }
    uint64_t Candidates() const { return candidates_.load(std::memory_order_relaxed); }
    uint64_t BytesToCompare() const { return bytesToCompare_.load(std::memory_order_relaxed); }
    // How far the comparison is, of BytesToCompare: the bytes read, or the bytes of the runs
    // settled when more (a run whose files differ early is settled reading less), so that it
    // grows steadily and ends at BytesToCompare.
    uint64_t BytesComparedOrSettled() const;
    // Files the filters left out, and places not walked because they are excluded.
    uint64_t FilesLeftOut() const { return filesLeftOut_.load(std::memory_order_relaxed); }
    // The folders they kept the walk out of (by name, hidden, or an excluded place).
    uint64_t FoldersLeftOut() const { return foldersLeftOut_.load(std::memory_order_relaxed); }
    std::vector<std::string> ExcludedPlacesSkipped() const;
    // Places and folders that could not be listed, or only in part, in walk order.
    std::vector<TListingFailure> ListingFailures() const;
    // Files that could not be examined (in walk order) or read (afterwards, in no order).
    std::vector<TUnreadFile> UnreadFiles() const;
    // With CollectFolders, the folders walked; read after the end. Their records belong to
    // the file list.
    const TFolderTree& FolderTree() const { return folderTree_; }

protected:
    void Execute() override;

private:
    // The search thread's account of the walk: the folders that got a record of their files,
    // and the ways folders were reached once more.
    struct TWalkedFolders {
        std::vector<TWalkFolder*> withRecords;
        std::vector<TFolderReach> reachedAgain;
        std::vector<TWalkFolder*> gathered;  // with CollectFolders: each node's folder
    };
    bool WalkAndGroup();
    bool WalkAndGroupHere();
    void WalkFolder(TFolderWalk& walk, size_t placeIndex, const TFolderWay& placeWay,
                    TWalkedFolders& walked);
    void AddFailure(const std::string& folder, int error, bool isPlace, bool partial = false);
    void AddUnreadFile(std::string path, int error);
    // openDescriptors: how many descriptors the process has open as the comparison begins.
    void GroupDuplicates(size_t openDescriptors);
    void LookAgain(const TFileList::TLockedList& records, TSizeRun run, int32_t sets);
    // The sets of identical files of one run (indices relative to its start).
    std::vector<TIdenticalSet> CompareRun(TContentComparer& comparer,
                                          const TFileList::TLockedList& records, TSizeRun run);
    void DoFolder();
    void DoCompare(const std::string& first, const std::string& second);
    bool AnnounceDue(std::atomic<int64_t>& lastAnnouncement) const;
    bool CompareAnnouncementMayBeDue() const;

    const TSearchRequest request_;
    TFileMask masks_;  // parsed from the request's mask
    TSearchEvents events_;
    TFileList fileList_;
    std::string currentFolder_;
    std::string firstFile_;
    std::string secondFile_;
    bool finished_ = false;
    bool aborted_ = false;
    // The folders walked so far (each identity once).
    std::atomic<uint64_t> foldersWalked_{0};
    std::atomic<uint64_t> foldersListed_{0};
    std::atomic<uint64_t> filesFound_{0};
    std::atomic<uint64_t> bytesCompared_{0};
    std::atomic<uint64_t> filesLeftOut_{0};
    std::atomic<bool> walkEnded_{false};
    std::atomic<uint64_t> candidates_{0};
    std::atomic<uint64_t> bytesToCompare_{0};
    std::atomic<uint64_t> bytesSettled_{0};
    std::atomic<uint64_t> foldersLeftOut_{0};
    // The identities of the filters' ExcludedPlaces, found at the start; a place among them is
    // not walked (placesExcluded_, read after the end).
    std::unordered_set<TIdentity, TIdentityHash> excludedFolders_;
    std::vector<std::string> placesExcluded_;
    // The devices of walked folders whose inode numbers may change (FUSE); filled by the walk,
    // read by the comparison.
    std::unordered_set<uint64_t> unstableDevices_;
    bool remotePlaces_ = false;  // a place is on a remote file system
    std::mutex announceMutex_;
    mutable std::mutex failuresMutex_;
    std::vector<TListingFailure> failures_;
    std::vector<TUnreadFile> unreadFiles_;
    TFolderTree folderTree_;
    std::atomic<int64_t> lastFolderAnnouncement_{0};
    std::atomic<int64_t> lastCompareAnnouncement_{0};
};

}  // namespace twinfold
