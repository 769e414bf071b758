// SPDX-License-Identifier: MIT
// Folders listed as tasks of the program's arena. Every folder (identity and the mount it is
// seen through) is listed once, by whichever thread claims it first; what it holds does not
// depend on the path that reached it, so the search thread can take any listing for the first
// occurrence in walk order.
#include "engine/folder_walk.h"

#include <fcntl.h>
#include <limits.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "engine/walk_entry_rule.h"
#include "platform/open_file_limit.h"
#include "platform/task_arena.h"
#include "platform/transient_error.h"

namespace twinfold {

namespace {

using TState = TWalkFolder::TState;

// Entries of a folder larger than this have their status read as several tasks.
constexpr size_t kParallelStatusMinimum = 2048;
constexpr size_t kStatusSlice = 512;
// The tasks look for a stop or a pause after this many entries.
constexpr size_t kStopCheckInterval = 512;
constexpr size_t kMaxDescriptorBudget = 4096;
constexpr size_t kParallelCloseMinimum = 256;
// A folder that finds no descriptor free when its tasks are done waits this long at a time,
// this many times, before it counts as not listed.
constexpr auto kDescriptorWait = std::chrono::milliseconds(20);
constexpr int kDescriptorWaits = 100;

// A quarter of the descriptors: the rest serves the tasks' own short opens and the rest of
// the program.
size_t BudgetFromLimit() { return std::min(kMaxDescriptorBudget, OpenFileLimit() / 4); }

// Folders held for the comparison: half of what the walk's own budget and a reserve leave of
// the planned descriptors; the other half is the comparison's, for the files it keeps open
// between chunks.
constexpr size_t kHeldReserve = 128;
size_t HeldFoldersFromLimit() {
    const size_t planned = std::min(OpenFileLimit(), kPlannedDescriptors);
    const size_t used = kHeldReserve + BudgetFromLimit();
    return planned > used ? (planned - used) / 2 : 0;
}

bool IsDescriptorShortage(int error) { return error == EMFILE || error == ENFILE; }

// A folder that a listing gave a moment ago: a busy share may not find it at once.
TDescriptor OpenListedFolder(int dirFd, const char* name, bool followLink) {
    TDescriptor folder = OpenFolderAt(dirFd, name, followLink);
    for (int attempt = 0;
         !folder.Valid() && errno == ENOENT && RetryAfterFailure(ENOENT, attempt, TRetry::Vanished);
         ++attempt)
        folder = OpenFolderAt(dirFd, name, followLink);
    return folder;
}

// A listing that fails on the way goes on from where it failed, again while that brings new
// entries, and twice more without; then the folder is listed from its start again, this many
// times in all, what each listing read put together.
constexpr int kResumesWithoutProgress = 2;
constexpr int kListings = 3;

// What the examination of an entry found. Unreadable: its status could not be read.
enum class TOutcome : uint8_t { Skip, File, Subfolder, SubfolderError, Unreadable };

}  // namespace

struct TFolderWalk::TEntry {
    uint32_t nameOffset = 0;
    TEntryKind kind = TEntryKind::Unknown;
    bool isLink = false;
    TOutcome outcome = TOutcome::Skip;
    bool viaLink = false;
    TFileSystemKind fileSystem = TFileSystemKind::Ordinary;
    int error = 0;
    TEntryStatus status;
};

struct TFolderWalk::TPlace {
    std::string path;
    std::atomic<TState> state{TState::Waiting};
    std::atomic<bool> waitedOn{false};
    TWalkFolder* folder = nullptr;
    int error = 0;
};

TFolderWalk::TFolderWalk(TOptions options) : options_(std::move(options)) {
    budgetLeft_.store(options_.DescriptorBudget >= 0 ? size_t(options_.DescriptorBudget)
                                                     : BudgetFromLimit());
    heldFolderBudget_ =
        options_.HeldFolderBudget >= 0 ? size_t(options_.HeldFolderBudget) : HeldFoldersFromLimit();
    heldFoldersLeft_.store(heldFolderBudget_);
}

size_t TFolderWalk::HeldFolderCount() const {
    return heldFolderBudget_ - heldFoldersLeft_.load(std::memory_order_relaxed);
}

// One of a count that no other worker may take as well; false when none is left.
bool TFolderWalk::TakeOne(std::atomic<size_t>& left) {
    size_t now = left.load(std::memory_order_relaxed);
    do {
        if (now == 0) return false;
    } while (!left.compare_exchange_weak(now, now - 1, std::memory_order_relaxed));
    return true;
}

bool TFolderWalk::TakeHeldFolder() { return TakeOne(heldFoldersLeft_); }

TFolderWalk::~TFolderWalk() {
    stopped_.store(true);
    try {
        WaitForTasks();
    } catch (...) {
        // The walk is being abandoned; its error has been reported or is of no interest.
    }
    CloseHeldFolders();
}

// Thousands of folders may be held: closed one after another they would hold the search up
// for tens of milliseconds.
void TFolderWalk::CloseHeldFolders() {
    std::vector<TWalkFolder*> held;
    for (TWalkFolder& folder : folders_) {
        if (folder.held_.Valid()) held.push_back(&folder);
    }
    if (held.size() < kParallelCloseMinimum) return;  // the folders close them
    try {
        RunIsolated([&] {
            tbb::parallel_for(size_t(0), held.size(), [&](size_t i) { held[i]->held_.Reset(); });
        });
    } catch (...) {
        // What is left open closes with the folders.
    }
}

bool TFolderWalk::Stopped() {
    if (stopped_.load(std::memory_order_relaxed) || failed_.load(std::memory_order_relaxed))
        return true;
    if (options_.CheckStop && options_.CheckStop()) {
        stopped_.store(true, std::memory_order_relaxed);
        return true;
    }
    return false;
}

void TFolderWalk::Fail(std::exception_ptr error) {
    std::lock_guard lock(mutex_);
    if (!error_) error_ = std::move(error);
    failed_.store(true);
    changed_.notify_all();
}

// A final state, and a wake-up for the search thread if it waits for this one.
void TFolderWalk::Settle(std::atomic<TState>& state, std::atomic<bool>& waitedOn, TState final) {
    state.store(final);
    if (waitedOn.load()) {
        std::lock_guard lock(mutex_);
        changed_.notify_all();
    }
}

template <class Done>
void TFolderWalk::WaitUntil(std::atomic<bool>& waitedOn, const Done& done) {
    std::unique_lock lock(mutex_);
    waitedOn.store(true);
    changed_.wait(lock, [&] { return done() || failed_.load(); });
    waitedOn.store(false);
}

// The program's arena and its threads are first used for the first task: a walk of a folder
// without subfolders makes none.
void TFolderWalk::WaitForTasks() {
    if (spawned_.load()) ProgramArena().execute([this] { tasks_.wait(); });
}

void TFolderWalk::Spawn(std::function<void()> task, bool onWorker) {
    spawned_.store(true);
    if (onWorker) {
        tasks_.run(std::move(task));
    } else {
        // From outside the arena: queued for its workers, counted by the task group.
        ProgramArena().enqueue(tasks_.defer(std::move(task)));
    }
}

void TFolderWalk::Start(const std::vector<std::string>& places) {
    for (const std::string& path : places) {
        places_.emplace_back();
        places_.back().path = path;
    }
    // The search thread lists the first place itself when it asks for it.
    for (size_t i = 1; i < places_.size(); ++i) {
        TPlace& place = places_[i];
        Spawn([this, &place] { RunPlace(place, true); }, false);
    }
}

void TFolderWalk::RunPlace(TPlace& place, bool onWorker) {
    TState waiting = TState::Waiting;
    if (!place.state.compare_exchange_strong(waiting, TState::Listing)) return;
    TWalkFolder* folder = nullptr;
    bool isNew = false;
    TDescriptor descriptor;
    try {
        TEntryStatus status;
        TFileSystemKind kind = TFileSystemKind::Ordinary;
        if (Stopped()) {
            place.error = ECANCELED;
        } else if (descriptor = OpenFolder(place.path); !descriptor.Valid()) {
            place.error = errno;
        } else if (!DescriptorStatus(descriptor.Get(), status)) {
            place.error = errno;
        } else {
            DescriptorFileSystem(descriptor.Get(), kind);
            folder = Claim({status.Device, status.Inode, status.Mount}, isNew, [&](TWalkFolder& f) {
                f.FileSystem = kind;
                f.pathLength_ = uint32_t(std::min<size_t>(place.path.size(), UINT32_MAX));
                f.state_.store(TState::Listing);
            });
            place.folder = folder;
        }
    } catch (...) {
        Fail(std::current_exception());
        place.error = ECANCELED;
        folder = nullptr;
    }
    Settle(place.state, place.waitedOn, folder != nullptr ? TState::Listed : TState::Failed);
    if (isNew) {
        try {
            List(*folder, std::move(descriptor), onWorker);
        } catch (...) {
            Fail(std::current_exception());
            folder->Error = ECANCELED;
            Settle(folder->state_, folder->waitedOn_, TState::Failed);
        }
    }
}

TWalkFolder* TFolderWalk::Place(size_t index, int& error) {
    TPlace& place = places_[index];
    for (;;) {
        if (failed_.load()) Finish();
        switch (place.state.load()) {
            case TState::Waiting:
                RunPlace(place, false);
                break;
            case TState::Listed: {
                TWalkSubfolder entry;
                entry.Folder = place.folder;
                entry.ViaLink = true;
                return Subfolder(entry, place.path, error);
            }
            case TState::Failed:
                error = place.error;
                return nullptr;
            default:
                WaitUntil(place.waitedOn, [&] { return place.state.load() != TState::Listing; });
                break;
        }
    }
}

TWalkFolder* TFolderWalk::Subfolder(const TWalkSubfolder& entry, const std::string& path,
                                    int& error) {
    if (entry.Folder == nullptr) {
        error = entry.Error;
        return nullptr;
    }
    TWalkFolder& folder = *entry.Folder;
    for (;;) {
        if (failed_.load()) Finish();
        TState state = folder.state_.load();
        switch (state) {
            case TState::Listed:
                return &folder;
            case TState::Failed:
                error = folder.Error;
                return nullptr;
            case TState::Waiting:
                if (folder.state_.compare_exchange_strong(state, TState::Listing))
                    OpenAndList(folder, false);
                break;
            case TState::Deferred:
                if (folder.state_.compare_exchange_strong(state, TState::Listing))
                    ListByPath(folder, path, entry.ViaLink);
                break;
            case TState::Listing:
                WaitUntil(folder.waitedOn_,
                          [&] { return folder.state_.load() != TState::Listing; });
                break;
        }
    }
}

TRecordBlock TFolderWalk::TakeFiles(TWalkFolder& folder) {
    return std::exchange(folder.Files, TRecordBlock());
}

void TFolderWalk::Finish() {
    WaitForTasks();
    std::exception_ptr error;
    {
        std::lock_guard lock(mutex_);
        error = error_;
    }
    if (error) std::rethrow_exception(error);
}

template <class Init>
TWalkFolder* TFolderWalk::Claim(const TFolderKey& key, bool& isNew, const Init& init) {
    std::lock_guard lock(mutex_);
    return ClaimLocked(key, isNew, init);
}

template <class Init>
TWalkFolder* TFolderWalk::ClaimLocked(const TFolderKey& key, bool& isNew, const Init& init) {
    auto [slot, inserted] = registry_.try_emplace(key, nullptr);
    isNew = inserted;
    if (inserted) {
        TWalkFolder& folder = folders_.emplace_back();
        folder.Device = key.Device;
        folder.Inode = key.Inode;
        folder.Mount = key.Mount;
        init(folder);
        slot->second = &folder;
    }
    return slot->second;
}

TFileSystemKind TFolderWalk::DeviceKind(uint64_t device, int dirFd, const char* name,
                                        bool followLink, int& error) {
    error = 0;
    {
        std::lock_guard lock(mutex_);
        auto known = deviceKinds_.find(device);
        if (known != deviceKinds_.end()) return known->second;
    }
    TFileSystemKind kind;
    // What cannot be told is treated as the kind the walk never enters.
    if (!EntryFileSystemAt(dirFd, name, followLink, kind)) {
        error = errno;
        return TFileSystemKind::Pseudo;
    }
    std::lock_guard lock(mutex_);
    deviceKinds_.emplace(device, kind);
    return kind;
}

void TFolderWalk::ReleaseChild(TWalkFolder& parent, uint32_t count) {
    if (count == 0) return;
    if (parent.unopenedChildren_.fetch_sub(count) != count) return;
    if (!parent.descriptor_.Valid()) return;  // held for the comparison (held_)
    parent.descriptor_.Reset();
    budgetLeft_.fetch_add(1, std::memory_order_relaxed);
}

void TFolderWalk::RunFolder(TWalkFolder& folder) {
    TState waiting = TState::Waiting;
    if (!folder.state_.compare_exchange_strong(waiting, TState::Listing)) return;
    try {
        OpenAndList(folder, true);
    } catch (...) {
        Fail(std::current_exception());
        if (folder.state_.load() == TState::Listing) {
            folder.Error = ECANCELED;
            Settle(folder.state_, folder.waitedOn_, TState::Failed);
        }
    }
}

// The folder is claimed (Listing); opened relative to its parent, which holds its
// descriptor until every child it waits for has been opened.
void TFolderWalk::OpenAndList(TWalkFolder& folder, bool onWorker) {
    TWalkFolder& parent = *folder.parent_;
    if (Stopped()) {
        ReleaseChild(parent);
        folder.Error = ECANCELED;
        Settle(folder.state_, folder.waitedOn_, TState::Failed);
        return;
    }
    TDescriptor descriptor = OpenListedFolder(parent.childBase_, folder.name_, folder.viaLink_);
    const int openError = errno;
    ReleaseChild(parent);
    if (!descriptor.Valid()) {
        if (IsDescriptorShortage(openError)) {
            // The search thread opens it by path when it gets there, after waiting for
            // descriptors to come free.
            Settle(folder.state_, folder.waitedOn_, TState::Deferred);
            return;
        }
        folder.Error = openError;
        Settle(folder.state_, folder.waitedOn_, TState::Failed);
        return;
    }
    List(folder, std::move(descriptor), onWorker);
}

// On the search thread, for a folder that no task could open: by the path of the walk.
void TFolderWalk::ListByPath(TWalkFolder& folder, const std::string& path, bool followLink) {
    TDescriptor descriptor = OpenListedFolder(AT_FDCWD, path.c_str(), followLink);
    for (int waits = 0; !descriptor.Valid() && IsDescriptorShortage(errno) &&
                        waits < kDescriptorWaits && !Stopped();
         ++waits) {
        // Every descriptor the tasks hold comes free once they are done; some are taken for a
        // moment only, by the task arena's threads loading a library as they start, say.
        WaitForTasks();
        if (waits > 0) std::this_thread::sleep_for(kDescriptorWait);
        descriptor = OpenListedFolder(AT_FDCWD, path.c_str(), followLink);
    }
    if (!descriptor.Valid()) {
        folder.Error = errno;
        Settle(folder.state_, folder.waitedOn_, TState::Failed);
        return;
    }
    List(folder, std::move(descriptor), false);
}

// Lists the open folder (claimed: Listing) and settles it, then starts the listing of the
// subfolders it was the first to reach.
void TFolderWalk::List(TWalkFolder& folder, TDescriptor descriptor, bool onWorker) {
    TEntryStatus self;
    if (!DescriptorStatus(descriptor.Get(), self) || self.Device != folder.Device ||
        (self.Inode != folder.Inode && folder.FileSystem != TFileSystemKind::UnstableInodes)) {
        // Not the folder that was examined: it was replaced in between.
        folder.Error = ESTALE;
        Settle(folder.state_, folder.waitedOn_, TState::Failed);
        return;
    }
    TDirectoryListing listing;
    listing.Open(std::move(descriptor));
    std::vector<TEntry> entries;
    std::string names;
    folder.ListingError = ReadAllEntries(listing, entries, names, folder.LeftOut);
    // What a listing cut short never gave counts too, so that such a folder is never taken for
    // one whose every file was compared.
    if (folder.ListingError != 0) ++folder.LeftOut;
    ExamineEntries(folder, listing.Descriptor(), entries, names);
    if (Stopped()) {
        folder.Error = ECANCELED;
        Settle(folder.state_, folder.waitedOn_, TState::Failed);
        return;
    }
    KeepFiles(folder, entries, names);
    for (const TEntry& e : entries) {
        if (e.outcome == TOutcome::Unreadable)
            folder.Unread.push_back(TUnreadEntry{names.data() + e.nameOffset, e.error});
    }
    TDescriptor own = listing.ReleaseDescriptor();
    const int base = own.Get();
    ChooseBase(folder, own, std::any_of(entries.begin(), entries.end(), [](const TEntry& e) {
                   return e.outcome == TOutcome::Subfolder;
               }));
    const std::vector<TWalkFolder*> started =
        KeepSubfolders(folder, std::move(own), base, entries, names);
    Settle(folder.state_, folder.waitedOn_, TState::Listed);
    if (options_.Listed != nullptr) options_.Listed->fetch_add(1, std::memory_order_relaxed);
    // So that a worker takes the first subfolder next, as the walk will: in reverse onto the
    // worker's own tasks (it takes the newest first), in order into the arena's queue.
    for (size_t i = 0; i < started.size(); ++i) {
        TWalkFolder* f = started[onWorker ? started.size() - 1 - i : i];
        Spawn([this, f] { RunFolder(*f); }, onWorker);
    }
}

// The folder stays open for the comparison when it has files, or subfolders that may have
// some, and the budget allows; otherwise its files are opened relative to the nearest such
// folder above it, as long as no symbolic link leads from there to it. Takes descriptor over
// when it keeps it.
void TFolderWalk::ChooseBase(TWalkFolder& folder, TDescriptor& descriptor, bool hasSubfolders) {
    if ((folder.Files.Count != 0 || hasSubfolders) && TakeHeldFolder()) {
        folder.base_ = TFolderBase{descriptor.Get(), ""};
        folder.held_ = std::move(descriptor);
    } else if (const TWalkFolder* parent = folder.parent_;
               parent != nullptr && !folder.viaLink_ && parent->base_.Descriptor >= 0) {
        folder.subpath_.append(parent->base_.Subpath).append(folder.name_).push_back('/');
        folder.base_ = TFolderBase{parent->base_.Descriptor, folder.subpath_.c_str()};
    }
    folder.Files.Base = folder.base_;
}

// The entries that may matter, in listing order, their names one after another in names;
// files the mask turns away and FIFOs, sockets and devices are left out at once.
// known: names already read by an earlier listing of the folder, left out. Returns 0, or the
// errno of the read that ended the listing early. leftOut counts the entries left out at once.
int TFolderWalk::ReadEntries(TDirectoryListing& listing, std::vector<TEntry>& entries,
                             std::string& names, uint32_t& leftOut,
                             const std::unordered_set<std::string>* known) {
    const bool masked = options_.Masks != nullptr && !options_.Masks->empty();
    const char* name = nullptr;
    TEntryKind kind;
    bool isLink = false;
    while (listing.Next(name, kind, isLink)) {
        if (kind == TEntryKind::Other || (kind == TEntryKind::RegularFile && masked &&
                                          !MatchesFileMask(name, *options_.Masks, true))) {
            ++leftOut;
            continue;
        }
        if (known != nullptr && known->count(name) != 0) continue;
        TEntry& e = entries.emplace_back();
        e.nameOffset = uint32_t(names.size());
        e.kind = kind;
        e.isLink = isLink;
        names.append(name, std::strlen(name) + 1);
        if (entries.size() % kStopCheckInterval == 0 && Stopped()) break;
    }
    return listing.Error();
}

// A listing that a read ends early (a share that fails a request under load) is not taken for
// the whole folder: it goes on from where the read failed, and is listed from its start again
// where that brings nothing; what each read gave is put together, each name once. Returns the
// errno of the last failure, 0 when the listing went through to its end.
int TFolderWalk::ReadAllEntries(TDirectoryListing& listing, std::vector<TEntry>& entries,
                                std::string& names, uint32_t& leftOut) {
    const uint32_t leftOutBefore = leftOut;
    int error = ReadEntries(listing, entries, names, leftOut);
    if (error == 0) return 0;
    std::unordered_set<std::string> known;
    for (const TEntry& e : entries) known.insert(names.data() + e.nameOffset);
    size_t before = 0;
    int misses = 0, listings = 1;
    while (!Stopped()) {
        misses = entries.size() > before ? 0 : misses + 1;
        bool goesOn = false;
        if (misses <= kResumesWithoutProgress) {
            goesOn = listing.Resume();
        } else if (listings < kListings) {
            ++listings;
            goesOn = listing.Rewind();
            // A listing from the start meets the left-out entries again.
            leftOut = leftOutBefore;
        }
        if (!goesOn) break;
        // After a failure that brought nothing, the pause before a stale handle's retry.
        if (misses > 0) RetryAfterFailure(ESTALE, 0);
        before = entries.size();
        error = ReadEntries(listing, entries, names, leftOut, &known);
        if (error == 0) return 0;
        for (size_t i = before; i < entries.size(); ++i)
            known.insert(names.data() + entries[i].nameOffset);
    }
    return error;
}

// Every entry's status; a large folder's as several tasks.
void TFolderWalk::ExamineEntries(const TWalkFolder& folder, int fd, std::vector<TEntry>& entries,
                                 const std::string& names) {
    auto examine = [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i)
            Examine(folder, fd, names.data() + entries[i].nameOffset, entries[i]);
    };
    if (entries.size() < kParallelStatusMinimum) {
        for (size_t begin = 0; begin < entries.size() && !Stopped(); begin += kStopCheckInterval)
            examine(begin, std::min(entries.size(), begin + kStopCheckInterval));
        return;
    }
    RunIsolated([&] {
        tbb::parallel_for(
            size_t(0), (entries.size() + kStatusSlice - 1) / kStatusSlice, [&](size_t slice) {
                if (Stopped()) return;
                examine(slice * kStatusSlice, std::min(entries.size(), (slice + 1) * kStatusSlice));
            });
    });
}

