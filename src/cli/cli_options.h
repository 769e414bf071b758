// SPDX-License-Identifier: MIT
// The command line of twinfold-cli: options (the mask, line ends, the format, the filters,
// protected places, the keep rules; see kCliUsage), "--", then the places.
#pragma once

#include <string>
#include <vector>

#include "engine/keep_rules.h"
#include "engine/scan_filters.h"
#include "operations/group_list_writer.h"
#include "operations/operation_kinds.h"

namespace twinfold {

struct TCliOptions {
    std::string Mask;  // empty: every file
    bool PlainLineFeeds = false;
    TListFormat Format = TListFormat::Text;
    TScanFilters Filters;  // excluded places as given; PrepareCliSearch makes them absolute
    int Jobs = 0;          // requests in flight; 0: automatic (TSearchRequest::Jobs)
    bool Help = false;
    // Every place searched, the protected ones too, in the order given.
    std::vector<std::string> Places;
    std::vector<std::string> ProtectedPlaces;
    // Instead of the groups, the files the keep rules mark.
    bool PrintMarked = false;
    // Instead of the groups, the folders that are copies, or whose files are kept elsewhere.
    bool Folders = false;
    // Instead of the groups, what the operation would do to each file the keep rules mark
    // (--plan KIND); a move's target folder as given (PrepareCliSearch makes it absolute).
    bool Plan = false;
    TOperation PlanKind = TOperation::Delete;
    std::string PlanTarget;
    // --keep or --keep-place given: with --format csv or json (without --print-marked) the
    // groups' marked column then carries the keep rules' marks.
    bool KeepGiven = false;
    std::vector<TKeepCriterion> KeepOrder = DefaultKeepRules().Order;
    std::string KeepPlace;  // the chosen place of "in-place"; empty: none
    std::string Error;      // a usage mistake, or empty
};

TCliOptions ParseCliArguments(int argc, const char* const* argv);

// A place as an absolute folder: relative ones are taken from the current folder; "." parts
// and repeated "/" are dropped, ".." is kept (the folder could be a link). An empty place
// stays empty: it names no folder, not the current one.
std::string AbsolutePlace(const std::string& place, const std::string& currentFolder);

extern const char* const kCliUsage;

}  // namespace twinfold
