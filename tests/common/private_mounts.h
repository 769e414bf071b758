// SPDX-License-Identifier: MIT
// File systems of a test's own, mounted in a child process with a mount namespace of its own
// (InChildProcess), so that nothing is left mounted when the child ends.
#pragma once

#include <string>

namespace twinfold::testing {

// Gives the calling process its own mount namespace, with nothing shared back: "" or why not.
std::string PrivateMounts();

// Mounts a tmpfs of the given size ("1m") at mountPoint: "" or why not.
std::string MountTmpfs(const std::string& mountPoint, const std::string& size);

// Shows the folder source, and the mounts below it, at mountPoint too (mount --rbind): "" or
// why not.
std::string BindMount(const std::string& source, const std::string& mountPoint);

// Makes a file system of the type (xfs, btrfs, vfat, ext4) in a new image file of the given size in
// MiB and mounts it at mountPoint through a loop device: "" or why not (the tool missing, no
// loop device, mounting refused).
std::string MountImage(const std::string& type, const std::string& image, int megabytes,
                       const std::string& mountPoint);

}  // namespace twinfold::testing
