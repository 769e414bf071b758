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

// Whether PlainFolderPath would change the path (apart from its final "/").
bool NeedsPlain(std::string_view path) {
    return path.find("//") != std::string_view::npos ||
           path.find("/./") != std::string_view::npos ||
           path.find("/../") != std::string_view::npos || path.ends_with("/.") ||
           path.ends_with("/..") || path.starts_with("./") || path.starts_with("../") ||
           path == "." || path == "..";
}

std::string RealFolder(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) return {};
    std::string resolved = WithSlash(real);
    std::free(real);
    return resolved;
}

}  // namespace

std::string PlainFolderPath(std::string_view path) {
    if (path.empty()) return {};
    const bool absolute = path.front() == '/';
    std::vector<std::string_view> names;
    size_t begin = 0;
    while (begin <= path.size()) {
        size_t end = path.find('/', begin);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view name = path.substr(begin, end - begin);
        if (name == "..") {
            if (!names.empty() && names.back() != "..")
                names.pop_back();
            else if (!absolute)
                names.push_back(name);
        } else if (!name.empty() && name != ".") {
            names.push_back(name);
        }
        begin = end + 1;
    }
    std::string plain = absolute ? "/" : "";
    for (const std::string_view name : names) {
        plain += name;
        plain += '/';
    }
    return plain.empty() ? "./" : plain;
}

bool SameFolder(const std::string& first, const std::string& second) {
    if (first.empty() || second.empty()) return false;
    if (PlainFolderPath(first) == PlainFolderPath(second)) return true;
    struct stat a {
    }, b{};
    return stat(first.c_str(), &a) == 0 && stat(second.c_str(), &b) == 0 && S_ISDIR(a.st_mode) &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool FolderInOrBelow(const std::string& folder, const std::string& outer) {
    TProtectedPlaces places({outer});
    return places.Covers(folder);
}

TProtectedPlaces::TProtectedPlaces(const std::vector<std::string>& places) {
    for (const std::string& place : places) {
        if (place.empty()) continue;
        prefixes_.push_back(WithSlash(place));
        if (NeedsPlain(place)) prefixes_.push_back(PlainFolderPath(place));
        // The same folder under the name the file system gives it, for rows found through
        // another place that leads there by a link.
        if (std::string resolved = RealFolder(place);
            !resolved.empty() && resolved != prefixes_.back())
            prefixes_.push_back(std::move(resolved));
        struct stat status {};
        if (stat(place.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
            places_.emplace(uint64_t(status.st_dev), uint64_t(status.st_ino));
    }
}

bool TProtectedPlaces::Covers(std::string_view folder) {
    if (prefixes_.empty()) return false;
    for (const std::string& prefix : prefixes_)
        if (InOrBelow(folder, prefix)) return true;
    if (NeedsPlain(folder)) {
        const std::string plain = PlainFolderPath(folder);
        for (const std::string& prefix : prefixes_)
            if (InOrBelow(plain, prefix)) return true;
    }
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
