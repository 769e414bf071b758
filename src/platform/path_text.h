// SPDX-License-Identifier: MIT
// Small steps on paths as bytes: a folder's "/" at its end, the folder of a path, real paths.
#pragma once

#include <string>
#include <vector>

namespace twinfold {

// The path with a "/" at its end; an empty path names no folder and stays empty.
std::string WithSlash(std::string path);

// The path without the "/"s at its end; "/" itself stays.
std::string WithoutSlash(std::string path);

// The folder part of a path, with its final "/"; empty for a name without a folder.
std::string FolderOf(const std::string& path);

// The real path of a folder (no links, no "..") ending with "/"; empty when it cannot be
// resolved.
std::string RealFolder(const std::string& path);

// Whether folder is one of places or lies below one, by their real paths, whatever links lead
// there; a folder or place that cannot be resolved counts as outside.
bool RealFolderInside(const std::string& folder, const std::vector<std::string>& places);

}  // namespace twinfold
