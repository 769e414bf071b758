// SPDX-License-Identifier: MIT
// The file record and the size-ordered, thread-safe file list that owns the records, their
// names and their folders.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_time.h"
#include "platform/thread_list.h"

namespace twinfold {

// A folder held open by the walk and a path below it, as TFolderRecord::Base.
struct TFolderBase {
    int Descriptor = -1;
    const char* Subpath = "";  // kept by the walk
};

// A walked folder, interned once by the list that owns its records: the path (ends with "/")
// and the folder's identity as the walk opened it (0, 0 = unknown), so that a later command
// can tell whether the path still names that folder.
struct TFolderRecord {
    std::string Path;
    uint64_t Device = 0;  // st_dev
    uint64_t Inode = 0;
    uint32_t Links = 0;  // symbolic links to folders on Path
    // Only while the search runs: a folder that the walk holds open, this one or one above it
    // (-1: none), and the path from there to this folder ("" or ending with "/", no symbolic
    // link on the way), so that its files are opened without a walk along Path.
    TFolderBase Base;
};

// A file's name: the bytes the folder listing gave (any but NUL, so they end with one). It
// refers to bytes kept elsewhere: a list keeps the names of its records; until a record is
// inserted, its name refers to the caller's text, which must live until then.
class TFileName {
public:
    TFileName() = default;
    TFileName(const char* text) : text_(text) {}
    // Explicit: the name refers to the string's bytes, so the string must outlive it.
    explicit TFileName(const std::string& text) : text_(text.c_str()) {}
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
struct TFileRecord {
    const TFolderRecord* Folder = nullptr;  // never null in a list; owned by the list
    TFileName Name;
    int64_t Size = 0;
    TFileTime LastWrite;
    TFileTime StatusChange;  // st_ctime at the walk: with LastWrite, tells a later change
    // The file's identity: the inode on its file system, which the list numbers in Device
    // (DeviceNumber); Inode 0 = unknown (never merged with another record).
    uint64_t Inode = 0;
    uint32_t Device = 0;
    uint32_t Crc = 0;   // meaningful only while Group != 0
    int32_t Group = 0;  // 0 = in no group

    const std::string& Path() const { return Folder->Path; }
    std::string FullName() const;
    // Whether the entry Name is a symbolic link to the file, not the file itself.
    bool IsLink() const { return isLink_ != 0; }
    void SetIsLink(bool isLink) { isLink_ = isLink ? 1 : 0; }

private:
    friend class TFileList;
    friend class TListOrder;
    // Insertion count, decides ties; 2^31 records would take 128 GiB.
    uint32_t sequence_ : 31 = 0;
    uint32_t isLink_ : 1 = 0;
};

// Records made together away from a list (the files of one folder, made by a worker of the
// walk), and the bytes their names refer to, in memory the list hands out (NewRecords,
// NewNames) and keeps; the list takes a block over whole, so that neither moves.
struct TRecordBlock {
    TFileRecord* Items = nullptr;
    size_t Count = 0;
    TFolderBase Base;  // for the folder's record
};

// Which of two records of one file reached twice names it as a user would: the file itself
// before a symbolic link to it, then the path through fewer links to folders, then the
// shorter full path, then the one first in byte order. Independent of the order of the walk.
bool PreferredPath(const TFileRecord& a, const TFileRecord& b);

inline constexpr int32_t SortBySize = 1;  // size, then name
inline constexpr int32_t SortByName = 2;  // name only

// A stretch [begin, end) of two or more records of equal size in a size-ordered list.
struct TSizeRun {
    size_t begin, end;
};
std::vector<TSizeRun> RunsOfEqualSize(const std::vector<TFileRecord*>& order, size_t begin,
                                      size_t end);

// Thread-safe list of records in SortOrder. A record that ties with others (neither before
// the other) stands in front of them, so ties read newest first. Records of one identity
// (Device, Inode) are kept once: the one of the preferred path (PreferredPath, ties: the
// first inserted). Records never move in memory.
class TFileList {
    struct TRecords {
        std::vector<std::unique_ptr<TFileRecord[]>> blocks;  // every record lives in one
        std::vector<std::unique_ptr<char[]>> nameBlocks;     // and every name
        // Where InsertSorted puts the next record and name, and how many fit there still.
        TFileRecord* openBlock = nullptr;
        size_t openBlockLeft = 0;
        char* openNames = nullptr;
        size_t openNamesLeft = 0;
        std::deque<TFolderRecord> folders;
        std::vector<uint64_t> devices;    // st_dev of device number i + 1
        std::vector<TFileRecord*> order;  // the records put in order so far
        // Records inserted since the list was last put in order: runs of consecutive records.
        std::vector<std::pair<TFileRecord*, size_t>> unordered;
        uint32_t nextSequence = 0;
    };

public:
    // Access to the records under the list's lock, in list order; unlocks when destroyed.
    class TLockedList {
    public:
        size_t Count() const { return guard_->order.size(); }
        TFileRecord& operator[](size_t index) const { return *guard_->order[index]; }
        const std::vector<TFileRecord*>& Items() const { return guard_->order; }
        // The st_dev behind a record's Device number; 0 when the number was never given out.
        uint64_t DeviceOf(uint32_t number) const {
            return number == 0 || number > guard_->devices.size() ? 0 : guard_->devices[number - 1];
        }
        std::vector<TFileRecord*>::const_iterator begin() const { return Items().begin(); }
        std::vector<TFileRecord*>::const_iterator end() const { return Items().end(); }

