// SPDX-License-Identifier: MIT
// stat of the file and of its folder.
#include "common/file_identity_of.h"

#include <sys/stat.h>

#include <stdexcept>

namespace twinfold::testing {

// Builds the identity from two stat calls, one on the file and one on the folder part of its path,
// and throws at the first that fails.
TFileIdentity IdentityOf(const std::string& path) {
    struct stat file {
    }, folder{};
    if (stat(path.c_str(), &file) != 0) throw std::runtime_error("stat " + path);
    // For "/t/a/x1" the last slash is at 4, giving "/t/a/". A path without a slash gives "", whose
    // stat fails.
    const std::string parent = path.substr(0, path.rfind('/') + 1);
    if (stat(parent.c_str(), &folder) != 0) throw std::runtime_error("stat " + parent);
    return TFileIdentity{uint64_t(file.st_dev),
                         uint64_t(file.st_ino),
                         int64_t(file.st_size),
                         FileTimeFromTimespec(file.st_mtim),
                         FileTimeFromTimespec(file.st_ctim),
                         uint64_t(folder.st_dev),
                         uint64_t(folder.st_ino)};
}

}  // namespace twinfold::testing
