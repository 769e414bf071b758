// SPDX-License-Identifier: MIT
// The search: the file record, the size-ordered file list that owns the records, and the
// search thread that walks the places and groups the files of identical content.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/content_compare.h"
#include "engine/mdFiltres.h"
#include "platform/filetime.h"
#include "platform/thread.h"
#include "platform/thread_list.h"

namespace twinfold {

// A walked folder, interned once by the list that owns its records: the path (ends with "/")
// and the folder's identity as the walk opened it (0, 0 = unknown), so that a later command
// can tell whether the path still names that folder.
struct TFolderRecord {
    std::string Path;
    uint64_t Device = 0;  // st_dev
    uint64_t Inode = 0;
};

// A file's name: the bytes the folder listing gave (any but NUL, so they end with one). It
// refers to bytes kept elsewhere: a list keeps the names of its records; until a record is
// inserted, its name refers to the caller's text, which must live until then.
class TFileName {
public:
    TFileName() = default;
    TFileName(const char* text) : text_(text) {}
    TFileName(const std::string& text) : text_(text.c_str()) {}
    TFileName(std::string&&) = delete;  // would refer to a destroyed temporary

    const char* data() const { return text_; }
    size_t size() const { return std::strlen(text_); }
    bool empty() const { return *text_ == '\0'; }
    std::string_view view() const { return text_; }
    operator std::string_view() const { return text_; }
    operator std::string() const { return text_; }
    friend bool operator==(const TFileName& a, std::string_view b) { return a.view() == b; }

private:
    const char* text_ = "";
};

// One found file: 64 bytes, since a search may keep millions. Path is the folder that was
// walked; the full name is Path() + Name.
struct TFileItem {
    const TFolderRecord* Folder = nullptr;  // never null in a list; owned by the list
    TFileName Name;
    int64_t Size = 0;
    FILETIME LastWrite;
    FILETIME StatusChange;  // st_ctime at the walk: with LastWrite, tells a later change
    // The file's identity: the inode on its file system, which the list numbers in Device
    // (DeviceNumber); Inode 0 = unknown (never merged with another record).
    uint64_t Inode = 0;
    uint32_t Device = 0;
    uint32_t Crc = 0;   // meaningful only while Group != 0
    int32_t Group = 0;  // 0 = in no group

    const std::string& Path() const { return Folder->Path; }
    std::string FullName() const;

private:
    friend class TUpThreadList;
    friend class TListOrder;
    uint32_t sequence_ = 0;  // insertion count, decides ties
};

// Records made together away from a list (the files of one folder, made by a worker of the
// walk) with the bytes their names refer to. A list takes a block over whole, so that
// neither the records nor their names move.
struct TRecordBlock {
    std::unique_ptr<TFileItem[]> Items;
    size_t Count = 0;
    std::unique_ptr<char[]> Names;
};

inline constexpr int32_t SortBySize = 1;  // size, then name
inline constexpr int32_t SortByName = 2;  // name only

// A stretch [begin, end) of two or more records of equal size in a size-ordered list.
struct TSizeRun {
    size_t begin, end;
};
std::vector<TSizeRun> RunsOfEqualSize(const std::vector<TFileItem*>& order, size_t begin,
                                      size_t end);

// Thread-safe list of records in SortOrder. A record that ties with others (neither before
// the other) stands in front of them, so ties read newest first. Records of one identity
// (Device, Inode) are kept once: the first inserted. Records never move in memory.
class TUpThreadList {
    struct TRecords {
        std::vector<std::unique_ptr<TFileItem[]>> blocks;  // every record lives in one
        std::vector<std::unique_ptr<char[]>> nameBlocks;   // and every name
        // Where InsertSorted puts the next record and name, and how many fit there still.
        TFileItem* openBlock = nullptr;
        size_t openBlockLeft = 0;
        char* openNames = nullptr;
        size_t openNamesLeft = 0;
        std::deque<TFolderRecord> folders;
        std::vector<uint64_t> devices;  // st_dev of device number i + 1
        std::vector<TFileItem*> order;  // the records put in order so far
        // Records inserted since the list was last put in order: runs of consecutive records.
        std::vector<std::pair<TFileItem*, size_t>> unordered;
        uint32_t nextSequence = 0;
    };

public:
    // Access to the records under the list's lock, in list order; unlocks when destroyed.
    class TLockedList {
    public:
        size_t Count() const { return guard_->order.size(); }
        TFileItem& operator[](size_t index) const { return *guard_->order[index]; }
        const std::vector<TFileItem*>& Items() const { return guard_->order; }
        // The st_dev behind a record's Device number; 0 when the number was never given out.
        uint64_t DeviceOf(uint32_t number) const {
            return number == 0 || number > guard_->devices.size() ? 0 : guard_->devices[number - 1];
        }
        std::vector<TFileItem*>::const_iterator begin() const { return Items().begin(); }
        std::vector<TFileItem*>::const_iterator end() const { return Items().end(); }

    private:
        friend class TUpThreadList;
        explicit TLockedList(TThreadList<TRecords>::TGuard guard) : guard_(std::move(guard)) {}
        TThreadList<TRecords>::TGuard guard_;
    };

    TUpThreadList() = default;
    TUpThreadList(const TUpThreadList&) = delete;
    TUpThreadList& operator=(const TUpThreadList&) = delete;

    int32_t SortOrder = SortBySize;  // set before the first insertion

