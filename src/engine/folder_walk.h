// SPDX-License-Identifier: MIT
// The parallel half of the search's walk: folders are opened, listed and their entries' status
// read as tasks of the program's arena, each folder (TFolderKey) once, ahead of the search thread,
// which takes the listings in the order of a depth-first walk (TSearchThread::WalkFolder) and
// waits only where it has caught up with the tasks, or lists a folder itself.
#pragma once

#include <oneapi/tbb/task_group.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/file_list.h"
#include "engine/mask_filter.h"
#include "engine/scan_filters.h"
#include "platform/directory_listing.h"
#include "platform/identity_hash.h"

namespace twinfold {

struct TWalkFolder;
struct TFolderWay;

// A folder as the walk tells folders apart: its identity, and the mount it is seen through,
// since the same folder seen through a bind mount may hold other mounts below it.
struct TFolderKey {
    uint64_t Device = 0;
    uint64_t Inode = 0;
    uint64_t Mount = 0;
    bool operator==(const TFolderKey&) const = default;
};

struct TFolderKeyHash {
    size_t operator()(const TFolderKey& key) const {
        return TIdentityHash()({key.Device, key.Inode ^ (key.Mount << 40)});
    }
};

// A subfolder entry of a listed folder, in listing order.
struct TWalkSubfolder {
    const char* Name = nullptr;     // kept by the folder that lists it
    TWalkFolder* Folder = nullptr;  // the folder it leads to; null when Error is set
    int Error = 0;                  // errno: the entry could not be examined
    bool ViaLink = false;           // the entry is a symbolic link to the folder
};

// An entry of a listed folder whose status could not be read, and why (errno).
struct TUnreadEntry {
    std::string Name;
    int Error = 0;
};

// What the walk keeps of one folder (TFolderKey).
struct TWalkFolder {
    uint64_t Device = 0;
    uint64_t Inode = 0;
    uint64_t Mount = 0;  // 0: the kernel does not say
    TFileSystemKind FileSystem = TFileSystemKind::Ordinary;
    int Error = 0;  // errno when the folder could not be opened or listed
    // errno when a listed folder's listing failed part of the way, also when listed again: its
    // entries are those that were read.
    int ListingError = 0;
    std::vector<TUnreadEntry> Unread;  // entries that are neither files nor subfolders for it
    // Entries of the folder not examined: files the mask or the filters left out, special
    // files, entries whose status could not be read, links not followed, folders not entered.
    uint32_t LeftOut = 0;
    // The files that the mask lets through, in listing order, ready for the list (Folder is
    // set there); handed over once (TakeFiles).
    TRecordBlock Files;
    std::vector<TWalkSubfolder> Subfolders;
    // The search thread's mark that it has taken the folder's files and walks its subfolders
    // (a folder reached again, by another path, is walked once); only that thread uses it.
    bool Walked = false;
    // The search thread's, for a walked folder: how the walk reached it first (later: by the
    // preferred path, folder_reach.h), through the subfolder entry ReachedBy of ReachedFrom,
    // or as the place ReachedAsPlace; and the folder record of its files (null: none).
    TWalkFolder* ReachedFrom = nullptr;
    const TWalkSubfolder* ReachedBy = nullptr;
    const TFolderWay* ReachedAsPlace = nullptr;
    const TFolderRecord* Record = nullptr;
    // Whether the path changed after the walk (Moved: this folder's way or one above it).
    enum class TWayMark : uint8_t { Unknown, Kept, Moved };
    TWayMark WayMark = TWayMark::Unknown;

    // Waiting: to be opened relative to its parent by whichever thread claims it; Deferred:
    // to be opened by path by the search thread; Listing: claimed; Listed and Failed: final.
    enum class TState : uint8_t { Waiting, Deferred, Listing, Listed, Failed };

private:
    friend class TFolderWalk;
    std::atomic<TState> state_{TState::Waiting};
    std::atomic<bool> waitedOn_{false};
    // How the folder is reached for opening: the entry Name of Parent, whose descriptor
    // stays open for it (Waiting), or a path that the search thread gives (Deferred).
    TWalkFolder* parent_ = nullptr;
    const char* name_ = nullptr;
    bool viaLink_ = false;
    uint32_t pathLength_ = 0;  // of the first path that reached it, with the final "/"
    std::unique_ptr<char[]> subfolderNames_;
    // The folder's descriptor while children are still to be opened relative to it: their
    // count, plus one while the folder itself is still deciding. descriptor_ holds it, unless
    // held_ does.
    int childBase_ = -1;
    TDescriptor descriptor_;
    std::atomic<uint32_t> unopenedChildren_{0};
    // Held for the search's comparison until the walk ends: the folder's own descriptor, or
    // none; base_ is it, or the nearest held folder above with subpath_ from there.
    TDescriptor held_;
    TFolderBase base_;
    std::string subpath_;
};

class TFolderWalk {
public:
    struct TOptions {
        const TFileMask* Masks = nullptr;  // null or empty: every file
        // Null: none. Folders of the excluded identities are not entered; LeftOut counts the
        // files the filters turned away, FoldersLeftOut the folders.
        const TScanFilters* Filters = nullptr;
        const std::unordered_set<TIdentity, TIdentityHash>* ExcludedFolders = nullptr;
        std::atomic<uint64_t>* LeftOut = nullptr;
        std::atomic<uint64_t>* FoldersLeftOut = nullptr;
        TFileList* List = nullptr;  // numbers the devices of the records
        // Polled by the tasks before each folder and between batches of entries: blocks while
        // the search is paused and returns whether it was stopped.
        std::function<bool()> CheckStop;
        // Folder descriptors that may stay open at once for their subfolders; below 0: a
        // share of RLIMIT_NOFILE.
        int DescriptorBudget = -1;
        // Folders (with files or subfolders) that stay open until the walk is destroyed, so
        // that the comparison opens files relative to them (TRecordBlock::Base); below 0: a
        // share of RLIMIT_NOFILE.
        int HeldFolderBudget = -1;
        std::atomic<uint64_t>* Listed = nullptr;  // counts the folders listed, if given
    };

