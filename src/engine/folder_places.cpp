// SPDX-License-Identifier: MIT
// Sets of folders by path, and by the chain of ".." above a folder, through the mounts that
// show more of a file system where a bind mount's ".." leaves it.
#include "engine/folder_places.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdlib>

#include "platform/descriptor.h"
#include "platform/path_text.h"

namespace twinfold {
namespace {

// Deeper than any real tree; ends the climb through a file system that answers oddly.
constexpr int kMaxDepth = 4096;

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

// The identity and mount of an open folder; mount 0 where the system does not tell.
bool StatusOf(int fd, TIdentity& identity, uint64_t& mount) {
    struct statx status {};
    if (statx(fd, "", AT_EMPTY_PATH | AT_NO_AUTOMOUNT, STATX_INO | STATX_MNT_ID, &status) != 0)
        return false;
    identity = {uint64_t(makedev(status.stx_dev_major, status.stx_dev_minor)), status.stx_ino};
    mount = (status.stx_mask & STATX_MNT_ID) != 0 ? status.stx_mnt_id : 0;
    return true;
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
    TFolderSet places({outer});
    return places.Covers(folder);
}

TFolderSet::TFolderSet(const std::vector<std::string>& places) {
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

bool TFolderSet::Covers(std::string_view folder) {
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

bool TFolderSet::CoveredAbove(int folderFd) {
    // ".." is the parent the file system has, whatever path led to the folder.
    std::vector<TIdentity> climbed;
    std::vector<uint64_t> crossed;
    bool covered = false;
    TDescriptor current;
    int at = folderFd;
    TIdentity identity;
    uint64_t mount = 0;
    if (!StatusOf(at, identity, mount)) return false;
    for (int depth = 0; depth < kMaxDepth; ++depth) {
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
        TIdentity parentIdentity;
        uint64_t parentMount = 0;
        if (!parent.Valid() || !StatusOf(parent.Get(), parentIdentity, parentMount)) break;
        if (parentIdentity == identity) break;  // the root
        if (mount != 0 && parentMount != mount) {
            // The root of a mount: when it shows an inner folder (a bind mount), its ".." is
            // the folder it is mounted on; the folders above the one it shows are climbed
            // from another mount of the same file system.
            if (TDescriptor other(OtherWayIn(mount, identity, crossed)); other.Valid()) {
                current = std::move(other);
                at = current.Get();
                if (!StatusOf(at, identity, mount)) break;
                climbed.pop_back();  // met again at the top of the loop
                continue;
            }
        }
        current = std::move(parent);
        at = current.Get();
        identity = parentIdentity;
        mount = parentMount;
    }
    for (const TIdentity& each : climbed) byIdentity_.emplace(each, covered);
    return covered;
}

int TFolderSet::OtherWayIn(uint64_t mountId, const TIdentity& identity,
                           std::vector<uint64_t>& crossed) {
    if (!mounts_) mounts_ = ReadMountTable();
    const auto inner = std::find_if(mounts_->begin(), mounts_->end(),
                                    [&](const TMount& each) { return each.Id == mountId; });
    if (inner == mounts_->end() || inner->Root == "/") return -1;
    crossed.push_back(mountId);
    // The mounts that show a folder above the inner one's, the widest first.
    std::vector<const TMount*> wider;
    for (const TMount& each : *mounts_)
        if (each.Device == inner->Device && each.Root.size() < inner->Root.size() &&
            inner->Root.starts_with(each.Root) &&
            std::find(crossed.begin(), crossed.end(), each.Id) == crossed.end())
            wider.push_back(&each);
    std::stable_sort(wider.begin(), wider.end(), [](const TMount* a, const TMount* b) {
        return a->Root.size() < b->Root.size();
    });
    for (const TMount* each : wider) {
        const std::string path = each->Where + inner->Root.substr(each->Root.size());
        TDescriptor opened(open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        TIdentity found;
        uint64_t foundMount = 0;
        // Another mount may cover that path; only the same folder will do.
        if (opened.Valid() && StatusOf(opened.Get(), found, foundMount) && found == identity)
            return opened.Release();
    }
    return -1;
}

}  // namespace twinfold
