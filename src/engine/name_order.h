// SPDX-License-Identifier: MIT
// Sorting many records by name: every name's collation key is made once and kept in one
// buffer, so that the sort compares bytes and allocates almost nothing per record.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/name_collation.h"

namespace twinfold {

// Sorts [first, last) by the names that nameOf gives; records with equal names by tieLess.
template <class It, class NameOf, class TieLess>
void SortByNameKeys(It first, It last, NameOf nameOf, TieLess tieLess) {
    const size_t count = size_t(last - first);
    if (count < 2) return;
    struct TKeyRef {
        size_t offset;
        uint32_t length;
        uint32_t index;
    };
    std::string keys;
    std::vector<TKeyRef> refs(count);
    for (size_t i = 0; i < count; ++i) {
        const size_t offset = keys.size();
        refs[i] = TKeyRef{offset, uint32_t(AppendNameSortKey(nameOf(first[i]), keys)), uint32_t(i)};
    }
    std::sort(refs.begin(), refs.end(), [&](const TKeyRef& a, const TKeyRef& b) {
        const int c = std::memcmp(keys.data() + a.offset, keys.data() + b.offset,
                                  std::min(a.length, b.length));
        if (c != 0) return c < 0;
        if (a.length != b.length) return a.length < b.length;
        return tieLess(first[a.index], first[b.index]);
    });
    std::vector<typename std::iterator_traits<It>::value_type> sorted;
    sorted.reserve(count);
    for (const TKeyRef& r : refs) sorted.push_back(std::move(first[r.index]));
    std::move(sorted.begin(), sorted.end(), first);
}

}  // namespace twinfold
