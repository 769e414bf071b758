// SPDX-License-Identifier: MIT
// The checks every action on a compared file makes: whether a status is still the file or
// folder the search saw, whether what arrived at a name is what was checked, and the moves to
// names that nobody else uses or that other programs may take meanwhile.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/file_identity.h"

namespace twinfold {

// The entry at a file's name as it was checked: the file itself, or a link that leads to it.
struct TCheckedEntry {
    bool IsLink = false;
    uint64_t Device = 0;  // of the entry itself (the link, for a link)
    uint64_t Inode = 0;
};

bool SameFolder(const struct stat& status, const TFileIdentity& identity);
// The same regular file (device and inode), whatever was done to it.
bool SameObject(const struct stat& status, const TFileIdentity& identity);
// What the search's record allows of a file that was moved or linked: the same file, not
// written since. Its status-change time is not compared: a move or a new link sets it.
bool SameMovedFile(const struct stat& status, const TFileIdentity& identity);
// The same file, not written and not changed in any other way since the search.
bool SameFile(const struct stat& status, const TFileIdentity& identity);

// Whether the entry that arrived at dirFd/name is the one checked before the move. The entry
// itself is looked at, not what a link there leads to: a link planted meanwhile that leads
// to the compared file is another object. A link that was checked (a row that is a link is
// compared by the file it leads to) is known by its own inode, since a link's target cannot
// change without a new link; its target was checked before the move, and after it a relative
// link may lead elsewhere (from the trash).
bool ArrivedIsChecked(int dirFd, const char* name, const TCheckedEntry& checked,
                      const TFileIdentity& identity);

enum class TContentMatch { Same, Differs, Changed };

// Compares two files byte for byte, each opened and checked to be still the file its
// identity describes (SameFile; Changed when one is not, or cannot be read). stop is asked
// between pieces; a stop gives Changed.
TContentMatch CompareContent(const std::string& path, const TFileIdentity& identity,
                             const std::string& otherPath, const TFileIdentity& otherIdentity,
                             const std::function<bool()>& stop = {});

// Errors of renameat2 that mean the file system does not know its flags.
bool RenameFlagsUnsupported(int error);

// Moves whatever stands at from to the name to, which nobody but this program uses (a random
// private name, a name in the user's own trash folder): 0, or the errno. Where the file system
// does not know RENAME_NOREPLACE, the name is checked to be free right before a plain rename.
int MoveToFreeName(int fromFd, const char* from, int toFd, const char* to);

// Gives a file under a private name a name that other programs may be taking at this moment:
// 0, or the errno (EEXIST: taken). Without RENAME_NOREPLACE a hard link does the same, since
// it never replaces a file either, and the private name is then unlinked; where the file
// system has no links either, the name is not given back.
int MoveToUserName(int fromFd, const char* from, int toFd, const char* to);

}  // namespace twinfold