// The subfolders, in listing order, each claimed by its identity. Those reached here first
// are opened relative to this folder (base) while its descriptor is held for them: for the
// comparison anyway, or else as far as the budget allows; otherwise by path by the search
// thread when it gets there. descriptor: the folder's, unless it is held for the comparison.
// Returns those to be opened relative to this folder.
std::vector<TWalkFolder*> TFolderWalk::KeepSubfolders(TWalkFolder& folder, TDescriptor descriptor,
                                                      int base, const std::vector<TEntry>& entries,
                                                      const std::string& names) {
    auto isSubfolder = [](const TEntry& e) {
        return e.outcome == TOutcome::Subfolder || e.outcome == TOutcome::SubfolderError;
    };
    size_t candidates = 0, nameBytes = 0;
    for (const TEntry& e : entries) {
        if (!isSubfolder(e)) continue;
        ++candidates;
        nameBytes += std::strlen(names.data() + e.nameOffset) + 1;
    }
    std::vector<TWalkFolder*> started;
    if (candidates == 0) return started;
    // Held for the comparison, or else kept open for the children while the budget allows.
    const bool holding = !descriptor.Valid() || TakeOne(budgetLeft_);
    if (holding) {
        // One more than the children, for this folder while it is still deciding.
        folder.unopenedChildren_.store(uint32_t(candidates) + 1);
        folder.childBase_ = base;
        folder.descriptor_ = std::move(descriptor);
    }
    folder.subfolderNames_.reset(new char[nameBytes]);
    folder.Subfolders.reserve(candidates);
    char* kept = folder.subfolderNames_.get();
    for (const TEntry& e : entries) {
        if (!isSubfolder(e)) continue;
        const char* entryName = names.data() + e.nameOffset;
        const size_t length = std::strlen(entryName);
        std::memcpy(kept, entryName, length + 1);
        TWalkSubfolder& sub = folder.Subfolders.emplace_back();
        sub.Name = kept;
        sub.ViaLink = e.viaLink;
        kept += length + 1;
        if (e.outcome == TOutcome::SubfolderError) sub.Error = e.error;
    }
    // The subfolders claimed under one taking of the registry's lock, which every worker wants.
    {
        std::lock_guard lock(mutex_);
        size_t s = 0;
        for (const TEntry& e : entries) {
            if (!isSubfolder(e)) continue;
            TWalkSubfolder& sub = folder.Subfolders[s++];
            if (e.outcome == TOutcome::SubfolderError) continue;
            const uint32_t pathLength = folder.pathLength_ + uint32_t(std::strlen(sub.Name)) + 1;
            // Below a path the walk cannot give, only the search thread knows whether a shorter
            // path reaches the folder; it lists it then.
            const bool opensHere = holding && pathLength < PATH_MAX;
            bool isNew = false;
            const TFolderKey key{e.status.Device, e.status.Inode, e.status.Mount};
            sub.Folder = ClaimLocked(key, isNew, [&](TWalkFolder& f) {
                f.FileSystem = e.fileSystem;
                f.parent_ = &folder;
                f.name_ = sub.Name;
                f.viaLink_ = e.viaLink;
                f.pathLength_ = pathLength;
                f.state_.store(opensHere ? TState::Waiting : TState::Deferred);
            });
            if (isNew && opensHere) started.push_back(sub.Folder);
        }
    }
    if (holding) ReleaseChild(folder, uint32_t(candidates - started.size()) + 1);
    return started;
}

