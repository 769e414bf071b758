// SPDX-License-Identifier: MIT
// Finds the sets of identical files among files of one recorded size, reading all of them
// together chunk by chunk, each byte once; the CRC-32 of the content comes along.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace twinfold {

inline constexpr size_t kCompareChunkSize = 256 * 1024;
// Files kept open at once by all comparisons of a search; beyond that a file is opened
// again for each chunk.
inline constexpr size_t kMaxOpenFiles = 256;

struct TIdenticalSet {
    std::vector<size_t> Members;  // indices of the files, ascending
    uint32_t Crc = 0;
};

class TContentComparer {
public:
    // stop: polled before each read; true abandons the comparison (no sets are returned).
    // bytesRead: increased by every chunk read. maxOpenFiles: this comparer's share.
    TContentComparer(std::function<bool()> stop, std::atomic<uint64_t>* bytesRead,
                     size_t maxOpenFiles = kMaxOpenFiles);

    // The sets of at least two of the count files (named by pathOf) whose content is equal
    // over the whole size and whose size is still the given one. A file that cannot be
    // opened or read fully is in no set. Sets are ordered by their first member.
    // firstRead, if given, is called with the index of a file when it is first read.
    std::vector<TIdenticalSet> FindIdentical(
        size_t count, const std::function<std::string(size_t)>& pathOf, int64_t size,
        const std::function<void(size_t)>& firstRead = nullptr);

private:
    struct TState;
    std::function<bool()> stop_;
    std::atomic<uint64_t>* bytesRead_;
    size_t maxOpenFiles_;
};

}  // namespace twinfold
