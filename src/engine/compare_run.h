// SPDX-License-Identifier: MIT
// Inside the comparison (content_compare.cpp, compare_step.cpp, compare_lockstep.cpp): one run
// of equal size as it is compared, the step that reads one chunk of a class, the reading of a
// few files side by side, and the buffers they share.
#pragma once

#include <oneapi/tbb/task_group.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/content_compare.h"
#include "platform/file_reader.h"
#include "platform/file_ring.h"
#include "support/crc32.h"

namespace twinfold {
namespace compare {

inline constexpr size_t kPage = 4096;
inline constexpr size_t kSlotAlignment = 64;
inline constexpr size_t kBufferGranule = 64 * 1024;

inline size_t AlignUp(size_t value, size_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

// Unread: a file the threads' rings did not settle, read the ordinary way.
enum class TRead : uint8_t { Ok, Failed, NoDescriptor, Stopped, Unread };

// Files read whole through a thread's ring in one submission (platform/file_ring.h).
inline constexpr size_t kRingGroup = 64;

// Classes of a run in one array: the members of class k are Members[Starts[k], Starts[k + 1]).
struct TClasses {
    std::vector<uint32_t> Members;
    std::vector<uint32_t> Starts{0};
    size_t Count() const { return Starts.size() - 1; }
};

// Buffers of the calling worker's own, for one piece at a time: which 0 for a file's piece,
// 1 for the primary's piece beside it, 2 for the files of a ring's submission.
inline char* WorkerBuffer(size_t size, int which = 0) {
    thread_local std::unique_ptr<char[]> buffers[3];
    thread_local size_t capacities[3] = {0, 0, 0};
    if (capacities[which] < size) {
        buffers[which].reset(new char[size]);
        capacities[which] = size;
    }
    return buffers[which].get();
}

// One file of the run while it is compared. Only the task that reads the file touches it.
// Small: a run may have a million of them.
struct TCandidate {
    TFileReader reader;
    uint32_t crc = 0;        // of the content read so far
    bool opened = false;     // once; a file without a recorded identity is the one opened then
    bool kept = false;       // open between chunks, on a place of the budget
    bool readOn = false;     // read-ahead advised for reading on
    bool unchecked = false;  // kept from a ring's first read, its status not compared yet
    bool announced = false;
};

// The first file of a subclass in the making, and its chunk of the step.
struct THead {
    size_t member = 0;
    size_t subclass = 0;
    uint32_t crc = 0;
    const char* data = nullptr;  // null: not kept, read again when needed
    std::unique_ptr<char[]> copy;
    size_t nextSameCrc = SIZE_MAX;
};

}  // namespace compare

// Buffers of steps, reused: a fresh large allocation is mapped and zeroed page by page, and
// unmapping it stops every core that ran the program. Up to keep bytes of large buffers are
// kept.
class TContentComparer::TBufferPool {
public:
    explicit TBufferPool(size_t keep) : keep_(keep) {}

    class TLease {
    public:
        TLease(TBufferPool& pool, size_t size) : pool_(pool) { pool.Take(size, data_, size_); }
        ~TLease() { pool_.Give(std::move(data_), size_); }
        TLease(const TLease&) = delete;
        TLease& operator=(const TLease&) = delete;
        char* get() const { return data_.get(); }

    private:
        TBufferPool& pool_;
        std::unique_ptr<char[]> data_;
        size_t size_ = 0;
    };

private:
    struct TFree {
        std::unique_ptr<char[]> data;
        size_t size;
    };
    void Take(size_t size, std::unique_ptr<char[]>& data, size_t& taken);
    void Give(std::unique_ptr<char[]> data, size_t size);

    const size_t keep_;
    std::mutex mutex_;
    std::vector<TFree> free_;
    size_t freeBytes_ = 0;
};

// One call of FindIdentical: the files of a run, the classes that are followed as tasks, and
// the sets found.
class TContentComparer::TRun {
public:
    TRun(TContentComparer& owner, size_t count, const TCandidateSource& fileOf, int64_t size,
         const std::function<void(size_t)>& firstRead)
        : owner_(owner), fileOf_(fileOf), firstRead_(firstRead), size_(size), candidates_(count) {}

    std::vector<TIdenticalSet> Compare();
    // The files that could not be opened or read, each once.
    std::vector<TUnreadMember> TakeUnread();

