// SPDX-License-Identifier: MIT
// The size-ordered file list and the search thread: walk, then grouping of identical files.
#include "engine/find_utility.h"

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "engine/content_compare.h"
#include "engine/name_order.h"
#include "platform/directory_listing.h"
#include "platform/name_collation.h"
#include "platform/parallel_for.h"
#include "platform/task_arena.h"

namespace twinfold {

// ---- TUpThreadList -------------------------------------------------------------------------

namespace {

constexpr std::ptrdiff_t kParallelSortMinimum = 65536;
constexpr size_t kStatBatch = 256;

}  // namespace

const TFolderRecord* TUpThreadList::AddFolder(std::string folder, uint64_t device, uint64_t inode) {
    auto records = list_.LockList();
    records->folders.push_back(TFolderRecord{std::move(folder), device, inode});
    return &records->folders.back();
}

uint32_t TUpThreadList::DeviceNumber(uint64_t device) {
    auto records = list_.LockList();
    auto& devices = records->devices;
    auto known = std::find(devices.begin(), devices.end(), device);
    if (known == devices.end()) known = devices.insert(devices.end(), device);
    return uint32_t(known - devices.begin()) + 1;
}

void TUpThreadList::InsertSorted(TFileItem item) {
    auto records = list_.LockList();
    constexpr size_t kBlock = 4096;
    if (records->storage.empty() || records->usedInLastBlock == kBlock) {
        records->storage.emplace_back(new TFileItem[kBlock]);
        records->usedInLastBlock = 0;
    }
    TFileItem& slot = records->storage.back()[records->usedInLastBlock++];
    slot = std::move(item);
    slot.sequence_ = records->nextSequence++;
    records->order.push_back(&slot);
}

TUpThreadList::TLockedList TUpThreadList::LockList() {
    auto guard = list_.LockList();
    PutInOrder(*guard);
    return TLockedList(std::move(guard));
}

// Orders the records appended since the last read as one insertion after another would
// have: by SortOrder, ties newest first. Names are compared through sort keys once a range
// of equal sizes is large, so that a million names cost a million collations, not twenty.
void TUpThreadList::PutInOrder(TRecords& records) const {
    if (records.orderedCount == records.order.size()) return;
    auto& order = records.order;
    const auto tailBegin = order.begin() + std::ptrdiff_t(records.orderedCount);
    const bool bySize = SortOrder != SortByName;

    auto newer = [](const TFileItem* a, const TFileItem* b) { return a->sequence_ > b->sequence_; };
    auto sortByName = [&](std::vector<TFileItem*>::iterator first,
                          std::vector<TFileItem*>::iterator last) {
        const size_t n = size_t(last - first);
        if (n < 2) return;
        if (n <= 16) {
            std::sort(first, last, [&](const TFileItem* a, const TFileItem* b) {
                const int c = CompareNames(a->Name, b->Name);
                return c < 0 || (c == 0 && newer(a, b));
            });
            return;
        }
        SortByNameKeys(
            first, last, [](const TFileItem* item) -> const std::string& { return item->Name; },
            newer);
    };

    if (bySize) {
        std::sort(tailBegin, order.end(), [&](const TFileItem* a, const TFileItem* b) {
            return a->Size < b->Size || (a->Size == b->Size && newer(a, b));
        });
        std::vector<std::pair<std::ptrdiff_t, std::ptrdiff_t>> runs;
        for (auto run = tailBegin; run != order.end();) {
            auto runEnd = run + 1;
            while (runEnd != order.end() && (*runEnd)->Size == (*run)->Size) ++runEnd;
            if (runEnd - run >= 2) runs.emplace_back(run - order.begin(), runEnd - order.begin());
            run = runEnd;
        }
        // The runs are independent; a large list sorts them on a few threads.
        std::atomic<size_t> nextRun{0};
        std::mutex errorMutex;
        std::exception_ptr error;
        auto sortRuns = [&] {
            try {
                for (size_t r; (r = nextRun.fetch_add(1)) < runs.size();) {
                    sortByName(order.begin() + runs[r].first, order.begin() + runs[r].second);
                }
            } catch (...) {
                std::lock_guard lock(errorMutex);
                if (!error) error = std::current_exception();
                nextRun.store(runs.size());
            }
        };
        std::vector<std::thread> helpers;
        if (order.end() - tailBegin >= kParallelSortMinimum) {
            try {
                const size_t threads = std::min(kCompareThreads, UsableProcessorCount());
                for (size_t i = 1; i < threads; ++i) helpers.emplace_back(sortRuns);
            } catch (const std::system_error&) {
            }
        }
        sortRuns();
        for (std::thread& helper : helpers) helper.join();
        if (error) std::rethrow_exception(error);
    } else {
        sortByName(tailBegin, order.end());
    }
    if (records.orderedCount != 0) {
        std::inplace_merge(order.begin(), tailBegin, order.end(),
                           [&](const TFileItem* a, const TFileItem* b) {
                               if (bySize && a->Size != b->Size) return a->Size < b->Size;
                               const int c = CompareNames(a->Name, b->Name);
                               return c < 0 || (c == 0 && newer(a, b));
                           });
    }

    // One record per identity: a file reached twice has one size, so its records meet in a
    // run of equal size; the first one inserted stays.
    if (bySize) {
        bool removed = false;
        std::vector<TFileItem*> identities;
        for (auto run = order.begin(); run != order.end();) {
            auto runEnd = run + 1;
            while (runEnd != order.end() && (*runEnd)->Size == (*run)->Size) ++runEnd;
            if (runEnd - run >= 2) {
                identities.assign(run, runEnd);
                std::sort(identities.begin(), identities.end(),
                          [](const TFileItem* a, const TFileItem* b) {
                              if (a->Device != b->Device) return a->Device < b->Device;
                              if (a->Inode != b->Inode) return a->Inode < b->Inode;
                              return a->sequence_ < b->sequence_;
                          });
                for (size_t i = 1; i < identities.size(); ++i) {
                    TFileItem* a = identities[i - 1];
                    TFileItem* b = identities[i];
                    if (b->Inode != 0 && a->Inode == b->Inode && a->Device == b->Device) {
                        b->Folder = nullptr;  // marks the later record for removal
                        removed = true;
                    }
                }
            }
            run = runEnd;
        }
        if (removed) {
            for (TFileItem* item : order) {
                if (item->Folder == nullptr) std::string().swap(item->Name);
            }
            order.erase(
                std::remove_if(order.begin(), order.end(),
                               [](const TFileItem* item) { return item->Folder == nullptr; }),
                order.end());
        }
    }
    records.orderedCount = order.size();
}

// ---- TFindUtility --------------------------------------------------------------------------

namespace {

struct TIdentity {
    uint64_t device;
    uint64_t inode;
    bool operator==(const TIdentity&) const = default;
};

struct TIdentityHash {
    size_t operator()(const TIdentity& id) const {
        return std::hash<uint64_t>()(id.inode * 0x9E3779B97F4A7C15ull ^ id.device);
    }
};

// The files of a run as the comparison sees them: path, identity and time from the walk.
TCandidateSource RunFiles(const TUpThreadList::TLockedList& records, size_t start) {
    return [&records, start](size_t index) {
        const TFileItem& item = records[start + index];
        return TCandidateFile{item.FullName(), records.DeviceOf(item.Device), item.Inode,
                              item.LastWrite};
    };
}

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

struct TFindUtility::TWalkState {
    TParallelFor statusPool{std::min(kCompareThreads, UsableProcessorCount()) - 1, 8};
    std::unordered_set<TIdentity, TIdentityHash> walkedFolders;
    // Devices are numbered by the list, so that a record keeps 32 bits of it; the last one
    // is remembered, since neighbours share theirs.
    uint64_t lastDevice = 0;
    uint32_t lastNumber = 0;

