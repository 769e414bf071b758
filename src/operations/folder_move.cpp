// SPDX-License-Identifier: MIT
// The target folders of a move, the rename within a file system, and the copy, compare and
// removal across file systems.
#include "operations/folder_move.h"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "operations/file_action.h"
#include "operations/operation_request.h"
#include "operations/removal_names.h"
#include "platform/descriptor.h"
#include "platform/directory_listing.h"
#include "platform/path_text.h"

namespace twinfold {
namespace {

// Counted in bytes, not characters: NumberedName shortens a name in UTF-8 to fit this.
constexpr size_t kMaxNameBytes = 255;
// Bounds the search for a free name in MoveWithin and CopyAcross; when every number is taken, both
// report EEXIST.
constexpr int kMaxNumbers = 100000;
constexpr size_t kBlock = 1 << 20;

// Takes the errno as an argument, so callers hand it over before any cleanup call can overwrite
// it.
TRemovalResult NotMoved(const std::string& where, int error) {
    return TRemovalResult{TRemovalProblem::NotMoved, error, where, {}};
}

// Copies the whole of from to to: 0 or the errno.
int CopyData(int from, int to) {
    // Both offsets are null, so the kernel reads and writes at the descriptors' own positions and
    // advances them. A return of 0 means the end of the source, which an empty file gives at once.
    for (bool first = true;; first = false) {
        const ssize_t copied = copy_file_range(from, nullptr, to, nullptr, kBlock, 0);
        if (copied == 0) return 0;
        if (copied > 0) continue;
        if (errno == EINTR) continue;
        // Kernels and file systems that cannot copy between these two: by hand.
        if (!first || (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP))
            return errno;
        // Reached only when the very first call failed, so neither position has moved and the read
        // loop below starts at the first byte.
        break;
    }
    std::unique_ptr<char[]> buffer(new char[kBlock]);
    for (;;) {
        const ssize_t got = read(from, buffer.get(), kBlock);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) return 0;
        if (!WriteAll(to, std::string_view(buffer.get(), size_t(got)))) return errno;
    }
}

// Reads at an explicit offset and goes on after short reads, so got falls below size only at the
// end of the file. The descriptor's own position neither matters nor moves, which CompareContent
// needs: CopyData has left the source's position at its end.
int ReadFull(int fd, char* data, size_t size, off_t at, size_t& got) {
    got = 0;
    while (got < size) {
        const ssize_t n = pread(fd, data + got, size - got, at + off_t(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) break;
        got += size_t(n);
    }
    return 0;
}

// Whether both hold the same bytes: 0 and same set, or the errno of a failed read.
int CompareContent(int a, int b, bool& same) {
    std::unique_ptr<char[]> left(new char[kBlock]), right(new char[kBlock]);
    // Goes block by block until one comes up short. A file of exactly 1048576 bytes fills the
    // first block, then gives 0 bytes on both sides in the second round, which counts as equal and
    // ends the loop.
    for (off_t at = 0;; at += off_t(kBlock)) {
        size_t gotLeft = 0, gotRight = 0;
        if (const int error = ReadFull(a, left.get(), kBlock, at, gotLeft); error != 0)
            return error;
        if (const int error = ReadFull(b, right.get(), kBlock, at, gotRight); error != 0)
            return error;
        // The lengths are compared first, so memcmp looks only at bytes that both reads filled.
        if (gotLeft != gotRight || std::memcmp(left.get(), right.get(), gotLeft) != 0) {
            same = false;
            return 0;
        }
        if (gotLeft < kBlock) {
            same = true;
            return 0;
        }
    }
}

// What the original showed, as far as this user may give it to the copy (mv does the same):
// owner, permissions and times; a refusal is no reason to keep the file where it is.
void CopyLooks(const struct stat& original, int to) {
    // An ordinary user's copy stays the user's own.
    (void)!fchown(to, original.st_uid, original.st_gid);
    // After fchown, since a change of owner may clear the set-user-ID and set-group-ID bits.
    fchmod(to, original.st_mode & 07777);
    // The times come from the status taken before the source was read, and are set once all data
    // is written, as a later write would set a new modification time.
    const timespec times[2] = {original.st_atim, original.st_mtim};
    futimens(to, times);
}

}  // namespace

TFolderMove::TFolderMove(std::string target, const std::vector<std::string>& places,
                         TCheckedRemoval& removal)
    : target_(WithSlash(std::move(target))), removal_(removal) {
    // With the slash at its end, a place matches whole folder names only: "/data/" is no prefix of
    // "/database/x/".
    for (const std::string& place : places) places_.push_back(WithSlash(place));
}

// Number 1 is the name itself; from 2 on the number goes before the extension: "photo.jpg" becomes
// "photo (2).jpg", ".profile" becomes ".profile (2)". The stem gives way when the result would be
// too long: a stem of 251 bytes with ".jpg" and " (2)" is cut to 255 - 4 - 4 = 247 bytes.
std::string TFolderMove::NumberedName(const std::string& name, int number) {
    if (number <= 1) return name;
    const std::string suffix = " (" + std::to_string(number) + ")";
    // The extension stays at the end; a leading dot (a hidden name) is no extension.
    size_t dot = name.rfind('.');
    if (dot == 0 || dot == std::string::npos) dot = name.size();
    std::string stem = name.substr(0, dot);
    const std::string extension = name.substr(dot);
    const size_t room =
        kMaxNameBytes - suffix.size() - std::min(extension.size(), kMaxNameBytes / 2);
    if (stem.size() > room) {
        // stem[cut] is the first byte dropped. While it is a UTF-8 continuation byte the cut moves
        // back, so a character goes whole or stays whole.
        size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
        stem.resize(cut);
    }
    std::string result = stem + suffix + extension;
    if (result.size() > kMaxNameBytes) result.resize(kMaxNameBytes);
    return result;
}

TRemovalResult TFolderMove::CheckTargetFolder(const std::string& target,
                                              const std::vector<std::string>& places,
                                              TDescriptor& opened) {
    // Below a searched place the files would be found again, as copies of their own group's
    // kept copy.
    if (RealFolderInside(target, places)) {
        TRemovalResult inPlace = Problem(TRemovalProblem::TargetInPlace);
        inPlace.Detail = target;
        return inPlace;
    }
    // An empty result stands for "no problem" throughout this class: Removed() is true for it, and
    // callers go on.
    opened = OpenFolder(target);
    return opened.Valid() ? TRemovalResult{} : NotMoved(target, errno);
}

bool TFolderMove::CheckTarget(TRemovalResult& result) {
    // The target is examined once, for the first file. A failure is kept as well, so every later
    // file gets the same answer without another look.
    if (!targetChecked_) {
        targetChecked_ = true;
        targetProblem_ = CheckTargetFolder(target_, places_, targetRoot_);
    }
    result = targetProblem_;
    return result.Removed();
}

// Rebuilds below the target the path the file had below its searched place, and leaves that folder
// open in folder_. With places "/data/" and "/data/photos/", a file from "/data/photos/2020/" goes
// to the target's "2020/", as the longest matching place wins. Without a matching place it goes to
// the target itself. The folder must end with "/", because the loop below looks for a slash after
// each part.
bool TFolderMove::OpenTargetFolder(const std::string& folder, TRemovalResult& result) {
    std::string relative;
    size_t longest = 0;
    for (const std::string& place : places_)
        if (place.size() > longest && folder.compare(0, place.size(), place) == 0) {
            longest = place.size();
            relative = folder.substr(place.size());
        }
    const std::string wanted = target_ + relative;
    // Files that follow each other from one folder reuse the open descriptor.
    if (folder_.Valid() && wanted == folderPath_) return true;
    // Cleared before the walk, so a failure halfway cannot leave a descriptor that belongs to
    // another path.
    folder_.Reset();
    folderPath_.clear();
    // A duplicate, because the walk replaces current at each step while targetRoot_ must stay open
    // for later files.
    TDescriptor current(fcntl(targetRoot_.Get(), F_DUPFD_CLOEXEC, 0));
    std::string path = target_;
    for (size_t begin = 0; begin < relative.size();) {
        const size_t end = relative.find('/', begin);
        const std::string part = relative.substr(begin, end - begin);
        begin = end + 1;
        path += part + "/";
        // A part that exists already is fine here; if it cannot be opened as a folder, the next
        // step reports it.
        if (mkdirat(current.Get(), part.c_str(), 0777) != 0 && errno != EEXIST) {
            result = NotMoved(path, errno);
            return false;
        }
        TDescriptor next = OpenFolderAt(current.Get(), part.c_str(), false);
        if (!next.Valid()) {
            result = NotMoved(path, errno);
            return false;
        }
        current = std::move(next);
    }
    struct stat status {};
    if (!current.Valid() || fstat(current.Get(), &status) != 0) {
        result = NotMoved(path, errno);
        return false;
    }
    folder_ = std::move(current);
    folderPath_ = wanted;
    folderDevice_ = uint64_t(status.st_dev);
    return true;
}

// Checks the target, then the file, then makes the target folder, so a refused file creates no
// folders. The devices decide between a rename and a copy, and a rename that turns out to be
// impossible falls through to the copy.
TRemovalResult TFolderMove::Move(
    const std::string& fullPath, const TFileIdentity& identity,
    const std::function<bool(const std::string& movedTo)>& beforeRemoval) {
    TRemovalResult result;
    if (!CheckTarget(result)) return result;
    TCheckedName marked;
    result = removal_.CheckName(fullPath, identity, marked);
    if (!result.Removed()) return result;
    // A link moved elsewhere may lead nowhere from there (a relative one).
    if (marked.Entry.IsLink) return Problem(TRemovalProblem::SymbolicLink);
    if (!OpenTargetFolder(marked.FolderPath, result)) return result;
    bool otherDevice = uint64_t(marked.Status.st_dev) != folderDevice_;
    if (!otherDevice) {
        result = MoveWithin(marked, identity, beforeRemoval, otherDevice);
        if (!otherDevice) return result;
    }
    return CopyAcross(fullPath, marked, identity, beforeRemoval);
}

TRemovalResult TFolderMove::MoveWithin(const TCheckedName& marked, const TFileIdentity& identity,
                                       const std::function<bool(const std::string&)>& beforeRemoval,
                                       bool& otherDevice) {
    const char* name = marked.Name.c_str();
    for (int number = 1; number <= kMaxNumbers; ++number) {
        const std::string candidate = NumberedName(marked.Name, number);
        // Taking the name and testing that it is free are one attempt: with "a.txt" and "a
        // (2).txt" taken, two rounds give EEXIST and the third moves the file to "a (3).txt".
        const int error = MoveToFreeName(marked.FolderFd, name, folder_.Get(), candidate.c_str());
        if (error == EEXIST) continue;
        // Another mount of the same file system (a bind mount): copied instead.
        if (error == EXDEV) {
            otherDevice = true;
            return {};
        }
        if (error != 0) return NotMoved(folderPath_ + candidate, error);
        // Looked at after the rename, since another file could have been put at the name between
        // CheckName and the move.
        if (!ArrivedIsChecked(folder_.Get(), candidate.c_str(), marked.Entry, identity)) {
            TRemovalResult result = Problem(TRemovalProblem::FileChanged);
            result.LeftAs = removal_.PutBack(folder_.Get(), candidate, folderPath_, name);
            return result;
        }
        // The callback needs the final name, known only now that the rename has succeeded; a
        // refusal therefore has to move the file back.
        if (beforeRemoval && !beforeRemoval(folderPath_ + candidate)) {
            TRemovalResult result = Problem(TRemovalProblem::LogNotWritten);
            result.LeftAs = removal_.PutBack(folder_.Get(), candidate, folderPath_, name);
            return result;
        }
        return {};
    }
    return NotMoved(folderPath_ + marked.Name, EEXIST);
}

TRemovalResult TFolderMove::CopyAcross(
    const std::string& fullPath, const TCheckedName& marked, const TFileIdentity& identity,
    const std::function<bool(const std::string&)>& beforeRemoval) {
    // O_NONBLOCK keeps the open from waiting on a FIFO put at the name; the status check below
    // then refuses it.
    TDescriptor source(openat(marked.FolderFd, marked.Name.c_str(),
                              O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!source.Valid()) return SystemProblem(errno);
    struct stat original {};
    if (fstat(source.Get(), &original) != 0 || !SameFile(original, identity))
        return Problem(TRemovalProblem::FileChanged);

    const int fd = folder_.Get();
    std::string aside;
    TDescriptor copy;
    // Only a private name already in use is worth another try; other errors end the loop with
    // errno kept for the report.
    for (int attempt = 0; attempt < 16 && !copy.Valid(); ++attempt) {
        aside = NewPrivateName();
        copy = TDescriptor(
            openat(fd, aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!copy.Valid() && errno != EEXIST) break;
    }
    if (!copy.Valid()) return NotMoved(folderPath_ + marked.Name, errno);
    // Usable only while the copy still bears its private name, that is, until the loop below has
    // given it a final one.
    const auto fail = [&](TRemovalResult failure) {
        copy.Reset();
        unlinkat(fd, aside.c_str(), 0);
        return failure;
    };
    // The copy is complete, on disk and equal to the original before it takes a name.
    if (const int error = CopyData(source.Get(), copy.Get()); error != 0)
        return fail(NotMoved(folderPath_ + marked.Name, error));
    CopyLooks(original, copy.Get());
    if (fsync(copy.Get()) != 0) return fail(NotMoved(folderPath_ + marked.Name, errno));
    if (afterCopy_) afterCopy_();
    // The copy's first descriptor is write-only, so reading back needs a second one.
    TDescriptor written(openat(fd, aside.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    bool same = false;
    if (!written.Valid()) return fail(NotMoved(folderPath_ + marked.Name, errno));
    if (const int error = CompareContent(source.Get(), written.Get(), same); error != 0)
        return fail(NotMoved(folderPath_ + marked.Name, error));
    struct stat after {};
    // The source is checked again after the comparison, so a write made to it during the copying
    // discards the copy.
    if (!same || fstat(source.Get(), &after) != 0 || !SameFile(after, identity))
        return fail(Problem(TRemovalProblem::FileChanged));

    std::string movedTo;
    for (int number = 1; number <= kMaxNumbers && movedTo.empty(); ++number) {
        const std::string candidate = NumberedName(marked.Name, number);
        const int error = MoveToFreeName(fd, aside.c_str(), fd, candidate.c_str());
        if (error == EEXIST) continue;
        if (error != 0) return fail(NotMoved(folderPath_ + candidate, error));
        movedTo = candidate;
    }
    if (movedTo.empty()) return fail(NotMoved(folderPath_ + marked.Name, EEXIST));
    // Records the copy's device and inode for the undo below. The descriptor written stays open,
    // so the inode number cannot pass to another file meanwhile.
    struct stat copied {};
    fstat(written.Get(), &copied);
    // The name in the target is on disk before the original goes.
    fsync(fd);
    // The log line is asked for inside the removal, when the copy already has its final name; an
    // empty callback counts as leave.
    TRemovalResult result = removal_.Remove(
        fullPath, identity, [&] { return !beforeRemoval || beforeRemoval(folderPath_ + movedTo); });
    if (!result.Removed()) {
        // The original stays, so the copy goes again, if it is still the one made here.
        struct stat now {};
        // Something else may stand at the name by now, and that must not be unlinked.
        if (fstatat(fd, movedTo.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            now.st_ino == copied.st_ino && now.st_dev == copied.st_dev)
            unlinkat(fd, movedTo.c_str(), 0);
    }
    return result;
}

TRemovalResult TFolderMove::Act(const TFileRequest& request, TActionContext& context) {
    return Move(request.Path, request.Identity,
                [&](const std::string& movedTo) { return context.Logged(request, movedTo); });
}

std::unique_ptr<TFileAction> MakeMoveAction(const TOperationRequest& request,
                                            TCheckedRemoval& removal) {
    return std::make_unique<TFolderMove>(request.TargetFolder, request.Places, removal);
}

}  // namespace twinfold