// Reads an entry's status and decides what it is for the walk (DecideEntry): a file to
// record, a subfolder to enter, or nothing. A link is followed only where the rule lets it,
// decided before anything reads through it.
void TFolderWalk::Examine(const TWalkFolder& folder, int fd, const char* name, TEntry& e) {
    const bool masked = options_.Masks != nullptr && !options_.Masks->empty();
    TEntryStatus& st = e.status;
    TEntryFacts facts;
    facts.Folder = folder.FileSystem;
    facts.IsLink = e.isLink;
    if (!facts.IsLink) {
        bool found = EntryStatusAt(fd, name, false, st);
        // The listing gave the name a moment ago: a busy share may not find it at once.
        for (int attempt = 0;
             !found && errno == ENOENT && RetryAfterFailure(ENOENT, attempt, TRetry::Vanished);
             ++attempt)
            found = EntryStatusAt(fd, name, false, st);
        if (!found) {
            e.outcome =
                e.kind == TEntryKind::Folder ? TOutcome::SubfolderError : TOutcome::Unreadable;
            e.error = errno;
            return;
        }
        facts.IsLink = st.IsLink;
    }
    if (facts.IsLink) {
        if (!FollowsLinksIn(folder.FileSystem)) return;
        if (!EntryStatusAt(fd, name, true, st)) {
            // A link that leads nowhere, or to a loop of links, is nothing to search.
            if (errno != ENOENT && errno != ELOOP && errno != ENOTDIR) {
                e.outcome = TOutcome::Unreadable;
                e.error = errno;
            }
            return;
        }
        e.viaLink = true;
    }
    facts.Kind = st.Kind;
    facts.Size = st.Size;
    facts.AutomountTrigger = st.AutomountTrigger;
    facts.OtherDevice = st.Device != folder.Device;
    if (facts.OtherDevice) {
        int error = 0;
        facts.OtherFileSystem = DeviceKind(st.Device, fd, name, facts.IsLink, error);
        if (error != 0) {
            // Not entered, as what cannot be told never is, but not without a word.
            e.outcome =
                st.Kind == TEntryKind::Folder ? TOutcome::SubfolderError : TOutcome::Unreadable;
            e.error = error;
            return;
        }
    }
    switch (DecideEntry(facts)) {
        case TEntryAction::Skip:
            return;
        case TEntryAction::EnterFolder:
            if ((options_.Filters != nullptr && !options_.Filters->EntersFolder(name)) ||
                (options_.ExcludedFolders != nullptr &&
                 options_.ExcludedFolders->count({st.Device, st.Inode}) != 0)) {
                if (options_.FoldersLeftOut != nullptr)
                    options_.FoldersLeftOut->fetch_add(1, std::memory_order_relaxed);
                return;
            }
            e.outcome = TOutcome::Subfolder;
            e.fileSystem = facts.OtherDevice ? facts.OtherFileSystem : folder.FileSystem;
            return;
        case TEntryAction::RecordFile:
            // Entries of unknown type were not held against the mask while listing.
            if (e.kind != TEntryKind::RegularFile && masked &&
                !MatchesFileMask(name, *options_.Masks, true))
                return;
            if (options_.Filters != nullptr && !options_.Filters->KeepsFile(name, st.Size)) {
                if (options_.LeftOut != nullptr)
                    options_.LeftOut->fetch_add(1, std::memory_order_relaxed);
                return;
            }
            e.outcome = TOutcome::File;
            return;
    }
}

