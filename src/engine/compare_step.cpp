// SPDX-License-Identifier: MIT
// One step of a class (compare_run.h). The batch's primary, its first file that reads fully,
// is read first; every other file is read piece by piece into a buffer of the worker's own
// and compared with the primary's piece while it is still in the cache. A file equal to the
// primary takes its CRC; one that differs keeps its chunk in its slot, where a sort by CRC,
// confirmed by memcmp, finds its subclass.
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_sort.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include "engine/compare_run.h"

namespace twinfold {

using compare::AlignUp;
using compare::kPage;
using compare::kSlotAlignment;
using compare::THead;
using compare::TRead;
using compare::WorkerBuffer;

namespace {

// A file that finds no descriptor free waits for one this long at a time, this many times.
constexpr auto kDescriptorWait = std::chrono::milliseconds(100);
constexpr int kDescriptorWaits = 100;
// Files of a sieve whose order by CRC is sorted on several workers.
constexpr size_t kParallelSortMinimum = 64 * 1024;

enum : uint8_t { kSame, kDiffers, kFailed, kStopped };

}  // namespace

// The members [begin, end) of one batch of a step, each with a slot of the step's buffer.
struct TContentComparer::TStep::TBatch {
    const std::vector<size_t>& members;
    size_t begin, end;
    char* slots;
    size_t stride;
    std::vector<TMemberRead>& reads;  // reads[i - begin]

