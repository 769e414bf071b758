// SPDX-License-Identifier: MIT
// A run is compared as classes of files that are equal so far. Each step of a class reads the
// next chunk of all its files (on several workers when the step is large), checks each
// against the class's first file as it comes in, and sorts the rest by their running CRC,
// which memcmp confirms. A file that matches no other is dropped at once; classes that split
// go on as tasks of their own.
#include "engine/content_compare.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_group.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <unordered_map>

#include "platform/file_reader.h"
#include "platform/task_arena.h"
#include "support/crc32.h"

namespace twinfold {
namespace {

constexpr size_t kPage = 4096;
constexpr size_t kSlotAlignment = 64;
// A file that finds no descriptor free waits for one this long at a time, this many times.
constexpr auto kDescriptorWait = std::chrono::milliseconds(100);
constexpr int kDescriptorWaits = 100;
// A batch of at least this many files reads its first file alone, so that the others can
// be checked against it as they come in; a smaller one reads all at once.
constexpr size_t kFirstReadAlone = 8;
// Step buffers kept for reuse by a comparer.
constexpr size_t kPooledBytes = 64 * 1024 * 1024;

size_t AlignUp(size_t value, size_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

enum class TRead { Ok, Failed, NoDescriptor, Stopped };

// One file of the run while it is compared.
struct TCandidate {
    TFileReader reader;
    // The file this index stands for: the recorded one, or the one of the first opening.
    uint64_t device = 0, inode = 0;
    FILETIME lastWrite;
    bool opened = false;
    uint32_t crc = 0;     // of the content read so far
    bool kept = false;    // open between chunks, on a place of the budget
    bool readOn = false;  // read-ahead advised for reading on
    bool announced = false;
};

// What one file's read of a step gave.
struct TMemberRead {
    TRead status = TRead::Failed;
    bool matchesPrimary = false;  // equal to the chunk of the step's first head
    bool crcLater = false;        // the file's CRC does not count this chunk yet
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

}  // namespace

// Buffers of steps, reused: a fresh large allocation is mapped and zeroed page by page.
class TContentComparer::TBufferPool {
public:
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

    void Take(size_t size, std::unique_ptr<char[]>& data, size_t& taken) {
        {
            std::lock_guard lock(mutex_);
            auto best = free_.end();
            for (auto it = free_.begin(); it != free_.end(); ++it) {
                if (it->size >= size && (best == free_.end() || it->size < best->size)) best = it;
            }
            if (best != free_.end()) {
                data = std::move(best->data);
                taken = best->size;
                freeBytes_ -= taken;
                free_.erase(best);
                return;
            }
        }
        taken = AlignUp(size, 64 * 1024);
        data.reset(new char[taken]);
    }

    void Give(std::unique_ptr<char[]> data, size_t size) {
        std::lock_guard lock(mutex_);
        if (freeBytes_ + size > kPooledBytes) return;
        freeBytes_ += size;
        free_.push_back(TFree{std::move(data), size});
    }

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

    const TReadSizes& Sizes() const { return owner_.sizes_; }
    TBufferPool& Buffers() const { return *owner_.buffers_; }
    TOpenFileBudget& Budget() const { return *owner_.budget_; }
    uint32_t Crc(size_t member) const { return candidates_[member].crc; }
    void SetCrc(size_t member, uint32_t crc) { candidates_[member].crc = crc; }
    void AddToCrc(size_t member, const char* chunk, size_t length) {
        candidates_[member].crc = FastCrc32(candidates_[member].crc, chunk, length);
    }
    bool Stopped() const { return stopped_.load(std::memory_order_relaxed); }

    // Reads a file's chunk into slot and checks it against primary's chunk; a file equal to
    // it takes its CRC, another adds the chunk to its own (unless crcLater: the caller does).
    TMemberRead ReadMember(size_t member, int64_t offset, size_t length, char* slot,
                           const THead* primary, bool crcLater = false);
    // Reads a file's chunk into slot (length + 1 bytes of room); the last chunk also checks
    // that the file has no byte more.
    TRead ReadChunk(size_t member, int64_t offset, size_t length, char* slot);
    void CloseFile(size_t member);
    void CloseAll(const std::vector<size_t>& members) {
        for (size_t m : members) CloseFile(m);
    }

private:
    // A class: files equal over [0, offset). read: whether a step has been taken (an empty
    // file is complete at offset 0 only after its one read).
    void Follow(std::vector<size_t> members, int64_t offset, bool read);
    size_t ChunkLength(int64_t offset, size_t members) const;
    TRead OpenCandidate(size_t member, int64_t offset, size_t length);
    bool Stopping();

    TContentComparer& owner_;
    const TCandidateSource& fileOf_;
    const std::function<void(size_t)>& firstRead_;
    const int64_t size_;
    std::vector<TCandidate> candidates_;
    std::atomic<bool> stopped_{false};
    tbb::task_group tasks_;
    std::mutex foundMutex_;
    std::vector<TIdenticalSet> found_;
};

namespace {

// The members of one batch of a step, each with a slot of the step's buffer.
struct TBatch {
    const std::vector<size_t>& members;
    size_t begin, end;  // members[begin, end)
    char* slots;
    size_t stride;
    std::vector<TMemberRead>& reads;  // reads[i - begin]

    char* Slot(size_t i) const { return slots + (i - begin) * stride; }
    TMemberRead& Read(size_t i) const { return reads[i - begin]; }
    bool Holds(const char* data) const {
        return data >= slots && data < slots + (end - begin) * stride;
    }
};

}  // namespace

// One step of a class: reads the chunk [offset, offset + length) of every member and splits
// the members into subclasses of equal chunks, each in ascending order, ordered by their
// first members. Files that could not be read are closed and left out.
class TContentComparer::TStep {
public:
    TStep(TRun& run, const std::vector<size_t>& members, int64_t offset, size_t length);
    std::vector<std::vector<size_t>> Split();

private:
    template <class TBody>
    void ForEach(size_t first, size_t end, const TBody& body) const;
    void CheckAgainstFirst(const TBatch& batch);
    void ReadOne(const TBatch& batch, size_t i, const THead* primary);
    void RetryWithoutDescriptor(const TBatch& batch, size_t first, size_t end,
                                const THead* primary);
    void MakeRoom(int& waits);
    void Sort(const TBatch& batch);
    bool JoinsHead(size_t member, const char* chunk, size_t& subclass);
    const char* HeadChunk(size_t head);
    void KeepHeadChunks(const TBatch& batch);

    TRun& run_;
    const std::vector<size_t>& members_;
    const int64_t offset_;
    const size_t length_;
    const size_t stride_;
    const uint32_t crcBefore_;  // the class's CRC: the members are equal so far
    std::vector<THead> heads_;
    std::unordered_map<uint32_t, size_t> lastHeadWithCrc_;
    std::vector<std::vector<size_t>> subclasses_;
    std::unique_ptr<char[]> scratch_;  // a head's chunk read again
    size_t scratchHead_ = SIZE_MAX;
    size_t keptBytes_ = 0;
    bool checkAfter_ = false;  // the batch is read all at once and checked afterwards
    bool closedOwn_ = false;   // MakeRoom closed the class's kept files
    uint64_t seen_ = 0;        // the budget's closings before the last retried opening
    int headWaits_ = 0;
};

// ---- the steps of a class ------------------------------------------------------------------

TContentComparer::TStep::TStep(TRun& run, const std::vector<size_t>& members, int64_t offset,
                               size_t length)
    : run_(run),
      members_(members),
      offset_(offset),
      length_(length),
      stride_(AlignUp(length + 1, kSlotAlignment)),
      crcBefore_(run.Crc(members.front())) {}

std::vector<std::vector<size_t>> TContentComparer::TStep::Split() {
    const size_t batchSize =
        std::clamp<size_t>(run_.Sizes().StepMemory / stride_, 1, members_.size());
    TBufferPool::TLease buffer(run_.Buffers(), batchSize * stride_);
    std::vector<TMemberRead> reads(batchSize);
    for (size_t begin = 0; begin < members_.size(); begin += batchSize) {
        const TBatch batch{members_,     begin,   std::min(members_.size(), begin + batchSize),
                           buffer.get(), stride_, reads};
        // Each file is checked against the class's first one as it comes in, which in the
        // common case (all still equal) is the only comparison the step needs. A batch of a
        // few files reads its first one together with the others, and checks after.
        const THead* primary = heads_.empty() ? nullptr : &heads_.front();
        THead first;
        size_t rest = begin;
        if (primary == nullptr && batch.end - begin >= kFirstReadAlone) {
            batch.Read(begin) =
                run_.ReadMember(members_[begin], offset_, length_, batch.Slot(begin), nullptr);
            RetryWithoutDescriptor(batch, begin, begin + 1, nullptr);
            rest = begin + 1;
            if (batch.Read(begin).status == TRead::Ok) {
                first.crc = run_.Crc(members_[begin]);
                first.data = batch.Slot(begin);
                primary = &first;
            }
        }
        checkAfter_ = rest == begin && heads_.empty();
        ForEach(rest, batch.end, [&](size_t i) { ReadOne(batch, i, primary); });
        RetryWithoutDescriptor(batch, rest, batch.end, primary);
        if (run_.Stopped()) return {};
        if (checkAfter_) CheckAgainstFirst(batch);
        Sort(batch);
        if (batch.end < members_.size()) KeepHeadChunks(batch);
    }
    return std::move(subclasses_);
}

// Runs body(i) for every i in [first, end), on several workers when the step is large.
template <class TBody>
void TContentComparer::TStep::ForEach(size_t first, size_t end, const TBody& body) const {
    const size_t count = end > first ? end - first : 0;
    // Opening a file costs about as much as reading a page of it.
    const size_t cost = std::max(length_, kPage);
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

// The batch's files against its first one, once all are read: equal ones take its CRC, the
// others add their chunk to their own.
void TContentComparer::TStep::CheckAgainstFirst(const TBatch& batch) {
    const bool firstRead = batch.Read(batch.begin).status == TRead::Ok;
    const uint32_t crc = run_.Crc(batch.members[batch.begin]);
    const char* data = batch.Slot(batch.begin);
    ForEach(batch.begin + 1, batch.end, [&](size_t i) {
        TMemberRead& read = batch.Read(i);
        if (read.status != TRead::Ok) return;
        const size_t m = batch.members[i];
        read.matchesPrimary = firstRead && std::memcmp(batch.Slot(i), data, length_) == 0;
        if (read.matchesPrimary) {
            run_.SetCrc(m, crc);
        } else {
            run_.AddToCrc(m, batch.Slot(i), length_);
        }
        read.crcLater = false;
    });
}

// Reads the batch's file i; in a batch checked after reading, every file but the first leaves
// its CRC to the check.
void TContentComparer::TStep::ReadOne(const TBatch& batch, size_t i, const THead* primary) {
    batch.Read(i) = run_.ReadMember(batch.members[i], offset_, length_, batch.Slot(i), primary,
                                    checkAfter_ && i != batch.begin);
}

// Files that found no descriptor free (EMFILE, ENFILE) are read again one by one, after
// MakeRoom: an EMFILE never takes a file out of its class.
void TContentComparer::TStep::RetryWithoutDescriptor(const TBatch& batch, size_t first, size_t end,
                                                     const THead* primary) {
    for (size_t i = first; i < end; ++i) {
        for (int waits = 0; batch.Read(i).status == TRead::NoDescriptor && !run_.Stopped();) {
            MakeRoom(waits);
            ReadOne(batch, i, primary);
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
    TRead read;
    while ((read = run_.ReadChunk(head.member, offset_, length_, scratch_.get())) ==
           TRead::NoDescriptor) {
        MakeRoom(headWaits_);
    }
    if (read != TRead::Ok || FastCrc32(crcBefore_, scratch_.get(), length_) != head.crc) {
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

// ---- the run -------------------------------------------------------------------------------

std::vector<TIdenticalSet> TContentComparer::TRun::Compare() {
    std::vector<size_t> all(candidates_.size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = i;
    tasks_.run([this, all = std::move(all)] { Follow(all, 0, false); });
    tasks_.wait();
    if (Stopped()) return {};
    std::sort(found_.begin(), found_.end(), [](const TIdenticalSet& a, const TIdenticalSet& b) {
        return a.Members.front() < b.Members.front();
    });
    return std::move(found_);
}

void TContentComparer::TRun::Follow(std::vector<size_t> members, int64_t offset, bool read) {
    for (;;) {
        if (Stopped() || members.size() < 2) {
            CloseAll(members);
            return;
        }
        if (offset == size_ && read) {
            CloseAll(members);
            const uint32_t crc = candidates_[members.front()].crc;
            std::lock_guard lock(foundMutex_);
            found_.push_back(TIdenticalSet{std::move(members), crc});
            return;
        }
        const size_t length = ChunkLength(offset, members.size());
        std::vector<std::vector<size_t>> subclasses = TStep(*this, members, offset, length).Split();
        if (Stopped()) {
            CloseAll(members);
            return;
        }
        offset += int64_t(length);
        read = true;
        std::erase_if(subclasses, [&](const std::vector<size_t>& sub) {
            if (sub.size() < 2) CloseAll(sub);
            return sub.size() < 2;
        });
        if (subclasses.size() == 1 && offset != size_) {
            members = std::move(subclasses.front());
            continue;
        }
        // Classes that go on as tasks of their own hold no descriptors while they wait for a
        // worker; they open their files again.
        for (std::vector<size_t>& sub : subclasses) {
            if (offset != size_) CloseAll(sub);
            tasks_.run([this, sub = std::move(sub), offset] { Follow(sub, offset, true); });
        }
        return;
    }
}

// The first read is small; later chunks double with the offset, up to the largest chunk and
// to the class's share of the step memory.
size_t TContentComparer::TRun::ChunkLength(int64_t offset, size_t members) const {
    const TReadSizes& sizes = Sizes();
    size_t length =
        offset == 0 ? sizes.Probe : size_t(std::min<int64_t>(int64_t(sizes.LargestChunk), offset));
    const size_t share =
        std::max(kPage, sizes.StepMemory / std::max<size_t>(members, 1) / kPage * kPage);
    length = std::max<size_t>(std::min(length, share), 1);
    return size_t(std::min<int64_t>(size_ - offset, int64_t(length)));
}

bool TContentComparer::TRun::Stopping() {
    if (!Stopped() && owner_.stop_ && owner_.stop_()) {
        stopped_.store(true, std::memory_order_relaxed);
    }
    return Stopped();
}

TMemberRead TContentComparer::TRun::ReadMember(size_t member, int64_t offset, size_t length,
                                               char* slot, const THead* primary, bool crcLater) {
    TMemberRead read;
    if (Stopping()) {
        read.status = TRead::Stopped;
        return read;
    }
    TCandidate& c = candidates_[member];
    if (!c.announced) {
        c.announced = true;
        if (firstRead_) firstRead_(member);
    }
    read.status = ReadChunk(member, offset, length, slot);
    if (read.status != TRead::Ok) return read;
    // Equal bytes have an equal CRC: a file equal to the primary is spared a pass over its
    // chunk.
    read.matchesPrimary = primary != nullptr && std::memcmp(slot, primary->data, length) == 0;
    if (read.matchesPrimary) {
        c.crc = primary->crc;
    } else if (crcLater) {
        read.crcLater = true;
    } else {
        c.crc = FastCrc32(c.crc, slot, length);
    }
    return read;
}

TRead TContentComparer::TRun::ReadChunk(size_t member, int64_t offset, size_t length, char* slot) {
    TCandidate& c = candidates_[member];
    const bool last = offset + int64_t(length) == size_;
    if (!c.reader.IsOpen()) {
        const TRead opened = OpenCandidate(member, offset, length);
        if (opened != TRead::Ok) return opened;
    } else if (offset > 0 && !c.readOn) {
        c.reader.Advise(TFileReader::TAccess::Sequential);
        c.readOn = true;
    }
    int64_t got = 0;
    if (c.reader.IsHole(offset, length)) {
        // Holes of sparse files read as zeros; filling them here spares the page cache.
        std::memset(slot, 0, length);
        got = int64_t(length);
        if (last && c.reader.ReadAt(slot + length, 1, size_) != 0) got = -1;
    } else {
        got = c.reader.ReadAt(slot, length + (last ? 1 : 0), offset);
    }
    if (got > 0 && owner_.bytesRead_ != nullptr) {
        owner_.bytesRead_->fetch_add(uint64_t(std::min<int64_t>(got, int64_t(length))));
    }
    if (last || !c.kept || got != int64_t(length)) CloseFile(member);
    return got == int64_t(length) ? TRead::Ok : TRead::Failed;
}

// Opens a file for its next chunk. It must be the file recorded (or, when the walk recorded no
// identity, the one opened for the first chunk), with its time and the run's size: a file
// replaced or written to since is no duplicate of anything.
TRead TContentComparer::TRun::OpenCandidate(size_t member, int64_t offset, size_t length) {
    TCandidate& c = candidates_[member];
    const TCandidateFile file = fileOf_(member);
    const int error = c.reader.Open(file.Path);
    if (error == EMFILE || error == ENFILE) return TRead::NoDescriptor;
    if (error != 0) return TRead::Failed;
    if (!c.opened) {
        c.opened = true;
        const bool recorded = file.Inode != 0;
        c.device = recorded ? file.Device : c.reader.Device();
        c.inode = recorded ? file.Inode : c.reader.Inode();
        c.lastWrite = recorded ? file.LastWrite : c.reader.LastWriteAtOpen();
    }
    if (c.reader.Device() != c.device || c.reader.Inode() != c.inode ||
        !(c.reader.LastWriteAtOpen() == c.lastWrite) || c.reader.SizeAtOpen() != size_) {
        c.reader.Close();
        Budget().Closed();
        return TRead::Failed;
    }
    const bool last = offset + int64_t(length) == size_;
    if (offset > 0) {
        c.reader.Advise(TFileReader::TAccess::Sequential);
        c.readOn = true;
    } else if (!last) {
        c.reader.Advise(TFileReader::TAccess::Random);
    }
    if (!last && Budget().TryKeep()) c.kept = true;
    return TRead::Ok;
}

void TContentComparer::TRun::CloseFile(size_t member) {
    TCandidate& c = candidates_[member];
    if (!c.reader.IsOpen()) return;
    c.reader.Close();
    if (c.kept) {
        c.kept = false;
        Budget().Release();
    }
    Budget().Closed();
}

// ---- the comparer --------------------------------------------------------------------------

TContentComparer::TContentComparer(std::function<bool()> stop, std::atomic<uint64_t>* bytesRead,
                                   TOpenFileBudget* budget, TReadSizes sizes)
    : stop_(std::move(stop)),
      bytesRead_(bytesRead),
      ownBudget_(budget == nullptr ? std::make_unique<TOpenFileBudget>(
                                         TOpenFileBudget::FromLimit(UsableProcessorCount()))
                                   : nullptr),
      budget_(budget == nullptr ? ownBudget_.get() : budget),
      sizes_(sizes),
      buffers_(std::make_unique<TBufferPool>()) {}

TContentComparer::~TContentComparer() = default;

std::vector<TIdenticalSet> TContentComparer::FindIdentical(
    size_t count, const TCandidateSource& fileOf, int64_t size,
    const std::function<void(size_t)>& firstRead) {
    if (count < 2 || size < 0) return {};
    TRun run(*this, count, fileOf, size, firstRead);
    std::vector<TIdenticalSet> found;
    ProgramArena().execute([&] { found = run.Compare(); });
    return found;
}

// ---- after the comparison ------------------------------------------------------------------

namespace {

bool StillAsCompared(const TCandidateFile& file, int64_t size) {
    struct stat st;
    if (stat(file.Path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != size) {
        return false;
    }
    return file.Inode == 0 ||
           (uint64_t(st.st_dev) == file.Device && uint64_t(st.st_ino) == file.Inode &&
            FileTimeFromTimespec(st.st_mtim) == file.LastWrite);
}

}  // namespace

void DropChangedMembers(std::vector<TIdenticalSet>& sets, const TCandidateSource& fileOf,
                        int64_t size) {
    for (TIdenticalSet& set : sets) {
        std::erase_if(set.Members, [&](size_t m) { return !StillAsCompared(fileOf(m), size); });
    }
    std::erase_if(sets, [](const TIdenticalSet& set) { return set.Members.size() < 2; });
}

}  // namespace twinfold
