// SPDX-License-Identifier: MIT
// Hard links and reflinks in place of marked copies: the new file under a private name, the
// swap of the two names, the check of what came out and the way back.
#include "operations/link_replacement.h"

#include <fcntl.h>
#include <linux/fs.h>     // FICLONE
#include <linux/magic.h>  // MSDOS_SUPER_MAGIC
#include <stdio.h>        // renameat2
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "operations/file_action.h"
#include "operations/operation_request.h"
#include "operations/removal_names.h"
#include "platform/directory_listing.h"

namespace twinfold {
namespace {

constexpr int kMaxNameTries = 16;
constexpr int64_t kExfatMagic = 0x2011BAB0;

bool SameOwnerAndPermissions(const struct stat& a, const struct stat& b) {
    return a.st_uid == b.st_uid && a.st_gid == b.st_gid &&
           (a.st_mode & 07777) == (b.st_mode & 07777);
}

// linkat's EPERM means "no hard links here" on the FAT family, and a refusal elsewhere (a
// file of another user, with protected_hardlinks).
bool HasNoHardLinks(int folderFd, int error) {
    if (error == EOPNOTSUPP) return true;
    struct statfs fs {};
    return error == EPERM && fstatfs(folderFd, &fs) == 0 &&
           (fs.f_type == MSDOS_SUPER_MAGIC || int64_t(fs.f_type) == kExfatMagic);
}

// FICLONE's answers where the file system cannot share blocks between these two files.
bool CannotClone(int error) {
    return error == EOPNOTSUPP || error == EXDEV || error == EINVAL || error == ENOTTY ||
           error == ENOSYS;
}

// Errors of setting an extended attribute that the user may not set (security.*, trusted.*
// as an ordinary user): as far as the user may, the attributes go with the clone.
bool AttributeRefused(int error) { return error == EPERM || error == EACCES || error == ENOTSUP; }

// The extended attributes of from, set on to; 0 or the errno of the first that failed
// otherwise.
int CopyAttributes(int from, int to) {
    ssize_t size = flistxattr(from, nullptr, 0);
    if (size < 0) return errno == ENOTSUP ? 0 : errno;
    std::vector<char> names(size_t(size) + 1);
    size = flistxattr(from, names.data(), names.size());
    if (size < 0) return errno;
    std::vector<char> value;
    for (ssize_t at = 0; at < size;
         at += ssize_t(std::char_traits<char>::length(&names[size_t(at)])) + 1) {
        const char* name = &names[size_t(at)];
        const ssize_t length = fgetxattr(from, name, nullptr, 0);
        if (length < 0) {
            if (AttributeRefused(errno) || errno == ENODATA) continue;
            return errno;
        }
        value.resize(size_t(length) + 1);
        const ssize_t got = fgetxattr(from, name, value.data(), value.size());
        if (got < 0) {
            if (AttributeRefused(errno) || errno == ENODATA) continue;
            return errno;
        }
        if (fsetxattr(to, name, value.data(), size_t(got), 0) != 0 && !AttributeRefused(errno))
            return errno;
    }
    return 0;
}

}  // namespace

TLinkReplacement::TLinkReplacement(TOperation kind, TCheckedRemoval& removal)
    : kind_(kind), removal_(removal) {}

bool TLinkReplacement::OpenKeptFolder(const TKeptCopy& kept, TRemovalResult& result) {
    const size_t slash = kept.Path.rfind('/');
    if (slash == std::string::npos || slash + 1 == kept.Path.size()) {
        result = Problem(TRemovalProblem::KeptChanged);
        return false;
    }
    const std::string folder = kept.Path.substr(0, slash + 1);
    if (!keptFolder_.Valid() || folder != keptFolderPath_) {
        keptFolderPath_.clear();
        keptFolder_ = OpenFolder(folder);
        if (!keptFolder_.Valid()) {
            result = Problem(TRemovalProblem::KeptChanged);
            return false;
        }
        keptFolderPath_ = folder;
    }
    struct stat status {};
    if (fstat(keptFolder_.Get(), &status) != 0 || !SameFolder(status, kept.Identity)) {
        keptFolder_.Reset();
        result = Problem(TRemovalProblem::KeptChanged);
        return false;
    }
    return true;
}

bool TLinkReplacement::IsLinkTo(const std::string& fullPath, const TFileIdentity& identity,
                                const std::vector<TKeptCopy>& copies) {
    const size_t slash = fullPath.rfind('/');
    if (slash == std::string::npos || slash + 1 == fullPath.size()) return false;
    const TDescriptor folder = OpenFolder(fullPath.substr(0, slash + 1));
    struct stat status {};
    if (!folder.Valid() || fstat(folder.Get(), &status) != 0 || !SameFolder(status, identity) ||
        fstatat(folder.Get(), fullPath.c_str() + slash + 1, &status,
                AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0)
        return false;
    for (const TKeptCopy& copy : copies)
        if (SameObject(status, copy.Identity)) return true;
    return false;
}

TRemovalResult TLinkReplacement::Replace(const std::string& fullPath, const TFileIdentity& identity,
                                         TKeptCopy& kept,
                                         const std::function<bool()>& mayChangeOwner,
                                         const std::function<bool()>& beforeReplacement) {
    TCheckedName marked;
    TRemovalResult result = removal_.CheckName(fullPath, identity, marked);
    if (!result.Removed()) {
        // The search records one file per inode, so a marked file that is the kept copy's
        // inode was linked to it since (by an earlier run, say). A symbolic link that leads
        // there is no such link.
        struct stat now {};
        if (result.Problem == TRemovalProblem::FileChanged && marked.FolderFd >= 0 &&
            fstatat(marked.FolderFd, fullPath.c_str() + fullPath.rfind('/') + 1, &now,
                    AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) == 0 &&
            SameObject(now, kept.Identity))
            return Problem(TRemovalProblem::AlreadyLinked);
        return result;
    }
    if (marked.Entry.IsLink) return Problem(TRemovalProblem::SymbolicLink);
    // A clone may cross devices of one file system (btrfs subvolumes); FICLONE tells.
    if (kind_ == TOperation::HardLink && uint64_t(marked.Status.st_dev) != kept.Identity.Device)
        return Problem(TRemovalProblem::OtherDevice);
    if (!OpenKeptFolder(kept, result)) return result;
    const char* keptName = kept.Path.c_str() + kept.Path.rfind('/') + 1;
    struct stat keptStatus {};
    if (fstatat(keptFolder_.Get(), keptName, &keptStatus, AT_NO_AUTOMOUNT) != 0 ||
        !SameFile(keptStatus, kept.Identity))
        return Problem(TRemovalProblem::KeptChanged);
    if (kind_ == TOperation::HardLink && !SameOwnerAndPermissions(keptStatus, marked.Status)) {
        if (!mayChangeOwner || !mayChangeOwner()) return Problem(TRemovalProblem::OwnerDiffers);
        // The user may have taken a while to answer.
        result = removal_.CheckName(fullPath, identity, marked);
        if (!result.Removed()) return result;
    }

    std::string aside;
    for (int attempt = 0; attempt < kMaxNameTries; ++attempt) {
        aside = NewPrivateName();
        result = kind_ == TOperation::HardLink ? MakeHardLink(marked, kept, keptName, aside)
                                               : MakeReflink(marked, kept, keptName, aside);
        if (result.Problem != TRemovalProblem::System || result.Error != EEXIST) break;
    }
    if (!result.Removed()) return result;
    struct stat made {};
    const int fd = marked.FolderFd;
    if (fstatat(fd, aside.c_str(), &made, AT_SYMLINK_NOFOLLOW) != 0) return SystemProblem(errno);
    if (betweenSteps_) betweenSteps_(TStep::Made);

    const char* name = marked.Name.c_str();
    if (renameat2(fd, aside.c_str(), fd, name, RENAME_EXCHANGE) != 0) {
        const int error = errno;
        unlinkat(fd, aside.c_str(), 0);
        return RenameFlagsUnsupported(error) ? Problem(TRemovalProblem::NoExchange)
                                             : SystemProblem(error);
    }
    if (betweenSteps_) betweenSteps_(TStep::Swapped);

    // The link and the swap changed the kept copy's status-change time, nothing else did.
    const auto keptChanged = [&] {
        if (fstatat(keptFolder_.Get(), keptName, &keptStatus, AT_NO_AUTOMOUNT) == 0 &&
            SameMovedFile(keptStatus, kept.Identity))
            kept.Identity.StatusChange = FileTimeFromTimespec(keptStatus.st_ctim);
    };
    const bool arrived = ArrivedIsChecked(fd, aside.c_str(), marked.Entry, identity);
    const bool logged = arrived && (!beforeReplacement || beforeReplacement());
    if (!logged) {
        // Another program put a file at the name after the check, or the marked file's line
        // could not be written: the file found gets the name back, and the new file (known by
        // its inode) goes; whatever else turns up stays beside it.
        result = Problem(arrived ? TRemovalProblem::LogNotWritten : TRemovalProblem::FileChanged);
        struct stat back {};
        if (renameat2(fd, aside.c_str(), fd, name, RENAME_EXCHANGE) == 0 &&
            fstatat(fd, aside.c_str(), &back, AT_SYMLINK_NOFOLLOW) == 0 &&
            back.st_dev == made.st_dev && back.st_ino == made.st_ino) {
            unlinkat(fd, aside.c_str(), 0);
        } else {
            result.LeftAs = removal_.PutBack(fd, aside, marked.FolderPath, name);
        }
        // The link made and gone again changed the kept copy's status time all the same,
        // whichever file came back out of the swap.
        keptChanged();
        return result;
    }
    result = {};
    if (unlinkat(fd, aside.c_str(), 0) != 0) {
        result = SystemProblem(errno);
        result.LeftAs = marked.FolderPath + aside;
    }
    keptChanged();
    return result;
}

TRemovalResult TLinkReplacement::MakeHardLink(const TCheckedName& marked, const TKeptCopy& kept,
                                              const char* keptName, const std::string& aside) {
    // Followed: a kept row that is a symbolic link was compared by the file it leads to.
    if (linkat(keptFolder_.Get(), keptName, marked.FolderFd, aside.c_str(), AT_SYMLINK_FOLLOW) !=
        0) {
        const int error = errno;
        if (error == EXDEV) return Problem(TRemovalProblem::OtherDevice);
        if (HasNoHardLinks(marked.FolderFd, error)) return Problem(TRemovalProblem::NoHardLinks);
        return SystemProblem(error);
    }
    struct stat status {};
    if (fstatat(marked.FolderFd, aside.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !SameMovedFile(status, kept.Identity)) {
        unlinkat(marked.FolderFd, aside.c_str(), 0);
        return Problem(TRemovalProblem::KeptChanged);
    }
    return {};
}

TRemovalResult TLinkReplacement::MakeReflink(const TCheckedName& marked, const TKeptCopy& kept,
                                             const char* keptName, const std::string& aside) {
    // Not blocking: a FIFO put at a name must not hang the worker.
    TDescriptor source(
        openat(keptFolder_.Get(), keptName, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat sourceStatus {};
    if (!source.Valid() || fstat(source.Get(), &sourceStatus) != 0 ||
        !SameMovedFile(sourceStatus, kept.Identity))
        return Problem(TRemovalProblem::KeptChanged);
    TDescriptor original(openat(marked.FolderFd, marked.Name.c_str(),
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat originalStatus {};
    if (!original.Valid()) return SystemProblem(errno);
    if (fstat(original.Get(), &originalStatus) != 0 ||
        originalStatus.st_ino != marked.Status.st_ino ||
        originalStatus.st_dev != marked.Status.st_dev)
        return Problem(TRemovalProblem::FileChanged);

    TDescriptor clone(openat(marked.FolderFd, aside.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!clone.Valid()) return SystemProblem(errno);
    const auto fail = [&](TRemovalResult failure) {
        clone.Reset();
        unlinkat(marked.FolderFd, aside.c_str(), 0);
        return failure;
    };
    if (ioctl(clone.Get(), FICLONE, source.Get()) != 0) {
        const int error = errno;
        if (error == EXDEV && sourceStatus.st_dev != originalStatus.st_dev)
            return fail(Problem(TRemovalProblem::OtherDevice));
        return fail(CannotClone(error) ? Problem(TRemovalProblem::NoSharedBlocks)
                                       : SystemProblem(error));
    }
    // What the path showed before: its owner first (which clears set-user-ID bits), then the
    // attributes (an access list among them), the permissions and, last, the times.
    struct stat cloneStatus {};
    if (fstat(clone.Get(), &cloneStatus) != 0) return fail(SystemProblem(errno));
    if ((cloneStatus.st_uid != originalStatus.st_uid ||
         cloneStatus.st_gid != originalStatus.st_gid) &&
        fchown(clone.Get(), originalStatus.st_uid, originalStatus.st_gid) != 0)
        return fail(SystemProblem(errno));
    if (const int error = CopyAttributes(original.Get(), clone.Get()); error != 0)
        return fail(SystemProblem(error));
    if (fchmod(clone.Get(), originalStatus.st_mode & 07777) != 0) return fail(SystemProblem(errno));
    const timespec times[2] = {originalStatus.st_atim, originalStatus.st_mtim};
    if (futimens(clone.Get(), times) != 0) return fail(SystemProblem(errno));
    // On disk before it takes the name, so that a crash cannot leave an empty file there.
    if (fsync(clone.Get()) != 0) return fail(SystemProblem(errno));
    if (fstat(clone.Get(), &cloneStatus) != 0 || int64_t(cloneStatus.st_size) != kept.Identity.Size)
        return fail(Problem(TRemovalProblem::KeptChanged));
    return {};
}

TRemovalResult TLinkReplacement::Act(const TFileRequest& request, TActionContext& context) {
    const std::string& path = request.Path;
    TKeptCopy& kept = context.KeptCopy(request.KeptGroup);
    const TFileTime statusBefore = kept.Identity.StatusChange;
    TRemovalResult result = Replace(
        path, request.Identity, kept, [&] { return context.MayChangeOwner(path, kept.Path); },
        [&] { return context.Logged(request, kept.Path); });
    // Undone (for its log line, or for a file swapped in at the name), the link still changed
    // the kept copy's status time.
    if (result.Removed() || result.Problem == TRemovalProblem::LogNotWritten ||
        kept.Identity.StatusChange != statusBefore)
        context.NoteLinkedToKept(request.KeptGroup);
    return result;
}

std::unique_ptr<TFileAction> MakeLinkAction(const TOperationRequest& request,
                                            TCheckedRemoval& removal) {
    auto links = std::make_unique<TLinkReplacement>(request.Kind, removal);
    links->SetBetweenStepsForTesting(request.LinkStepsForTesting);
    return links;
}

}  // namespace twinfold
