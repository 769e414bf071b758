// SPDX-License-Identifier: MIT
// Folder listing on readdir, entry status on fstatat relative to the listed folder.
#include "platform/directory_listing.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace twinfold {
namespace {

TEntryKind KindOfMode(mode_t mode) {
    if (S_ISDIR(mode)) return TEntryKind::Folder;
    if (S_ISREG(mode)) return TEntryKind::RegularFile;
    return TEntryKind::Other;
}

void FillStatus(const struct stat& st, TEntryStatus& status) {
    status.Kind = KindOfMode(st.st_mode);
    status.Size = int64_t(st.st_size);
    status.LastWrite = st.st_mtim;
    status.StatusChange = st.st_ctim;
    status.Device = uint64_t(st.st_dev);
    status.Inode = uint64_t(st.st_ino);
}

}  // namespace

bool TDirectoryListing::Open(const std::string& folder) {
    Close();
    dir_ = opendir(folder.c_str());
    error_ = dir_ == nullptr ? errno : 0;
    return dir_ != nullptr;
}

bool TDirectoryListing::Next(const char*& name, TEntryKind& kind) {
    if (dir_ == nullptr) return false;
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(dir_);
        if (entry == nullptr) {
            error_ = errno;
            return false;
        }
        const char* n = entry->d_name;
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
        name = n;
        switch (entry->d_type) {
            case DT_DIR:
                kind = TEntryKind::Folder;
                break;
            case DT_REG:
                kind = TEntryKind::RegularFile;
                break;
            case DT_LNK:
            case DT_UNKNOWN:
                kind = TEntryKind::Unknown;
                break;
            default:
                kind = TEntryKind::Other;
                break;
        }
        return true;
    }
}

bool TDirectoryListing::FolderStatus(TEntryStatus& status) const {
    struct stat st;
    if (dir_ == nullptr || fstat(dirfd(dir_), &st) != 0) return false;
    FillStatus(st, status);
    return true;
}

bool TDirectoryListing::Status(const char* name, TEntryStatus& status) const {
    struct stat st;
    if (dir_ == nullptr || fstatat(dirfd(dir_), name, &st, 0) != 0) return false;
    FillStatus(st, status);
    return true;
}

void TDirectoryListing::Close() {
    if (dir_ != nullptr) closedir(dir_);
    dir_ = nullptr;
}

}  // namespace twinfold
