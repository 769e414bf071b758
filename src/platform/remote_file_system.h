// SPDX-License-Identifier: MIT
// Whether a folder lies on a file system whose every request waits for another machine or
// process (NFS, SMB, FUSE, 9p, Ceph, AFS ...): there a search waits far more than it computes,
// and keeps many requests in flight instead of one per processor.
#pragma once

#include <cstdint>
#include <string>

namespace twinfold {

// By statfs' f_type. FUSE counts as remote: sshfs, rclone and virtiofs are its common uses,
// and a local FUSE file system loses little by more requests in flight.
bool IsRemoteFileSystemType(int64_t statfsType);

// Whether the folder (or file) at path is on such a file system; false when statfs fails.
bool IsOnRemoteFileSystem(const std::string& path);

}  // namespace twinfold
