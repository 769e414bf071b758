// SPDX-License-Identifier: MIT
// Protected places by path, and by the chain of ".." above a folder.
#include "engine/protected_places.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>

#include "platform/descriptor.h"

namespace twinfold {
namespace {

// Deeper than any real tree; ends the climb through a file system that answers oddly.
constexpr int kMaxDepth = 4096;

std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

// Whether folder (with or without its final "/") is prefix, ending with "/", or below it.
bool InOrBelow(std::string_view folder, const std::string& prefix) {
    if (folder.size() + 1 == prefix.size()) return prefix.compare(0, folder.size(), folder) == 0;
    return folder.size() >= prefix.size() && folder.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

TProtectedPlaces::TProtectedPlaces(const std::vector<std::string>& places) {
    for (const std::string& place : places) {
        if (place.empty()) continue;
        prefixes_.push_back(WithSlash(place));
        // The same folder under the name the file system gives it, for rows found through
        // another place that leads there by a link.
        if (char* real = realpath(place.c_str(), nullptr)) {
            std::string resolved = WithSlash(real);
            std::free(real);
            if (resolved != prefixes_.back()) prefixes_.push_back(std::move(resolved));
        }
        struct stat status {};
        if (stat(place.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
            places_.emplace(uint64_t(status.st_dev), uint64_t(status.st_ino));
    }
}

bool TProtectedPlaces::Covers(std::string_view folder) {
    if (prefixes_.empty()) return false;
    for (const std::string& prefix : prefixes_)
        if (InOrBelow(folder, prefix)) return true;
    if (places_.empty()) return false;
    const auto known = byPath_.find(folder);
    if (known != byPath_.end()) return known->second;
    const std::string path(folder);
    const TDescriptor opened(open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const bool covered = opened.Valid() && CoveredAbove(opened.Get());
    byPath_.emplace(path, covered);
    return covered;
}

bool TProtectedPlaces::CoveredAbove(int folderFd) {
    // ".." is the parent the file system has, whatever path led to the folder.
    std::vector<TIdentity> climbed;
    bool covered = false;
    TDescriptor current;
    int at = folderFd;
    struct stat status {};
    if (fstat(at, &status) != 0) return false;
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        const TIdentity identity{uint64_t(status.st_dev), uint64_t(status.st_ino)};
        if (const auto known = byIdentity_.find(identity); known != byIdentity_.end()) {
            covered = known->second;
            break;
        }
        climbed.push_back(identity);
        if (places_.count(identity) != 0) {
            covered = true;
            break;
        }
        TDescriptor parent(openat(at, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat parentStatus {};
        if (!parent.Valid() || fstat(parent.Get(), &parentStatus) != 0) break;
        if (parentStatus.st_dev == status.st_dev && parentStatus.st_ino == status.st_ino)
            break;  // the root
        current = std::move(parent);
        at = current.Get();
        status = parentStatus;
    }
    for (const TIdentity& identity : climbed) byIdentity_.emplace(identity, covered);
    return covered;
}

}  // namespace twinfold
