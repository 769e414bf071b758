// SPDX-License-Identifier: MIT
// Reading a file's status, its owner's and group's names and its type.
#include "ui/desktop/file_properties.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

#include <cstdio>
#include <vector>

#include "ui/desktop/desktop_applications.h"

namespace twinfold {

namespace {

// Gathers what one stat call and the lookups of owner, group and content type tell about a file,
// and turns mode bits and times into text. ReadFileProperties keeps the raw ids beside the names
// found for them, so an id without a name is still there as a number. PermissionText and
// LocalTimeText work on a mode or a time alone, such as the record's Mode and Modified. Nothing is
// kept between calls.
std::string UserName(uid_t id) {
    std::vector<char> buffer(16384);
    passwd entry{}, *found = nullptr;
    if (getpwuid_r(id, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return {};
    // The name lies in buffer, so it is copied into the result before the buffer goes.
    return found->pw_name;
}

std::string GroupName(gid_t id) {
    std::vector<char> buffer(16384);
    group entry{}, *found = nullptr;
    if (getgrgid_r(id, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return {};
    return found->gr_name;
}

// The file type is one value within the mode, so at most one test matches; a regular file falls
// through to '-'.
char TypeLetter(mode_t mode) {
    if (S_ISDIR(mode)) return 'd';
    if (S_ISLNK(mode)) return 'l';
    if (S_ISCHR(mode)) return 'c';
    if (S_ISBLK(mode)) return 'b';
    if (S_ISFIFO(mode)) return 'p';
    if (S_ISSOCK(mode)) return 's';
    return '-';
}

}  // namespace

std::string PermissionText(mode_t mode) {
    std::string text(1, TypeLetter(mode));
    const char* letters = "rwxrwxrwx";
    // 0400 >> bit runs from the owner's read bit down to the execute bit of others: 0644 gives
    // "rw-r--r--".
    for (int bit = 0; bit < 9; ++bit) text += (mode & (0400 >> bit)) ? letters[bit] : '-';
    // Position 0 holds the type letter, so the execute letters stand at 3, 6 and 9. They must be
    // written first, as a capital marks a special bit without execute: 04755 starts "rws", 04644
    // "rwS".
    auto special = [&text](size_t at, bool set, char withExecute, char without) {
        if (set) text[at] = text[at] == 'x' ? withExecute : without;
    };
    special(3, mode & S_ISUID, 's', 'S');
    special(6, mode & S_ISGID, 's', 'S');
    special(9, mode & S_ISVTX, 't', 'T');
    char octal[16];
    std::snprintf(octal, sizeof octal, " (%04o)", unsigned(mode & 07777));
    return text + octal;
}

std::string LocalTimeText(const timespec& time) {
    tm local{};
    const time_t seconds = time.tv_sec;
    if (localtime_r(&seconds, &local) == nullptr) return {};
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

TFileProperties ReadFileProperties(const std::string& folder, const std::string& name) {
    TFileProperties properties;
    properties.Folder = folder;
    properties.Name = name;
    struct stat status {};
    const std::string path = folder + name;
    // On failure only Folder and Name are set; Exists stays false and the other fields keep their
    // defaults.
    if (stat(path.c_str(), &status) != 0) return properties;
    properties.Exists = true;
    properties.Size = int64_t(status.st_size);
    properties.Modified = status.st_mtim;
    properties.StatusChanged = status.st_ctim;
    properties.Owner = status.st_uid;
    properties.Group = status.st_gid;
    properties.OwnerName = UserName(status.st_uid);
    properties.GroupName = GroupName(status.st_gid);
    properties.Mode = status.st_mode;
    properties.Links = uint64_t(status.st_nlink);
    properties.Device = uint64_t(status.st_dev);
    properties.Inode = uint64_t(status.st_ino);
    TOpenOutcome outcome;
    properties.ContentType = ContentTypeOf(path, outcome);
    properties.TypeDescription = ContentTypeDescription(properties.ContentType);
    return properties;
}

}  // namespace twinfold
