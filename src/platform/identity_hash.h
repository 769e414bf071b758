// SPDX-License-Identifier: MIT
// A hash of a file system object's identity (st_dev, st_ino), for the sets and maps that
// visit each folder or file once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

namespace twinfold {

using TIdentity = std::pair<uint64_t, uint64_t>;  // st_dev, st_ino

struct TIdentityHash {
    size_t operator()(const TIdentity& id) const {
        // Inodes of one device are mostly consecutive; the multiplication spreads them.
        return std::hash<uint64_t>()(id.second * 0x9E3779B97F4A7C15ull ^ id.first);
    }
};

}  // namespace twinfold
