// SPDX-License-Identifier: MIT
// Keep rules: an ordered list of criteria that chooses, in each group, the one copy that
// stays; every other copy is marked. Shared by the window's Mark menu and twinfold-cli --keep.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/result_marking.h"

namespace twinfold {

enum class TKeepCriterion {
    InProtectedPlace,
    Newest,  // latest modification time
    Oldest,
    ShortestPath,  // full path, in bytes
    LongestPath,
    LeastDeepFolder,  // fewest folders above the file
    WithoutCopyMark,  // copy_marks.h
    InChosenPlace,    // in or below TKeepRules::ChosenPlace, by any spelling (folder_places.h)
};

// Every criterion once, in the order a list of them starts from.
std::span<const TKeepCriterion> AllKeepCriteria();

struct TKeepRules {
    // Applied in this order: each keeps the candidates that are best by it; a tie goes on to
    // the next, and what is still tied at the end goes to the first in display order.
    std::vector<TKeepCriterion> Order;
    std::vector<std::string> CopyMarks;
    std::string ChosenPlace;  // a folder; empty: no row is in it
};

// In a protected place, without a copy mark, the oldest, the shortest path; the default marks.
TKeepRules DefaultKeepRules();

// The criteria's names in settings and on the command line: "protected", "newest", "oldest",
// "shortest-path", "longest-path", "least-deep", "no-copy-mark", "in-place".
const char* KeepCriterionName(TKeepCriterion criterion);
// Names joined by ","; the empty text for no criterion.
std::string KeepOrderText(const std::vector<TKeepCriterion>& order);
// False, leaving order alone, for an unknown name or a criterion named twice; the empty text
// is the empty list.
bool ParseKeepOrder(std::string_view text, std::vector<TKeepCriterion>& order);

struct TKeepMarks {
    TMarks Marks;  // one per row: marked to go
    // Groups of two rows or more of which none is marked: every copy but the kept one is
    // protected.
    size_t GroupsLeftUnmarked = 0;
};

// For each group (a run of rows with equal Group): the row the rules keep stays unmarked,
// as does every protected row; all other rows are marked. Rows of a group of one are left
// unmarked.
TKeepMarks MarkKeeping(const std::vector<TResultRow>& rows, const TKeepRules& rules);

}  // namespace twinfold
