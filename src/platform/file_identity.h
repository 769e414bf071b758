// SPDX-License-Identifier: MIT
// What the search saw of a file it compared: its identity, size and times, and the identity
// of the folder it was found in. A later command removes the file only while both still hold.
#pragma once

#include <cstdint>

#include "platform/file_time.h"

namespace twinfold {

// Device and inode numbers are st_dev and st_ino; 0, 0 means unknown, which no check passes.
// Size and times are those of the file a final symbolic link leads to, as the walk saw it.
struct TFileIdentity {
    uint64_t Device = 0;
    uint64_t Inode = 0;
    int64_t Size = 0;
    TFileTime LastWrite;
    TFileTime StatusChange;
    uint64_t FolderDevice = 0;
    uint64_t FolderInode = 0;
};

}  // namespace twinfold