    char* Slot(size_t i) const { return slots + (i - begin) * stride; }
    TMemberRead& Read(size_t i) const { return reads[i - begin]; }
    bool Holds(const char* data) const {
        return data >= slots && data < slots + (end - begin) * stride;
    }
};

TContentComparer::TStep::TStep(TRun& run, const std::vector<size_t>& members, int64_t offset,
                               size_t length)
    : run_(run),
      members_(members),
      offset_(offset),
      length_(length),
      last_(offset + int64_t(length) == run.Size()),
      throughRing_(run.ReadsThroughRing(offset, length)),
      piece_(std::max<size_t>(run.Sizes().Piece, 1)),
      stride_(AlignUp(length + 1, kSlotAlignment)),
      batchSize_(std::clamp<size_t>(run.Sizes().StepMemory / stride_, 1, members.size())),
      crcBefore_(run.Crc(members.front())) {}

std::vector<std::vector<size_t>> TContentComparer::TStep::Split() {
    const size_t batchSize = batchSize_;
    TBufferPool::TLease buffer(run_.Buffers(), batchSize * stride_);
    std::vector<TMemberRead> reads(batchSize);
    for (size_t begin = 0; begin < members_.size(); begin += batchSize) {
        const TBatch batch{members_,     begin,   std::min(members_.size(), begin + batchSize),
                           buffer.get(), stride_, reads};
        std::fill(reads.begin(), reads.end(), TMemberRead{});
        THead chosen;
        if (throughRing_) {
            ReadBatchThroughRing(batch);
            if (run_.Stopped()) return {};
            MatchWithPrimary(batch, chosen);
        } else {
            size_t first = begin;
            const THead* primary =
                heads_.empty() ? ChoosePrimary(batch, first, chosen) : &heads_.front();
            if (primary != nullptr) ReadOthers(batch, first, *primary);
            RetryWithoutDescriptor(batch, first, primary);
            if (run_.Stopped()) return {};
            CompleteDiffering(batch, primary);
        }
        Sort(batch);
        if (batch.end < members_.size()) KeepHeadChunks(batch);
    }
    return std::move(subclasses_);
}

// A class larger than a batch would have to hold the chunks of its subclasses' first files
// across batches, or read them again one by one, while it sorts its files. Sieved, it needs
// neither: a file whose CRC no other file shares differs from all of them (equal bytes have an
// equal CRC), and the files of one CRC are few, except in a class of copies.
compare::TClasses TContentComparer::TStep::Sieve() {
    const size_t count = members_.size();
    std::vector<uint32_t> crcs(count, 0);
    std::vector<TRead> reads(count, TRead::Failed);
    auto readInto = [&](size_t i, char* buffer) {
        const size_t m = members_[i];
        reads[i] = run_.Prepare(m, offset_, length_);
        if (reads[i] != TRead::Ok) return;
        reads[i] = run_.ReadRange(m, offset_, length_, buffer);
        run_.Finish(m, reads[i] != TRead::Ok, true);
    };
    auto readOne = [&](size_t i) {
        char* buffer = WorkerBuffer(length_ + 1);
        readInto(i, buffer);
        if (reads[i] == TRead::Ok) crcs[i] = FastCrc32(0, buffer, length_);
    };
    if (throughRing_) {
        const size_t groups = (count + compare::kRingGroup - 1) / compare::kRingGroup;
        ForEach(0, groups, compare::kRingGroup * std::max(length_, kPage), [&](size_t g) {
            const size_t first = g * compare::kRingGroup;
            const size_t end = std::min(count, first + compare::kRingGroup);
            char* slots = WorkerBuffer((end - first) * stride_, 2);
            ReadGroupThroughRing(first, end, slots, reads.data() + first, false,
                                 [&](size_t i) { readInto(i, slots + (i - first) * stride_); });
            for (size_t i = first; i < end; ++i) {
                if (reads[i] == TRead::Ok) {
                    crcs[i] = FastCrc32(0, slots + (i - first) * stride_, length_);
                }
            }
        });
    } else {
        ForEach(0, count, length_, readOne);
    }
    // An EMFILE never takes a file out of its class: read again after MakeRoom.
    for (size_t i = 0; i < count; ++i) {
        for (int waits = 0; reads[i] == TRead::NoDescriptor && !run_.Stopped();) {
            MakeRoom(waits);
            readOne(i);
        }
    }
    compare::TClasses classes;
    if (run_.Stopped()) return classes;
    // Sorted by CRC, then position: as keys of both, which a sort compares without looking
    // elsewhere (the order of a sieve of half a million files took a worker alone for 60 ms).
    std::vector<uint64_t> keys;
    keys.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        if (reads[i] == TRead::Ok) keys.push_back(uint64_t(crcs[i]) << 32 | i);
    }
    std::vector<TRead>().swap(reads);
    if (keys.size() >= kParallelSortMinimum) {
        tbb::parallel_sort(keys.begin(), keys.end());
    } else {
        std::sort(keys.begin(), keys.end());
    }
    std::vector<uint32_t> order(keys.size());
    for (size_t k = 0; k < keys.size(); ++k) order[k] = uint32_t(keys[k]);
    std::vector<uint64_t>().swap(keys);
    // Runs of one CRC, then as classes by their first members.
    std::vector<std::pair<uint32_t, uint32_t>> runs;  // begin, end in order
    for (size_t run = 0; run < order.size();) {
        size_t end = run + 1;
        while (end < order.size() && crcs[order[end]] == crcs[order[run]]) ++end;
        if (end - run >= 2) runs.emplace_back(uint32_t(run), uint32_t(end));
        run = end;
    }
    std::sort(runs.begin(), runs.end(),
              [&](const auto& a, const auto& b) { return order[a.first] < order[b.first]; });
    for (const auto& [begin, end] : runs) {
        for (uint32_t k = begin; k < end; ++k)
            classes.Members.push_back(uint32_t(members_[order[k]]));
        classes.Starts.push_back(uint32_t(classes.Members.size()));
    }
    return classes;
}

// Runs body(i) for every i in [first, end), on several workers when the step is large.
template <class TBody>
void TContentComparer::TStep::ForEach(size_t first, size_t end, size_t bytesEach,
                                      const TBody& body) const {
    const size_t count = end > first ? end - first : 0;
    // Opening a file costs about as much as reading a page of it.
    const size_t cost = std::max(bytesEach, kPage);
    const size_t parallelStep = run_.Sizes().ParallelStep;
    if (count < 2 || count * cost < parallelStep) {
        for (size_t i = first; i < end; ++i) body(i);
        return;
    }
    tbb::parallel_for(
        tbb::blocked_range<size_t>(first, end, std::clamp<size_t>(parallelStep / cost, 1, 16)),
        [&](const tbb::blocked_range<size_t>& range) {
            for (size_t i = range.begin(); i != range.end(); ++i) body(i);
        },
        tbb::simple_partitioner());
}

