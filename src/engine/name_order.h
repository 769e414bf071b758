// SPDX-License-Identifier: MIT
// Sorting many records by name: every name's collation key is made once, so that the sort
// compares bytes and allocates almost nothing per record. Large sorts make the keys and sort
// them as tasks of the program's arena.
#pragma once

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_sort.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/name_collation.h"
#include "platform/task_arena.h"

namespace twinfold {

// Below this many records a sort stays on the calling thread.
inline constexpr size_t kParallelNameSortMinimum = 16384;

// Sorts [first, last) by the names that nameOf gives (anything convertible to
// std::string_view); records with equal names by tieLess.
template <class It, class NameOf, class TieLess>
void SortByNameKeys(It first, It last, NameOf nameOf, TieLess tieLess) {
    const size_t count = size_t(last - first);
    if (count < 2) return;
    struct TKeyRef {
        const char* key;
        uint32_t length;
        uint32_t index;
    };
    // Keys are made in slices, each into a buffer of its own; the pointers are taken once
    // a slice's buffer has stopped growing. Names of printable ASCII alone get the cheap
    // keys, unless one name of the range needs the collator's.
    constexpr size_t kSlice = 4096;
    const size_t slices = (count + kSlice - 1) / kSlice;
    std::vector<std::string> keys(slices);
    std::vector<TKeyRef> refs(count);
    std::atomic<bool> simple{true};
    auto makeKeys = [&](size_t slice) {
        const size_t begin = slice * kSlice, end = std::min(count, begin + kSlice);
        std::string& buffer = keys[slice];
        buffer.clear();
        std::vector<uint32_t> offsets(end - begin);
        const bool trySimple = simple.load(std::memory_order_relaxed);
        for (size_t i = begin; i < end; ++i) {
            const std::string_view name(nameOf(first[i]));
            offsets[i - begin] = uint32_t(buffer.size());
            if (trySimple) {
                if (!AppendSimpleNameSortKey(name, buffer)) {
                    simple.store(false, std::memory_order_relaxed);
                    return;
                }
                refs[i].length = uint32_t(name.size());
            } else {
                refs[i].length = uint32_t(AppendNameSortKey(name, buffer));
            }
            refs[i].index = uint32_t(i);
        }
        for (size_t i = begin; i < end; ++i) refs[i].key = buffer.data() + offsets[i - begin];
    };
    // The first pass tries the cheap keys; once one name needs the collator, its remaining
    // slices are skipped, since the second pass makes every slice's keys anew.
    auto tryCheapKeys = [&](size_t slice) {
        if (simple.load(std::memory_order_relaxed)) makeKeys(slice);
    };
    auto keyLess = [&](const TKeyRef& a, const TKeyRef& b) {
        const int c = std::memcmp(a.key, b.key, std::min(a.length, b.length));
        if (c != 0) return c < 0;
        if (a.length != b.length) return a.length < b.length;
        return tieLess(first[a.index], first[b.index]);
    };
    if (count < kParallelNameSortMinimum) {
        for (size_t slice = 0; slice < slices; ++slice) tryCheapKeys(slice);
        if (!simple.load()) {
            for (size_t slice = 0; slice < slices; ++slice) makeKeys(slice);
        }
        std::sort(refs.begin(), refs.end(), keyLess);
    } else {
        // Isolated, so that a thread waiting here runs none of the caller's other tasks.
        RunIsolated([&] {
            tbb::parallel_for(size_t(0), slices, tryCheapKeys);
            if (!simple.load()) tbb::parallel_for(size_t(0), slices, makeKeys);
            tbb::parallel_sort(refs.begin(), refs.end(), keyLess);
        });
    }
    std::vector<typename std::iterator_traits<It>::value_type> sorted;
    sorted.reserve(count);
    for (const TKeyRef& r : refs) sorted.push_back(std::move(first[r.index]));
    std::move(sorted.begin(), sorted.end(), first);
}

}  // namespace twinfold
