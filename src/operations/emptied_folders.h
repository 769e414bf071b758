// SPDX-License-Identifier: MIT
// The folders an operation emptied: each folder a file of the run left, removed after the run
// when nothing is left in it, and then its parents that this emptied in turn.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace twinfold {

// One thread. Only folders below a searched place go, never a place itself, and only through
// rmdir, which refuses a folder that holds anything (a file another program put there
// meanwhile, a leftover of an interrupted removal). Every folder tried held a file or a folder
// that this run removed, so a folder that was empty before is never touched.
class TEmptiedFolders {
public:
    explicit TEmptiedFolders(const std::vector<std::string>& places);

    // A file left the folder (its path, ending with "/", and its device and inode as the
    // search saw it): the folder is tried after the run.
    void Note(const std::string& folder, uint64_t device, uint64_t inode);

    // Removes the noted folders that are empty now, the deepest first, and goes on upwards
    // while that empties their parents. removed runs with each folder's path before it goes
    // (the log line); the paths removed are returned in that order.
    std::vector<std::string> RemoveEmptied(const std::function<void(const std::string&)>& removed);

private:
    bool BelowAPlace(const std::string& folder) const;

    std::vector<std::string> places_;  // each ending with "/"
    struct TFolder {
        uint64_t Device;
        uint64_t Inode;
    };
    std::map<std::string, TFolder> noted_;
};

}  // namespace twinfold
