// SPDX-License-Identifier: MIT
// What the program's own properties dialog tells about a file, read at the moment it opens.
#pragma once

#include <sys/types.h>

#include <QString>
#include <cstdint>
#include <ctime>
#include <string>

namespace twinfold {

struct TFileProperties {
    std::string Folder;  // ends with "/"
    std::string Name;
    bool Exists = false;  // false: the path names nothing any more (or cannot be reached)
    int64_t Size = 0;
    std::string ContentType;
    QString TypeDescription;
    timespec Modified{};
    timespec StatusChanged{};
    uid_t Owner = 0;
    gid_t Group = 0;
    std::string OwnerName;  // empty when the user database does not know the id
    std::string GroupName;
    mode_t Mode = 0;
    uint64_t Links = 0;
    uint64_t Device = 0;
    uint64_t Inode = 0;
};

// Follows a link to what it names, as the search did.
TFileProperties ReadFileProperties(const std::string& folder, const std::string& name);

// "-rw-r--r-- (0644)": the type letter, the nine permission letters as ls writes them (with
// set-id and sticky bits) and the octal value.
std::string PermissionText(mode_t mode);

// A local time with seconds, "2026-12-20 23:25:02", the same in every language.
std::string LocalTimeText(const timespec& time);

}  // namespace twinfold