// Reads a file's whole chunk into slot, its pieces on several workers when it is large;
// chunkCrc: the CRC of the chunk alone.
TRead TContentComparer::TStep::ReadWhole(size_t member, char* slot, uint32_t& chunkCrc) {
    TRead status = run_.Prepare(member, offset_, length_);
    if (status != TRead::Ok) return status;
    const size_t pieces = Pieces();
    std::vector<TRead> results(pieces, TRead::Ok);
    std::vector<uint32_t> crcs(pieces, 0);
    ForEach(0, pieces, piece_, [&](size_t p) {
        char* into = slot + p * piece_;
        results[p] = run_.ReadRange(member, offset_ + int64_t(p * piece_), PieceLength(p), into);
        if (results[p] == TRead::Ok) crcs[p] = FastCrc32(0, into, PieceLength(p));
    });
    for (TRead result : results) {
        if (result != TRead::Ok && status != TRead::Stopped) status = result;
    }
    run_.Finish(member, status != TRead::Ok, last_);
    chunkCrc = crcs[0];
    for (size_t p = 1; p < pieces; ++p) chunkCrc = CombineCrc32(chunkCrc, crcs[p], PieceLength(p));
    return status;
}

// Reads the members [first, end) of the step whole through the worker's ring, each into its
// slot of slots (a stride apart): results[i - first] is what the file's read gave. A file
// that the ring does not settle is handed to readOrdinarily(i) (which sets its result and,
// when it is read, the slot's content or what else its caller keeps), as is every file when
// this worker has no ring. keep: the files go on after this chunk; each that a place of the
// budget is left for stays open where the ring opened it (the others are opened again).
template <class TFallback>
void TContentComparer::TStep::ReadGroupThroughRing(size_t first, size_t end, char* slots,
                                                   TRead* results, bool keep,
                                                   const TFallback& readOrdinarily) {
    TRingFile files[compare::kRingGroup];
    size_t indices[compare::kRingGroup];
    size_t count = 0;
    for (size_t i = first; i < end; ++i) {
        TRead& result = results[i - first];
        result = run_.BeginRead(members_[i]);
        if (result == TRead::Stopped) continue;
        result = TRead::Unread;
        TRingFile& file = files[count];
        if (!run_.RingFileOf(members_[i], file)) continue;
        file.Into = slots + (i - first) * stride_;
        file.Length = length_;
        file.ToTheEnd = last_;
        file.Keep = keep && run_.Budget().TryKeep();
        indices[count++] = i;
    }
    const bool read = count != 0 && ReadFilesFromStart(files, count);
    for (size_t k = 0; k < count; ++k) {
        if (read) results[indices[k] - first] = run_.RingOutcome(files[k].Result, length_);
        if (read && files[k].Fd >= 0) {
            run_.KeepRingFile(members_[indices[k]], files[k].Fd);
        } else if (files[k].Keep) {
            run_.Budget().Release();
        }
    }
    for (size_t i = first; i < end; ++i) {
        if (results[i - first] == TRead::Unread) readOrdinarily(i);
    }
}

// Every file of the batch read whole into its slot, most through the worker's ring, in
// groups on several workers; files that found no descriptor for the ordinary opening are
// read again one by one after MakeRoom, as RetryWithoutDescriptor does.
void TContentComparer::TStep::ReadBatchThroughRing(const TBatch& batch) {
    const size_t count = batch.end - batch.begin;
    const size_t groups = (count + compare::kRingGroup - 1) / compare::kRingGroup;
    std::vector<TRead> results(count, TRead::Failed);
    auto readOrdinarily = [&](size_t i) {
        uint32_t chunkCrc = 0;
        results[i - batch.begin] = ReadWhole(batch.members[i], batch.Slot(i), chunkCrc);
    };
    ForEach(0, groups, compare::kRingGroup * std::max(length_, kPage), [&](size_t g) {
        const size_t first = batch.begin + g * compare::kRingGroup;
        const size_t end = std::min(batch.end, first + compare::kRingGroup);
        ReadGroupThroughRing(first, end, batch.Slot(first), results.data() + (first - batch.begin),
                             !last_, readOrdinarily);
    });
    for (size_t i = batch.begin; i < batch.end; ++i) {
        TRead& result = results[i - batch.begin];
        for (int waits = 0; result == TRead::NoDescriptor && !run_.Stopped();) {
            MakeRoom(waits);
            readOrdinarily(i);
        }
        TMemberRead& read = batch.Read(i);
        read.status = result;
        read.inSlot = true;
    }
}

