// SPDX-License-Identifier: MIT
// Private names put back at the names they carry, and the journal of a run's folders.
#include "operations/removal_recovery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <set>
#include <utility>

#include "operations/compared_checks.h"
#include "operations/deletion_log.h"
#include "operations/removal_names.h"
#include "platform/directory_listing.h"
#include "platform/path_text.h"
#include "platform/process_alive.h"
#include "platform/program_folder.h"

namespace twinfold {
namespace {

constexpr int kMaxNameTries = 16;
constexpr const char* kJournalPrefix = "removal-journal-";

// Gives the entry at fromFd/from the name in the folder, with no replace, or a recovery name
// beside it when that is taken: where it stays (foundAt when neither could be given).
std::string GiveBack(int fromFd, const char* from, int folderFd, const std::string& folderPath,
                     const std::string& name, const std::string& foundAt) {
    const int error = MoveToUserName(fromFd, from, folderFd, name.c_str());
    if (error == 0) return folderPath + name;
    if (error == EEXIST)
        for (int attempt = 0; attempt < kMaxNameTries; ++attempt) {
            const std::string recovery = RecoveryName(name);
            const int recoveryError = MoveToFreeName(fromFd, from, folderFd, recovery.c_str());
            if (recoveryError == 0) return folderPath + recovery;
            if (recoveryError != EEXIST) break;
        }
    return foundAt;
}

// A private folder holds the files whose names were too long to be carried, each under its
// own name; it goes once they are back.
void RecoverPrivateFolder(int folderFd, const std::string& folderPath, const std::string& name,
                          std::vector<TLeftover>& found) {
    TDirectoryListing listing;
    if (!listing.Open(OpenFolderAt(folderFd, name.c_str(), false))) return;
    const char* entry = nullptr;
    TEntryKind kind{};
    std::vector<std::string> entries;
    while (listing.Next(entry, kind)) entries.emplace_back(entry);
    const int inside = listing.Descriptor();
    for (const std::string& file : entries) {
        struct stat status {};
        if (fstatat(inside, file.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            S_ISDIR(status.st_mode))
            continue;
        TLeftover leftover;
        leftover.Path = folderPath + name + "/" + file;
        leftover.Original = folderPath + file;
        leftover.Now = GiveBack(inside, file.c_str(), folderFd, folderPath, file, leftover.Path);
        found.push_back(std::move(leftover));
    }
    listing.Close();
    unlinkat(folderFd, name.c_str(), AT_REMOVEDIR);  // fails while something stays inside
}

std::string JournalFolder() { return FolderOf(DeletionLogPath()); }

bool WriteRecord(int fd, const std::string& record) {
    // One write: a kill cannot split it, and the lanes' records do not mix.
    return write(fd, record.data(), record.size()) == ssize_t(record.size());
}

// "removal-journal-PID-N": the process ID, or 0 when the name is not a journal's.
pid_t JournalProcess(const char* name) {
    const std::string text = name;
    const size_t prefix = std::char_traits<char>::length(kJournalPrefix);
    if (text.compare(0, prefix, kJournalPrefix) != 0) return 0;
    char* end = nullptr;
    const long process = std::strtol(text.c_str() + prefix, &end, 10);
    if (end == text.c_str() + prefix || *end != '-' || process <= 0 || process > INT32_MAX)
        return 0;
    for (const char* at = end + 1; *at != '\0'; ++at)
        if (*at < '0' || *at > '9') return 0;
    return end[1] != '\0' ? pid_t(process) : 0;
}

std::string ReadJournal(int folderFd, const char* name) {
    TDescriptor fd(openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!fd.Valid() || fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode)) return {};
    std::string text;
    char buffer[65536];
    for (ssize_t n; (n = read(fd.Get(), buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    return text;
}

}  // namespace

std::vector<TLeftover> RecoverLeftovers(int folderFd, const std::string& folderPath) {
    std::vector<TLeftover> found;
    TDirectoryListing listing;
    if (!listing.Open(OpenFolderAt(folderFd, ".", false))) return found;
    // All names first: a name given back may itself look private (a leftover that was
    // removed again), and must not be taken for another one in the same pass.
    std::vector<std::string> names;
    const char* name = nullptr;
    TEntryKind kind{};
    while (listing.Next(name, kind))
        if (IsPrivateName(name)) names.emplace_back(name);
    listing.Close();

    for (const std::string& privateName : names) {
        TPrivateName parsed;
        struct stat status {};
        if (!ParsePrivateName(privateName.c_str(), parsed) ||
            fstatat(folderFd, privateName.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const std::string path = folderPath + privateName;
        if (parsed.HasProcess && ProcessMayHaveMade(parsed.Process, int64_t(status.st_ctime)))
            continue;  // its removal may still be at work
        if (S_ISDIR(status.st_mode)) {
            if (parsed.HasProcess && parsed.Original.empty() && status.st_uid == geteuid())
                RecoverPrivateFolder(folderFd, folderPath, privateName, found);
            continue;
        }
        TLeftover leftover{path, {}, path};
        if (!parsed.Original.empty()) {
            leftover.Original = folderPath + parsed.Original;
            leftover.Now = GiveBack(folderFd, privateName.c_str(), folderFd, folderPath,
                                    parsed.Original, path);
        }
        // Gone meanwhile: the start's recovery and a run in the same folder both found it.
        if (leftover.Now == path &&
            faccessat(folderFd, privateName.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        found.push_back(std::move(leftover));
    }
    return found;
}

void TRemovalJournal::Note(const std::string& folderPath, uint64_t device, uint64_t inode) {
    static std::atomic<unsigned> runs{0};
    const std::string record =
        std::to_string(device) + " " + std::to_string(inode) + " " + folderPath + '\0';
    std::lock_guard lock(mutex_);
    if (!tried_) {
        tried_ = true;
        const std::string folder = JournalFolder();
        const std::string path =
            folder + kJournalPrefix + std::to_string(getpid()) + "-" + std::to_string(++runs);
        if (!MakeFoldersFor(path)) return;
        TDescriptor fd(open(path.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.Valid()) return;
        path_ = path;
        fd_ = std::move(fd);
        // Synced once, before the first file of the run is moved aside: the journal is there
        // for the next start whatever happens to the machine.
        const bool written = WriteRecord(fd_.Get(), record);
        fdatasync(fd_.Get());
        TDescriptor parent(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (parent.Valid()) fsync(parent.Get());
        if (!written) Drop();
        return;
    }
    if (fd_.Valid()) WriteRecord(fd_.Get(), record);
}

void TRemovalJournal::Finish() {
    std::lock_guard lock(mutex_);
    tried_ = true;
    Drop();
}

void TRemovalJournal::Drop() {
    if (!fd_.Valid()) return;
    fd_.Reset();
    unlink(path_.c_str());
}

std::vector<TLeftover> RecoverAfterKilledRuns(const std::function<bool()>& stop) {
    std::vector<TLeftover> found;
    TDescriptor folder = OpenFolder(JournalFolder());
    if (!folder.Valid()) return found;
    std::vector<std::string> journals;
    {
        TDirectoryListing listing;
        if (!listing.Open(OpenFolderAt(folder.Get(), ".", false))) return found;
        const char* name = nullptr;
        TEntryKind kind{};
        while (listing.Next(name, kind))
            if (JournalProcess(name) != 0) journals.emplace_back(name);
    }
    std::set<std::pair<uint64_t, uint64_t>> done;
    for (const std::string& journal : journals) {
        struct stat status {};
        if (fstatat(folder.Get(), journal.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(status.st_mode) || status.st_uid != geteuid() ||
            ProcessMayHaveMade(JournalProcess(journal.c_str()), int64_t(status.st_mtime)))
            continue;
        const std::string text = ReadJournal(folder.Get(), journal.c_str());
        bool stopped = false;
        // Records end with a NUL; a last one without it was cut short and is dropped.
        for (size_t start = 0, end; (end = text.find('\0', start)) != std::string::npos;
             start = end + 1) {
            if (stop && stop()) {
                stopped = true;
                break;
            }
            const std::string record = text.substr(start, end - start);
            const size_t first = record.find(' ');
            const size_t second = first == std::string::npos ? first : record.find(' ', first + 1);
            if (second == std::string::npos) continue;
            const uint64_t device = std::strtoull(record.c_str(), nullptr, 10);
            const uint64_t inode = std::strtoull(record.c_str() + first + 1, nullptr, 10);
            const std::string path = record.substr(second + 1);
            if (path.empty() || path.back() != '/' || !done.emplace(device, inode).second) continue;
            // Only the folder that was noted: the path may name another one now.
            TDescriptor noted = OpenFolder(path);
            struct stat now {};
            if (!noted.Valid() || fstat(noted.Get(), &now) != 0 || uint64_t(now.st_dev) != device ||
                uint64_t(now.st_ino) != inode)
                continue;
            std::vector<TLeftover> here = RecoverLeftovers(noted.Get(), path);
            found.insert(found.end(), std::make_move_iterator(here.begin()),
                         std::make_move_iterator(here.end()));
        }
        if (stopped) break;
        unlinkat(folder.Get(), journal.c_str(), 0);
    }
    return found;
}

}  // namespace twinfold
