// SPDX-License-Identifier: MIT
// unshare, mount and the file system tools of Debian (xfsprogs, btrfs-progs, dosfstools,
// e2fsprogs).
#include "common/private_mounts.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace twinfold::testing {

// A new namespace starts as a copy whose mounts may still propagate to the original, so the
// recursive private remount must follow unshare; done first, it would change the caller's old
// namespace.
std::string PrivateMounts() {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("no mount namespace: ") + strerror(errno);
    return "";
}

std::string MountTmpfs(const std::string& mountPoint, const std::string& size) {
    const std::string options = "size=" + size;
    if (mount("twinfold-test", mountPoint.c_str(), "tmpfs", 0, options.c_str()) != 0)
        return std::string("cannot mount a tmpfs: ") + strerror(errno);
    return "";
}

std::string BindMount(const std::string& source, const std::string& mountPoint) {
    // A bind takes no file system type or options, hence the two nulls.
    if (mount(source.c_str(), mountPoint.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
        return std::string("cannot bind a folder: ") + strerror(errno);
    return "";
}

std::string MountImage(const std::string& type, const std::string& image, int megabytes,
                       const std::string& mountPoint) {
    // The cast comes before the shift so that large sizes don't overflow int: 64 becomes 67108864
    // bytes.
    const int fd = open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ftruncate(fd, off_t(megabytes) << 20) != 0) return "cannot make the image";
    close(fd);
    const std::string quiet = " >/dev/null 2>&1";
    // The + binds tighter than ?:, so xfs gives "mkfs.xfs -q -f ". For ext4, -F accepts a regular
    // file without asking.
    const std::string make = type == "vfat"   ? "mkfs.vfat "
                             : type == "ext4" ? "mkfs.ext4 -q -F "
                                              : "mkfs." + type + " -q -f ";
    // Looked up first, so that a missing tool is told apart from one that fails.
    if (std::system(("command -v mkfs." + type + quiet).c_str()) != 0)
        return "mkfs." + type + " is not installed";
    if (std::system((make + "'" + image + "'" + quiet).c_str()) != 0)
        return "mkfs." + type + " failed";
    // The mount command sets up the loop device, which mount(2) does not do.
    if (std::system(("mount -o loop '" + image + "' '" + mountPoint + "'" + quiet).c_str()) != 0)
        return "cannot mount a loop device of " + type;
    return "";
}

}  // namespace twinfold::testing
