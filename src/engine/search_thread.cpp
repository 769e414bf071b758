// SPDX-License-Identifier: MIT
// The search thread: the walk, in the order of a sequential one over the folders its tasks
// list (folder_walk), then the grouping of identical files. The list itself: file_list.cpp.
#include "engine/search_thread.h"

#include <limits.h>
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "engine/content_compare.h"
#include "engine/folder_reach.h"
#include "engine/folder_walk.h"
#include "engine/open_file_budget.h"
#include "engine/search_jobs.h"
#include "platform/address_space_limit.h"
#include "platform/open_file_limit.h"
#include "platform/path_text.h"
#include "platform/task_arena.h"

namespace twinfold {

namespace {

// Descriptors taken to be open when /proc cannot tell (as the budget assumes then).
constexpr size_t kDescriptorsWhenUncounted = 64;

// Records of one run looked at again by one worker at a time.
constexpr size_t kParallelLookMinimum = 2048;

// The files of a run as the comparison sees them: identity and time from the walk, an entry
// below a folder the walk holds open where there is one, else the path. unstable: the devices
// whose inode numbers may change (TFileSystemKind::UnstableInodes).
TCandidateSource RunFiles(const TFileList::TLockedList& records, size_t start,
                          const std::unordered_set<uint64_t>& unstable) {
    return [&records, start, &unstable](size_t index) {
        const TFileRecord& item = records[start + index];
        const TFolderBase& base = item.Folder->Base;
        const uint64_t device = records.DeviceOf(item.Device);
        return TCandidateFile{base.Descriptor >= 0 ? std::string() : item.FullName(),
                              device,
                              item.Inode,
                              item.LastWrite,
                              base.Descriptor,
                              base.Subpath,
                              item.Name.data(),
                              unstable.empty() || unstable.count(device) == 0};
    };
}

}  // namespace

TSearchThread::TSearchThread(TSearchRequest request, bool createSuspended)
    : TThread(createSuspended), request_(std::move(request)) {
    ParseFileMask(request_.Mask, masks_);
}

TSearchThread::~TSearchThread() { StopAndWait(); }

std::vector<std::string> TSearchThread::ExcludedPlacesSkipped() const { return placesExcluded_; }

std::vector<TListingFailure> TSearchThread::ListingFailures() const {
    std::lock_guard lock(failuresMutex_);
    return failures_;
}

std::vector<TUnreadFile> TSearchThread::UnreadFiles() const {
    std::lock_guard lock(failuresMutex_);
    return unreadFiles_;
}

bool TSearchThread::AnnounceDue(std::atomic<int64_t>& lastAnnouncement) const {
    if (request_.ProgressInterval <= 0) return true;
    const int64_t now = SteadyMilliseconds();
    const int64_t last = lastAnnouncement.load(std::memory_order_relaxed);
    if (last != 0 && now - last < request_.ProgressInterval) return false;
    lastAnnouncement.store(now, std::memory_order_relaxed);
    return true;
}

// Without the lock and before any path is made: the comparison asks for every file it reads.
bool TSearchThread::CompareAnnouncementMayBeDue() const {
    if (request_.ProgressInterval <= 0) return true;
    const int64_t last = lastCompareAnnouncement_.load(std::memory_order_relaxed);
    return last == 0 || SteadyMilliseconds() - last >= request_.ProgressInterval;
}

void TSearchThread::DoFolder() {
    if (events_.Folder) events_.Folder(*this, currentFolder_);
}

void TSearchThread::DoCompare(const std::string& first, const std::string& second) {
    if (!events_.Compare) return;
    // The comparing threads take turns, so that the pair stays put while it is shown.
    std::lock_guard lock(announceMutex_);
    if (!AnnounceDue(lastCompareAnnouncement_)) return;
    firstFile_ = first;
    secondFile_ = second;
    Synchronize([this] {
        if (events_.Compare) events_.Compare(*this, firstFile_, secondFile_);
    });
}

void TSearchThread::Execute() {
    // Under a limit of the address space the task library's arena, and this thread's part in
    // it, are made here, where a failure ends the search before any of its work exists.
    // Without a limit they come with the first task: a search of a few files makes none.
    if (AddressSpaceLimit() != 0) ProgramArena().execute([] {});
    if (WalkAndGroup() && events_.ResultsReady && !Terminated()) events_.ResultsReady(*this);
    aborted_ = Terminated();
}

namespace {

// Once folders reached more than once have taken their preferred paths, the gathered folders
// are put in the order of those paths, so that a folder's subtree is again the run of folders
// that follows it, and each folder's files count where its path says they are.
void RegroupByPaths(TFolderTree& tree, const std::vector<TWalkFolder*>& folders) {
    std::vector<TFolderNode>& nodes = tree.Nodes;
    std::vector<std::string> paths(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) paths[i] = WayOf(*folders[i]).Path;
    std::vector<uint32_t> order(nodes.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    // Folder paths end with "/", so the paths below one follow it without a gap.
    std::sort(order.begin(), order.end(),
              [&](uint32_t a, uint32_t b) { return paths[a] < paths[b]; });
    std::vector<TFolderNode> sorted;
    sorted.reserve(nodes.size());
    std::vector<uint32_t> open;  // the folders the next one may lie in, outermost first
    for (uint32_t i : order) {
        const std::string& path = paths[i];
        while (!open.empty() &&
               path.compare(0, paths[order[open.back()]].size(), paths[order[open.back()]]) != 0) {
            sorted[open.back()].End = uint32_t(sorted.size());
            open.pop_back();
        }
        TFolderNode& node = sorted.emplace_back(std::move(nodes[i]));
        node.Parent = open.empty() ? kNoFolder : open.back();
        node.Depth = open.empty() ? 0 : sorted[open.back()].Depth + 1;
        if (node.Record == nullptr) node.OwnPath = path;
        open.push_back(uint32_t(sorted.size() - 1));
    }
    for (uint32_t index : open) sorted[index].End = uint32_t(sorted.size());
    nodes = std::move(sorted);
}

}  // namespace

// In an arena of its own where more requests than processors are to be in flight.
bool TSearchThread::WalkAndGroup() {
    remotePlaces_ = AnyPlaceRemote(request_.Places);
    const size_t jobs = SearchJobs(request_.Jobs, remotePlaces_, UsableProcessorCount());
    if (jobs == 0) return WalkAndGroupHere();
    TRequestArena arena(jobs);
    return WalkAndGroupHere();
}

// The walk, and the grouping unless a stop came first (then false). The walk holds folders
// open for the comparison until it is destroyed here.
bool TSearchThread::WalkAndGroupHere() {
    // Counted before the walk holds its folders, which are counted by the walk.
    const long openBefore = OpenDescriptorCount();
    TFolderWalk::TOptions options;
    options.Masks = &masks_;
    // Excluded places are compared by the folders they name, so that a link to one or another
    // path to it is left out as well; one that names no folder leaves nothing out.
    const TScanFilters& filters = request_.Filters;
    for (const std::string& excluded : filters.ExcludedPlaces) {
        struct stat status {};
        if (!excluded.empty() && stat(excluded.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
            excludedFolders_.insert({uint64_t(status.st_dev), uint64_t(status.st_ino)});
    }
    if (filters.Any()) {
        options.Filters = &filters;
        options.ExcludedFolders = &excludedFolders_;
        options.LeftOut = &filesLeftOut_;
        options.FoldersLeftOut = &foldersLeftOut_;
    }
    options.List = &fileList_;
    options.CheckStop = [this] { return CheckStop(); };
    options.DescriptorBudget = request_.WalkDescriptorBudget;
    options.HeldFolderBudget = request_.HeldFolderBudget;
    options.Listed = &foldersListed_;
    TFolderWalk walk(std::move(options));
    // The records refer to the folders the walk holds; on every way out they forget them
    // before the walk closes them (this is destroyed first).
    struct TBasesForgotten {
        TFileList& list;
        ~TBasesForgotten() { list.ForgetFolderBases(); }
    } basesForgotten{fileList_};
    std::vector<std::string> places;
    for (const std::string& place : request_.Places) {
        const std::string folder = WithSlash(place);
        struct stat status {};
        if (!excludedFolders_.empty() && !folder.empty() && stat(folder.c_str(), &status) == 0 &&
            excludedFolders_.count({uint64_t(status.st_dev), uint64_t(status.st_ino)}) != 0) {
            placesExcluded_.push_back(folder);
            continue;
        }
        places.push_back(folder);
    }
    walk.Start(places);
    TWalkedFolders walked;
    std::vector<TFolderWay> placeWays;
    placeWays.reserve(places.size());
    for (size_t i = 0; i < places.size(); ++i) {
        if (CheckStop()) break;
        if (places[i].empty()) {
            AddFailure(places[i], ENOENT, true);
            continue;
        }
        WalkFolder(walk, i, placeWays.emplace_back(PlaceWay(places[i])), walked);
    }
    walk.Finish();
    // A folder reached more than once is walked where it was reached first; its files are
    // recorded under the path it is preferred by, which does not depend on that order.
    if (!walked.reachedAgain.empty() && !CheckStop() && TakePreferredWays(walked.reachedAgain)) {
        MoveFolderRecords(walked.withRecords, fileList_);
        if (request_.CollectFolders) RegroupByPaths(folderTree_, walked.gathered);
    }
    // The list is put in order here, where a stop is heeded, rather than when the comparison
    // first reads it.
    if (CheckStop() || !fileList_.PutInOrder([this] { return CheckStop(); })) return false;
    const size_t unreadByTheWalk = UnreadFiles().size();
    GroupDuplicates(size_t(openBefore < 0 ? kDescriptorsWhenUncounted : openBefore) +
                    walk.HeldFolderCount());
    // Those the comparison could not read come in the order its tasks met them.
    std::lock_guard lock(failuresMutex_);
    std::sort(unreadFiles_.begin() + ptrdiff_t(unreadByTheWalk), unreadFiles_.end(),
              [](const TUnreadFile& a, const TUnreadFile& b) { return a.Path < b.Path; });
    return true;
}

void TSearchThread::AddFailure(const std::string& folder, int error, bool isPlace, bool partial) {
    // A folder that a stop cut short is no failure of its own.
    if (error == ECANCELED && Terminated()) return;
    std::lock_guard lock(failuresMutex_);
    failures_.push_back(TListingFailure{folder, error, isPlace, partial});
}

void TSearchThread::AddUnreadFile(std::string path, int error) {
    std::lock_guard lock(failuresMutex_);
    unreadFiles_.push_back(TUnreadFile{std::move(path), error});
}

// The walk in the order of a sequential one: depth first, the places in order, a folder's
// files before its subfolders, entries in listing order. The listings come from the tasks of
// walk, which run ahead; a folder reached again is walked once, where it is first reached,
// and the ways it was reached by are kept in walked.
void TSearchThread::WalkFolder(TFolderWalk& walk, size_t placeIndex, const TFolderWay& placeWay,
                               TWalkedFolders& walked) {
    const std::string& place = placeWay.Path;
    struct TFrame {
        TWalkFolder* folder;
        size_t next;     // the subfolder to walk next
        uint32_t links;  // symbolic links to folders on path
        std::string path;
        uint32_t node;  // in folderTree_, when gathered
    };
    std::vector<TFrame> stack;
    std::vector<TFolderNode>& nodes = folderTree_.Nodes;
    // Announces the folder and, when it can be listed and was not walked yet, takes its files.
    // from: the folder whose entry by leads here; null for the place.
    auto enter = [&](const std::string& path, TWalkFolder* folder, int error, TWalkFolder* from,
                     const TWalkSubfolder* by) {
        if (events_.Folder && AnnounceDue(lastFolderAnnouncement_)) {
            currentFolder_ = path;
            Synchronize([this] { DoFolder(); });
        }
        if (folder == nullptr) {
            AddFailure(path, error, from == nullptr);
            // Nothing below it was compared: the folder above holds something unexamined.
            if (request_.CollectFolders && !stack.empty()) ++nodes[stack.back().node].LeftOut;
            return;
        }
        if (folder->Walked) {
            walked.reachedAgain.push_back(TFolderReach{folder, from, by, &placeWay});
            return;
        }
        folder->Walked = true;
        folder->ReachedFrom = from;
        folder->ReachedBy = by;
        folder->ReachedAsPlace = &placeWay;
        foldersWalked_.fetch_add(1, std::memory_order_relaxed);
        const uint32_t links =
            from == nullptr ? placeWay.Links : stack.back().links + (by->ViaLink ? 1 : 0);
        TRecordBlock files = walk.TakeFiles(*folder);
        const TFolderRecord* record = nullptr;
        if (files.Count != 0) {
            filesFound_.fetch_add(files.Count, std::memory_order_relaxed);
            record = folder->Record = fileList_.InsertFolderRecords(
                path, folder->Device, folder->Inode, links, std::move(files));
            walked.withRecords.push_back(folder);
        }
        if (folder->FileSystem == TFileSystemKind::UnstableInodes)
            unstableDevices_.insert(folder->Device);
        if (folder->ListingError != 0)
            AddFailure(path, folder->ListingError, from == nullptr, true);
        for (const TUnreadEntry& entry : folder->Unread)
            AddUnreadFile(path + entry.Name, entry.Error);
        uint32_t node = kNoFolder;
        if (request_.CollectFolders) {
            node = uint32_t(nodes.size());
            TFolderNode& added = nodes.emplace_back();
            if (!stack.empty()) {
                added.Parent = stack.back().node;
                added.Depth = nodes[added.Parent].Depth + 1;
            }
            added.LeftOut = folder->LeftOut;
            added.Record = record;
            if (record == nullptr) added.OwnPath = path;
            walked.gathered.push_back(folder);
        }
        stack.push_back(TFrame{folder, 0, links, path, node});
    };
    auto leave = [&] {
        if (request_.CollectFolders) nodes[stack.back().node].End = uint32_t(nodes.size());
        stack.pop_back();
    };
    auto resolve = [&](const std::string& path, auto&& lookUp) {
        int error = 0;
        TWalkFolder* folder = nullptr;
        if (path.size() >= PATH_MAX) {
            error = ENAMETOOLONG;  // no file below it could be opened by its name
        } else {
            folder = lookUp(error);
        }
        return std::make_pair(folder, error);
    };

    if (CheckStop()) return;
    {
        auto [folder, error] = resolve(place, [&](int& e) { return walk.Place(placeIndex, e); });
        enter(place, folder, error, nullptr, nullptr);
    }
    while (!stack.empty()) {
        TFrame& top = stack.back();
        if (top.next == top.folder->Subfolders.size()) {
            leave();
            continue;
        }
        if (CheckStop()) break;
        const TWalkSubfolder& entry = top.folder->Subfolders[top.next++];
        std::string path = top.path + entry.Name + '/';
        auto [folder, error] =
            resolve(path, [&](int& e) { return walk.Subfolder(entry, path, e); });
        enter(path, folder, error, top.folder, &entry);
    }
    while (!stack.empty()) leave();  // after a stop, every gathered folder still ends
}

// Runs of equal size are compared as tasks in the program's arena, the largest sizes first,
// so that a long run does not start last. While they are, each record keeps what was found
// of it (Group: the number of its set within the run, from 1; Crc: the set's CRC), so that a
// search keeps nothing per group beyond its records. The group numbers are given afterwards,
// runs by ascending size, within a run by the position of the set's first member.
uint64_t TSearchThread::BytesComparedOrSettled() const {
    const uint64_t done = std::max(bytesCompared_.load(std::memory_order_relaxed),
                                   bytesSettled_.load(std::memory_order_relaxed));
    return std::min(done, BytesToCompare());
}

void TSearchThread::GroupDuplicates(size_t openDescriptors) {
    auto records = fileList_.LockList();  // held for the whole phase
    const std::vector<TFileRecord*>& items = records.Items();
    const std::vector<TSizeRun> runs = RunsOfEqualSize(items, 0, items.size());
    uint64_t toCompare = 0, runFiles = 0;
    for (const TSizeRun& run : runs) {
        runFiles += run.end - run.begin;
        toCompare +=
            uint64_t(run.end - run.begin) * uint64_t(std::max<int64_t>(0, items[run.begin]->Size));
    }
    candidates_.store(runFiles, std::memory_order_relaxed);
    bytesToCompare_.store(toCompare, std::memory_order_relaxed);
    walkEnded_.store(true, std::memory_order_release);
    if (runs.empty()) return;
    // A search that stops or fails on the way leaves no group behind.
    struct TUngroupedUnlessDone {
        const std::vector<TFileRecord*>& items;
        bool done = false;
        ~TUngroupedUnlessDone() {
            if (done) return;
            for (TFileRecord* item : items) item->Group = 0;
        }
    } ungrouped{items};
    std::vector<int32_t> setsOfRun(runs.size(), 0);
    TOpenFileBudget budget(TOpenFileBudget::FromLimit(ParallelWorkers(), openDescriptors));
    // A comparison task that some other wait ran on the main thread must not halt there for a
    // pause: the main thread is the one that lets the search go on.
    auto stop = [this] { return IsMainThread() ? Terminated() : CheckStop(); };
    // Every member is looked at again below, which also tells a file that is no longer the
    // recorded one.
    // A ring's opens over FUSE fail or wait in the kernel's own workers (hundreds of threads
    // over sshfs, and a third slower than blocking reads on the arena's threads).
    TReadSizes sizes = request_.CompareSizes;
    if (remotePlaces_) sizes.RingsFrom = SIZE_MAX;
    TContentComparer comparer(stop, &bytesCompared_, &budget, sizes,
                              TOpeningCheck::LeftToTheLookAfterwards);
    comparer.ExpectFiles(size_t(runFiles));
    // Isolated: while this thread waits for the runs it takes no one else's task.
    RunIsolated([&] {
        tbb::parallel_for(size_t(0), runs.size(), [&](size_t i) {
            const size_t r = runs.size() - 1 - i;
            if (stop()) return;
            const std::vector<TIdenticalSet> sets = CompareRun(comparer, records, runs[r]);
            for (size_t k = 0; k < sets.size(); ++k) {
                for (size_t member : sets[k].Members) {
                    items[runs[r].begin + member]->Group = int32_t(k + 1);
                    items[runs[r].begin + member]->Crc = sets[k].Crc;
                }
            }
            setsOfRun[r] = int32_t(sets.size());
            // Every member is looked at once more when its run is done, while other runs are
            // still compared (a phase of its own at the end kept most workers idle while it
            // ramped down): a file that changed while it was compared leaves its group. What
            // changes later is caught where it matters, by the checks before any removal.
            if (!sets.empty() && !stop()) LookAgain(records, runs[r], setsOfRun[r]);
            bytesSettled_.fetch_add(uint64_t(runs[r].end - runs[r].begin) *
                                        uint64_t(std::max<int64_t>(0, records[runs[r].begin].Size)),
                                    std::memory_order_relaxed);
        });
    });
    if (Terminated()) return;

    int32_t groupCounter = 1;
    std::vector<int32_t> number;
    for (size_t r = 0; r < runs.size(); ++r) {
        if (setsOfRun[r] == 0) continue;
        number.assign(size_t(setsOfRun[r]) + 1, 0);
        for (size_t i = runs[r].begin; i < runs[r].end; ++i) number[size_t(items[i]->Group)] = 1;
        number[0] = 0;  // in no set
        for (size_t k = 1; k < number.size(); ++k) {
            if (number[k] != 0) number[k] = groupCounter++;
        }
        for (size_t i = runs[r].begin; i < runs[r].end; ++i) {
            items[i]->Group = number[size_t(items[i]->Group)];
        }
    }
    ungrouped.done = true;
}

// The members of a run's sets looked at again (StillAsCompared); a set left with one member
// goes. A run of many members (one size of many copies) is looked at by several workers.
void TSearchThread::LookAgain(const TFileList::TLockedList& records, TSizeRun run, int32_t sets) {
    const TCandidateSource fileOf = RunFiles(records, run.begin, unstableDevices_);
    const int64_t size = records[run.begin].Size;
    auto look = [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            TFileRecord& item = records[i];
            int error = 0;
            if (item.Group != 0 && !StillAsCompared(fileOf(i - run.begin), size, &error)) {
                item.Group = 0;
                if (error != 0) AddUnreadFile(item.FullName(), error);
            }
        }
    };
    if (run.end - run.begin < kParallelLookMinimum) {
        look(run.begin, run.end);
    } else {
        tbb::parallel_for(
            tbb::blocked_range<size_t>(run.begin, run.end, kParallelLookMinimum),
            [&](const tbb::blocked_range<size_t>& range) { look(range.begin(), range.end()); });
    }
    std::vector<uint32_t> left(size_t(sets) + 1, 0);
    for (size_t i = run.begin; i < run.end; ++i) ++left[size_t(records[i].Group)];
    for (size_t i = run.begin; i < run.end; ++i) {
        if (left[size_t(records[i].Group)] < 2) records[i].Group = 0;
    }
}

std::vector<TIdenticalSet> TSearchThread::CompareRun(TContentComparer& comparer,
                                                     const TFileList::TLockedList& records,
                                                     TSizeRun run) {
    std::function<void(size_t)> firstRead;
    if (events_.Compare) {
        firstRead = [&](size_t index) {
            if (index != 0 && CompareAnnouncementMayBeDue()) {
                DoCompare(records[run.begin].FullName(), records[run.begin + index].FullName());
            }
        };
    }
    std::vector<TUnreadMember> unread;
    std::vector<TIdenticalSet> sets =
        comparer.FindIdentical(run.end - run.begin, RunFiles(records, run.begin, unstableDevices_),
                               records[run.begin].Size, firstRead, &unread);
    for (const TUnreadMember& member : unread)
        AddUnreadFile(records[run.begin + member.Index].FullName(), member.Error);
    return sets;
}

}  // namespace twinfold
