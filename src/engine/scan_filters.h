// SPDX-License-Identifier: MIT
// The filters a search applies beside its mask: a size range, empty files, hidden files and
// folders, names to leave out (in the mask's syntax) and places not to enter. The window and
// the command-line tool set them alike; the walk applies them (folder_walk.cpp).
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "engine/mask_filter.h"

namespace twinfold {

struct TScanFilters {
    int64_t MinSize = 0;                                    // smaller files are left out
    int64_t MaxSize = std::numeric_limits<int64_t>::max();  // larger files are left out
    bool SkipEmpty = false;
    bool SkipHidden = false;  // names that start with "."
    std::string ExcludeText;  // as typed; empty: nothing left out by name
    TFileMask Exclude;        // parsed from ExcludeText (SetExclude)
    // Folders not entered, as given (the walk compares the folders they name, so a link to
    // one, or another path to it, is left out too).
    std::vector<std::string> ExcludedPlaces;

    void SetExclude(std::string text);
    bool Any() const;
    // Whether a file of that name and size is kept.
    bool KeepsFile(std::string_view name, int64_t size) const;
    // Whether a folder of that name is entered (the places themselves are not held against
    // the names).
    bool EntersFolder(std::string_view name) const;
};

// A size as a user writes it: "1500", "12K", "1.5 MB", "2,5 gb", "700 bytes", and as the list
// writes it, "1 000", "1 000 Kb" (thousands grouped by spaces); units as the list writes them
// (K, M, G of 1,024), in any case, with or without "b". False, with the
// reason in error, for anything else: an unknown unit, a negative number, one too large.
bool ParseSizeText(std::string_view text, int64_t& bytes, std::string& error);

}  // namespace twinfold
