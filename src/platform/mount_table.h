// SPDX-License-Identifier: MIT
// The mounts this process sees (/proc/self/mountinfo): which folder of its file system each
// one shows, and where. A bind mount shows an inner folder; its ".." is the folder it is
// mounted on, so the folders above the one it shows are found through another mount.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace twinfold {

struct TMount {
    uint64_t Id = 0;     // the mount ID (statx's stx_mnt_id)
    std::string Device;  // "major:minor" of its file system
    std::string Root;    // the folder of that file system it shows, ending with "/"
    std::string Where;   // its mount point, ending with "/"
};

// The table's lines, their escaped bytes (\040 and the like) made plain; lines that do not
// read are left out.
std::vector<TMount> ParseMountTable(std::string_view text);
// The calling process's mounts; empty when the table cannot be read.
std::vector<TMount> ReadMountTable();

}  // namespace twinfold
