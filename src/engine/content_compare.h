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
// Files kept open at once; beyond that a file is opened again for each chunk.
inline constexpr size_t kMaxOpenFiles = 256;

struct TIdenticalSet {
    std::vector<size_t> Members;  // indices into the paths given, ascending
    uint32_t Crc = 0;
};

class TContentComparer {
public:
    // stop: polled before each read; true abandons the comparison (no sets are returned).
    // firstRead: called with the index of a file when it is read for the first time.
    // bytesRead: increased by every chunk read.
    TContentComparer(std::function<bool()> stop, std::function<void(size_t)> firstRead,
                     std::atomic<uint64_t>* bytesRead);
    ~TContentComparer();

    // The sets of at least two files whose content equals over the whole size and whose
    // size is still the given one. A file that cannot be opened or read fully is in no set.
    // Sets are ordered by their first member.
    std::vector<TIdenticalSet> FindIdentical(const std::vector<std::string>& paths, int64_t size);

private:
    struct TState;
    std::function<bool()> stop_;
    std::function<void(size_t)> firstRead_;
    std::atomic<uint64_t>* bytesRead_;
};

}  // namespace twinfold
