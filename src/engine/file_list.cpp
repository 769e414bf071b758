// SPDX-License-Identifier: MIT
// The size-ordered file list: records are appended as they are found and put in order once,
// when the list is next read, exactly as one insertion after another would have placed them.
#include "engine/file_list.h"

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_sort.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <functional>
#include <memory>

#include "engine/name_order.h"
#include "platform/name_collation.h"
#include "platform/task_arena.h"

namespace twinfold {

static_assert(sizeof(TFileRecord) == 64, "a record should stay one cache line");

std::string TFileRecord::FullName() const {
    std::string full;
    const size_t nameLength = Name.size();
    full.reserve(Folder->Path.size() + nameLength);
    full.append(Folder->Path).append(Name.data(), nameLength);
    return full;
}

bool PreferredPath(const TFileRecord& a, const TFileRecord& b) {
    if (a.IsLink() != b.IsLink()) return !a.IsLink();
    if (a.Folder->Links != b.Folder->Links) return a.Folder->Links < b.Folder->Links;
    const size_t lengthA = a.Path().size() + a.Name.size();
    const size_t lengthB = b.Path().size() + b.Name.size();
    if (lengthA != lengthB) return lengthA < lengthB;
    return a.FullName() < b.FullName();
}

namespace {

using TOrder = std::vector<TFileRecord*>;
using TIter = TOrder::iterator;

// Below this many new records the list is put in order on the calling thread.
constexpr size_t kParallelOrderMinimum = 65536;
constexpr size_t kRecordBlock = 4096;
constexpr size_t kNameBlock = 64 * 1024;
constexpr size_t kSlab = 1024 * 1024;

// Calls work(i) for every i below count, as tasks of the arena when parallel is set.
template <class Work>
void ForEach(size_t count, bool parallel, const Work& work) {
    if (!parallel) {
        for (size_t i = 0; i < count; ++i) work(i);
        return;
    }
    RunIsolated([&] { tbb::parallel_for(size_t(0), count, work); });
}

using TSpans = std::vector<std::pair<TFileRecord*, size_t>>;

// A value for each size met, up to `most` sizes: an open-addressing table, since two look-ups
// a record in a node-based map cost as much as the rest of ordering a million records.
class TSizeSlots {
public:
    explicit TSizeSlots(size_t most)
        : most_(most),
          bits_(std::bit_width(2 * most)),
          keys_(size_t(1) << bits_),
          values_(size_t(1) << bits_),
          used_(size_t(1) << bits_, false) {}

    size_t& At(int64_t size) {
        const size_t mask = keys_.size() - 1;
        size_t i = size_t((uint64_t(size) * 0x9E3779B97F4A7C15ull) >> (64 - bits_));
        while (used_[i] && keys_[i] != size) i = (i + 1) & mask;
        if (!used_[i]) {
            used_[i] = true;
            keys_[i] = size;
            values_[i] = 0;
            ++count_;
        }
        return values_[i];
    }
    // More sizes than the table was made for (it still holds them, half full at most).
    bool Full() const { return count_ > most_; }
    template <class F>
    void ForEach(const F& f) const {
        for (size_t i = 0; i < keys_.size(); ++i) {
            if (used_[i]) f(keys_[i], values_[i]);
        }
    }

private:
    size_t most_;
    int bits_;
    std::vector<int64_t> keys_;
    std::vector<size_t> values_;
    std::vector<bool> used_;
    size_t count_ = 0;
};

}  // namespace

std::vector<TSizeRun> RunsOfEqualSize(const std::vector<TFileRecord*>& order, size_t begin,
                                      size_t end) {
    std::vector<TSizeRun> runs;
    for (size_t run = begin; run < end;) {
        size_t runEnd = run + 1;
        while (runEnd < end && order[runEnd]->Size == order[run]->Size) ++runEnd;
        if (runEnd - run >= 2) runs.push_back(TSizeRun{run, runEnd});
        run = runEnd;
    }
    return runs;
}

// Puts records in the order one insertion after another would have given them. The sequence
// number decides ties: the record inserted later stands first. A stop is looked for between
// the steps and between runs; a stopped ordering leaves nothing changed.
class TListOrder {
public:
    TListOrder(bool bySize, bool parallel, const std::function<bool()>& stop)
        : bySize_(bySize), parallel_(parallel), stop_(stop) {}

    static bool Newer(const TFileRecord* a, const TFileRecord* b) {
        return a->sequence_ > b->sequence_;
    }

