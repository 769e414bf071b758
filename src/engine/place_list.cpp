// SPDX-License-Identifier: MIT
// The places and their protected and excluded folders, and the rows made of them.
#include "engine/place_list.h"

#include <algorithm>
#include <set>
#include <utility>

#include "engine/folder_places.h"

namespace twinfold {

namespace {

// The values once each, in their order.
std::vector<std::string> Distinct(std::vector<std::string> values) {
    std::set<std::string> seen;
    std::erase_if(values, [&seen](const std::string& value) { return !seen.insert(value).second; });
    return values;
}

bool NamesFolder(const std::vector<std::string>& entries, const std::string& folder) {
    return std::any_of(entries.begin(), entries.end(),
                       [&](const std::string& entry) { return SameFolder(entry, folder); });
}

// Takes out every spelling of the folder.
void RemoveEntries(std::vector<std::string>& entries, const std::string& folder) {
    std::erase_if(entries, [&](const std::string& entry) { return SameFolder(entry, folder); });
}

void SetEntry(std::vector<std::string>& entries, const std::string& folder, bool on) {
    if (!on)
        RemoveEntries(entries, folder);
    else if (!NamesFolder(entries, folder))
        entries.push_back(folder);
}

}  // namespace

int TPlaceList::RowOfPlace(uint64_t placeId) const {
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].PlaceId == placeId && placeId != 0) return int(i);
    return -1;
}

std::vector<std::string> TPlaceList::Places() const {
    std::vector<std::string> places;
    places.reserve(places_.size());
    for (const TPlace& place : places_) places.push_back(place.Folder);
    return places;
}

std::vector<std::string> TPlaceList::SearchedPlaces() const {
    std::vector<std::string> places;
    for (const TPlaceListRow& row : rows_)
        if (!row.Inner && !row.Excluded) places.push_back(row.Folder);
    return places;
}

std::vector<std::string> TPlaceList::StoredPlaces() const {
    std::vector<std::string> places;
    for (const TPlace& place : places_)
        if (!place.ForThisRun) places.push_back(place.Folder);
    return places;
}

void TPlaceList::Assign(std::vector<std::string> places, std::vector<std::string> protectedFolders,
                        std::vector<std::string> excludedFolders) {
    places_.clear();
    for (std::string& folder : places) places_.push_back(TPlace{std::move(folder), nextId_++});
    protected_ = Distinct(std::move(protectedFolders));
    excluded_ = Distinct(std::move(excludedFolders));
    Changed();
}

void TPlaceList::Add(std::vector<std::string> folders) {
    if (folders.empty()) return;
    for (std::string& folder : folders) places_.push_back(TPlace{std::move(folder), nextId_++});
    Changed();
}

void TPlaceList::AddForThisRun(const std::vector<std::string>& folders) {
    bool added = false;
    for (const std::string& folder : folders) {
        const bool known = std::any_of(places_.begin(), places_.end(),
                                       [&](const TPlace& place) { return place.Folder == folder; });
        if (known) continue;
        places_.push_back(TPlace{folder, nextId_++, true});
        added = true;
    }
    if (added) Changed();
}

const TPlaceList::TPlace* TPlaceList::PlaceOfRow(size_t row) const {
    if (row >= rows_.size() || rows_[row].Inner) return nullptr;
    for (const TPlace& place : places_)
        if (place.Id == rows_[row].PlaceId) return &place;
    return nullptr;
}

bool TPlaceList::OtherPlaceNames(uint64_t except, const std::string& folder) const {
    return std::any_of(places_.begin(), places_.end(), [&](const TPlace& place) {
        return place.Id != except && SameFolder(place.Folder, folder);
    });
}

void TPlaceList::Change(size_t row, const std::string& folder) {
    const TPlace* found = PlaceOfRow(row);
    if (found == nullptr) return;
    TPlace& place = places_[size_t(found - places_.data())];
    const std::string old = place.Folder;
    const bool wasProtected = rows_[row].Protected, wasExcluded = rows_[row].Excluded;
    place.Folder = folder;
    place.ForThisRun = false;
    if (!OtherPlaceNames(place.Id, old)) {
        if (wasProtected) RemoveEntries(protected_, old);
        if (wasExcluded) RemoveEntries(excluded_, old);
    }
    if (wasProtected) SetEntry(protected_, folder, true);
    if (wasExcluded) SetEntry(excluded_, folder, true);
    Changed();
}

