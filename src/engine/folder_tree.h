// SPDX-License-Identifier: MIT
// The folders a search walked, as it walked them: depth first, so that a folder's subtree is
// the run of folders that follows it. Gathered by the search thread when asked for, read by
// the folder figures (folder_figures.h) after the end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/file_list.h"

namespace twinfold {

inline constexpr uint32_t kNoFolder = UINT32_MAX;

struct TFolderNode {
    uint32_t Parent = kNoFolder;  // kNoFolder for a place
    uint32_t End = 0;             // one past the last folder of its subtree
    uint32_t Depth = 0;           // 0 for a place
    // Entries directly in it that the search did not examine (TWalkFolder::LeftOut), and its
    // subfolders that could not be listed.
    uint32_t LeftOut = 0;
    // The folder of its files in the search list; null when it has none.
    const TFolderRecord* Record = nullptr;
    std::string OwnPath;  // only when Record is null; ends with "/"

    const std::string& Path() const { return Record != nullptr ? Record->Path : OwnPath; }
};

struct TFolderTree {
    std::vector<TFolderNode> Nodes;  // in walk order; each identity once
};

}  // namespace twinfold