    bool Stopped() const {
        if (stopped_.load(std::memory_order_relaxed)) return true;
        if (stop_ && stop_()) stopped_.store(true, std::memory_order_relaxed);
        return stopped_.load(std::memory_order_relaxed);
    }

    // The records of the spans (in insertion order) in list order, one record per identity
    // when by size; empty when stopped.
    TOrder Sorted(const TSpans& spans, size_t count) const {
        TOrder tail;
        if (!bySize_) {
            tail.reserve(count);
            for (const auto& [first, n] : spans)
                for (size_t i = 0; i < n; ++i) tail.push_back(first + i);
            SortByName(tail.begin(), tail.end());
            return tail;
        }
        std::vector<TSizeRun> runs;
        tail = BySize(spans, count, runs);
        if (Stopped()) return {};
        // Each run by name, then its repeated identities out, while its records are at hand.
        std::vector<size_t> kept(runs.size());
        std::atomic<bool> removed{false};
        ForEach(runs.size(), parallel_, [&](size_t r) {
            if (Stopped()) return;
            const TIter first = tail.begin() + std::ptrdiff_t(runs[r].begin);
            const TIter last = tail.begin() + std::ptrdiff_t(runs[r].end);
            SortByName(first, last);
            kept[r] = size_t(KeepFirstOfEachIdentity(first, last) - first);
            if (kept[r] != runs[r].end - runs[r].begin) removed.store(true);
        });
        if (Stopped()) return {};
        if (removed.load()) {
            // Closes the gaps the removed records left at the ends of their runs.
            size_t to = 0, from = 0;
            for (size_t r = 0; r < runs.size(); ++r) {
                while (from < runs[r].begin) tail[to++] = tail[from++];
                for (size_t i = 0; i < kept[r]; ++i) tail[to++] = tail[from + i];
                from = runs[r].end;
            }
            while (from < tail.size()) tail[to++] = tail[from++];
            tail.resize(to);
        }
        return tail;
    }

    // Merges the ordered records in front of middle with those from middle on.
    void Merge(TOrder& order, size_t middle) const {
        const bool bySize = bySize_;
        std::inplace_merge(order.begin(), order.begin() + std::ptrdiff_t(middle), order.end(),
                           [bySize](const TFileRecord* a, const TFileRecord* b) {
                               if (bySize && a->Size != b->Size) return a->Size < b->Size;
                               const int c = CompareNames(a->Name, b->Name);
                               return c < 0 || (c == 0 && Newer(a, b));
                           });
    }

    // One record per identity over a whole ordered list (after a merge).
    void KeepFirstOfEachIdentity(TOrder& order) const {
        const std::vector<TSizeRun> runs = RunsOfEqualSize(order, 0, order.size());
        for (const TSizeRun& run : runs) {
            const TIter first = order.begin() + std::ptrdiff_t(run.begin);
            const TIter last = order.begin() + std::ptrdiff_t(run.end);
            // The removed records are marked, and leave the order below.
            for (TIter kept = KeepFirstOfEachIdentity(first, last); kept != last; ++kept)
                (*kept)->Folder = nullptr;
        }
        order.erase(std::remove_if(order.begin(), order.end(),
                                   [](const TFileRecord* item) { return item->Folder == nullptr; }),
                    order.end());
    }