    private:
        friend class TFileList;
        explicit TLockedList(TThreadList<TRecords>::TGuard guard) : guard_(std::move(guard)) {}
        TThreadList<TRecords>::TGuard guard_;
    };

    TFileList() = default;
    TFileList(const TFileList&) = delete;
    TFileList& operator=(const TFileList&) = delete;

    // SortBySize or SortByName; set before the first insertion.
    void SetSortOrder(int32_t order) { sortOrder_ = order; }
    int32_t SortOrder() const { return sortOrder_; }

    // Keeps a folder for the records of this list; the pointer lives as long as the list.
    const TFolderRecord* AddFolder(std::string folder, uint64_t device = 0, uint64_t inode = 0);
    // The 32-bit number a record keeps for a device (st_dev), numbered from 1 as met.
    uint32_t DeviceNumber(uint64_t device);
    // Takes a copy of the record, and of its name, into the list at its ordered place (the
    // ordering itself is done lazily, once, when the list is next locked).
    void InsertSorted(TFileRecord item);
    // Memory for the records of a TRecordBlock and their names, from any thread; it lives as
    // long as the list. Records come default-constructed.
    TFileRecord* NewRecords(size_t count);
    char* NewNames(size_t bytes);
    // Takes the records of one folder over, in their order, as if each had been inserted
    // with InsertSorted after its Folder was set to the folder kept for them (returned).
    // links: TFolderRecord::Links.
    const TFolderRecord* InsertFolderRecords(std::string folder, uint64_t device, uint64_t inode,
                                             uint32_t links, TRecordBlock records);
    // Gives a folder of this list another path to it (before the list is next put in order,
    // which keeps one record of a file by its path).
    void SetFolderPath(const TFolderRecord* folder, std::string path, uint32_t links);
    TLockedList LockList();
    // Puts the records in order ahead of the next LockList, looking at stop between steps;
    // false when it stopped, the records left as they were.
    bool PutInOrder(const std::function<bool()>& stop);
    // Drops the folder bases (TFolderRecord::Base), before the walk that holds them closes them.
    void ForgetFolderBases();

private:
    // Memory handed out in slabs: a million records and names then carry no allocation header
    // each and never lie between the short-lived allocations of the walk, which would keep the
    // freed memory around them from being reused.
    class TSlabs {
    public:
        void* Allocate(size_t bytes, size_t alignment);

    private:
        std::mutex mutex_;
        std::vector<std::unique_ptr<char[]>> slabs_;
        char* next_ = nullptr;
        size_t left_ = 0;
    };

    bool PutInOrder(TRecords& records, const std::function<bool()>& stop) const;
    int32_t sortOrder_ = SortBySize;
    TThreadList<TRecords> list_;
    TSlabs slabs_;
};

}  // namespace twinfold
