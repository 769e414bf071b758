// SPDX-License-Identifier: MIT
// Whether a folder is one of a set of folders or lies below one, by every spelling of their
// paths and by identity: by its path, or, for a folder reached by another path (a link, a
// bind mount), by the folders above it as the file system has them. Protected places and the
// keep rule's chosen place are such sets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/identity_hash.h"
#include "platform/mount_table.h"

namespace twinfold {

// A folder path made plain by its text alone: one "/" between names, no "." names, ".."
// taking away the name before it (never above "/"), a final "/". A relative path stays
// relative; an empty one stays empty.
std::string PlainFolderPath(std::string_view path);

// Whether two paths name the same folder: by their plain text, by their real paths, or as
// the file system has them (device and inode), so that every spelling of a folder, a link
// to it and a bind mount of it count as that folder.
bool SameFolder(const std::string& first, const std::string& second);

// Whether folder is outer or lies below it, in the same ways (the test TFolderSet makes for
// one folder).
bool FolderInOrBelow(const std::string& folder, const std::string& outer);

// Not thread-safe: each thread that asks keeps its own. A folder of the set that does not
// exist (any more) still covers the folders below its path.
class TFolderSet {
public:
    TFolderSet() = default;
    // Folder paths, with or without the final "/"; empty ones are left out.
    explicit TFolderSet(const std::vector<std::string>& places);

    bool Empty() const { return prefixes_.empty(); }
    // Whether the folder (a full path) is one of the set or lies below one. The answer for a
    // folder, and for each folder above it, is kept: a folder is opened once.
    bool Covers(std::string_view folder);

private:
    bool CoveredAbove(int folderFd);
    // The root of the bind mount mountId (whose identity it has), opened through a mount
    // that shows more of its file system, so that the climb goes on above it; invalid
    // when there is none or the mount shows its whole file system. Mounts in crossed are
    // not gone through again.
    int OtherWayIn(uint64_t mountId, const TIdentity& identity, std::vector<uint64_t>& crossed);

    // Each place's path as given, made plain, and its real path, ending with "/".
    std::vector<std::string> prefixes_;
    std::unordered_set<TIdentity, TIdentityHash> places_;
    // Looked up by a view of the folder: a result of many rows asks without a copy of each.
    struct TPathHash {
        using is_transparent = void;
        size_t operator()(std::string_view path) const {
            return std::hash<std::string_view>()(path);
        }
    };
    std::unordered_map<std::string, bool, TPathHash, std::equal_to<>> byPath_;
    std::unordered_map<TIdentity, bool, TIdentityHash> byIdentity_;
    // Read the first time a climb leaves a mount.
    std::optional<std::vector<TMount>> mounts_;
};

}  // namespace twinfold
