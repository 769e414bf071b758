// SPDX-License-Identifier: MIT
// Files still equal, read side by side to their end in one pass (compare_run.h): workers take
// the pieces in order, each reading one piece of the first file (the primary) and of a group of
// the others and comparing them while both are in its cache. No step waits for the slowest
// piece: a class of four huge files keeps four workers reading, as four readers of their own
// would, and a large class keeps every worker reading. A file that differs from the primary
// stops being read within a few pieces; the files that differ in the same piece go on from
// there as a class of their own (they are equal up to it, and read that piece again), files
// that differ in different pieces are not equal.
#include <oneapi/tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include "engine/compare_run.h"
#include "platform/task_arena.h"

namespace twinfold {

using compare::TCandidate;
using compare::TRead;
using compare::WorkerBuffer;

namespace {

constexpr int64_t kEqual = INT64_MAX;  // no piece differs (yet)
// What one task reads: a piece of the primary and of as many other files as fit.
constexpr size_t kSideBySideTaskBytes = 2 * 1024 * 1024;

// The piece a file failed or differed in: only ever lowered.
void Lower(std::atomic<int64_t>& at, int64_t piece) {
    int64_t now = at.load(std::memory_order_relaxed);
    while (piece < now && !at.compare_exchange_weak(now, piece, std::memory_order_relaxed)) {
    }
}

}  // namespace

std::optional<std::vector<TContentComparer::TRun::TClassFrom>>
TContentComparer::TRun::ReadSideBySide(const std::vector<size_t>& members, int64_t offset) {
    const size_t piece = SideBySidePiece(members.size());
    const int64_t pieces = (size_ - offset + int64_t(piece) - 1) / int64_t(piece);
    auto lengthOf = [&](int64_t p) {
        return size_t(std::min<int64_t>(int64_t(piece), size_ - offset - p * int64_t(piece)));
    };
    // Every file stays open to the end: those not kept open already need a place of the
    // budget; when one finds none, or no descriptor, the class is read in steps instead (its
    // files are closed for that, and open again there).
    std::vector<TRead> opened(members.size(), TRead::Ok);
    for (size_t i = 0; i < members.size(); ++i) {
        TCandidate& c = candidates_[members[i]];
        if (!c.kept && !(c.kept = Budget().TryKeep())) opened[i] = TRead::NoDescriptor;
        if (opened[i] == TRead::Ok && (!c.reader.IsOpen() || c.unchecked)) {
            opened[i] = Prepare(members[i], offset, size_t(size_ - offset));
        }
        if (opened[i] == TRead::NoDescriptor || opened[i] == TRead::Stopped ||
            opened[0] != TRead::Ok) {
            CloseAll(members);
            return std::nullopt;
        }
    }
    // A task reads one piece of the primary and of a group of the other files.
    const size_t group = std::max<size_t>(1, kSideBySideTaskBytes / piece);
    const size_t groups = (members.size() - 1 + group - 1) / group;
    const int64_t tasks = pieces * int64_t(groups);
    // For each file the first piece that differs from the primary's, or that failed (failed:
    // the file goes); the primary's first failed piece ends what is known of all.
    std::unique_ptr<std::atomic<int64_t>[]> differsAt(new std::atomic<int64_t>[members.size()]);
    std::unique_ptr<std::atomic<int64_t>[]> failedAt(new std::atomic<int64_t>[members.size()]);
    for (size_t i = 0; i < members.size(); ++i) {
        differsAt[i].store(kEqual);
        failedAt[i].store(opened[i] == TRead::Ok ? kEqual : -1);
    }
    std::vector<uint32_t> crcs(size_t(pieces), 0);
    std::atomic<int64_t> next{0};
    auto work = [&](size_t) {
        char* primary = WorkerBuffer(piece + 1, 1);
        char* buffer = WorkerBuffer(piece + 1, 0);
        for (int64_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < tasks;) {
            const int64_t p = k / int64_t(groups);
            const size_t g = size_t(k % int64_t(groups));
            // The stop check, which also halts a paused search.
            if (Stopping() || failedAt[0].load(std::memory_order_relaxed) < p) return;
            const size_t length = lengthOf(p);
            const int64_t at = offset + p * int64_t(piece);
            // Counted once, though each group reads it.
            if (ReadRange(members[0], at, length, primary, g == 0) != TRead::Ok) {
                Lower(failedAt[0], p);
                return;
            }
            if (g == 0) crcs[size_t(p)] = FastCrc32(0, primary, length);
            const size_t last = std::min(members.size(), 1 + (g + 1) * group);
            for (size_t i = 1 + g * group; i < last; ++i) {
                // Past where it differs or failed, a file is no longer read.
                if (differsAt[i].load(std::memory_order_relaxed) < p ||
                    failedAt[i].load(std::memory_order_relaxed) < p) {
                    continue;
                }
                if (ReadRange(members[i], at, length, buffer) != TRead::Ok) {
                    Lower(failedAt[i], p);
                } else if (std::memcmp(buffer, primary, length) != 0) {
                    Lower(differsAt[i], p);
                }
            }
        }
    };
    // As many workers as files, as many readers of their own would be, and no more than the
    // processors or the tasks.
    const size_t workers =
        size_t(std::min<int64_t>(tasks, int64_t(std::min(members.size(), ParallelWorkers()))));
    tbb::parallel_for(size_t(0), std::max<size_t>(workers, 1), work, tbb::simple_partitioner());
    if (Stopped()) return std::vector<TClassFrom>();

    // The primary is known equal to its own content up to where it failed (all of it if it
    // did not); a file is equal to the primary up to where it differs, fails or that ends.
    const int64_t known = std::min<int64_t>(failedAt[0].load(), pieces);
    // By the piece from which they go on: files that differ in one piece, files equal up to
    // where the primary failed, and the files equal to the end (the primary among them).
    std::map<int64_t, std::vector<size_t>> byPiece;
    if (known == pieces) byPiece[pieces].push_back(members[0]);
    for (size_t i = 1; i < members.size(); ++i) {
        const int64_t from = std::min(differsAt[i].load(), known);
        if (failedAt[i].load() <= from) continue;  // failed where it was still compared
        byPiece[from].push_back(members[i]);
    }
    std::vector<TClassFrom> classes;
    uint32_t crc = Crc(members[0]);  // of [0, offset + p pieces) as p grows
    int64_t crcPieces = 0;
    for (auto& [p, sub] : byPiece) {
        if (sub.size() < 2) continue;
        for (; crcPieces < p; ++crcPieces)
            crc = CombineCrc32(crc, crcs[size_t(crcPieces)], lengthOf(crcPieces));
        for (size_t m : sub) SetCrc(m, crc);
        classes.push_back(
            TClassFrom{p == pieces ? size_ : offset + p * int64_t(piece), std::move(sub)});
    }
    return classes;
}

}  // namespace twinfold
