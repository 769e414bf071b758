// SPDX-License-Identifier: MIT
// The result of a finished search read by folder: for every folder walked, over its whole
// subtree, the files examined, those with an identical copy outside the subtree, and what was
// not examined; from them each folder's kind and the folders worth listing. Nothing is read
// from disk: the figures come from the search list and the folders it walked.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/file_list.h"
#include "engine/folder_tree.h"

namespace twinfold {

enum class TFolderKind : uint8_t {
    None,
    // Two or more folders holding the same files by content and by relative path.
    Identical,
    // Two or more folders holding the same contents (as a multiset) under other names or
    // another layout.
    SameContents,
    // Every examined file has a copy outside the folder, and nothing in it went unexamined.
    AllElsewhere,
    // Some of its files have a copy outside it.
    PartlyElsewhere,
};

// Over the folder's subtree. Files are counted once per identity (hard links, a file reached
// twice), as the search keeps them.
struct TFolderFigures {
    uint64_t Files = 0;  // examined: through the mask and the filters, and read
    uint64_t Bytes = 0;
    uint64_t FilesElsewhere = 0;  // with an identical copy outside the subtree
    uint64_t BytesElsewhere = 0;
    // Files left out by the mask or the filters, special files, entries that could not be
    // examined, folders not entered or not listed: each counts one.
    uint64_t NotExamined = 0;
    TFolderKind Kind = TFolderKind::None;
};

// Twins named with a listed folder at most; CopiesInMore counts the others.
inline constexpr size_t kMostTwinsNamed = 10;

// A folder worth listing: the topmost of its kind. Below an identical, same-contents or
// all-elsewhere folder nothing more is listed. Partly-elsewhere folders each have a share and
// a holder of their own and are listed each, but for one that holds every file of its folder
// (the same figures again).
struct TListedFolder {
    uint32_t Folder = kNoFolder;  // in the tree
    TFolderKind Kind = TFolderKind::None;
    // Identical and same contents: the folders of the same files. All and partly elsewhere:
    // the one folder that holds copies of the most of its bytes, the deepest of equals: a
    // folder beside it by its whole subtree, or a folder above it by its own files; none when
    // the copies have no bytes.
    std::vector<uint32_t> CopiesIn;
    size_t CopiesInMore = 0;
    uint64_t CopiesInBytes = 0;  // of this folder's bytes, with a copy in CopiesIn[0]
};

struct TFolderReport {
    std::vector<TFolderFigures> Folders;  // one for each folder of the tree, in its order
    std::vector<TListedFolder> Listed;    // the most bytes with a copy outside first
};

// records: the search list of the search that walked tree, locked, after the grouping.
TFolderReport ComputeFolderFigures(const TFolderTree& tree, const TFileList::TLockedList& records);

}  // namespace twinfold