    uint32_t DeviceNumber(TUpThreadList& list, uint64_t device) {
        if (lastNumber == 0 || device != lastDevice) {
            lastNumber = list.DeviceNumber(device);
            lastDevice = device;
        }
        return lastNumber;
    }
};

TFindUtility::TFindUtility(bool createSuspended) : TThread(createSuspended) {}

TFindUtility::~TFindUtility() { StopAndWait(); }

void TFindUtility::SetFileMask(const std::string& maskText) {
    FMaskText = maskText;
    FMasks.emplace();
    ParseFileMask(FMaskText, *FMasks);
}

std::vector<TListingFailure> TFindUtility::ListingFailures() const {
    std::lock_guard lock(failuresMutex_);
    return failures_;
}

bool TFindUtility::AnnounceDue(int64_t& lastAnnouncement) const {
    if (ProgressInterval <= 0) return true;
    const int64_t now = NowMs();
    if (lastAnnouncement != 0 && now - lastAnnouncement < ProgressInterval) return false;
    lastAnnouncement = now;
    return true;
}

void TFindUtility::DoFolder() {
    if (FOnFolder) FOnFolder(*this, FCurrentFolder);
}

void TFindUtility::DoCompare(const std::string& first, const std::string& second) {
    if (!FOnCompare) return;
    // The comparing threads take turns, so that the pair stays put while it is shown.
    std::lock_guard lock(announceMutex_);
    if (!AnnounceDue(lastCompareAnnouncement_)) return;
    FFirstFile = first;
    FSecondFile = second;
    Synchronize([this] {
        if (FOnCompare) FOnCompare(*this, FFirstFile, FSecondFile);
    });
}

void TFindUtility::Execute() {
    TWalkState walk;
    walk_ = &walk;
    for (const std::string& place : FFolders) {
        if (CheckStop()) break;
        if (place.empty()) {
            std::lock_guard lock(failuresMutex_);
            failures_.push_back(TListingFailure{place, ENOENT, true});
            continue;
        }
        WalkFolder(place.back() == '/' ? place : place + '/', true);
    }
    walk_ = nullptr;
    if (!CheckStop()) {
        GroupDuplicates();
        if (FOnResultsReady && !Terminated()) FOnResultsReady(*this);
    }
    FAborted = Terminated();
}

void TFindUtility::WalkFolder(const std::string& folder, bool isPlace) {
    if (CheckStop()) return;
    if (FOnFolder && AnnounceDue(lastFolderAnnouncement_)) {
        FCurrentFolder = folder;
        Synchronize([this] { DoFolder(); });
    }
    TDirectoryListing listing;
    TEntryStatus status;
    if (!listing.Open(folder) || !listing.FolderStatus(status)) {
        std::lock_guard lock(failuresMutex_);
        failures_.push_back(TListingFailure{folder, listing.Error(), isPlace});
        return;
    }
    // A folder reached again (a place twice, a place inside another, a link) is walked once.
    if (!walk_->walkedFolders.insert(TIdentity{status.Device, status.Inode}).second) return;
    foldersWalked_.fetch_add(1, std::memory_order_relaxed);

    const TFolderRecord* interned = nullptr;
    std::vector<std::string> subfolders;
    const bool masked = FMasks.has_value() && !FMasks->empty();
    // Entries are taken in batches whose status is asked for on several threads at once;
    // they are then handled one by one in listing order, as if asked for one at a time.
    struct TEntry {
        std::string name;
        TEntryKind kind;
        bool known = false;
        TEntryStatus status;
    };
    std::vector<TEntry> batch;
    bool more = true, stopped = false;
    while (more && !stopped) {
        batch.clear();
        const char* name = nullptr;
        TEntryKind kind;
        while (batch.size() < kStatBatch && (more = listing.Next(name, kind))) {
            if (kind == TEntryKind::Other) continue;  // FIFO, socket, device
            if (kind == TEntryKind::RegularFile && masked &&
                !MatchesFileMask(name, *FMasks, true)) {
                continue;
            }
            batch.push_back(TEntry{name, kind, false, {}});
        }
        walk_->statusPool.Run(batch.size(), [&](size_t i) {
            TEntry& e = batch[i];
            if (e.kind != TEntryKind::Folder) e.known = listing.Status(e.name.c_str(), e.status);
        });
        for (TEntry& e : batch) {
            if (e.kind == TEntryKind::Folder ||
                (e.kind == TEntryKind::Unknown && e.known && e.status.Kind == TEntryKind::Folder)) {
                subfolders.push_back(folder + e.name);
                if ((stopped = CheckStop())) break;
                continue;
            }
            if (!e.known) continue;  // vanished, or a dangling link
            if (e.status.Kind != TEntryKind::RegularFile) continue;
            if (e.kind == TEntryKind::Unknown && masked &&
                !MatchesFileMask(e.name, *FMasks, true)) {
                continue;
            }
            if (interned == nullptr)
                interned = FFileList.AddFolder(folder, status.Device, status.Inode);
            TFileItem item;
            item.Folder = interned;
            item.Name = std::move(e.name);
            item.Size = e.status.Size;
            item.LastWrite = FileTimeFromTimespec(e.status.LastWrite);
            item.StatusChange = FileTimeFromTimespec(e.status.StatusChange);
            item.Device = walk_->DeviceNumber(FFileList, e.status.Device);
            item.Inode = e.status.Inode;
            FFileList.InsertSorted(std::move(item));
            filesFound_.fetch_add(1, std::memory_order_relaxed);
            if ((stopped = CheckStop())) break;
        }
    }
    listing.Close();
    for (const std::string& subfolder : subfolders) {
        if (CheckStop()) break;
        WalkFolder(subfolder + '/', false);
    }
}

// Runs of equal size are compared as tasks in the program's arena, the largest sizes first,
// so that a long run does not start last. The group numbers are given afterwards, runs by
// ascending size, within a run by the position of the group's first member.
void TFindUtility::GroupDuplicates() {
    auto records = FFileList.LockList();  // held for the whole phase
    const std::vector<TFileItem*>& items = records.Items();
    std::vector<TRunRange> runs;
    for (size_t start = 0; start < items.size();) {
        size_t end = start + 1;
        while (end < items.size() && items[end]->Size == items[start]->Size) ++end;
        if (end - start >= 2) runs.push_back(TRunRange{start, end});
        start = end;
    }
    std::vector<std::vector<TIdenticalSet>> found(runs.size());
    TOpenFileBudget budget(TOpenFileBudget::FromLimit(UsableProcessorCount()));
    // A comparison task that some other wait ran on the main thread must not halt there for a
    // pause: the main thread is the one that lets the search go on.
    auto stop = [this] { return IsMainThread() ? Terminated() : CheckStop(); };
    TContentComparer comparer(stop, &bytesCompared_, &budget, CompareSizes);
    // Isolated: while this thread waits for the runs it takes no one else's task.
    ProgramArena().execute([&] {
        tbb::this_task_arena::isolate([&] {
            tbb::parallel_for(size_t(0), runs.size(), [&](size_t i) {
                const size_t r = runs.size() - 1 - i;
                if (!stop()) found[r] = CompareRun(comparer, records, runs[r]);
            });
            if (Terminated()) return;
            // Every member is looked at once more, after all runs: a file that changed while
            // it was compared, or since, leaves its group.
            tbb::parallel_for(size_t(0), runs.size(), [&](size_t r) {
                if (found[r].empty()) return;
                DropChangedMembers(found[r], RunFiles(records, runs[r].start),
                                   items[runs[r].start]->Size);
            });
        });
    });
    if (Terminated()) return;

    int32_t groupCounter = 1;
    for (size_t r = 0; r < runs.size(); ++r) {
        for (const TIdenticalSet& set : found[r]) {
            for (size_t member : set.Members) {
                items[runs[r].start + member]->Group = groupCounter;
                items[runs[r].start + member]->Crc = set.Crc;
            }
            ++groupCounter;
        }
    }
}

std::vector<TIdenticalSet> TFindUtility::CompareRun(TContentComparer& comparer,
                                                    const TUpThreadList::TLockedList& records,
                                                    TRunRange run) {
    std::function<void(size_t)> firstRead;
    if (FOnCompare) {
        firstRead = [&](size_t index) {
            if (index != 0) {
                DoCompare(records[run.start].FullName(), records[run.start + index].FullName());
            }
        };
    }
    return comparer.FindIdentical(run.end - run.start, RunFiles(records, run.start),
                                  records[run.start].Size, firstRead);
}

}  // namespace twinfold