    const TReadSizes& Sizes() const { return owner_.sizes_; }
    TBufferPool& Buffers() const { return *owner_.buffers_; }
    TOpenFileBudget& Budget() const { return *owner_.budget_; }
    int64_t Size() const { return size_; }
    uint32_t Crc(size_t member) const { return candidates_[member].crc; }
    void SetCrc(size_t member, uint32_t crc) { candidates_[member].crc = crc; }
    void AddToCrc(size_t member, const char* chunk, size_t length) {
        candidates_[member].crc = FastCrc32(candidates_[member].crc, chunk, length);
    }
    bool Stopped() const { return stopped_.load(std::memory_order_relaxed); }

    // The three parts of reading a file's chunk [offset, offset + length). Prepare opens the
    // file when it is not open (announcing its first read). ReadRange reads a piece of the
    // chunk into `into`; for the piece that ends the file it asks for one byte more, which
    // must not come (`into` has room for it). Finish closes the file unless it is kept for
    // the next chunk. Prepare is the stop check before each file's read of a step (it halts
    // there while the search is paused); both give Stopped after a stop request.
    compare::TRead Prepare(size_t member, int64_t offset, size_t length);
    compare::TRead ReadRange(size_t member, int64_t offset, size_t length, char* into,
                             bool counted = true);
    void Finish(size_t member, bool failed, bool last);
    // Whether a step of [offset, offset + length) reads its files through the threads' rings:
    // the first read, of whole files or of a chunk of one piece, of a comparison that leaves
    // the check of what it opened to the look afterwards, where the process has rings. A file
    // read whole is checked by the look (the ordinary opening reads no status there either); a
    // file that goes on is kept open where the ring opened it, budget allowing, or opened again
    // for its next chunk, and checked then either way.
    bool ReadsThroughRing(int64_t offset, size_t length) const;
    // What Prepare does before opening a file: the stop check and the first read's
    // announcement.
    compare::TRead BeginRead(size_t member);
    // The file as a ring reads it; false for one opened otherwise (by its path, or to learn
    // its identity), which is read the ordinary way.
    bool RingFileOf(size_t member, TRingFile& file) const;
    // What a ring's read of a whole file of length bytes gave: Ok, Failed for a file that grew,
    // or Unread where the ordinary path has more to do (follow a link, read what the ring
    // gave up on, see a file that shrank or a FIFO fail as it does there, try again what a
    // busy file system failed, and say why a file cannot be read).
    compare::TRead RingOutcome(int64_t result, size_t length);
    // A file that a ring's first read left open (on a place of the budget taken for it) kept
    // for its next chunk: Prepare compares its status with the recorded one then, as an
    // opening for that chunk does.
    void KeepRingFile(size_t member, int fd);
    void CloseFile(size_t member);
    // Closes the files of members, through the worker's ring where it has one: after a first
    // chunk most of them are files kept open that end there.
    void CloseAll(const std::vector<size_t>& members);

private:
    // Files equal over [0, Offset) (Offset is the size: equal to the end).
    struct TClassFrom {
        int64_t Offset;
        std::vector<size_t> Members;
    };

    // A class: files equal over [0, offset). read: whether a step has been taken (an empty
    // file is complete at offset 0 only after its one read). sieved: the class came of a
    // sieve (TStep::Sieve), and is not sieved again.
    void Follow(std::vector<size_t> members, int64_t offset, bool read, bool sieved);
    // Reads the class's files from offset to their end side by side (compare_lockstep.cpp):
    // the classes of two or more files that come of it, with their CRCs set; none after a stop;
    // nothing (and nothing read) when not all files can be open at once.
    std::optional<std::vector<TClassFrom>> ReadSideBySide(const std::vector<size_t>& members,
                                                          int64_t offset);
    bool SideBySide(size_t members, int64_t offset) const;
    size_t SideBySidePiece(size_t members) const;
    size_t ChunkLength(int64_t offset, size_t members) const;
    compare::TRead OpenCandidate(size_t member, int64_t offset, size_t length);
    bool IsExpected(size_t member, const TCandidateFile& file, const TFileStatus& opened);
    // Records why a file is left out of every set for good; gives Failed.
    compare::TRead Unreadable(size_t member, int error);
    bool Stopping();

