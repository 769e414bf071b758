// SPDX-License-Identifier: MIT
// Listing the entries of one folder (opendir/readdir) and the status of an entry through its
// folder's descriptor (fstatat), so that no full path is rebuilt per entry.
#pragma once

#include <dirent.h>
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>

namespace twinfold {

enum class TEntryKind { Folder, RegularFile, Other, Unknown };

// What the walk needs of a file system object; a symbolic link is described by its target.
struct TEntryStatus {
    TEntryKind Kind = TEntryKind::Other;
    int64_t Size = 0;
    timespec LastWrite{};
    timespec StatusChange{};
    uint64_t Device = 0;
    uint64_t Inode = 0;
};

class TDirectoryListing {
public:
    TDirectoryListing() = default;
    TDirectoryListing(const TDirectoryListing&) = delete;
    TDirectoryListing& operator=(const TDirectoryListing&) = delete;
    ~TDirectoryListing() { Close(); }

    // Opens the folder (a path ending with "/"). On failure returns false and Error() tells
    // why (errno).
    bool Open(const std::string& folder);
    // The next entry other than "." and ".."; false at the end. name stays valid until the
    // next call. kind comes from the entry type (Unknown when the file system gives none or
    // the entry is a symbolic link, so that only Status can tell).
    bool Next(const char*& name, TEntryKind& kind);
    // The status of the listed folder itself.
    bool FolderStatus(TEntryStatus& status) const;
    // The status of an entry of the open folder, following symbolic links. Safe from several
    // threads at once while the listing stays open.
    bool Status(const char* name, TEntryStatus& status) const;
    void Close();
    int Error() const { return error_; }

private:
    DIR* dir_ = nullptr;
    int error_ = 0;
};

}  // namespace twinfold