    // One record per identity: a file reached twice has one size, so its records meet in a
    // run of equal size; the one of the preferred path stays (ties: the first inserted). The
    // run keeps its order; the records that stay come first, and the end of them is returned.
    static TIter KeepFirstOfEachIdentity(TIter first, TIter last) {
        struct TIdentity {
            uint64_t inode;
            uint32_t device;
            uint32_t sequence;
        };
        std::vector<TIdentity> identities;
        identities.reserve(size_t(last - first));
        for (TIter it = first; it != last; ++it) {
            if ((*it)->Inode != 0)
                identities.push_back(TIdentity{(*it)->Inode, (*it)->Device, (*it)->sequence_});
        }
        std::sort(identities.begin(), identities.end(), [](const TIdentity& a, const TIdentity& b) {
            if (a.device != b.device) return a.device < b.device;
            if (a.inode != b.inode) return a.inode < b.inode;
            return a.sequence < b.sequence;
        });
        std::vector<std::pair<uint32_t, uint64_t>> twice;  // identities reached again
        for (size_t i = 1; i < identities.size(); ++i) {
            if (identities[i].inode == identities[i - 1].inode &&
                identities[i].device == identities[i - 1].device &&
                (twice.empty() ||
                 twice.back() != std::pair{identities[i].device, identities[i].inode}))
                twice.emplace_back(identities[i].device, identities[i].inode);
        }
        if (twice.empty()) return last;
        // Rare: only now are the paths looked at.
        std::vector<TFileRecord*> reached;
        for (TIter it = first; it != last; ++it) {
            if ((*it)->Inode != 0 && std::binary_search(twice.begin(), twice.end(),
                                                        std::pair{(*it)->Device, (*it)->Inode}))
                reached.push_back(*it);
        }
        std::sort(reached.begin(), reached.end(), [](const TFileRecord* a, const TFileRecord* b) {
            if (a->Device != b->Device) return a->Device < b->Device;
            if (a->Inode != b->Inode) return a->Inode < b->Inode;
            if (PreferredPath(*a, *b)) return true;
            if (PreferredPath(*b, *a)) return false;
            return a->sequence_ < b->sequence_;
        });
        std::vector<uint32_t> later;  // sequences of the records that go
        for (size_t i = 1; i < reached.size(); ++i) {
            if (reached[i]->Inode == reached[i - 1]->Inode &&
                reached[i]->Device == reached[i - 1]->Device)
                later.push_back(reached[i]->sequence_);
        }
        std::sort(later.begin(), later.end());
        return std::stable_partition(first, last, [&](const TFileRecord* item) {
            return !std::binary_search(later.begin(), later.end(), item->sequence_);
        });
    }

private:
    // By size, ties newest first. Sizes are usually few against the records (a few thousand
    // in a million small files), so the records are counted per size and placed, newest
    // first, in two passes; many sizes take a comparison sort instead.
    TOrder BySize(const TSpans& spans, size_t count, std::vector<TSizeRun>& runs) const {
        TOrder tail(count);
        TSizeSlots slots(std::max<size_t>(4096, count / 8));
        bool few = true;
        for (const auto& [first, n] : spans) {
            for (size_t i = 0; i < n && few; ++i) {
                ++slots.At(first[i].Size);
                few = !slots.Full();
            }
        }
        if (few) {
            std::vector<std::pair<int64_t, size_t>> sizes;
            slots.ForEach([&](int64_t size, size_t n) { sizes.emplace_back(size, n); });
            std::sort(sizes.begin(), sizes.end());
            size_t next = 0;
            for (auto& [size, n] : sizes) {
                slots.At(size) = next;
                if (n >= 2) runs.push_back(TSizeRun{next, next + n});
                next += n;
            }
            for (auto span = spans.rbegin(); span != spans.rend(); ++span) {
                for (size_t i = span->second; i-- > 0;) {
                    TFileRecord* item = span->first + i;
                    tail[slots.At(item->Size)++] = item;
                }
            }
            return tail;
        }
        size_t next = 0;
        for (const auto& [first, n] : spans)
            for (size_t i = 0; i < n; ++i) tail[next++] = first + i;
        auto less = [](const TFileRecord* a, const TFileRecord* b) {
            return a->Size < b->Size || (a->Size == b->Size && Newer(a, b));
        };
        if (parallel_) {
            RunIsolated([&] { tbb::parallel_sort(tail.begin(), tail.end(), less); });
        } else {
            std::sort(tail.begin(), tail.end(), less);
        }
        runs = RunsOfEqualSize(tail, 0, tail.size());
        return tail;
    }

    // Sorts [first, last) by name, ties newest first.
    static void SortByName(TIter first, TIter last) {
        if (last - first <= 16) {
            // A few collations cost less than making keys.
            std::sort(first, last, [](const TFileRecord* a, const TFileRecord* b) {
                const int c = CompareNames(a->Name, b->Name);
                return c < 0 || (c == 0 && Newer(a, b));
            });
            return;
        }
        SortByNameKeys(
            first, last, [](const TFileRecord* item) { return item->Name.view(); }, Newer);
    }