    TContentComparer& owner_;
    const TCandidateSource& fileOf_;
    const std::function<void(size_t)>& firstRead_;
    const int64_t size_;
    std::vector<compare::TCandidate> candidates_;
    // What the files without a recorded identity were at their first opening (by index; made
    // for the first of them).
    std::unique_ptr<TFileStatus[]> firstOpenings_;
    std::once_flag firstOpeningsMade_;
    std::atomic<bool> stopped_{false};
    tbb::task_group tasks_;
    std::mutex foundMutex_;
    std::vector<TIdenticalSet> found_;
    std::vector<TUnreadMember> unread_;  // guarded by foundMutex_
};

// One step of a class: reads the chunk [offset, offset + length) of every member and splits
// the members into subclasses of equal chunks, each in ascending order, ordered by their
// first members; files that could not be read are closed and left out. The chunk of every
// file is compared with that of the batch's first file (the primary) as it is read, piece by
// piece in a buffer of the worker's own, and kept only when it differs: in the common case,
// all still equal, a step costs one read of each byte and one comparison.
class TContentComparer::TStep {
public:
    TStep(TRun& run, const std::vector<size_t>& members, int64_t offset, size_t length);
    std::vector<std::vector<size_t>> Split();
    // How many batches the step's memory takes the class in.
    size_t Batches() const { return (members_.size() + batchSize_ - 1) / batchSize_; }
    // The files read once without keeping their chunks, by the CRC of this chunk: the classes
    // of two or more files of equal CRC (each ascending, ordered by their first members), to be
    // read again; files of a CRC of their own and files that could not be read are closed.
    compare::TClasses Sieve();

private:
    struct TBatch;
    struct TMemberRead {
        compare::TRead status = compare::TRead::Failed;
        bool matchesPrimary = false;  // equal to the primary's chunk
        bool inSlot = false;          // the whole chunk lies in the file's slot
    };

    size_t Pieces() const { return (length_ + piece_ - 1) / piece_ + (length_ == 0); }
    size_t PieceLength(size_t p) const { return std::min(piece_, length_ - p * piece_); }
    template <class TBody>
    void ForEach(size_t first, size_t end, size_t bytesEach, const TBody& body) const;
    compare::TRead ReadWhole(size_t member, char* slot, uint32_t& chunkCrc);
    template <class TFallback>
    void ReadGroupThroughRing(size_t first, size_t end, char* slots, compare::TRead* results,
                              bool keep, const TFallback& readOrdinarily);
    void ReadBatchThroughRing(const TBatch& batch);
    const compare::THead* MatchWithPrimary(const TBatch& batch, compare::THead& chosen);
    const compare::THead* ChoosePrimary(const TBatch& batch, size_t& first, compare::THead& chosen);
    void ReadOthers(const TBatch& batch, size_t first, const compare::THead& primary);
    TMemberRead ReadAndCheck(const TBatch& batch, size_t i, const compare::THead& primary);
    void ReadPieces(const TBatch& batch, size_t first, const compare::THead& primary);
    void RetryWithoutDescriptor(const TBatch& batch, size_t first, const compare::THead* primary);
    void MakeRoom(int& waits);
    void CompleteDiffering(const TBatch& batch, const compare::THead* primary);
    void Sort(const TBatch& batch);
    bool JoinsHead(size_t member, const char* chunk, size_t& subclass);
    const char* HeadChunk(size_t head);
    void KeepHeadChunks(const TBatch& batch);

    TRun& run_;
    const std::vector<size_t>& members_;
    const int64_t offset_;
    const size_t length_;
    const bool last_;  // the chunk ends the files
    const bool throughRing_;
    const size_t piece_;  // read by one task at a time
    const size_t stride_;
    const size_t batchSize_;
    const uint32_t crcBefore_;  // the class's CRC: the members are equal so far
    std::vector<compare::THead> heads_;
    std::unordered_map<uint32_t, size_t> lastHeadWithCrc_;
    std::vector<std::vector<size_t>> subclasses_;
    // ReadPieces: from which file of the batch on, and what each (file, piece) gave.
    size_t piecesFirst_ = 0;
    std::vector<uint8_t> pieceResults_;
    std::unique_ptr<char[]> scratch_;  // a head's chunk read again
    size_t scratchHead_ = SIZE_MAX;
    size_t keptBytes_ = 0;
    bool closedOwn_ = false;  // MakeRoom closed the class's kept files
    uint64_t seen_ = 0;       // the budget's closings before the last retried opening
    int headWaits_ = 0;
};

}  // namespace twinfold
