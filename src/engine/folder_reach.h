// SPDX-License-Identifier: MIT
// The path a folder reached more than once is walked under: the one a user would call its own,
// whatever the order of the places and of the folders' listings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/file_list.h"
#include "engine/folder_walk.h"

namespace twinfold {

// A path to a folder (ending with "/") and the symbolic links to folders on it.
struct TFolderWay {
    std::string Path;
    uint32_t Links = 0;
};

// A way the walk reached a walked folder again: through the subfolder entry By of From, or as
// the place Place (From null).
struct TFolderReach {
    TWalkFolder* Folder = nullptr;
    TWalkFolder* From = nullptr;
    const TWalkSubfolder* By = nullptr;
    const TFolderWay* Place = nullptr;
};

// A place as a way: the symbolic links among the folders its path names.
TFolderWay PlaceWay(const std::string& place);

// The path of a walked folder as its ReachedFrom, ReachedBy and ReachedAsPlace give it.
TFolderWay WayOf(const TWalkFolder& folder);

// Whether a is the preferred way: through fewer links, then shorter, then first in byte order.
bool PreferredWay(const TFolderWay& a, const TFolderWay& b);

// Gives every folder of others the preferred one of its ways (the first in its Reached*
// fields, the others in others), so that every folder below one follows; the ways it leaves
// are put in others. Ways of PATH_MAX bytes or more are not taken. Returns whether any
// folder changed its way.
bool TakePreferredWays(std::vector<TFolderReach>& others);

// After TakePreferredWays changed a way: the new paths of the records of the folders (those
// that got a record of their files).
void MoveFolderRecords(const std::vector<TWalkFolder*>& folders, TFileList& list);

}  // namespace twinfold
