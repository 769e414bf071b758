// SPDX-License-Identifier: MIT
// The freedesktop.org trash folders (Trash specification 1.0): which trash serves a file,
// made on first use, and the ".trashinfo" record written before a file moves in. The move
// itself is the caller's, from its checked folder descriptor, so that nothing but the file it
// checked can reach the trash.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/descriptor.h"

namespace twinfold {

// One trash folder, open: files/ and info/ by descriptor.
struct TTrashFolder {
    std::string Path;  // the trash folder, ending with "/"
    // Where relative "Path=" values start: empty for the home trash, which records absolute
    // paths; the top folder of the mount (ending with "/") for a trash at its top.
    std::string TopFolder;
    TDescriptor Files;
    TDescriptor Info;
};

enum class TTrashLookup {
    Found,
    NoTrash,   // the mount offers none: a system-internal file system, or none can be made
    NotFound,  // the home trash is needed but cannot be found or made; Tried says where
    Refused,   // the mount's trash cannot be made: the system refused (read-only, full)
};

// The trash folders of one run, looked up once per mount and kept open. One thread.
class TTrashFolders {
public:
    TTrashFolders() = default;
    TTrashFolders(const TTrashFolders&) = delete;
    TTrashFolders& operator=(const TTrashFolders&) = delete;
    ~TTrashFolders();

    // The trash for a file in the folder open at folderFd, whose path (ending with "/") the
    // search gave: the home trash when the folder lies on its mount, otherwise the trash at
    // the top of the folder's mount. skipHome: the home trash refused the file (EXDEV), so
    // only the mount's own is looked for. Null unless Found; tried is the home trash's path.
    // error: the errno that kept the trash from being made (Refused; NotFound, where the
    // system refused), 0 otherwise. recordedFolder is the folder to write into the record:
    // the given path for the home trash, the real path (which starts with the top folder) for
    // a mount's trash.
    TTrashFolder* For(int folderFd, const std::string& folderPath, TTrashLookup& lookup,
                      std::string& tried, int& error, std::string& recordedFolder,
                      bool skipHome = false);

    // Writes info/NAME.trashinfo for originalPath, whole before it gets its name and never
    // over another record, under the first free name derived from baseName, trying from the given
    // attempt on: NAME is returned in trashName, its attempt in attempt. False with errno when none
    // could be written.
    static bool WriteInfo(TTrashFolder& trash, const std::string& baseName,
                          const std::string& originalPath, int& attempt, std::string& trashName);
    // Removes info/NAME.trashinfo again.
    static void RemoveInfo(TTrashFolder& trash, const std::string& trashName);

    // "%"-escapes a path for a "Path=" line: every byte but letters, digits, "-._~" and "/".
    static std::string EscapePath(const std::string& path);

private:
    TTrashFolder* Home(TTrashLookup& lookup, std::string& tried, int& error);
    TTrashFolder* AtTopOf(int folderFd, const std::string& folderPath, uint64_t mount,
                          TTrashLookup& lookup, int& error);

    std::unique_ptr<TTrashFolder> home_;
    bool homeLooked_ = false;
    uint64_t homeMount_ = 0;  // the mount of the home trash, or of its nearest existing folder
    std::string homeTried_;
    int homeError_ = 0;
    std::map<uint64_t, std::unique_ptr<TTrashFolder>> tops_;  // by mount; null: no trash there
    std::map<uint64_t, int> topErrors_;  // by mount whose trash the system refused: the errno
};

}  // namespace twinfold