// After ReadBatchThroughRing: the primary, the batch's first file that was read unless an
// earlier batch gave it (then null is returned), and every file compared with it as ReadOthers
// compares, with its CRC.
const THead* TContentComparer::TStep::MatchWithPrimary(const TBatch& batch, THead& chosen) {
    size_t first = batch.begin;
    const THead* primary = nullptr;
    if (!heads_.empty()) {
        primary = &heads_.front();
    } else {
        for (; first < batch.end && batch.Read(first).status != TRead::Ok; ++first) {
        }
        if (first == batch.end) return nullptr;
        const size_t m = batch.members[first];
        run_.SetCrc(m,
                    CombineCrc32(run_.Crc(m), FastCrc32(0, batch.Slot(first), length_), length_));
        chosen.member = m;
        chosen.crc = run_.Crc(m);
        chosen.data = batch.Slot(first);
        primary = &chosen;
        ++first;
    }
    ForEach(first, batch.end, length_, [&](size_t i) {
        TMemberRead& read = batch.Read(i);
        if (read.status != TRead::Ok) return;
        const size_t m = batch.members[i];
        read.matchesPrimary = std::memcmp(batch.Slot(i), primary->data, length_) == 0;
        if (read.matchesPrimary) {
            run_.SetCrc(m, primary->crc);
        } else {
            run_.AddToCrc(m, batch.Slot(i), length_);
        }
    });
    return primary;
}

// The batch's first file that reads fully, read whole into its slot; first moves past it
// (and past the files before it, which failed). Null when none reads.
const THead* TContentComparer::TStep::ChoosePrimary(const TBatch& batch, size_t& first,
                                                    THead& chosen) {
    for (; first < batch.end && !run_.Stopped(); ++first) {
        const size_t m = batch.members[first];
        TMemberRead& read = batch.Read(first);
        uint32_t chunkCrc = 0;
        for (int waits = 0;
             (read.status = ReadWhole(m, batch.Slot(first), chunkCrc)) == TRead::NoDescriptor;) {
            MakeRoom(waits);
        }
        read.inSlot = true;
        if (read.status != TRead::Ok) continue;
        run_.SetCrc(m, CombineCrc32(run_.Crc(m), chunkCrc, length_));
        chosen.member = m;
        chosen.crc = run_.Crc(m);
        chosen.data = batch.Slot(first);
        ++first;
        return &chosen;
    }
    return nullptr;
}

// Reads every file of [first, batch.end) and compares it with the primary: a file at a time
// per worker when the chunk is one piece, else piece by piece.
void TContentComparer::TStep::ReadOthers(const TBatch& batch, size_t first, const THead& primary) {
    if (Pieces() > 1) {
        ReadPieces(batch, first, primary);
        return;
    }
    ForEach(first, batch.end, length_,
            [&](size_t i) { batch.Read(i) = ReadAndCheck(batch, i, primary); });
}

TContentComparer::TStep::TMemberRead TContentComparer::TStep::ReadAndCheck(const TBatch& batch,
                                                                           size_t i,
                                                                           const THead& primary) {
    const size_t m = batch.members[i];
    TMemberRead read;
    read.status = run_.Prepare(m, offset_, length_);
    if (read.status != TRead::Ok) return read;
    char* buffer = WorkerBuffer(length_ + 1);
    read.status = run_.ReadRange(m, offset_, length_, buffer);
    run_.Finish(m, read.status != TRead::Ok, last_);
    if (read.status != TRead::Ok) return read;
    // Equal bytes have an equal CRC: a file equal to the primary is spared a pass of its own.
    read.matchesPrimary = std::memcmp(buffer, primary.data, length_) == 0;
    if (read.matchesPrimary) {
        run_.SetCrc(m, primary.crc);
    } else {
        run_.AddToCrc(m, buffer, length_);
        std::memcpy(batch.Slot(i), buffer, length_);
        read.inSlot = true;
    }
    return read;
}

