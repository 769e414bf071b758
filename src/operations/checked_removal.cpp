// SPDX-License-Identifier: MIT
// The checks before a removal, the removal relative to the folder's descriptor, and the
// trash through GIO.
#include "operations/checked_removal.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/directory_listing.h"

namespace twinfold {
namespace {

TRemovalResult SystemProblem(int error) {
    return TRemovalResult{TRemovalProblem::System, error, {}};
}

TRemovalResult Problem(TRemovalProblem problem) { return TRemovalResult{problem, 0, {}}; }

bool SameFolder(const struct stat& status, const TFileIdentity& identity) {
    return identity.FolderInode != 0 && uint64_t(status.st_dev) == identity.FolderDevice &&
           uint64_t(status.st_ino) == identity.FolderInode;
}

// The same test the search's record allows: the same file, not written or changed since.
bool SameFile(const struct stat& status, const TFileIdentity& identity) {
    return identity.Inode != 0 && S_ISREG(status.st_mode) &&
           uint64_t(status.st_dev) == identity.Device &&
           uint64_t(status.st_ino) == identity.Inode && int64_t(status.st_size) == identity.Size &&
           FileTimeFromTimespec(status.st_mtim) == identity.LastWrite &&
           FileTimeFromTimespec(status.st_ctim) == identity.StatusChange;
}

TRemovalResult MoveToTrash(const std::string& fullPath, const std::string& folder,
                           const TFileIdentity& identity) {
    // GIO goes by the path: look at it once more, as close to the move as we can get.
    struct stat status {};
    if (stat(folder.c_str(), &status) != 0) return SystemProblem(errno);
    if (!SameFolder(status, identity)) return Problem(TRemovalProblem::FolderChanged);
    if (stat(fullPath.c_str(), &status) != 0) return SystemProblem(errno);
    if (!SameFile(status, identity)) return Problem(TRemovalProblem::FileChanged);

    GFile* file = g_file_new_for_path(fullPath.c_str());
    GError* error = nullptr;
    const bool trashed = g_file_trash(file, nullptr, &error);
    g_object_unref(file);
    if (trashed) return {};
    TRemovalResult result{TRemovalProblem::Trash, 0, error ? error->message : "unknown error"};
    if (error) g_error_free(error);
    return result;
}

}  // namespace

bool TCheckedRemoval::OpenFolder(const std::string& folder, int& error) {
    if (folder_.Valid() && folder == folderPath_) return true;
    folder_.Reset();
    folderPath_.clear();
    // Opened through its path as the walk did (links followed), then held by descriptor, so
    // that a folder swapped for a link to another place is seen here and cannot redirect
    // the removal afterwards.
    TDescriptor opened = twinfold::OpenFolder(folder);
    struct stat status {};
    if (!opened.Valid() || fstat(opened.Get(), &status) != 0) {
        error = errno;
        return false;
    }
    folder_ = std::move(opened);
    folderPath_ = folder;
    folderStatus_ = status;
    return true;
}

TRemovalResult TCheckedRemoval::Remove(const std::string& fullPath, const TFileIdentity& identity) {
    const size_t slash = fullPath.rfind('/');
    if (slash == std::string::npos || slash + 1 == fullPath.size()) return SystemProblem(EINVAL);
    const std::string folder = fullPath.substr(0, slash + 1);
    const char* name = fullPath.c_str() + slash + 1;

    int error = 0;
    if (!OpenFolder(folder, error)) return SystemProblem(error);
    if (!SameFolder(folderStatus_, identity)) return Problem(TRemovalProblem::FolderChanged);

    // A final link is followed, as the walk followed it.
    struct stat status {};
    if (fstatat(folder_.Get(), name, &status, AT_NO_AUTOMOUNT) != 0) return SystemProblem(errno);
    if (!SameFile(status, identity)) return Problem(TRemovalProblem::FileChanged);

    // Read-only: no write permission bit at all, or none for this user. The folder's
    // permission alone would let unlink remove it. Root may write whatever has a write bit.
    if ((status.st_mode & 0222) == 0) return SystemProblem(EACCES);
    if (geteuid() != 0 && faccessat(folder_.Get(), name, W_OK, AT_EACCESS) != 0)
        return SystemProblem(errno);

    if (kind_ == TRemovalKind::Trash) return MoveToTrash(fullPath, folder, identity);
    if (unlinkat(folder_.Get(), name, 0) != 0) return SystemProblem(errno);
    return {};
}

}  // namespace twinfold
