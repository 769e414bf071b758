// Display order of the groups found: the grouped records by name (ties: the later record in
// the search list first), each group shown whole where its first member stands.
#include "engine/result_rows.h"

#include <algorithm>
#include <cstdio>

#include "platform/name_collation.h"

namespace twinfold {

std::string CrcToText(uint32_t crc) {
    char text[9];
    std::snprintf(text, sizeof text, "%X", unsigned(crc));
    return text;
}

std::vector<TResultEntry> OrderResultRecords(const TUpThreadList::TLockedList& records) {
    struct TKeyed {
        std::string key;
        size_t position;  // in the search list
        const TFileItem* item;
    };
    std::vector<TKeyed> byName;
    int32_t maxGroup = 0;
    for (size_t i = 0; i < records.Count(); ++i) {
        const TFileItem& item = records[i];
        if (item.Group == 0) continue;
        byName.push_back(TKeyed{NameSortKey(item.Name), i, &item});
        maxGroup = std::max(maxGroup, item.Group);
    }
    std::sort(byName.begin(), byName.end(), [](const TKeyed& a, const TKeyed& b) {
        const int c = a.key.compare(b.key);
        return c < 0 || (c == 0 && a.position > b.position);
    });

    // A group's ordinal is the rank of its first member in name order.
    std::vector<int32_t> ordinal(size_t(maxGroup) + 1, 0);
    int32_t next = 0;
    for (const TKeyed& k : byName) {
        int32_t& o = ordinal[size_t(k.item->Group)];
        if (o == 0) o = ++next;
    }
    std::vector<TResultEntry> entries;
    entries.reserve(byName.size());
    for (const TKeyed& k : byName)
        entries.push_back(TResultEntry{k.item, ordinal[size_t(k.item->Group)]});
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TResultEntry& a, const TResultEntry& b) { return a.Data < b.Data; });
    return entries;
}

std::vector<TResultRow> BuildResultRows(TUpThreadList& list) {
    auto records = list.LockList();
    std::vector<TResultRow> rows;
    for (const TResultEntry& entry : OrderResultRecords(records)) {
        const TFileItem& item = *entry.Item;
        rows.push_back(TResultRow{item.Name, item.Path(), item.Size, item.LastWrite, item.Crc,
                                  CrcToText(item.Crc), entry.Data});
    }
    return rows;
}

}  // namespace twinfold
