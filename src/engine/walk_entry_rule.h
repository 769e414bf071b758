// SPDX-License-Identifier: MIT
// What the walk does with one entry of a folder, from what the entry's status told: the rules
// that keep a walk out of the kernel's pseudo-file systems unless a place lies in one, off
// automount points, and away from sizes that say nothing.
#pragma once

#include <cstdint>

#include "platform/directory_listing.h"

namespace twinfold {

enum class TEntryAction : uint8_t { Skip, RecordFile, EnterFolder };

// Whether a symbolic link in a folder on that kind of file system is followed at all. In a
// pseudo-file system links such as /proc/N/fd/*, cwd and root lead to whatever any process
// holds, also on a network or FUSE mount that no longer answers, where reading even the
// target's status blocks; so they are told by the entry alone, never followed.
inline bool FollowsLinksIn(TFileSystemKind folder) { return folder != TFileSystemKind::Pseudo; }

struct TEntryFacts {
    TFileSystemKind Folder = TFileSystemKind::Ordinary;  // holds the folder that lists the entry
    bool IsLink = false;                                 // the entry is a symbolic link
    // The rest describes the entry, or the link's target when it is followed.
    TEntryKind Kind = TEntryKind::Other;
    int64_t Size = 0;
    bool AutomountTrigger = false;
    bool OtherDevice = false;  // on another device than the folder
    TFileSystemKind OtherFileSystem = TFileSystemKind::Ordinary;  // that device's, if so
};

TEntryAction DecideEntry(const TEntryFacts& facts);

}  // namespace twinfold