    explicit TFolderWalk(TOptions options);
    TFolderWalk(const TFolderWalk&) = delete;
    TFolderWalk& operator=(const TFolderWalk&) = delete;
    // Stops the tasks that are left and waits for them.
    ~TFolderWalk();

    // Starts opening and listing the places (paths ending with "/") in the background.
    void Start(const std::vector<std::string>& places);

    // The folder of place i, listed; null with error (errno) when it cannot be listed.
    // Called by the search thread only, as are the other calls below.
    TWalkFolder* Place(size_t index, int& error);
    // The folder that a subfolder entry leads to, listed; path is the entry's path as the
    // walk reached it (with the final "/"), used only where the folder must be opened by path.
    TWalkFolder* Subfolder(const TWalkSubfolder& entry, const std::string& path, int& error);
    // Hands the folder's files over (once).
    TRecordBlock TakeFiles(TWalkFolder& folder);
    // Waits for the tasks that are still running; rethrows the first error a task met.
    void Finish();
    // The descriptors of folders held open for the comparison; after Finish, the only ones
    // the walk still has.
    size_t HeldFolderCount() const;

private:
    struct TPlace;
    struct TEntry;

    // onWorker: called by a task of the arena, not by the search thread.
    void RunPlace(TPlace& place, bool onWorker);
    void RunFolder(TWalkFolder& folder);
    void OpenAndList(TWalkFolder& folder, bool onWorker);
    void ListByPath(TWalkFolder& folder, const std::string& path, bool followLink);
    void List(TWalkFolder& folder, TDescriptor descriptor, bool onWorker);
    int ReadEntries(TDirectoryListing& listing, std::vector<TEntry>& entries, std::string& names,
                    uint32_t& leftOut, const std::unordered_set<std::string>* known = nullptr);
    int ReadAllEntries(TDirectoryListing& listing, std::vector<TEntry>& entries, std::string& names,
                       uint32_t& leftOut);
    void ExamineEntries(const TWalkFolder& folder, int fd, std::vector<TEntry>& entries,
                        const std::string& names);
    void Examine(const TWalkFolder& folder, int fd, const char* name, TEntry& entry);
    void KeepFiles(TWalkFolder& folder, const std::vector<TEntry>& entries,
                   const std::string& names);
    std::vector<TWalkFolder*> KeepSubfolders(TWalkFolder& folder, TDescriptor descriptor, int base,
                                             const std::vector<TEntry>& entries,
                                             const std::string& names);
    bool TakeHeldFolder();
    void ChooseBase(TWalkFolder& folder, TDescriptor& descriptor, bool hasSubfolders);
    void ReleaseChild(TWalkFolder& parent, uint32_t count = 1);
    void CloseHeldFolders();
    // The folder of that identity, made by init (under the registry's lock) when isNew.
    template <class Init>
    TWalkFolder* Claim(const TFolderKey& key, bool& isNew, const Init& init);
    // Claim with mutex_ held by the caller.
    template <class Init>
    TWalkFolder* ClaimLocked(const TFolderKey& key, bool& isNew, const Init& init);
    static bool TakeOne(std::atomic<size_t>& left);
    // The kind of file system of a device met below a folder of another device; error: the
    // errno when it cannot be told (then Pseudo, which the walk never enters), else 0.
    TFileSystemKind DeviceKind(uint64_t device, int dirFd, const char* name, bool followLink,
                               int& error);
    void Spawn(std::function<void()> task, bool onWorker);
    void WaitForTasks();
    void Settle(std::atomic<TWalkFolder::TState>& state, std::atomic<bool>& waitedOn,
                TWalkFolder::TState final);
    template <class Done>
    void WaitUntil(std::atomic<bool>& waitedOn, const Done& done);
    void Fail(std::exception_ptr error);
    bool Stopped();

    TOptions options_;
    std::atomic<size_t> budgetLeft_{0};  // descriptors of folders kept for their children
    size_t heldFolderBudget_ = 0;
    std::atomic<size_t> heldFoldersLeft_{0};
    std::mutex mutex_;  // the registry, the device kinds; wakes the waiter
    std::condition_variable changed_;
    std::deque<TWalkFolder> folders_;
    std::unordered_map<TFolderKey, TWalkFolder*, TFolderKeyHash> registry_;
    std::unordered_map<uint64_t, TFileSystemKind> deviceKinds_;
    std::deque<TPlace> places_;
    std::atomic<bool> failed_{false};
    std::exception_ptr error_;  // the first error a task threw; guarded by mutex_
    std::atomic<bool> stopped_{false};
    std::atomic<bool> spawned_{false};  // a task was made
    tbb::task_group tasks_;
};

}  // namespace twinfold