// The files of the folder as records, in listing order, with their names in one block.
void TFolderWalk::KeepFiles(TWalkFolder& folder, const std::vector<TEntry>& entries,
                            const std::string& names) {
    size_t count = 0, nameBytes = 0;
    for (const TEntry& e : entries) {
        folder.LeftOut += e.outcome == TOutcome::Skip || e.outcome == TOutcome::Unreadable;
        if (e.outcome != TOutcome::File) continue;
        ++count;
        nameBytes += std::strlen(names.data() + e.nameOffset) + 1;
    }
    if (count == 0) return;
    TRecordBlock& block = folder.Files;
    block.Items = options_.List->NewRecords(count);
    block.Count = count;
    char* kept = options_.List->NewNames(nameBytes);
    uint64_t lastDevice = 0;
    uint32_t lastNumber = 0;
    size_t i = 0;
    for (const TEntry& e : entries) {
        if (e.outcome != TOutcome::File) continue;
        const char* entryName = names.data() + e.nameOffset;
        const size_t length = std::strlen(entryName);
        std::memcpy(kept, entryName, length + 1);
        TFileRecord& item = block.Items[i++];
        item.Name = TFileName(kept);
        kept += length + 1;
        item.Size = e.status.Size;
        item.LastWrite = FileTimeFromTimespec(e.status.LastWrite);
        item.StatusChange = FileTimeFromTimespec(e.status.StatusChange);
        item.Inode = e.status.Inode;
        item.SetIsLink(e.viaLink);
        if (lastNumber == 0 || e.status.Device != lastDevice) {
            lastNumber = options_.List->DeviceNumber(e.status.Device);
            lastDevice = e.status.Device;
        }
        item.Device = lastNumber;
    }
}

}  // namespace twinfold