// A chunk of several pieces: the files are opened, then every (file, piece) is a task of its
// own, and a piece that differs from the primary's is kept in the file's slot.
void TContentComparer::TStep::ReadPieces(const TBatch& batch, size_t first, const THead& primary) {
    const size_t pieces = Pieces();
    ForEach(first, batch.end, kPage, [&](size_t i) {
        batch.Read(i).status = run_.Prepare(batch.members[i], offset_, length_);
    });
    piecesFirst_ = first;
    pieceResults_.assign((batch.end - first) * pieces, kSame);
    ForEach(0, pieceResults_.size(), piece_, [&](size_t k) {
        const size_t i = first + k / pieces, p = k % pieces;
        if (batch.Read(i).status != TRead::Ok) return;
        const size_t length = PieceLength(p);
        char* buffer = WorkerBuffer(length + 1);
        const TRead read =
            run_.ReadRange(batch.members[i], offset_ + int64_t(p * piece_), length, buffer);
        if (read != TRead::Ok) {
            pieceResults_[k] = read == TRead::Stopped ? kStopped : kFailed;
        } else if (std::memcmp(buffer, primary.data + p * piece_, length) != 0) {
            pieceResults_[k] = kDiffers;
            std::memcpy(batch.Slot(i) + p * piece_, buffer, length);
        }
    });
    for (size_t i = first; i < batch.end; ++i) {
        TMemberRead& read = batch.Read(i);
        bool differs = false;
        for (size_t p = 0; p < pieces && read.status == TRead::Ok; ++p) {
            const uint8_t result = pieceResults_[(i - first) * pieces + p];
            if (result == kStopped) read.status = TRead::Stopped;
            if (result == kFailed) read.status = TRead::Failed;
            differs = differs || result == kDiffers;
        }
        run_.Finish(batch.members[i], read.status != TRead::Ok, last_);
        read.matchesPrimary = read.status == TRead::Ok && !differs;
        if (read.matchesPrimary) run_.SetCrc(batch.members[i], primary.crc);
    }
}

// A file that differs from the primary in some pieces gets the others from the primary's
// chunk (they are equal), and its CRC over the whole.
void TContentComparer::TStep::CompleteDiffering(const TBatch& batch, const THead* primary) {
    if (primary == nullptr || Pieces() == 1 || pieceResults_.empty()) return;
    const size_t pieces = Pieces();
    ForEach(piecesFirst_, batch.end, length_, [&](size_t i) {
        TMemberRead& read = batch.Read(i);
        if (read.status != TRead::Ok || read.matchesPrimary || read.inSlot) return;
        for (size_t p = 0; p < pieces; ++p) {
            if (pieceResults_[(i - piecesFirst_) * pieces + p] == kSame) {
                std::memcpy(batch.Slot(i) + p * piece_, primary->data + p * piece_, PieceLength(p));
            }
        }
        run_.AddToCrc(batch.members[i], batch.Slot(i), length_);
        read.inSlot = true;
    });
    pieceResults_.clear();
}

// Files that found no descriptor free (EMFILE, ENFILE) are read again one by one, after
// MakeRoom: an EMFILE never takes a file out of its class.
void TContentComparer::TStep::RetryWithoutDescriptor(const TBatch& batch, size_t first,
                                                     const THead* primary) {
    for (size_t i = first; i < batch.end; ++i) {
        TMemberRead& read = batch.Read(i);
        for (int waits = 0; read.status == TRead::NoDescriptor && !run_.Stopped();) {
            MakeRoom(waits);
            const size_t m = batch.members[i];
            uint32_t chunkCrc = 0;
            read.status = ReadWhole(m, batch.Slot(i), chunkCrc);
            read.inSlot = true;
            if (read.status != TRead::Ok) continue;
            read.matchesPrimary =
                primary != nullptr && std::memcmp(batch.Slot(i), primary->data, length_) == 0;
            run_.SetCrc(m, read.matchesPrimary ? primary->crc
                                               : CombineCrc32(run_.Crc(m), chunkCrc, length_));
        }
    }
}

