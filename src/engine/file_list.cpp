// SPDX-License-Identifier: MIT
// The size-ordered file list: records are appended as they are found and put in order once,
// when the list is next read, exactly as one insertion after another would have placed them.
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_sort.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "engine/find_utility.h"
#include "engine/name_order.h"
#include "platform/name_collation.h"
#include "platform/task_arena.h"

namespace twinfold {

static_assert(sizeof(TFileItem) == 64, "a record should stay one cache line");

std::string TFileItem::FullName() const {
    std::string full;
    const size_t nameLength = Name.size();
    full.reserve(Folder->Path.size() + nameLength);
    full.append(Folder->Path).append(Name.data(), nameLength);
    return full;
}

namespace {

using TOrder = std::vector<TFileItem*>;
using TIter = TOrder::iterator;

// Below this many new records the list is put in order on the calling thread.
constexpr size_t kParallelOrderMinimum = 65536;
constexpr size_t kRecordBlock = 4096;
constexpr size_t kNameBlock = 64 * 1024;

struct TRange {
    size_t begin, end;
};

// The stretches of records of equal size (two or more) in [begin, end) of a size-ordered list.
std::vector<TRange> RunsOfEqualSize(const TOrder& order, size_t begin, size_t end) {
    std::vector<TRange> runs;
    for (size_t run = begin; run < end;) {
        size_t runEnd = run + 1;
        while (runEnd < end && order[runEnd]->Size == order[run]->Size) ++runEnd;
        if (runEnd - run >= 2) runs.push_back(TRange{run, runEnd});
        run = runEnd;
    }
    return runs;
}

// Calls work(i) for every i below count, as tasks of the arena when parallel is set.
template <class Work>
void ForEach(size_t count, bool parallel, const Work& work) {
    if (!parallel) {
        for (size_t i = 0; i < count; ++i) work(i);
        return;
    }
    ProgramArena().execute(
        [&] { tbb::this_task_arena::isolate([&] { tbb::parallel_for(size_t(0), count, work); }); });
}

}  // namespace

// The sequence number decides ties: the record inserted later stands first.
class TListOrder {
public:
    TListOrder(TOrder& order, bool bySize, bool parallel)
        : order_(order), bySize_(bySize), parallel_(parallel) {}

    static bool Newer(const TFileItem* a, const TFileItem* b) {
        return a->sequence_ > b->sequence_;
    }

    // Sorts [begin, end) by size alone, ties newest first.
    void SortBySize(size_t begin, size_t end) const {
        auto less = [](const TFileItem* a, const TFileItem* b) {
            return a->Size < b->Size || (a->Size == b->Size && Newer(a, b));
        };
        if (parallel_) {
            ProgramArena().execute([&] {
                tbb::this_task_arena::isolate([&] {
                    tbb::parallel_sort(order_.begin() + std::ptrdiff_t(begin),
                                       order_.begin() + std::ptrdiff_t(end), less);
                });
            });
        } else {
            std::sort(order_.begin() + std::ptrdiff_t(begin), order_.begin() + std::ptrdiff_t(end),
                      less);
        }
    }

    // Sorts [begin, end) by name, ties newest first.
    void SortByName(size_t begin, size_t end) const {
        const TIter first = order_.begin() + std::ptrdiff_t(begin);
        const TIter last = order_.begin() + std::ptrdiff_t(end);
        if (end - begin <= 16) {
            // A few collations cost less than making keys.
            std::sort(first, last, [](const TFileItem* a, const TFileItem* b) {
                const int c = CompareNames(a->Name, b->Name);
                return c < 0 || (c == 0 && Newer(a, b));
            });
            return;
        }
        SortByNameKeys(
            first, last, [](const TFileItem* item) { return item->Name.view(); }, Newer);
    }

    // Sorts each run of equal size in [begin, end) by name; the runs are independent.
    void SortRunsByName(size_t begin, size_t end) const {
        const std::vector<TRange> runs = RunsOfEqualSize(order_, begin, end);
        ForEach(runs.size(), parallel_, [&](size_t r) { SortByName(runs[r].begin, runs[r].end); });
    }

    // Merges the ordered records in front of middle with those from middle on.
    void MergeAt(size_t middle) const {
        const bool bySize = bySize_;
        std::inplace_merge(order_.begin(), order_.begin() + std::ptrdiff_t(middle), order_.end(),
                           [bySize](const TFileItem* a, const TFileItem* b) {
                               if (bySize && a->Size != b->Size) return a->Size < b->Size;
                               const int c = CompareNames(a->Name, b->Name);
                               return c < 0 || (c == 0 && Newer(a, b));
                           });
    }

