// SPDX-License-Identifier: MIT
// One pass over the files of a run: every live file's next chunk is read, its running CRC
// picks the candidates it may equal, memcmp decides, and a file that matches no other is
// dropped at once. Classes that split are followed one after the other.
#include "engine/content_compare.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "platform/file_reader.h"
#include "support/crc32.h"

namespace twinfold {
namespace {

// Bytes kept of the chunks of the first file of each class met in one step; beyond that a
// class's chunk is read again when another file's CRC points to it.
constexpr size_t kKeptChunkBytes = 16 * 1024 * 1024;

using TBuffer = std::unique_ptr<char[]>;

struct TCandidate {
    TFileReader reader;
    uint64_t device = 0, inode = 0;  // of the first opening; 0 = not opened yet
    uint32_t crc = 0;
    bool keptOpen = false;
    bool announced = false;
};

// A class in the making: files equal up to the current chunk.
struct TSubClass {
    uint32_t crc = 0;
    size_t first = 0;
    TBuffer chunk;  // the first file's chunk, or null
    size_t nextSameCrc = SIZE_MAX;
    std::vector<size_t> members;
};

struct TOpenClass {
    std::vector<size_t> members;
    int64_t offset = 0;
};

}  // namespace

struct TContentComparer::TState {
    const std::function<std::string(size_t)>& pathOf;
    int64_t size;
    size_t maxOpen;
    std::vector<TCandidate> candidates;
    size_t openCount = 0;
    size_t keptBytes = 0;

    // A copy of a class's first chunk, while the budget lasts.
    TBuffer Keep(const char* chunk, size_t length) {
        if (keptBytes + length > kKeptChunkBytes) return nullptr;
        keptBytes += length;
        TBuffer copy(new char[length]);
        std::memcpy(copy.get(), chunk, length);
        return copy;
    }
    void Release(TBuffer& kept, size_t length) {
        if (kept) keptBytes -= length;
        kept.reset();
    }

    void Drop(size_t index) {
        TCandidate& c = candidates[index];
        if (c.keptOpen) --openCount;
        c.keptOpen = false;
        c.reader.Close();
    }