    bool bySize_;
    bool parallel_;
    const std::function<bool()>& stop_;
    mutable std::atomic<bool> stopped_{false};
};

const TFolderRecord* TFileList::AddFolder(std::string folder, uint64_t device, uint64_t inode) {
    auto records = list_.LockList();
    records->folders.push_back(TFolderRecord{std::move(folder), device, inode, 0, TFolderBase()});
    return &records->folders.back();
}

uint32_t TFileList::DeviceNumber(uint64_t device) {
    auto records = list_.LockList();
    auto& devices = records->devices;
    auto known = std::find(devices.begin(), devices.end(), device);
    if (known == devices.end()) known = devices.insert(devices.end(), device);
    return uint32_t(known - devices.begin()) + 1;
}

void TFileList::InsertSorted(TFileRecord item) {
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
        records->blocks.emplace_back(new TFileRecord[kRecordBlock]);
        records->openBlock = records->blocks.back().get();
        records->openBlockLeft = kRecordBlock;
    }
    TFileRecord* slot = records->openBlock++;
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

const TFolderRecord* TFileList::InsertFolderRecords(std::string folder, uint64_t device,
                                                    uint64_t inode, uint32_t links,
                                                    TRecordBlock block) {
    auto records = list_.LockList();
    records->folders.push_back(TFolderRecord{std::move(folder), device, inode, links, block.Base});
    const TFolderRecord* kept = &records->folders.back();
    if (block.Count == 0) return kept;
    TFileRecord* items = block.Items;
    for (size_t i = 0; i < block.Count; ++i) {
        items[i].Folder = kept;
        items[i].sequence_ = records->nextSequence++;
    }
    records->unordered.emplace_back(items, block.Count);
    return kept;
}

void TFileList::SetFolderPath(const TFolderRecord* folder, std::string path, uint32_t links) {
    auto records = list_.LockList();
    // The list owns its folders; they are const only to the records that refer to them.
    TFolderRecord& kept = const_cast<TFolderRecord&>(*folder);
    kept.Path = std::move(path);
    kept.Links = links;
}

void* TFileList::TSlabs::Allocate(size_t bytes, size_t alignment) {
    auto aligned = [alignment](char* at) {
        return at + (alignment - uintptr_t(at) % alignment) % alignment;
    };
    std::lock_guard lock(mutex_);
    if (next_ == nullptr || aligned(next_) + bytes > next_ + left_) {
        // A request larger than a quarter slab gets memory of its own; the slab stays open.
        if (bytes > kSlab / 4) {
            slabs_.emplace_back(new char[bytes + alignment]);
            return aligned(slabs_.back().get());
        }
        slabs_.emplace_back(new char[kSlab]);
        next_ = slabs_.back().get();
        left_ = kSlab;
    }
    char* at = aligned(next_);
    left_ -= size_t(at + bytes - next_);
    next_ = at + bytes;
    return at;
}

TFileRecord* TFileList::NewRecords(size_t count) {
    auto* items = static_cast<TFileRecord*>(
        slabs_.Allocate(count * sizeof(TFileRecord), alignof(TFileRecord)));
    std::uninitialized_default_construct_n(items, count);
    return items;
}

char* TFileList::NewNames(size_t bytes) { return static_cast<char*>(slabs_.Allocate(bytes, 1)); }

void TFileList::ForgetFolderBases() {
    auto records = list_.LockList();
    for (TFolderRecord& folder : records->folders) folder.Base = TFolderBase();
}

TFileList::TLockedList TFileList::LockList() {
    auto guard = list_.LockList();
    PutInOrder(*guard, nullptr);
    return TLockedList(std::move(guard));
}

bool TFileList::PutInOrder(const std::function<bool()>& stop) {
    auto guard = list_.LockList();
    return PutInOrder(*guard, stop);
}

// Orders the records appended since the last read as one insertion after another would
// have: by SortOrder, ties newest first. A large list is sorted as tasks of the arena.
bool TFileList::PutInOrder(TRecords& records, const std::function<bool()>& stop) const {
    if (records.unordered.empty()) return true;
    size_t added = 0;
    for (const auto& [first, count] : records.unordered) added += count;
    const bool bySize = sortOrder_ != SortByName;
    const TListOrder sorter(bySize, added >= kParallelOrderMinimum, stop);
    TOrder tail = sorter.Sorted(records.unordered, added);
    if (sorter.Stopped()) return false;
    TOrder& order = records.order;
    if (order.empty()) {
        order = std::move(tail);
    } else {
        const size_t ordered = order.size();
        order.insert(order.end(), tail.begin(), tail.end());
        TOrder().swap(tail);
        sorter.Merge(order, ordered);
        // A record reached again may now meet the first of its identity from an earlier part.
        if (bySize) sorter.KeepFirstOfEachIdentity(order);
    }
    TSpans().swap(records.unordered);
    return true;
}

}  // namespace twinfold
