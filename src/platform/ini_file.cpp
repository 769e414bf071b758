// SPDX-License-Identifier: MIT
// Reading and the all-or-nothing save of INI files.
#include "platform/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/descriptor.h"
#include "platform/directory_listing.h"
#include "platform/process_alive.h"

namespace twinfold {
namespace {

// Loads an INI file into TIniLines once and answers lookups from those lines without reading the
// disk again. Outside an update, a change is made on a copy that Commit passes to Save and adopts
// only on success. Inside one, it goes straight into lines_, and changed_ makes EndUpdate call
// Save. Save fills a file named by CreateTemporaryBeside, and RemoveStaleTemporaries finds
// leftovers by parsing that name, so the name's form must change in both places.
const char kBom[] = "\xEF\xBB\xBF";

bool HasLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

bool ReadAll(int fd, std::string* content) {
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        content->append(buffer, size_t(n));
    }
}

// "NAME.tmp-PID-N": the process ID, or 0 when entry is not a temporary file of base.
pid_t TemporaryProcess(const std::string& entry, const std::string& base) {
    const std::string prefix = base + ".tmp-";
    if (entry.compare(0, prefix.size(), prefix) != 0) return 0;
    int64_t process = 0;
    size_t at = prefix.size();
    // The limit is tested after each digit, so the 64-bit value cannot overflow however long the
    // digits run.
    for (; at < entry.size() && entry[at] >= '0' && entry[at] <= '9'; ++at)
        if ((process = process * 10 + (entry[at] - '0')) > INT32_MAX) return 0;
    // With base "a.ini", the entry "a.ini.tmp-123-4" gives 123, while "a.ini.tmp-123-" and
    // "a.ini.tmp--4" give 0.
    if (at == prefix.size() || at + 1 >= entry.size() || entry[at] != '-') return 0;
    for (++at; at < entry.size(); ++at)
        if (entry[at] < '0' || entry[at] > '9') return 0;
    return pid_t(process);
}

// Creates a new temporary file beside the target; a new settings file gets the ordinary
// mode for new files (0666 less the umask, which open applies).
int CreateTemporaryBeside(const std::string& target, std::string* temp) {
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temp = target + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
        // O_EXCL refuses a name that exists, even as a symbolic link, so no other file is written
        // into. Only that refusal moves on to the next number; any other error is returned at
        // once.
        const int fd = open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {
    // Non-blocking, so that a FIFO in the file's place cannot hang the reader.
    const int fd = open(fileName_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        // With no file there, the object stays writable and the first save creates it; any other
        // error, such as EACCES, blocks every later change.
        unreadable_ = errno != ENOENT && errno != ENOTDIR;
        return;
    }
    std::string content;
    struct stat info {};
    // The type is checked before reading, so a folder, FIFO or device counts as unreadable and is
    // never read from.
    const bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ReadAll(fd, &content);
    close(fd);
    if (!ok) {
        unreadable_ = true;
        return;
    }
    size_t pos = 0;
    // The mark is taken off before parsing, since a "[section]" on the first line would not be
    // recognized as a header behind it.
    if (content.compare(0, 3, kBom) == 0) {
        bom_ = kBom;
        pos = 3;
    }
    lines_ = TIniLines(std::string_view(content).substr(pos));
}

bool TIniFile::SectionExists(const std::string& section) const {
    return lines_.HasSection(section);
}

std::vector<std::string> TIniFile::ReadSection(const std::string& section) const {
    return lines_.Keys(section);
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
    // The default stands in only for a missing key: "key=" yields an empty string.
    return lines_.Value(section, key).value_or(defaultValue);
}

bool TIniFile::EraseSection(const std::string& section) {
    if (unreadable_) return false;
    if (!lines_.HasSection(section)) return true;
    if (updating_) {
        lines_.EraseSection(section);
        changed_ = true;
        return true;
    }
    // A copy is changed and saved, so that a failed save leaves this object as it was.
    TIniLines changed = lines_;
    changed.EraseSection(section);
    return Commit(std::move(changed));
}

bool TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
    // The value may hold "=" or "]", because an entry is split at its first "=": "k=a=b" reads
    // back as "a=b".
    if (unreadable_ || HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value) ||
        section.find(']') != std::string::npos || key.find('=') != std::string::npos) {
        return false;
    }
    if (updating_) {
        lines_.Write(section, key, value);
        changed_ = true;
        return true;
    }
    TIniLines changed = lines_;
    changed.Write(section, key, value);
    return Commit(std::move(changed));
}

bool TIniFile::Commit(TIniLines lines) {
    if (!Save(lines)) return false;
    lines_ = std::move(lines);
    return true;
}

void TIniFile::BeginUpdate() { updating_ = true; }

// After a failed save the changes remain in lines_, so the next successful save from this object
// writes them too.
bool TIniFile::EndUpdate() {
    updating_ = false;
    if (!changed_) return true;
    changed_ = false;
    return Save(lines_);
}

bool TIniFile::Save(const TIniLines& lines) const {
    const std::string content = bom_ + lines.Text();

    std::string temp;
    const int fd = CreateTemporaryBeside(fileName_, &temp);
    // Returns before the cleanup below, as temp may now name a file that this call did not create.
    if (fd < 0) return false;
    // A rewritten file keeps the permissions it had.
    struct stat old {};
    bool ok = stat(fileName_.c_str(), &old) != 0 || fchmod(fd, old.st_mode & 07777) == 0;
    // Synced before the rename, so that after a crash the file's name does not lead to data that
    // never reached the disk.
    ok = ok && WriteAll(fd, content) && fsync(fd) == 0;
    // close comes first in the condition so that the descriptor is released even when an earlier
    // step failed.
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temp.c_str(), fileName_.c_str()) == 0;
    if (!ok) {
        unlink(temp.c_str());
        return false;
    }
    // Make the rename itself durable; the file is complete either way.
    const size_t slash = fileName_.rfind('/');
    // The slash is kept so that "/a.ini" gives "/" and not an empty path.
    const std::string folder = slash == std::string::npos ? "." : fileName_.substr(0, slash + 1);
    const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    return true;
}

void RemoveStaleTemporaries(const std::string& fileName) {
    const size_t slash = fileName.rfind('/');
    const std::string folder = slash == std::string::npos ? "./" : fileName.substr(0, slash + 1);
    const std::string base = fileName.substr(slash == std::string::npos ? 0 : slash + 1);
    TDirectoryListing listing;
    if (base.empty() || !listing.Open(folder)) return;
    // Names are copied out first, so that nothing is removed while the folder is still being read.
    std::vector<std::pair<std::string, pid_t>> temporaries;
    const char* name = nullptr;
    TEntryKind kind{};
    while (listing.Next(name, kind))
        if (const pid_t process = TemporaryProcess(name, base); process > 0)
            temporaries.emplace_back(name, process);
    for (const auto& [temporary, process] : temporaries) {
        struct stat status {};
        // A symbolic link is judged as itself, hence not a regular file, and stays. Working
        // through the listing's descriptor keeps the check and the removal in the folder that was
        // listed.
        if (fstatat(listing.Descriptor(), temporary.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(status.st_mode) && status.st_uid == geteuid() &&
            !ProcessMayHaveMade(process, int64_t(status.st_mtime)))
            unlinkat(listing.Descriptor(), temporary.c_str(), 0);
    }
}

}  // namespace twinfold
