// SPDX-License-Identifier: MIT
// Removing the folders a run emptied, bottom up.
#include "operations/emptied_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "platform/descriptor.h"
#include "platform/directory_listing.h"
#include "platform/path_text.h"

namespace twinfold {
namespace {

size_t Depth(const std::string& folder) {
    return size_t(std::count(folder.begin(), folder.end(), '/'));
}

}  // namespace

TEmptiedFolders::TEmptiedFolders(const std::vector<std::string>& places) {
    for (const std::string& place : places) places_.push_back(WithSlash(place));
}

void TEmptiedFolders::Note(const std::string& folder, uint64_t device, uint64_t inode) {
    if (inode != 0) noted_.emplace(WithSlash(folder), TFolder{device, inode});
}

bool TEmptiedFolders::BelowAPlace(const std::string& folder) const {
    for (const std::string& place : places_)
        if (folder.size() > place.size() && folder.compare(0, place.size(), place) == 0)
            return true;
    return false;
}

std::vector<std::string> TEmptiedFolders::RemoveEmptied(
    const std::function<void(const std::string&)>& removed) {
    std::vector<std::string> gone;
    // Deepest first, so that a parent is tried after every child it held.
    std::set<std::pair<size_t, std::string>, std::greater<>> pending;
    for (const auto& [folder, identity] : noted_)
        if (BelowAPlace(folder)) pending.emplace(Depth(folder), folder);
    while (!pending.empty()) {
        const std::string folder = pending.begin()->second;
        pending.erase(pending.begin());
        const TFolder identity = noted_.at(folder);
        const size_t slash = folder.rfind('/', folder.size() - 2);
        const std::string parent = folder.substr(0, slash + 1);
        const std::string name = folder.substr(slash + 1, folder.size() - slash - 2);
        TDescriptor parentFd = OpenFolder(parent);
        struct stat status {
        }, parentStatus{};
        // Still the folder the search walked, not one put at its name since.
        if (!parentFd.Valid() ||
            fstatat(parentFd.Get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(status.st_mode) || uint64_t(status.st_dev) != identity.Device ||
            uint64_t(status.st_ino) != identity.Inode)
            continue;
        // rmdir refuses a folder that is not empty; the log line comes only for one that is.
        TDescriptor probe = OpenFolderAt(parentFd.Get(), name.c_str(), false);
        TDirectoryListing listing;
        const char* entry = nullptr;
        TEntryKind kind{};
        if (!listing.Open(std::move(probe)) || listing.Next(entry, kind)) continue;
        if (removed) removed(folder);
        if (unlinkat(parentFd.Get(), name.c_str(), AT_REMOVEDIR) != 0) continue;
        gone.push_back(folder);
        // The parent held this folder, so this run may have emptied it too.
        if (BelowAPlace(parent) && fstat(parentFd.Get(), &parentStatus) == 0) {
            noted_.try_emplace(
                parent, TFolder{uint64_t(parentStatus.st_dev), uint64_t(parentStatus.st_ino)});
            pending.emplace(Depth(parent), parent);
        }
    }
    return gone;
}

}  // namespace twinfold
