// SPDX-License-Identifier: MIT
// The file systems of other machines, by the magic numbers of their superblocks.
#include "platform/remote_file_system.h"

#include <sys/statfs.h>

namespace twinfold {

namespace {

// Spelled out: not every header of linux/magic.h has them all.
constexpr int64_t kNfs = 0x6969;
constexpr int64_t kSmb = 0x517B;
constexpr int64_t kCifs = 0xFF534D42;
constexpr int64_t kSmb2 = 0xFE534D42;
constexpr int64_t kFuse = 0x65735546;  // fuse and fuseblk alike
constexpr int64_t kV9fs = 0x01021997;
constexpr int64_t kCeph = 0x00C36400;
constexpr int64_t kAfs = 0x5346414F;
constexpr int64_t kKafs = 0x6B414653;
constexpr int64_t kCoda = 0x73757245;
constexpr int64_t kNcp = 0x564C;
constexpr int64_t kLustre = 0x0BD00BD0;
constexpr int64_t kGpfs = 0x47504653;
constexpr int64_t kOrangefs = 0x19830326;
constexpr int64_t kVboxsf = 0x786F4256;

}  // namespace

bool IsRemoteFileSystemType(int64_t statfsType) {
    // f_type is a signed word on some architectures: compare the low 32 bits.
    switch (statfsType & 0xFFFFFFFF) {
        case kNfs:
        case kSmb:
        case kCifs:
        case kSmb2:
        case kFuse:
        case kV9fs:
        case kCeph:
        case kAfs:
        case kKafs:
        case kCoda:
        case kNcp:
        case kLustre:
        case kGpfs:
        case kOrangefs:
        case kVboxsf:
            return true;
        default:
            return false;
    }
}

bool IsOnRemoteFileSystem(const std::string& path) {
    struct statfs fs;
    if (path.empty() || statfs(path.c_str(), &fs) != 0) return false;
    return IsRemoteFileSystemType(int64_t(fs.f_type));
}

}  // namespace twinfold