    // One record per identity: a file reached twice has one size, so its records meet in a
    // run of equal size; the first one inserted stays, the others leave the order.
    void KeepFirstOfEachIdentity() const {
        const std::vector<TRange> runs = RunsOfEqualSize(order_, 0, order_.size());
        std::atomic<bool> removed{false};
        ForEach(runs.size(), parallel_, [&](size_t r) {
            std::vector<TFileItem*> identities(order_.begin() + std::ptrdiff_t(runs[r].begin),
                                               order_.begin() + std::ptrdiff_t(runs[r].end));
            std::sort(identities.begin(), identities.end(),
                      [](const TFileItem* a, const TFileItem* b) {
                          if (a->Device != b->Device) return a->Device < b->Device;
                          if (a->Inode != b->Inode) return a->Inode < b->Inode;
                          return a->sequence_ < b->sequence_;
                      });
            for (size_t i = 1; i < identities.size(); ++i) {
                const TFileItem* a = identities[i - 1];
                TFileItem* b = identities[i];
                if (b->Inode != 0 && a->Inode == b->Inode && a->Device == b->Device) {
                    b->Folder = nullptr;  // marks the later record for removal
                    removed.store(true, std::memory_order_relaxed);
                }
            }
        });
        if (removed.load()) {
            order_.erase(
                std::remove_if(order_.begin(), order_.end(),
                               [](const TFileItem* item) { return item->Folder == nullptr; }),
                order_.end());
        }
    }

private:
    TOrder& order_;
    bool bySize_;
    bool parallel_;
};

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
    const size_t nameBytes = item.Name.size() + 1;
    if (records->openNamesLeft < nameBytes) {
        const size_t size = std::max(kNameBlock, nameBytes);
        records->nameBlocks.emplace_back(new char[size]);
        records->openNames = records->nameBlocks.back().get();
        records->openNamesLeft = size;
    }
    char* name = records->openNames;
    std::memcpy(name, item.Name.data(), nameBytes);
    records->openNames += nameBytes;
    records->openNamesLeft -= nameBytes;

    if (records->openBlockLeft == 0) {
        records->blocks.emplace_back(new TFileItem[kRecordBlock]);
        records->openBlock = records->blocks.back().get();
        records->openBlockLeft = kRecordBlock;
    }
    TFileItem* slot = records->openBlock++;
    --records->openBlockLeft;
    *slot = item;
    slot->Name = TFileName(name);
    slot->sequence_ = records->nextSequence++;
    auto& unordered = records->unordered;
    if (!unordered.empty() && unordered.back().first + unordered.back().second == slot) {
        ++unordered.back().second;
    } else {
        unordered.emplace_back(slot, 1);
    }
}

const TFolderRecord* TUpThreadList::InsertFolderRecords(std::string folder, uint64_t device,
                                                        uint64_t inode, TRecordBlock block) {
    auto records = list_.LockList();
    records->folders.push_back(TFolderRecord{std::move(folder), device, inode});
    const TFolderRecord* kept = &records->folders.back();
    if (block.Count == 0) return kept;
    TFileItem* items = block.Items.get();
    for (size_t i = 0; i < block.Count; ++i) {
        items[i].Folder = kept;
        items[i].sequence_ = records->nextSequence++;
    }
    records->unordered.emplace_back(items, block.Count);
    records->blocks.push_back(std::move(block.Items));
    if (block.Names) records->nameBlocks.push_back(std::move(block.Names));
    return kept;
}

TUpThreadList::TLockedList TUpThreadList::LockList() {
    auto guard = list_.LockList();
    PutInOrder(*guard);
    return TLockedList(std::move(guard));
}

// Orders the records appended since the last read as one insertion after another would
// have: by SortOrder, ties newest first. A large list is sorted as tasks of the arena.
void TUpThreadList::PutInOrder(TRecords& records) const {
    if (records.unordered.empty()) return;
    TOrder& order = records.order;
    const size_t ordered = order.size();
    size_t added = 0;
    for (const auto& [first, count] : records.unordered) added += count;
    order.reserve(ordered + added);
    for (const auto& [first, count] : records.unordered) {
        for (size_t i = 0; i < count; ++i) order.push_back(first + i);
    }
    std::vector<std::pair<TFileItem*, size_t>>().swap(records.unordered);

    const bool bySize = SortOrder != SortByName;
    const TListOrder sorter(order, bySize, added >= kParallelOrderMinimum);
    if (bySize) {
        sorter.SortBySize(ordered, order.size());
        sorter.SortRunsByName(ordered, order.size());
    } else {
        sorter.SortByName(ordered, order.size());
    }
    if (ordered != 0) sorter.MergeAt(ordered);
    if (bySize) sorter.KeepFirstOfEachIdentity();
}

}  // namespace twinfold
