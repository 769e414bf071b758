// SPDX-License-Identifier: MIT
// Each file of a result file looked at as it is now, and the rows made of those that still
// match the file's record.
#include "operations/result_file_check.h"

#include <sys/stat.h>

#include <set>
#include <utility>

namespace twinfold {

// Rows of a group are appended straight to checked.Rows and taken off again if too few remain, so
// a group gets its number only once its rows are settled.
TCheckedResultFile CheckResultFile(const TResultFile& file, std::atomic<int64_t>* done,
                                   const std::function<bool()>& stop) {
    TCheckedResultFile checked;
    // The set spans all groups, so a file listed in two of them stays with the first. An entry is
    // not taken out again when its group is dropped below.
    std::set<std::pair<uint64_t, uint64_t>> seen;  // (st_dev, st_ino) of the rows taken
    int32_t group = 0;
    for (const TResultFileGroup& listed : file.Groups) {
        const size_t first = checked.Rows.size();
        for (const TResultFileEntry& entry : listed.Files) {
            // A stop in mid-group returns that group's rows without a number and not yet held to
            // the minimum of two, so a result with Stopped set is partial.
            if (stop && stop()) {
                checked.Stopped = true;
                return checked;
            }
            if (done) done->fetch_add(1, std::memory_order_relaxed);
            const size_t slash = entry.Path.rfind('/');
            struct stat status {};
            struct stat entryStatus {};
            struct stat folderStatus {};
            // For "/a/b.txt" slash is 2, the folder "/a/" and the name "b.txt". Without a slash,
            // npos + 1 wraps to 0 and the folder is empty; the first test below then rejects the
            // entry.
            const std::string folder = entry.Path.substr(0, slash + 1);
            // The size the search compared is the group's: a member of another size was
            // never one of its copies.
            const bool same = slash != std::string::npos && slash + 1 < entry.Path.size() &&
                              entry.Size == listed.Size && stat(entry.Path.c_str(), &status) == 0 &&
                              S_ISREG(status.st_mode) && int64_t(status.st_size) == entry.Size &&
                              FileTimeFromTimespec(status.st_mtim) == entry.LastWrite &&
                              lstat(entry.Path.c_str(), &entryStatus) == 0 &&
                              stat(folder.c_str(), &folderStatus) == 0 &&
                              S_ISDIR(folderStatus.st_mode);
            // The order matters: status is filled in only when same holds, so a failed entry must
            // not reach the set.
            if (!same || !seen.emplace(uint64_t(status.st_dev), uint64_t(status.st_ino)).second) {
                ++checked.LeftOut;
                continue;
            }
            TResultRow& row = checked.Rows.emplace_back();
            row.Folder = folder;
            row.Name = entry.Path.substr(slash + 1);
            row.Identity.Device = uint64_t(status.st_dev);
            row.Identity.Inode = uint64_t(status.st_ino);
            row.Identity.Size = int64_t(status.st_size);
            row.Identity.LastWrite = FileTimeFromTimespec(status.st_mtim);
            row.Identity.StatusChange = FileTimeFromTimespec(status.st_ctim);
            row.Identity.FolderDevice = uint64_t(folderStatus.st_dev);
            row.Identity.FolderInode = uint64_t(folderStatus.st_ino);
            row.Crc = listed.Crc;
            row.CrcText = CrcToText(listed.Crc);
            row.Checked = entry.Marked;
            // The identity comes from stat, which follows a link, while this comes from lstat,
            // which looks at the path itself.
            row.IsLink = S_ISLNK(entryStatus.st_mode);
            row.FromFile = true;
        }
        // A file left alone is in no group any more.
        if (checked.Rows.size() - first < 2) {
            // The lone row goes without being added to LeftOut.
            checked.Rows.resize(first);
            continue;
        }
        ++group;
        for (size_t i = first; i < checked.Rows.size(); ++i) checked.Rows[i].Group = group;
    }
    return checked;
}

void TResultFileLoad::Execute() {
    TResultFile file;
    if (!ReadResultFile(path_, file, loaded_.Error)) return;
    int64_t total = 0;
    for (const TResultFileGroup& group : file.Groups) total += int64_t(group.Files.size());
    total_.store(total, std::memory_order_relaxed);
    // The release store pairs with the acquire load in Reading(): a thread that sees false there
    // also sees the total stored before it.
    reading_.store(false, std::memory_order_release);
    loaded_.Record = std::move(file.Search);
    loaded_.HasRecord = file.HasSearch;
    loaded_.Version = file.Version;
    loaded_.Checked = CheckResultFile(file, &done_, [this] { return CheckStop(); });
}

}  // namespace twinfold
