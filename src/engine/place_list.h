// SPDX-License-Identifier: MIT
// The search places and the protected and excluded folders, kept apart from any widget: the
// places in their order, the folders as the user wrote them, and the rows that show both.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace twinfold {

// One row of the list: a place, or an inner row, a protected or excluded folder that is no
// place, listed under each place it lies in (after the places when it lies in none).
struct TPlaceListRow {
    // A place's path as given; an inner row's folder as first written.
    std::string Folder;
    // A place's identity for as long as it is listed; 0 for an inner row.
    uint64_t PlaceId = 0;
    bool Inner = false;      // never searched
    bool Protected = false;  // its files are never marked or removed
    bool Excluded = false;   // never searched, also inside another place
    // A place given to this run from outside (the program's arguments): not stored.
    bool ForThisRun = false;
    // A protected folder the row's folder lies in, other than the row's own folder: its files
    // are protected whatever the row says. Empty: none.
    std::string ProtectedBy = {};
    bool ShownProtected() const { return Protected || !ProtectedBy.empty(); }
    bool operator==(const TPlaceListRow&) const = default;
};

// Protected and excluded folders are matched to places by the folder they name, not by their
// spelling (SameFolder), so the rows are made again, with the file system asked, after every
// change; the observer is told then. Not thread-safe: the main thread's.
class TPlaceList {
public:
    // Called after every change, once the rows are made again; may be unset.
    void SetOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

    // The places and the inner rows, in the order they are shown.
    const std::vector<TPlaceListRow>& Rows() const { return rows_; }
    // The row of a place; -1 when it is listed no more.
    int RowOfPlace(uint64_t placeId) const;
    size_t PlaceCount() const { return places_.size(); }
    // Every place in order, excluded ones too (the search leaves those out by their folder).
    std::vector<std::string> Places() const;
    // The places that are searched (not excluded), in order.
    std::vector<std::string> SearchedPlaces() const;
    // The places the settings keep (not those for this run), in order.
    std::vector<std::string> StoredPlaces() const;
    // The protected and the excluded folders as written, each spelling once: places, or
    // folders anywhere else (below a place, reached by a link).
    const std::vector<std::string>& ProtectedFolders() const { return protected_; }
    const std::vector<std::string>& ExcludedFolders() const { return excluded_; }

    // Everything anew, as the settings hold it; exact repeats of a folder count once.
    void Assign(std::vector<std::string> places, std::vector<std::string> protectedFolders,
                std::vector<std::string> excludedFolders);
    // Places at the end, in their order.
    void Add(std::vector<std::string> folders);
    // Places for this run only, each left out where a place of that path is listed already.
    void AddForThisRun(const std::vector<std::string>& folders);
    // A place row to another folder, chosen in the window (so it is kept); its protection and
    // exclusion go with it. An inner row cannot be changed.
    void Change(size_t row, const std::string& folder);
    // A place takes its protection and exclusion with it, unless another place still names
    // its folder; an inner row is its protection and exclusion, and goes with them.
    void Remove(size_t row);
    // The row's folder protected or excluded, or no longer: turned off, every spelling of it
    // goes.
    void SetProtected(size_t row, bool on);
    void SetExcluded(size_t row, bool on);

private:
    struct TPlace {
        std::string Folder;
        uint64_t Id = 0;
        bool ForThisRun = false;
    };
    const TPlace* PlaceOfRow(size_t row) const;
    // Whether another place than the one given names the folder.
    bool OtherPlaceNames(uint64_t except, const std::string& folder) const;
    void MakeRows();
    void Changed();

    std::vector<TPlace> places_;
    std::vector<std::string> protected_;
    std::vector<std::string> excluded_;
    std::vector<TPlaceListRow> rows_;
    uint64_t nextId_ = 1;
    std::function<void()> onChange_;
};

}  // namespace twinfold
