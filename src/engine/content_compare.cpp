// SPDX-License-Identifier: MIT
// A run is compared as classes of files that are equal so far; each step of a class reads the
// next chunk of all its files (compare_step.cpp). A file that matches no other is dropped at
// once; classes that split go on as tasks of their own. The search looks at every member of a
// set once more when the run is done (DropChangedMembers, StillAsCompared).
#include "engine/content_compare.h"

#include <limits.h>
#include <oneapi/tbb/parallel_for.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "engine/compare_run.h"
#include "platform/task_arena.h"
#include "platform/transient_error.h"

namespace twinfold {

using compare::AlignUp;
using compare::kBufferGranule;
using compare::kPage;

namespace {

// From the size on that the allocator maps on its own (platform/memory_tuning.h).
constexpr size_t kPooledAtLeast = 256 * 1024;

}  // namespace
using compare::TCandidate;
using compare::TRead;

// ---- buffers -------------------------------------------------------------------------------

void TContentComparer::TBufferPool::Take(size_t size, std::unique_ptr<char[]>& data,
                                         size_t& taken) {
    {
        std::lock_guard lock(mutex_);
        auto best = free_.end();
        for (auto it = free_.begin(); it != free_.end(); ++it) {
            if (it->size >= size && (best == free_.end() || it->size < best->size)) best = it;
        }
        // A small step takes a fresh small buffer rather than a large one.
        if (best != free_.end() && best->size <= 4 * size + kBufferGranule) {
            data = std::move(best->data);
            taken = best->size;
            freeBytes_ -= taken;
            free_.erase(best);
            return;
        }
    }
    taken = AlignUp(size, kBufferGranule);
    data.reset(new char[taken]);
}

void TContentComparer::TBufferPool::Give(std::unique_ptr<char[]> data, size_t size) {
    // Small buffers come back from malloc cheaply; keeping them would only pile them up.
    if (size < kPooledAtLeast) return;
    std::lock_guard lock(mutex_);
    if (freeBytes_ + size > keep_) return;
    freeBytes_ += size;
    free_.push_back(TFree{std::move(data), size});
}

// ---- the run -------------------------------------------------------------------------------

std::vector<TIdenticalSet> TContentComparer::TRun::Compare() {
    std::vector<size_t> all(candidates_.size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = i;
    tasks_.run([this, all = std::move(all)] { Follow(all, 0, false, false); });
    tasks_.wait();
    if (Stopped()) return {};
    std::sort(unread_.begin(), unread_.end(),
              [](const TUnreadMember& a, const TUnreadMember& b) { return a.Index < b.Index; });
    unread_.erase(std::unique(unread_.begin(), unread_.end(),
                              [](const TUnreadMember& a, const TUnreadMember& b) {
                                  return a.Index == b.Index;
                              }),
                  unread_.end());
    std::sort(found_.begin(), found_.end(), [](const TIdenticalSet& a, const TIdenticalSet& b) {
        return a.Members.front() < b.Members.front();
    });
    return std::move(found_);
}

std::vector<TUnreadMember> TContentComparer::TRun::TakeUnread() {
    std::lock_guard lock(foundMutex_);
    return std::move(unread_);
}

TRead TContentComparer::TRun::Unreadable(size_t member, int error) {
    std::lock_guard lock(foundMutex_);
    unread_.push_back(TUnreadMember{member, error});
    return TRead::Failed;
}

void TContentComparer::TRun::Follow(std::vector<size_t> members, int64_t offset, bool read,
                                    bool sieved) {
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
        std::optional<std::vector<TClassFrom>> classes;
        if (read && SideBySide(members.size(), offset)) classes = ReadSideBySide(members, offset);
        if (classes) {
            CloseAll(members);
            for (TClassFrom& c : *classes) {
                if (c.Offset == size_) {
                    const uint32_t crc = candidates_[c.Members.front()].crc;
                    std::lock_guard lock(foundMutex_);
                    found_.push_back(TIdenticalSet{std::move(c.Members), crc});
                } else {
                    tasks_.run([this, sub = std::move(c.Members), offset = c.Offset, sieved] {
                        Follow(sub, offset, true, sieved);
                    });
                }
            }
            return;
        }
        const size_t length = ChunkLength(offset, members.size());
        TStep step(*this, members, offset, length);
        if (!sieved && step.Batches() > 1) {
            // Too many files for one batch: sieved first, and each class of equal CRC goes on
            // at this offset, its files read again (never sieved again: a class that stays
            // large after a sieve is one of copies, mostly).
            const compare::TClasses classes = step.Sieve();
            tbb::parallel_for(size_t(0), classes.Count(), [&](size_t k) {
                Follow(std::vector<size_t>(classes.Members.begin() + classes.Starts[k],
                                           classes.Members.begin() + classes.Starts[k + 1]),
                       offset, read, true);
            });
            return;
        }
        std::vector<std::vector<size_t>> subclasses = step.Split();
        if (Stopped()) {
            CloseAll(members);
            return;
        }
        offset += int64_t(length);
        read = true;
        std::vector<size_t> alone;  // closed together
        std::erase_if(subclasses, [&](const std::vector<size_t>& sub) {
            if (sub.size() < 2) alone.insert(alone.end(), sub.begin(), sub.end());
            return sub.size() < 2;
        });
        CloseAll(alone);
        if (subclasses.size() == 1 && offset != size_) {
            members = std::move(subclasses.front());
            continue;
        }
        // Classes that go on as tasks of their own hold no descriptors while they wait for a
        // worker; they open their files again.
        for (std::vector<size_t>& sub : subclasses) {
            if (offset != size_) CloseAll(sub);
            tasks_.run([this, sub = std::move(sub), offset, sieved] {
                Follow(sub, offset, true, sieved);
            });
        }
        return;
    }
}

// Once a class's chunks have grown to four of its pieces, and more than a piece is left, the
// class is read to the end side by side: the chunks that grow keep small first reads for files
// that differ early (cheap on a cold cache); after that, steps would only make the workers
// wait for each other at every chunk.
bool TContentComparer::TRun::SideBySide(size_t members, int64_t offset) const {
    const int64_t piece = int64_t(SideBySidePiece(members));
    return offset >= 4 * piece && size_ - offset > piece;
}

// A piece of the files read side by side: the comparison's piece, or less for a class so large
// that its share of the step memory is less (a file that differs reads its piece again).
size_t TContentComparer::TRun::SideBySidePiece(size_t members) const {
    const TReadSizes& sizes = Sizes();
    const size_t share = sizes.StepMemory / std::max<size_t>(members, 1) / kPage * kPage;
    return std::clamp(share, std::min(kPage, sizes.Piece), std::max<size_t>(sizes.Piece, 1));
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

TRead TContentComparer::TRun::BeginRead(size_t member) {
    if (Stopping()) return TRead::Stopped;
    TCandidate& c = candidates_[member];
    if (!c.announced) {
        c.announced = true;
        if (firstRead_) firstRead_(member);
    }
    return TRead::Ok;
}

TRead TContentComparer::TRun::Prepare(size_t member, int64_t offset, size_t length) {
    if (BeginRead(member) == TRead::Stopped) return TRead::Stopped;
    TCandidate& c = candidates_[member];
    if (!c.reader.IsOpen()) return OpenCandidate(member, offset, length);
    if (c.unchecked) {
        // Kept open from the ring's first read, which read no status: it must be the file
        // recorded, as a file opened again for this chunk must.
        c.unchecked = false;
        const TCandidateFile file = fileOf_(member);
        TFileStatus status;
        if (const int error = c.reader.ReadStatus(status); error != 0) {
            CloseFile(member);
            return Unreadable(member, error);
        }
        if (!IsExpected(member, file, status)) {
            CloseFile(member);
            return TRead::Failed;
        }
    }
    if (offset > 0 && !c.readOn) {
        c.reader.Advise(TFileReader::TAccess::Sequential);
        c.readOn = true;
    }
    return TRead::Ok;
}

TRead TContentComparer::TRun::ReadRange(size_t member, int64_t offset, size_t length, char* into,
                                        bool counted) {
    if (Stopped()) return TRead::Stopped;
    const TCandidate& c = candidates_[member];
    const bool endsFile = offset + int64_t(length) == size_;
    int64_t got = 0;
    if (c.reader.IsHole(offset, length)) {
        // Holes of sparse files read as zeros; filling them here spares the page cache.
        std::memset(into, 0, length);
        got = int64_t(length);
        if (endsFile) {
            const int64_t beyond = c.reader.ReadAt(into + length, 1, size_);
            if (beyond < 0) return Unreadable(member, errno);
            got += beyond;  // a byte past the size: the file grew
        }
    } else {
        // At the end one byte more is asked for; the read that comes up short ends it.
        got = c.reader.ReadAt(into, length + (endsFile ? 1 : 0), offset, length);
        if (got >= 0 && got < int64_t(length) &&
            c.reader.CurrentSize() >= offset + int64_t(length)) {
            // The file still has its size: the end came early from the file system, not from
            // the file (a share under load); asked once more.
            const int64_t more =
                c.reader.ReadAt(into + got, size_t(int64_t(length) - got) + endsFile, offset + got,
                                size_t(int64_t(length) - got));
            got = more < 0 ? more : got + more;
            if (got >= 0 && got < int64_t(length) &&
                c.reader.CurrentSize() >= offset + int64_t(length))
                return Unreadable(member, ENODATA);
        }
    }
    if (got < 0) return Unreadable(member, errno);
    if (got > 0 && counted && owner_.bytesRead_ != nullptr) {
        owner_.bytesRead_->fetch_add(uint64_t(std::min<int64_t>(got, int64_t(length))));
    }
    return got == int64_t(length) ? TRead::Ok : TRead::Failed;
}

bool TContentComparer::TRun::ReadsThroughRing(int64_t offset, size_t length) const {
    return offset == 0 && (int64_t(length) == size_ || length <= Sizes().Piece) &&
           owner_.check_ == TOpeningCheck::LeftToTheLookAfterwards && owner_.throughRings_ &&
           FileRingAvailable();
}

// As OpenCandidate opens without status: relative to the folder, with the identity recorded.
bool TContentComparer::TRun::RingFileOf(size_t member, TRingFile& ring) const {
    const TCandidateFile file = fileOf_(member);
    if (file.FolderDescriptor < 0 || file.Inode == 0) return false;
    ring.FolderFd = file.FolderDescriptor;
    ring.Subpath = file.Subpath;
    ring.Name = file.Name;
    return true;
}

TRead TContentComparer::TRun::RingOutcome(int64_t result, size_t length) {
    if (result >= int64_t(length)) {
        if (result > 0 && owner_.bytesRead_ != nullptr) owner_.bytesRead_->fetch_add(length);
        return result == int64_t(length) ? TRead::Ok : TRead::Failed;  // Failed: it grew
    }
    // The ordinary opening follows a link that stands on the way, and makes a blocking read of
    // a regular file that the ring gave up on (a read that waited too long, or no regular file in
    // the file's place); it has descriptors of its own to run out of, tries again what failed
    // for a moment, and records why a file cannot be read. Failures are rare: each one costs
    // the ordinary read.
    return TRead::Unread;
}

void TContentComparer::TRun::Finish(size_t member, bool failed, bool last) {
    if (last || failed || !candidates_[member].kept) CloseFile(member);
}

// Opens a file for its next chunk. It must be the file recorded (or, when the walk recorded no
// identity, the one opened for the first chunk), with its time and the run's size: a file
// replaced or written to since is no duplicate of anything.
TRead TContentComparer::TRun::OpenCandidate(size_t member, int64_t offset, size_t length) {
    TCandidate& c = candidates_[member];
    const TCandidateFile file = fileOf_(member);
    const bool last = offset + int64_t(length) == size_;
    const bool relative = file.FolderDescriptor >= 0;
    // Read whole at once: the look afterwards tells whether it was the recorded file.
    const bool withStatus = !(relative && file.Inode != 0 && offset == 0 && last &&
                              owner_.check_ == TOpeningCheck::LeftToTheLookAfterwards);
    TFileStatus opened;
    auto open = [&] {
        return relative ? c.reader.OpenEntry(file.FolderDescriptor, file.Subpath, file.Name,
                                             withStatus, opened)
                        : c.reader.Open(file.Path, &opened);
    };
    int error = open();
    // The walk found the file a moment ago: a busy share may not find it at once.
    for (int attempt = 0; error == ENOENT && RetryAfterFailure(ENOENT, attempt, TRetry::Vanished);
         ++attempt)
        error = open();
    if (error == EMFILE || error == ENFILE) return TRead::NoDescriptor;
    if (error != 0) return Unreadable(member, error);
    if (opened.Size < 0) {
        c.opened = true;
        return TRead::Ok;
    }
    if (!IsExpected(member, file, opened)) {
        c.reader.Close();
        Budget().Closed();
        return TRead::Failed;
    }
    if (offset > 0) {
        c.reader.Advise(TFileReader::TAccess::Sequential);
        c.readOn = true;
    } else if (!last) {
        c.reader.Advise(TFileReader::TAccess::Random);
    }
    if (!last && Budget().TryKeep()) c.kept = true;
    return TRead::Ok;
}

// Whether an opened file is the one the index stands for: the recorded one, or the one of the
// first opening; with the run's size.
bool TContentComparer::TRun::IsExpected(size_t member, const TCandidateFile& file,
                                        const TFileStatus& opened) {
    TCandidate& c = candidates_[member];
    const bool first = !c.opened;
    c.opened = true;
    TFileStatus expected;
    if (file.Inode != 0) {
        expected = TFileStatus{size_, file.Device, file.Inode, file.LastWrite};
    } else {
        std::call_once(firstOpeningsMade_,
                       [this] { firstOpenings_.reset(new TFileStatus[candidates_.size()]); });
        if (first) firstOpenings_[member] = opened;
        expected = firstOpenings_[member];
        expected.Size = size_;
    }
    return opened.Device == expected.Device &&
           (opened.Inode == expected.Inode || (file.Inode != 0 && !file.StableInode)) &&
           opened.LastWrite == expected.LastWrite && opened.Size == expected.Size;
}

void TContentComparer::TRun::KeepRingFile(size_t member, int fd) {
    TCandidate& c = candidates_[member];
    c.reader.TakeOver(fd);
    c.kept = true;
    c.unchecked = true;
}

// Also gives back the place of a file kept that did not open (side by side keeps first).
void TContentComparer::TRun::CloseFile(size_t member) {
    TCandidate& c = candidates_[member];
    const bool open = c.reader.IsOpen();
    if (open) c.reader.Close();
    c.unchecked = false;
    if (c.kept) {
        c.kept = false;
        Budget().Release();
    }
    if (open) Budget().Closed();
}

void TContentComparer::TRun::CloseAll(const std::vector<size_t>& members) {
    int fds[64];
    size_t count = 0;
    auto closeAll = [&] {
        // A comparison too small for rings makes none for this either.
        if (count < 2 || !owner_.throughRings_ || !CloseThroughRing(fds, count)) {
            for (size_t k = 0; k < count; ++k) close(fds[k]);
        }
        for (size_t k = 0; k < count; ++k) Budget().Closed();
        count = 0;
    };
    for (size_t m : members) {
        TCandidate& c = candidates_[m];
        if (c.kept) {
            c.kept = false;
            Budget().Release();
        }
        if (!c.reader.IsOpen()) continue;
        c.unchecked = false;
        fds[count++] = c.reader.Release();
        if (count == std::size(fds)) closeAll();
    }
    closeAll();
}

// ---- the comparer --------------------------------------------------------------------------

TContentComparer::TContentComparer(std::function<bool()> stop, std::atomic<uint64_t>* bytesRead,
                                   TOpenFileBudget* budget, TReadSizes sizes, TOpeningCheck check)
    : stop_(std::move(stop)),
      bytesRead_(bytesRead),
      ownBudget_(budget == nullptr ? std::make_unique<TOpenFileBudget>(
                                         TOpenFileBudget::FromLimit(UsableProcessorCount()))
                                   : nullptr),
      budget_(budget == nullptr ? ownBudget_.get() : budget),
      sizes_(sizes),
      check_(check),
      buffers_(std::make_unique<TBufferPool>(2 * (sizes.StepMemory + kBufferGranule))) {}

TContentComparer::~TContentComparer() = default;

std::vector<TIdenticalSet> TContentComparer::FindIdentical(
    size_t count, const TCandidateSource& fileOf, int64_t size,
    const std::function<void(size_t)>& firstRead, std::vector<TUnreadMember>* unread) {
    if (count < 2 || size < 0) return {};
    TRun run(*this, count, fileOf, size, firstRead);
    std::vector<TIdenticalSet> found;
    // Isolated: a worker waiting for this run's tasks helps with them only, so that it does
    // not start other runs on top of this one, each holding its files and buffers.
    RunIsolated([&] { found = run.Compare(); });
    if (unread != nullptr && !run.Stopped()) *unread = run.TakeUnread();
    return found;
}

// ---- after the comparison ------------------------------------------------------------------

bool StillAsCompared(const TCandidateFile& file, int64_t size, int* error) {
    struct stat st;
    int looked = -1;
    errno = ENAMETOOLONG;
    // The file was read a moment ago: a busy share that does not find it at once is asked again.
    if (file.FolderDescriptor < 0) {
        looked = Retried([&] { return stat(file.Path.c_str(), &st); }, TRetry::Vanished);
    } else if (*file.Subpath == '\0') {
        looked = Retried([&] { return fstatat(file.FolderDescriptor, file.Name, &st, 0); },
                         TRetry::Vanished);
    } else if (char path[PATH_MAX]; JoinEntryPath(file.Subpath, file.Name, path, sizeof path)) {
        looked =
            Retried([&] { return fstatat(file.FolderDescriptor, path, &st, 0); }, TRetry::Vanished);
    }
    if (error != nullptr) *error = looked != 0 && errno != ENOENT ? errno : 0;
    if (looked != 0 || !S_ISREG(st.st_mode) || st.st_size != size) return false;
    return file.Inode == 0 || (uint64_t(st.st_dev) == file.Device &&
                               (uint64_t(st.st_ino) == file.Inode || !file.StableInode) &&
                               FileTimeFromTimespec(st.st_mtim) == file.LastWrite);
}

void DropChangedMembers(std::vector<TIdenticalSet>& sets, const TCandidateSource& fileOf,
                        int64_t size) {
    for (TIdenticalSet& set : sets) {
        std::erase_if(set.Members, [&](size_t m) { return !StillAsCompared(fileOf(m), size); });
    }
    std::erase_if(sets, [](const TIdenticalSet& set) { return set.Members.size() < 2; });
}

}  // namespace twinfold
