// SPDX-License-Identifier: MIT
// The checks before a removal, the move away from the file's name, the check of what was
// moved, and the removal or the way back.
#include "operations/checked_removal.h"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>
#include <memory>

#include "operations/file_action.h"
#include "operations/removal_names.h"
#include "platform/directory_listing.h"

namespace twinfold {
namespace {

// Removes a file only while it still matches what the search recorded, either for good or into a
// trash folder. Remove has CheckName open the folder and compare folder and file with the recorded
// identity; DeleteAside or MoveToTrash then renames the file and checks what arrived, since the
// name may have come to mean another file in between. A mismatch goes back through PutBack. The
// open folder is kept between calls, so consecutive files of one folder share it. TComparedFiles
// makes a similar comparison without removing anything, and TRemovalLeftovers collects private
// names found in the folders opened.
constexpr int kMaxNameTries = 16;

// Deletes a file or moves it to the trash, by the run's removal.
class TRemovalAction final : public TFileAction {
public:
    TRemovalResult Act(const TFileRequest& request, TActionContext& context) override {
        TCheckedRemoval& removal = context.Removal();
        // A deleted file went nowhere; a trashed one's path in the trash is known by now.
        return removal.Remove(request.Path, request.Identity,
                              [&] { return context.Logged(request, removal.TrashedPath()); });
    }
};

}  // namespace

std::unique_ptr<TFileAction> MakeRemovalAction(const TOperationRequest&, TCheckedRemoval&) {
    return std::make_unique<TRemovalAction>();
}

// Splits "/a/b/c.txt" into "/a/b/" and "c.txt"; a path without a file name counts as changed. The
// folder's status dates from when it was opened, the file's is read on each call.
bool TComparedFiles::Unchanged(const std::string& fullPath, const TFileIdentity& identity) {
    const size_t slash = fullPath.rfind('/');
    if (slash == std::string::npos || slash + 1 == fullPath.size()) return false;
    const std::string folder = fullPath.substr(0, slash + 1);
    if (!folder_.Valid() || folder != folderPath_) {
        // Forgotten before the open, so that a failure leaves no path that seems to belong to an
        // open folder, and the next call tries again.
        folderPath_.clear();
        folder_ = OpenFolder(folder);
        if (!folder_.Valid() || fstat(folder_.Get(), &folderStatus_) != 0) {
            folder_.Reset();
            return false;
        }
        folderPath_ = folder;
    }
    struct stat status {};
    return SameFolder(folderStatus_, identity) &&
           fstatat(folder_.Get(), fullPath.c_str() + slash + 1, &status, AT_NO_AUTOMOUNT) == 0 &&
           SameFile(status, identity);
}

bool TRemovalLeftovers::FirstVisit(const std::string& folderPath, uint64_t device, uint64_t inode) {
    {
        std::lock_guard lock(mutex_);
        if (!listed_.emplace(device, inode).second) return false;
    }
    if (journal_ != nullptr) journal_->Note(folderPath, device, inode);
    return true;
}

void TRemovalLeftovers::Add(std::vector<TLeftover> leftovers) {
    if (leftovers.empty()) return;
    std::lock_guard lock(mutex_);
    found_.insert(found_.end(), std::make_move_iterator(leftovers.begin()),
                  std::make_move_iterator(leftovers.end()));
}

std::vector<TLeftover> TRemovalLeftovers::Found() const {
    std::lock_guard lock(mutex_);
    return found_;
}

TCheckedRemoval::TCheckedRemoval(TOperation kind, TRemovalLeftovers* leftovers)
    : kind_(kind),
      user_(geteuid()),
      leftovers_(leftovers != nullptr ? leftovers : &ownLeftovers_) {}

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
    if (!lookOnly_ &&
        leftovers_->FirstVisit(folderPath_, uint64_t(status.st_dev), uint64_t(status.st_ino)))
        leftovers_->Add(RecoverLeftovers(folder_.Get(), folderPath_));
    return true;
}

TRemovalResult TCheckedRemoval::Remove(const std::string& fullPath, const TFileIdentity& identity,
                                       const std::function<bool()>& beforeRemoval) {
    trashedPath_.clear();
    TCheckedName checked;
    TRemovalResult result = CheckName(fullPath, identity, checked);
    if (!result.Removed()) return result;
    if (betweenSteps_) betweenSteps_(TStep::Checked);
    const char* name = checked.Name.c_str();
    return kind_ == TOperation::Trash ? MoveToTrash(name, checked.Entry, identity, beforeRemoval)
                                      : DeleteAside(name, checked.Entry, identity, beforeRemoval);
}