// First this class's own kept files are closed and the budget shrinks; after that each try
// waits for a file that another task closes. Throws when none comes for a long while.
void TContentComparer::TStep::MakeRoom(int& waits) {
    if (!closedOwn_) {
        run_.CloseAll(members_);
        run_.Budget().Shrink();
        closedOwn_ = true;
    } else if (++waits > kDescriptorWaits) {
        throw std::system_error(EMFILE, std::generic_category(),
                                "no file descriptor is free to compare files");
    } else {
        run_.Budget().WaitForClose(seen_, kDescriptorWait);
    }
    seen_ = run_.Budget().Closings();
}

// Puts each file of the batch into the subclass of the first earlier file with an equal
// chunk, or makes it the head of a new subclass.
void TContentComparer::TStep::Sort(const TBatch& batch) {
    for (size_t i = batch.begin; i < batch.end; ++i) {
        const size_t m = batch.members[i];
        const TMemberRead& read = batch.Read(i);
        if (read.status != TRead::Ok) {
            run_.CloseFile(m);
            continue;
        }
        size_t subclass = 0;
        if ((read.matchesPrimary && !heads_.empty()) || JoinsHead(m, batch.Slot(i), subclass)) {
            subclasses_[subclass].push_back(m);
            continue;
        }
        THead head;
        head.member = m;
        head.subclass = subclasses_.size();
        head.crc = run_.Crc(m);
        head.data = batch.Slot(i);
        auto chain = lastHeadWithCrc_.find(head.crc);
        head.nextSameCrc = chain == lastHeadWithCrc_.end() ? SIZE_MAX : chain->second;
        lastHeadWithCrc_[head.crc] = heads_.size();
        heads_.push_back(std::move(head));
        subclasses_.push_back({m});
    }
}

// Whether the chunk equals that of a head with the same CRC; the CRC only picks the heads,
// memcmp decides.
bool TContentComparer::TStep::JoinsHead(size_t member, const char* chunk, size_t& subclass) {
    auto chain = lastHeadWithCrc_.find(run_.Crc(member));
    if (chain == lastHeadWithCrc_.end()) return false;
    for (size_t h = chain->second; h != SIZE_MAX; h = heads_[h].nextSameCrc) {
        const char* theirs = HeadChunk(h);
        if (theirs != nullptr && std::memcmp(theirs, chunk, length_) == 0) {
            subclass = heads_[h].subclass;
            return true;
        }
    }
    return false;
}

// A head's chunk: in the buffer, kept, or read again (and then it must still give its CRC).
const char* TContentComparer::TStep::HeadChunk(size_t h) {
    THead& head = heads_[h];
    if (head.data != nullptr) return head.data;
    if (scratchHead_ == h) return scratch_.get();
    if (!scratch_) scratch_.reset(new char[stride_]);
    scratchHead_ = SIZE_MAX;
    uint32_t chunkCrc = 0;
    TRead read;
    while ((read = ReadWhole(head.member, scratch_.get(), chunkCrc)) == TRead::NoDescriptor) {
        MakeRoom(headWaits_);
    }
    if (read != TRead::Ok || CombineCrc32(crcBefore_, chunkCrc, length_) != head.crc) {
        return nullptr;
    }
    scratchHead_ = h;
    return scratch_.get();
}

// The next batch reads over the buffer: the chunks of this batch's heads are copied while the
// allowance lasts (the first head's always, as every file is checked against it).
void TContentComparer::TStep::KeepHeadChunks(const TBatch& batch) {
    for (THead& head : heads_) {
        if (!batch.Holds(head.data)) continue;
        if (keptBytes_ + length_ > run_.Sizes().KeptHeads && &head != &heads_.front()) {
            head.data = nullptr;
            continue;
        }
        head.copy.reset(new char[length_]);
        std::memcpy(head.copy.get(), head.data, length_);
        head.data = head.copy.get();
        keptBytes_ += length_;
    }
}

}  // namespace twinfold