    // Reads length bytes at offset into buffer (which holds one byte more); false when the
    // file cannot be opened, no longer has the recorded size, was replaced since an earlier
    // chunk, or delivers other than length bytes. The last chunk asks for one byte more, so
    // that a file that grew shows.
    bool Read(size_t index, int64_t offset, size_t length, char* buffer, bool last,
              std::atomic<uint64_t>* bytesRead) {
        TCandidate& c = candidates[index];
        if (!c.reader.IsOpen()) {
            if (!c.reader.Open(pathOf(index))) return false;
            // Opened again for a later chunk, it must still be the same file.
            const bool sameFile =
                c.inode == 0 || (c.reader.Device() == c.device && c.reader.Inode() == c.inode);
            if (c.reader.SizeAtOpen() != size || !sameFile) {
                c.reader.Close();
                return false;
            }
            c.device = c.reader.Device();
            c.inode = c.reader.Inode();
            if (!last && openCount < maxOpen) {
                ++openCount;
                c.keptOpen = true;
            }
        }
        // Holes of sparse files read as zeros; filling them here spares the page cache.
        int64_t got = 0;
        if (c.reader.IsHole(offset, length)) {
            std::memset(buffer, 0, length);
            got = int64_t(length);
        } else {
            got = c.reader.ReadAt(buffer, length + (last ? 1 : 0), offset);
        }
        if (last || !c.keptOpen) Drop(index);
        if (got > 0 && bytesRead != nullptr) bytesRead->fetch_add(uint64_t(got));
        return got == int64_t(length);
    }
};

TContentComparer::TContentComparer(std::function<bool()> stop, std::atomic<uint64_t>* bytesRead,
                                   size_t maxOpenFiles)
    : stop_(std::move(stop)), bytesRead_(bytesRead), maxOpenFiles_(maxOpenFiles) {}

std::vector<TIdenticalSet> TContentComparer::FindIdentical(
    size_t count, const std::function<std::string(size_t)>& pathOf, int64_t size,
    const std::function<void(size_t)>& firstRead) {
    std::vector<TIdenticalSet> found;
    if (count < 2 || size < 0) return found;
    TState state{pathOf, size, maxOpenFiles_, std::vector<TCandidate>(count)};

    auto announce = [&](size_t index) {
        TCandidate& c = state.candidates[index];
        if (!c.announced && firstRead) firstRead(index);
        c.announced = true;
    };

    if (size == 0) {
        // Nothing to read: every file that opens and is still empty belongs.
        TIdenticalSet set;
        for (size_t i = 0; i < count; ++i) {
            if (stop_ && stop_()) return {};
            announce(i);
            TFileReader reader;
            if (reader.Open(pathOf(i)) && reader.SizeAtOpen() == 0) set.Members.push_back(i);
        }
        if (set.Members.size() >= 2) found.push_back(std::move(set));
        return found;
    }

    std::vector<TOpenClass> work;
    work.push_back(TOpenClass{std::vector<size_t>(count), 0});
    for (size_t i = 0; i < count; ++i) work.back().members[i] = i;
    const size_t bufferSize = size_t(std::min<int64_t>(kCompareChunkSize, size));
    TBuffer scratch(new char[bufferSize + 1]);
    TBuffer reread(new char[bufferSize + 1]);
    bool stopped = false;

    while (!work.empty() && !stopped) {
        TOpenClass cls = std::move(work.back());
        work.pop_back();
        for (;;) {
            if (cls.members.size() < 2) {
                for (size_t m : cls.members) state.Drop(m);
                break;
            }
            if (cls.offset == size) {
                const uint32_t crc = state.candidates[cls.members.front()].crc;
                found.push_back(TIdenticalSet{std::move(cls.members), crc});
                break;
            }
            const size_t length = size_t(std::min<int64_t>(kCompareChunkSize, size - cls.offset));
            const bool last = cls.offset + int64_t(length) == size;
            std::vector<TSubClass> subs;
            std::unordered_map<uint32_t, size_t> firstWithCrc;
            for (size_t m : cls.members) {
                if (stop_ && stop_()) {
                    stopped = true;
                    break;
                }
                announce(m);
                if (!state.Read(m, cls.offset, length, scratch.get(), last, bytesRead_)) {
                    state.Drop(m);
                    continue;
                }
                TCandidate& c = state.candidates[m];
                c.crc = FastCrc32(c.crc, scratch.get(), length);
                auto head = firstWithCrc.find(c.crc);
                size_t s = head == firstWithCrc.end() ? SIZE_MAX : head->second;
                for (; s != SIZE_MAX; s = subs[s].nextSameCrc) {
                    const char* theirs = subs[s].chunk.get();
                    if (theirs == nullptr) {
                        if (!state.Read(subs[s].first, cls.offset, length, reread.get(), last,
                                        nullptr)) {
                            continue;
                        }
                        theirs = reread.get();
                    }
                    if (std::memcmp(theirs, scratch.get(), length) == 0) break;
                }
                if (s != SIZE_MAX) {
                    subs[s].members.push_back(m);
                    continue;
                }
                TSubClass sub;
                sub.crc = c.crc;
                sub.first = m;
                sub.members.push_back(m);
                sub.chunk = state.Keep(scratch.get(), length);
                sub.nextSameCrc = head == firstWithCrc.end() ? SIZE_MAX : head->second;
                firstWithCrc[c.crc] = subs.size();
                subs.push_back(std::move(sub));
            }
            std::vector<TOpenClass> next;
            for (TSubClass& sub : subs) {
                state.Release(sub.chunk, length);
                if (sub.members.size() < 2 || stopped) {
                    for (size_t m : sub.members) state.Drop(m);
                } else {
                    next.push_back(
                        TOpenClass{std::move(sub.members), cls.offset + int64_t(length)});
                }
            }
            if (stopped) break;
            if (next.size() == 1) {
                cls = std::move(next.front());
                continue;
            }
            for (auto it = next.rbegin(); it != next.rend(); ++it) work.push_back(std::move(*it));
            break;
        }
    }
    if (stopped) return {};
    std::sort(found.begin(), found.end(), [](const TIdenticalSet& a, const TIdenticalSet& b) {
        return a.Members.front() < b.Members.front();
    });
    return found;
}

}  // namespace twinfold