// Removing a name needs write permission on the folder, not on the file, so the system would let a
// write-protected file go. The mode and access tests here refuse it instead.
TRemovalResult TCheckedRemoval::CheckName(const std::string& fullPath,
                                          const TFileIdentity& identity, TCheckedName& checked) {
    const size_t slash = fullPath.rfind('/');
    if (slash == std::string::npos || slash + 1 == fullPath.size()) return SystemProblem(EINVAL);
    const std::string folder = fullPath.substr(0, slash + 1);
    const char* name = fullPath.c_str() + slash + 1;

    int error = 0;
    if (!OpenFolder(folder, error)) return SystemProblem(error);
    // Borrowed from folder_, so it is good only until another folder is opened.
    checked.FolderFd = folder_.Get();
    checked.FolderPath = folderPath_;
    if (!SameFolder(folderStatus_, identity)) return Problem(TRemovalProblem::FolderChanged);

    // A final link is followed, as the walk followed it; the link itself is what moves.
    struct stat status {};
    if (fstatat(folder_.Get(), name, &status, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0)
        return SystemProblem(errno);
    // Filled before status is overwritten with the link's target below: for a link these are its
    // own device and inode, while the identity describes the target.
    TCheckedEntry entry;
    entry.IsLink = S_ISLNK(status.st_mode);
    entry.Device = uint64_t(status.st_dev);
    entry.Inode = uint64_t(status.st_ino);
    if (entry.IsLink && fstatat(folder_.Get(), name, &status, AT_NO_AUTOMOUNT) != 0)
        return SystemProblem(errno);
    if (!SameObject(status, identity)) return Problem(TRemovalProblem::FileChanged);
    // Before the times: making a file read-only changes its status time, and "read-only" is
    // what the user needs to hear then.
    if ((status.st_mode & 0222) == 0) return Problem(TRemovalProblem::ReadOnly);
    if (!SameFile(status, identity)) return Problem(TRemovalProblem::FileChanged);
    // Root may write whatever has a write bit.
    if (user_ != 0 && faccessat(folder_.Get(), name, W_OK, AT_EACCESS) != 0)
        return SystemProblem(errno);
    checked.Name = name;
    checked.Entry = entry;
    checked.Status = status;
    return {};
}

TRemovalResult TCheckedRemoval::DeleteAside(const char* name, const TCheckedEntry& checked,
                                            const TFileIdentity& identity,
                                            const std::function<bool()>& beforeRemoval) {
    const int fd = folder_.Get();
    // The private name carries the file's own, so that a kill never loses it; a name too long
    // for that goes into a private folder under its own name.
    std::string aside, privateFolder;
    int error = EEXIST;
    for (int attempt = 0; attempt < kMaxNameTries && error == EEXIST; ++attempt) {
        aside = PrivateNameFor(name);
        if (aside.empty()) break;
        error = MoveToFreeName(fd, name, fd, aside.c_str());
    }
    TDescriptor inside;
    if (aside.empty() || error == ENAMETOOLONG) {
        error = EEXIST;
        for (int attempt = 0; attempt < kMaxNameTries && error == EEXIST; ++attempt) {
            privateFolder = NewPrivateName();
            error = mkdirat(fd, privateFolder.c_str(), 0700) == 0 ? 0 : errno;
        }
        if (error != 0) return SystemProblem(error);
        inside = OpenFolderAt(fd, privateFolder.c_str(), false);
        error = inside.Valid() ? MoveToFreeName(fd, name, inside.Get(), name) : errno;
        aside = name;
    }
    // Whatever stays in the private folder keeps it.
    const auto ended = [&](TRemovalResult result) {
        if (!privateFolder.empty()) unlinkat(fd, privateFolder.c_str(), AT_REMOVEDIR);
        return result;
    };
    if (error != 0) return ended(SystemProblem(error));
    const int asideFd = inside.Valid() ? inside.Get() : fd;
    const std::string asideFolder =
        inside.Valid() ? folderPath_ + privateFolder + "/" : folderPath_;
    if (betweenSteps_) betweenSteps_(TStep::Moved);

    if (!ArrivedIsChecked(asideFd, aside.c_str(), checked, identity)) {
        TRemovalResult result = Problem(TRemovalProblem::FileChanged);
        result.LeftAs = PutBack(asideFd, aside, asideFolder, name);
        return ended(result);
    }
    if (beforeRemoval && !beforeRemoval()) {
        TRemovalResult result = Problem(TRemovalProblem::LogNotWritten);
        result.LeftAs = PutBack(asideFd, aside, asideFolder, name);
        return ended(result);
    }
    if (unlinkat(asideFd, aside.c_str(), 0) != 0) {
        TRemovalResult result = SystemProblem(errno);
        result.LeftAs = PutBack(asideFd, aside, asideFolder, name);
        return ended(result);
    }
    return ended({});
}

TRemovalResult TCheckedRemoval::MoveToTrash(const char* name, const TCheckedEntry& checked,
                                            const TFileIdentity& identity,
                                            const std::function<bool()>& beforeRemoval) {
    const int fd = folder_.Get();
    for (bool skipHome = false;;) {
        TTrashLookup lookup{};
        std::string tried, recordedFolder;
        int error = 0;
        TTrashFolder* trash =
            trashes_.For(fd, folderPath_, lookup, tried, error, recordedFolder, skipHome);
        if (lookup == TTrashLookup::NotFound) {
            TRemovalResult result = Problem(TRemovalProblem::TrashNotFound);
            result.Error = error;
            result.Detail = tried;
            return result;
        }
        if (lookup == TTrashLookup::Refused) return SystemProblem(error);
        if (trash == nullptr) return Problem(TRemovalProblem::NoTrash);

        // The record comes first, so that a trashed file always has one.
        std::string trashName;
        int moveError = 0;
        for (int attempt = 0;; ++attempt) {
            if (!TTrashFolders::WriteInfo(*trash, name, recordedFolder + name, attempt, trashName))
                return SystemProblem(errno);
            moveError = MoveToFreeName(fd, name, trash->Files.Get(), trashName.c_str());
            if (moveError == 0) break;
            TTrashFolders::RemoveInfo(*trash, trashName);
            if (moveError != EEXIST) break;  // EEXIST: a file without a record holds the name
        }
        if (moveError == EXDEV && trash->TopFolder.empty()) {
            // The home trash lies on another mount after all (a bind mount, say): the
            // file's own mount may have one.
            skipHome = true;
            continue;
        }
        if (moveError == EXDEV) return Problem(TRemovalProblem::NoTrash);
        if (moveError != 0) return SystemProblem(moveError);
        if (betweenSteps_) betweenSteps_(TStep::Moved);

        if (!ArrivedIsChecked(trash->Files.Get(), trashName.c_str(), checked, identity)) {
            TRemovalResult result = Problem(TRemovalProblem::FileChanged);
            const std::string filesFolder = trash->Path + "files/";
            result.LeftAs = PutBack(trash->Files.Get(), trashName, filesFolder, name);
            // A file that stays in the trash keeps its record, so that it can be restored.
            if (result.LeftAs.rfind(filesFolder, 0) != 0)
                TTrashFolders::RemoveInfo(*trash, trashName);
            return result;
        }
        trashedPath_ = trash->Path + "files/" + trashName;
        if (beforeRemoval && !beforeRemoval()) {
            trashedPath_.clear();
            // Back out of the trash, and the record goes with it; a file kept in the trash
            // (its name was taken) keeps its record.
            TRemovalResult result = Problem(TRemovalProblem::LogNotWritten);
            const std::string filesFolder = trash->Path + "files/";
            result.LeftAs = PutBack(trash->Files.Get(), trashName, filesFolder, name);
            if (result.LeftAs.rfind(filesFolder, 0) != 0)
                TTrashFolders::RemoveInfo(*trash, trashName);
            return result;
        }
        return {};
    }
}

// Returns an empty string when the file has its old name again, otherwise the full path where it
// now lies, which the caller reports in LeftAs.
std::string TCheckedRemoval::PutBack(int fromFd, const std::string& fromName,
                                     const std::string& fromFolder, const char* name) {
    const int fd = folder_.Get();
    const int error = MoveToUserName(fromFd, fromName.c_str(), fd, name);
    if (error == 0) return "";
    // Something else took the old name meanwhile. It is left alone, and the file gets a recovery
    // name beside it.
    if (error == EEXIST) {
        for (int attempt = 0; attempt < kMaxNameTries; ++attempt) {
            const std::string recovery = RecoveryName(name);
            const int recoveryError =
                MoveToFreeName(fromFd, fromName.c_str(), fd, recovery.c_str());
            if (recoveryError == 0) return folderPath_ + recovery;
            if (recoveryError != EEXIST) break;
        }
    }
    // Reached when neither the old name nor a recovery name worked: the file stays where the first
    // move put it.
    return fromFolder + fromName;
}

}  // namespace twinfold