    // Keeps a folder for the records of this list; the pointer lives as long as the list.
    const TFolderRecord* AddFolder(std::string folder, uint64_t device = 0, uint64_t inode = 0);
    // The 32-bit number a record keeps for a device (st_dev), numbered from 1 as met.
    uint32_t DeviceNumber(uint64_t device);
    // Takes a copy of the record, and of its name, into the list at its ordered place (the
    // ordering itself is done lazily, once, when the list is next locked).
    void InsertSorted(TFileItem item);
    // Takes the records of one folder over, in their order, as if each had been inserted
    // with InsertSorted after its Folder was set to the folder kept for them (returned).
    const TFolderRecord* InsertFolderRecords(std::string folder, uint64_t device, uint64_t inode,
                                             TRecordBlock records);
    TLockedList LockList();
    // Puts the records in order ahead of the next LockList, looking at stop between steps;
    // false when it stopped, the records left as they were.
    bool PutInOrder(const std::function<bool()>& stop);

private:
    bool PutInOrder(TRecords& records, const std::function<bool()>& stop) const;
    TThreadList<TRecords> list_;
};

// A place or folder that could not be listed, and why (errno).
struct TListingFailure {
    std::string Folder;
    int Error = 0;
    bool IsPlace = false;
};

// The search thread. The owner creates it suspended, fills FFolders, attaches the handlers,
// calls SetFileMask, sets OnTerminate and calls Resume. The handlers run on the main thread
// while the worker waits (through Synchronize) and must not lock FFileList; without a handler
// nothing is sent to the main thread. The results are read from FFileList after the end.
//
// Announcements: FOnFolder when the walk of a folder begins (FCurrentFolder). FOnCompare when
// a file of a run of equal size is first read: first = the file that starts the comparison of
// its run, second = the file being read with it (FFirstFile, FSecondFile). ProgressInterval
// (ms) > 0 limits the announcements to one per interval, each kind on its own. Folders are
// listed as tasks of the program's arena, ahead of the search thread, which takes them in the
// order of a sequential walk and makes every folder announcement itself; the comparison reads
// runs as tasks in the same arena (a comparison announces from whichever worker reads the
// file). The results do not depend on either, and each announcement still waits for its
// handler.

class TFolderWalk;

class TFindUtility : public TThread {
public:
    using TFolderEvent = std::function<void(TFindUtility& sender, const std::string& folder)>;
    using TCompareEvent = std::function<void(TFindUtility& sender, const std::string& first,
                                             const std::string& second)>;

    explicit TFindUtility(bool createSuspended = true);
    ~TFindUtility() override;

    // Stores the text in FMaskText and parses it into FMasks (an empty list passes every file).
    void SetFileMask(const std::string& maskText);

    TUpThreadList FFileList;  // SortBySize
    std::string FCurrentFolder;
    std::string FFirstFile;
    std::string FSecondFile;
    std::optional<TFilterList> FMasks;  // none until SetFileMask
    std::string FMaskText;
    std::vector<std::string> FFolders;  // the places, walked in this order
    TFolderEvent FOnFolder;
    TCompareEvent FOnCompare;
    // Run on the worker after a comparison that no stop cut short, before OnTerminate, so
    // that the owner can prepare its view of a large result without holding up its own
    // thread. It must not touch the owner's state; it may be unassigned.
    std::function<void(TFindUtility& sender)> FOnResultsReady;
    bool FFinished = false;  // set by the owner's OnTerminate handler
    bool FAborted = false;   // set by Execute as its last step: whether a stop cut it short
    int ProgressInterval = 0;
    TReadSizes CompareSizes;  // how the comparison reads; the defaults suit every tree
    // Folder descriptors the walk may hold open at once; below 0: a share of RLIMIT_NOFILE.
    int WalkDescriptorBudget = -1;

    // Progress, readable from any thread while the search runs.
    uint64_t FoldersWalked() const { return foldersWalked_.load(std::memory_order_relaxed); }
    // Folders listed so far; the listing runs ahead of the walk.
    uint64_t FoldersListed() const { return foldersListed_.load(std::memory_order_relaxed); }
    uint64_t FilesFound() const { return filesFound_.load(std::memory_order_relaxed); }
    uint64_t BytesCompared() const { return bytesCompared_.load(std::memory_order_relaxed); }
    // Places and folders that could not be listed, in walk order.
    std::vector<TListingFailure> ListingFailures() const;

protected:
    void Execute() override;

private:
    void WalkFolder(TFolderWalk& walk, size_t placeIndex, const std::string& place);
    void AddFailure(const std::string& folder, int error, bool isPlace);
    void GroupDuplicates();
    // The sets of identical files of one run (indices relative to its start).
    std::vector<TIdenticalSet> CompareRun(TContentComparer& comparer,
                                          const TUpThreadList::TLockedList& records, TSizeRun run);
    void DoFolder();
    void DoCompare(const std::string& first, const std::string& second);
    bool AnnounceDue(int64_t& lastAnnouncement) const;

    struct TIdentityHash {
        size_t operator()(const std::pair<uint64_t, uint64_t>& id) const {
            return std::hash<uint64_t>()(id.second * 0x9E3779B97F4A7C15ull ^ id.first);
        }
    };
    // The folders walked so far, by identity (st_dev, st_ino): each is walked once.
    std::unordered_set<std::pair<uint64_t, uint64_t>, TIdentityHash> walkedFolders_;
    std::atomic<uint64_t> foldersWalked_{0};
    std::atomic<uint64_t> foldersListed_{0};
    std::atomic<uint64_t> filesFound_{0};
    std::atomic<uint64_t> bytesCompared_{0};
    std::mutex announceMutex_;
    mutable std::mutex failuresMutex_;
    std::vector<TListingFailure> failures_;
    int64_t lastFolderAnnouncement_ = 0;
    int64_t lastCompareAnnouncement_ = 0;
};

}  // namespace twinfold
