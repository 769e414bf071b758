// SPDX-License-Identifier: MIT
// The search thread: the walk, in the order of a sequential one over the folders its tasks
// list (folder_walk), then the grouping of identical files. The list itself: file_list.cpp.
#include "engine/find_utility.h"

#include <limits.h>
#include <oneapi/tbb/parallel_for.h>

#include <cerrno>

#include "engine/content_compare.h"
#include "engine/folder_walk.h"
#include "engine/open_file_budget.h"
#include "platform/task_arena.h"

namespace twinfold {

namespace {

// The files of a run as the comparison sees them: identity and time from the walk, an entry
// below a folder the walk holds open where there is one, else the path.
TCandidateSource RunFiles(const TUpThreadList::TLockedList& records, size_t start) {
    return [&records, start](size_t index) {
        const TFileItem& item = records[start + index];
        const TFolderBase& base = item.Folder->Base;
        return TCandidateFile{base.Descriptor >= 0 ? std::string() : item.FullName(),
                              records.DeviceOf(item.Device),
                              item.Inode,
                              item.LastWrite,
                              base.Descriptor,
                              base.Subpath,
                              item.Name.data()};
    };
}

}  // namespace

TFindUtility::TFindUtility(bool createSuspended) : TThread(createSuspended) {}

TFindUtility::~TFindUtility() { StopAndWait(); }

void TFindUtility::SetFileMask(const std::string& maskText) {
    FMaskText = maskText;
    FMasks.emplace();
    ParseFileMask(FMaskText, *FMasks);
}

std::vector<TListingFailure> TFindUtility::ListingFailures() const {
    std::lock_guard lock(failuresMutex_);
    return failures_;
}

bool TFindUtility::AnnounceDue(int64_t& lastAnnouncement) const {
    if (ProgressInterval <= 0) return true;
    const int64_t now = SteadyMilliseconds();
    if (lastAnnouncement != 0 && now - lastAnnouncement < ProgressInterval) return false;
    lastAnnouncement = now;
    return true;
}

void TFindUtility::DoFolder() {
    if (FOnFolder) FOnFolder(*this, FCurrentFolder);
}

void TFindUtility::DoCompare(const std::string& first, const std::string& second) {
    if (!FOnCompare) return;
    // The comparing threads take turns, so that the pair stays put while it is shown.
    std::lock_guard lock(announceMutex_);
    if (!AnnounceDue(lastCompareAnnouncement_)) return;
    FFirstFile = first;
    FSecondFile = second;
    Synchronize([this] {
        if (FOnCompare) FOnCompare(*this, FFirstFile, FSecondFile);
    });
}

void TFindUtility::Execute() {
    if (WalkAndGroup() && FOnResultsReady && !Terminated()) FOnResultsReady(*this);
    FAborted = Terminated();
}

// The walk, and the grouping unless a stop came first (then false). The walk holds folders
// open for the comparison until it is destroyed here.
bool TFindUtility::WalkAndGroup() {
    TFolderWalk::TOptions options;
    options.Masks = FMasks ? &*FMasks : nullptr;
    options.List = &FFileList;
    options.CheckStop = [this] { return CheckStop(); };
    options.DescriptorBudget = WalkDescriptorBudget;
    options.HeldFolderBudget = HeldFolderBudget;
    options.Listed = &foldersListed_;
    TFolderWalk walk(std::move(options));
    // The records refer to the folders the walk holds; on every way out they forget them
    // before the walk closes them (this is destroyed first).
    struct TBasesForgotten {
        TUpThreadList& list;
        ~TBasesForgotten() { list.ForgetFolderBases(); }
    } basesForgotten{FFileList};
    std::vector<std::string> places;
    for (const std::string& place : FFolders) {
        places.push_back(place.empty() || place.back() == '/' ? place : place + '/');
    }
    walk.Start(places);
    for (size_t i = 0; i < places.size(); ++i) {
        if (CheckStop()) break;
        if (places[i].empty()) {
            AddFailure(places[i], ENOENT, true);
            continue;
        }
        WalkFolder(walk, i, places[i]);
    }
    walk.Finish();
    // The list is put in order here, where a stop is heeded, rather than when the comparison
    // first reads it.
    if (CheckStop() || !FFileList.PutInOrder([this] { return CheckStop(); })) return false;
    GroupDuplicates();
    return true;
}

void TFindUtility::AddFailure(const std::string& folder, int error, bool isPlace) {
    // A folder that a stop cut short is no failure of its own.
    if (error == ECANCELED && Terminated()) return;
    std::lock_guard lock(failuresMutex_);
    failures_.push_back(TListingFailure{folder, error, isPlace});
}

// The walk in the order of a sequential one: depth first, the places in order, a folder's
// files before its subfolders, entries in listing order. The listings come from the tasks of
// walk, which run ahead; a folder reached again is walked once, where it is first reached.
void TFindUtility::WalkFolder(TFolderWalk& walk, size_t placeIndex, const std::string& place) {
    struct TFrame {
        TWalkFolder* folder;
        size_t next;  // the subfolder to walk next
        std::string path;
    };
    std::vector<TFrame> stack;
    // Announces the folder and, when it can be listed and was not walked yet, takes its files.
    auto enter = [&](const std::string& path, TWalkFolder* folder, int error, bool isPlace) {
        if (FOnFolder && AnnounceDue(lastFolderAnnouncement_)) {
            FCurrentFolder = path;
            Synchronize([this] { DoFolder(); });
        }
        if (folder == nullptr) {
            AddFailure(path, error, isPlace);
            return;
        }
        if (!walkedFolders_.insert({folder->Device, folder->Inode}).second) return;
        foldersWalked_.fetch_add(1, std::memory_order_relaxed);
        TRecordBlock files = walk.TakeFiles(*folder);
        if (files.Count != 0) {
            filesFound_.fetch_add(files.Count, std::memory_order_relaxed);
            FFileList.InsertFolderRecords(path, folder->Device, folder->Inode, std::move(files));
        }
        stack.push_back(TFrame{folder, 0, path});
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
        enter(place, folder, error, true);
    }
    while (!stack.empty()) {
        TFrame& top = stack.back();
        if (top.next == top.folder->Subfolders.size()) {
            stack.pop_back();
            continue;
        }
        if (CheckStop()) return;
        const TWalkSubfolder& entry = top.folder->Subfolders[top.next++];
        std::string path = top.path + entry.Name + '/';
        auto [folder, error] =
            resolve(path, [&](int& e) { return walk.Subfolder(entry, path, e); });
        enter(path, folder, error, false);
    }
}

// Runs of equal size are compared as tasks in the program's arena, the largest sizes first,
// so that a long run does not start last. The group numbers are given afterwards, runs by
// ascending size, within a run by the position of the group's first member.
void TFindUtility::GroupDuplicates() {
    auto records = FFileList.LockList();  // held for the whole phase
    const std::vector<TFileItem*>& items = records.Items();
    const std::vector<TSizeRun> runs = RunsOfEqualSize(items, 0, items.size());
    std::vector<std::vector<TIdenticalSet>> found(runs.size());
    TOpenFileBudget budget(TOpenFileBudget::FromLimit(UsableProcessorCount()));
    // A comparison task that some other wait ran on the main thread must not halt there for a
    // pause: the main thread is the one that lets the search go on.
    auto stop = [this] { return IsMainThread() ? Terminated() : CheckStop(); };
    // Every member is looked at again below, which also tells a file that is no longer the
    // recorded one.
    TContentComparer comparer(stop, &bytesCompared_, &budget, CompareSizes,
                              TOpeningCheck::LeftToTheLookAfterwards);
    // Isolated: while this thread waits for the runs it takes no one else's task.
    RunIsolated([&] {
        tbb::parallel_for(size_t(0), runs.size(), [&](size_t i) {
            const size_t r = runs.size() - 1 - i;
            if (!stop()) found[r] = CompareRun(comparer, records, runs[r]);
        });
        if (Terminated()) return;
        // Every member is looked at once more, after all runs: a file that changed while
        // it was compared, or since, leaves its group.
        tbb::parallel_for(size_t(0), runs.size(), [&](size_t r) {
            if (found[r].empty()) return;
            DropChangedMembers(found[r], RunFiles(records, runs[r].begin),
                               items[runs[r].begin]->Size);
        });
    });
    if (Terminated()) return;

    int32_t groupCounter = 1;
    for (size_t r = 0; r < runs.size(); ++r) {
        for (const TIdenticalSet& set : found[r]) {
            for (size_t member : set.Members) {
                items[runs[r].begin + member]->Group = groupCounter;
                items[runs[r].begin + member]->Crc = set.Crc;
            }
            ++groupCounter;
        }
    }
}

std::vector<TIdenticalSet> TFindUtility::CompareRun(TContentComparer& comparer,
                                                    const TUpThreadList::TLockedList& records,
                                                    TSizeRun run) {
    std::function<void(size_t)> firstRead;
    if (FOnCompare) {
        firstRead = [&](size_t index) {
            if (index != 0) {
                DoCompare(records[run.begin].FullName(), records[run.begin + index].FullName());
            }
        };
    }
    return comparer.FindIdentical(run.end - run.begin, RunFiles(records, run.begin),
                                  records[run.begin].Size, firstRead);
}

}  // namespace twinfold