void TPlaceList::Remove(size_t row) {
    if (row >= rows_.size()) return;
    const std::string folder = rows_[row].Folder;
    uint64_t id = 0;
    if (const TPlace* place = PlaceOfRow(row)) {
        id = place->Id;
        places_.erase(places_.begin() + (place - places_.data()));
    }
    if (id == 0 || !OtherPlaceNames(0, folder)) {
        RemoveEntries(protected_, folder);
        RemoveEntries(excluded_, folder);
    }
    Changed();
}

void TPlaceList::SetProtected(size_t row, bool on) {
    if (row >= rows_.size()) return;
    SetEntry(protected_, rows_[row].Folder, on);
    Changed();
}

void TPlaceList::SetExcluded(size_t row, bool on) {
    if (row >= rows_.size()) return;
    SetEntry(excluded_, rows_[row].Folder, on);
    Changed();
}

void TPlaceList::Changed() {
    MakeRows();
    if (onChange_) onChange_();
}

void TPlaceList::MakeRows() {
    rows_.clear();
    rows_.reserve(places_.size());
    for (const TPlace& place : places_)
        rows_.push_back(
            TPlaceListRow{place.Folder, place.Id, false, false, false, place.ForThisRun});
    if (protected_.empty() && excluded_.empty()) return;

    // Each folder once, under the first spelling that names it.
    struct TEntry {
        std::string Folder;
        bool Protected = false;
        bool Excluded = false;
        bool IsPlace = false;
    };
    std::vector<TEntry> entries;
    auto add = [&entries](const std::string& folder, bool isProtected) {
        auto known = std::find_if(entries.begin(), entries.end(), [&](const TEntry& entry) {
            return SameFolder(entry.Folder, folder);
        });
        if (known == entries.end()) known = entries.insert(entries.end(), TEntry{folder});
        (isProtected ? known->Protected : known->Excluded) = true;
    };
    for (const std::string& folder : protected_) add(folder, true);
    for (const std::string& folder : excluded_) add(folder, false);

    for (TPlaceListRow& place : rows_)
        for (TEntry& entry : entries)
            if (SameFolder(entry.Folder, place.Folder)) {
                entry.IsPlace = true;
                place.Protected = place.Protected || entry.Protected;
                place.Excluded = place.Excluded || entry.Excluded;
            }
    // A row that lies in another protected folder is protected whatever its own entry says.
    // One set per folder, asked for every row: the folders above the rows are looked at once.
    std::vector<std::pair<const TEntry*, TFolderSet>> protecting;
    for (const TEntry& entry : entries)
        if (entry.Protected) protecting.emplace_back(&entry, TFolderSet({entry.Folder}));
    auto protectedBy = [&protecting](const std::string& folder) -> std::string {
        for (auto& [entry, folders] : protecting)
            if (folders.Covers(folder) && !SameFolder(entry->Folder, folder)) return entry->Folder;
        return {};
    };
    for (TPlaceListRow& place : rows_) place.ProtectedBy = protectedBy(place.Folder);

    // An inner row below every place the folder lies in; after the places when in none.
    std::vector<std::vector<const TEntry*>> below(places_.size());
    std::vector<const TEntry*> outside;
    std::vector<TFolderSet> inPlace;
    for (const TEntry& entry : entries) {
        if (entry.IsPlace) continue;
        if (inPlace.empty())
            for (const TPlace& place : places_)
                inPlace.emplace_back(std::vector<std::string>{place.Folder});
        bool inAPlace = false;
        for (size_t k = 0; k < places_.size(); ++k)
            if (inPlace[k].Covers(entry.Folder)) {
                below[k].push_back(&entry);
                inAPlace = true;
            }
        if (!inAPlace) outside.push_back(&entry);
    }
    auto inner = [&protectedBy](const TEntry& entry) {
        TPlaceListRow row{entry.Folder};
        row.Inner = true;
        row.Protected = entry.Protected;
        row.Excluded = entry.Excluded;
        row.ProtectedBy = protectedBy(entry.Folder);
        return row;
    };
    std::vector<TPlaceListRow> placeRows = std::move(rows_);
    rows_.clear();
    for (size_t k = 0; k < placeRows.size(); ++k) {
        rows_.push_back(std::move(placeRows[k]));
        for (const TEntry* entry : below[k]) rows_.push_back(inner(*entry));
    }
    for (const TEntry* entry : outside) rows_.push_back(inner(*entry));
}

}  // namespace twinfold
