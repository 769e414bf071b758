// SPDX-License-Identifier: MIT
// Folder figures from the search list: a folder's subtree is a run of the walk order, so a
// file has a copy outside a folder exactly when its group reaches before or after that run.
// Identical subtrees are found by a sum of hashes over their files (order does not matter),
// by content alone and by content with the relative path.
#include "engine/folder_figures.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/parallel_for.h>

#include <algorithm>
#include <functional>
#include <string_view>
#include <unordered_map>

#include "platform/task_arena.h"

namespace twinfold {
namespace {

// Members of one group looked at for the folder that holds the copies: a file with thousands
// of copies names its holder from the first of them.
constexpr size_t kMostCopiesLookedAt = 256;

// Records, or folders, that one task takes at a time.
constexpr size_t kRecordSlice = 16384;
constexpr size_t kFolderSlice = 128;

template <class Work>
void ForSlices(size_t count, size_t slice, const Work& work) {
    if (count <= slice) {
        work(size_t(0), count);
        return;
    }
    RunIsolated([&] {
        tbb::parallel_for(tbb::blocked_range<size_t>(0, count, slice),
                          [&](const tbb::blocked_range<size_t>& r) { work(r.begin(), r.end()); });
    });
}

uint64_t Mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

struct THash {
    uint64_t a = 0, b = 0;
    void Add(const THash& h) {
        a += h.a;
        b += h.b;
    }
    bool operator==(const THash&) const = default;
    bool operator<(const THash& h) const { return a != h.a ? a < h.a : b < h.b; }
};

// Two unrelated hashes of a name, so that the pair collides only by chance of 2^-128.
THash NameHash(std::string_view name) {
    uint64_t fnv = 0xCBF29CE484222325ull;
    for (char c : name) fnv = (fnv ^ uint8_t(c)) * 0x100000001B3ull;
    return {fnv, std::hash<std::string_view>()(name)};
}

THash ContentHash(int32_t group) {
    return {Mix(uint64_t(group) * 0xD6E8FEB86659FD93ull),
            Mix(uint64_t(group) ^ 0xA0761D6478BD642Full)};
}

// A file of that name and content, or a subfolder of that name and mirror hash: a file and
// a folder of one name never stand for each other.
THash FileEntry(const THash& name, int32_t group) {
    const THash content = ContentHash(group);
    return {Mix(name.a ^ content.a), Mix(name.b + content.b)};
}
THash FolderEntry(const THash& name, const THash& mirror) {
    return {Mix(Mix(name.a + 0x5851F42D4C957F2Dull) ^ mirror.a),
            Mix(Mix(name.b ^ 0x14057B7EF767814Full) + mirror.b)};
}

// The last part of a folder's path ("b" of "/a/b/").
std::string_view LastName(const std::string& path) {
    std::string_view p(path);
    if (!p.empty() && p.back() == '/') p.remove_suffix(1);
    const size_t slash = p.rfind('/');
    return slash == std::string_view::npos ? p : p.substr(slash + 1);
}

class TFigures {
public:
    TFigures(const TFolderTree& tree, const TFileList::TLockedList& records)
        : nodes_(tree.Nodes), records_(records) {}

    TFolderReport Compute() {
        report_.Folders.resize(nodes_.size());
        NodesOfRecords();
        CountFiles();
        SumSubtrees();
        FindKinds();
        ChooseListed();
        return std::move(report_);
    }

private:
    bool Contains(uint32_t folder, uint32_t node) const {
        return folder <= node && node < nodes_[folder].End;
    }

    // Every record's folder, then the records by folder: a folder's records were made
    // together by the walk, so that what is read of them from here on lies close together.
    void NodesOfRecords() {
        std::unordered_map<const TFolderRecord*, uint32_t> nodeOf;
        for (uint32_t i = 0; i < nodes_.size(); ++i)
            if (nodes_[i].Record != nullptr) nodeOf.emplace(nodes_[i].Record, i);
        const size_t count = records_.Count();
        std::vector<uint32_t> recordNode(count, kNoFolder);
        ForSlices(count, kRecordSlice, [&](size_t begin, size_t end) {
            const TFolderRecord* last = nullptr;
            uint32_t lastNode = kNoFolder;
            for (size_t r = begin; r < end; ++r) {
                const TFolderRecord* folder = records_[r].Folder;
                if (folder != last) {
                    auto found = nodeOf.find(folder);
                    lastNode = found != nodeOf.end() ? found->second : kNoFolder;
                    last = folder;
                }
                recordNode[r] = lastNode;
            }
        });
        start_.assign(nodes_.size() + 1, 0);
        for (uint32_t n : recordNode)
            if (n != kNoFolder) ++start_[n + 1];
        for (size_t i = 1; i < start_.size(); ++i) start_[i] += start_[i - 1];
        std::vector<uint32_t> byFolder(start_.back());
        {
            std::vector<uint32_t> next(start_.begin(), start_.end() - 1);
            for (size_t r = 0; r < count; ++r)
                if (recordNode[r] != kNoFolder) byFolder[next[recordNode[r]]++] = uint32_t(r);
        }
        std::vector<uint32_t>().swap(recordNode);
        // Each folder's own files: counted, hashed, and their group and size kept by position.
        group_.resize(byFolder.size());
        size_.resize(byFolder.size());
        contents_.resize(nodes_.size());
        mirrors_.resize(nodes_.size());
        ForSlices(nodes_.size(), kFolderSlice, [&](size_t begin, size_t end) {
            for (size_t n = begin; n < end; ++n) {
                TFolderFigures& own = report_.Folders[n];
                for (uint32_t pos = start_[n]; pos < start_[n + 1]; ++pos) {
                    const TFileRecord& item = records_[byFolder[pos]];
                    group_[pos] = item.Group;
                    size_[pos] = uint64_t(item.Size);
                    ++own.Files;
                    own.Bytes += uint64_t(item.Size);
                    if (item.Group == 0) continue;
                    contents_[n].Add(ContentHash(item.Group));
                    mirrors_[n].Add(FileEntry(NameHash(item.Name.view()), item.Group));
                }
            }
        });
        int32_t groups = 0;
        for (int32_t g : group_) groups = std::max(groups, g);
        firstNode_.assign(size_t(groups) + 1, kNoFolder);
        lastNode_.assign(size_t(groups) + 1, 0);
        groupStart_.assign(size_t(groups) + 2, 0);
        for (uint32_t n = 0; n < nodes_.size(); ++n) {
            for (uint32_t pos = start_[n]; pos < start_[n + 1]; ++pos) {
                const size_t g = size_t(group_[pos]);
                if (g == 0) continue;
                if (firstNode_[g] == kNoFolder) firstNode_[g] = n;
                lastNode_[g] = n;
                ++groupStart_[g + 1];
            }
        }
    }

    // From its folder up, in every folder that its group reaches beyond, a file has a copy
    // outside.
    void CountFiles() {
        for (uint32_t n = 0; n < nodes_.size(); ++n) {
            for (uint32_t pos = start_[n]; pos < start_[n + 1]; ++pos) {
                const int32_t g = group_[pos];
                if (g == 0) continue;
                const uint32_t first = firstNode_[size_t(g)], last = lastNode_[size_t(g)];
                for (uint32_t a = n; a != kNoFolder && (first < a || last >= nodes_[a].End);
                     a = nodes_[a].Parent) {
                    ++report_.Folders[a].FilesElsewhere;
                    report_.Folders[a].BytesElsewhere += size_[pos];
                }
            }
        }
    }

    // Children follow their parent in the walk order: from the end, each adds to its parent.
    void SumSubtrees() {
        for (size_t i = 0; i < nodes_.size(); ++i)
            report_.Folders[i].NotExamined += nodes_[i].LeftOut;
        for (size_t i = nodes_.size(); i-- > 0;) {
            const uint32_t p = nodes_[i].Parent;
            if (p == kNoFolder) continue;
            const TFolderFigures& child = report_.Folders[i];
            TFolderFigures& parent = report_.Folders[p];
            parent.Files += child.Files;
            parent.Bytes += child.Bytes;
            parent.NotExamined += child.NotExamined;
            contents_[p].Add(contents_[i]);
            // A subfolder without files is no difference between two mirrors.
            if (child.Files != 0)
                mirrors_[p].Add(FolderEntry(NameHash(LastName(nodes_[i].Path())), mirrors_[i]));
        }
    }

    // A folder whose files and unexamined entries all lie in one subfolder holds that
    // subfolder's contents: by content alone it is no copy of its own.
    void FindWrappers() {
        wrapper_.assign(nodes_.size(), 0);
        for (size_t i = 0; i < nodes_.size(); ++i) {
            const uint32_t p = nodes_[i].Parent;
            if (p == kNoFolder) continue;
            const TFolderFigures& child = report_.Folders[i];
            const TFolderFigures& parent = report_.Folders[p];
            if (child.Files == parent.Files && child.NotExamined == parent.NotExamined)
                wrapper_[p] = 1;
        }
    }

    bool AllElsewhere(uint32_t i) const {
        const TFolderFigures& f = report_.Folders[i];
        return f.Files != 0 && f.NotExamined == 0 && f.FilesElsewhere == f.Files;
    }

    // Folders of equal hashes, each without one of the others above it; sets of two or more
    // get the kind, unless they have one already. twins: a folder's set, by its number.
    void FindSets(const std::vector<THash>& hashes, TFolderKind kind) {
        std::vector<uint32_t> candidates;
        for (uint32_t i = 0; i < nodes_.size(); ++i) {
            if (AllElsewhere(i) && (kind == TFolderKind::Identical || wrapper_[i] == 0))
                candidates.push_back(i);
        }
        std::sort(candidates.begin(), candidates.end(), [&](uint32_t x, uint32_t y) {
            return hashes[x] == hashes[y] ? x < y : hashes[x] < hashes[y];
        });
        for (size_t begin = 0; begin < candidates.size();) {
            size_t end = begin + 1;
            while (end < candidates.size() && hashes[candidates[end]] == hashes[candidates[begin]])
                ++end;
            // In walk order: a folder below one kept before lies in its run.
            std::vector<uint32_t> set;
            for (size_t k = begin; k < end; ++k) {
                if (set.empty() || !Contains(set.back(), candidates[k]))
                    set.push_back(candidates[k]);
            }
            begin = end;
            if (set.size() < 2) continue;
            const uint32_t number = uint32_t(sets_.size());
            sets_.push_back(set);
            for (uint32_t member : set) {
                TFolderKind& own = report_.Folders[member].Kind;
                if (own != TFolderKind::None) continue;
                own = kind;
                setOf_[member] = number;
            }
        }
    }

    void FindKinds() {
        FindWrappers();
        setOf_.assign(nodes_.size(), kNoFolder);
        FindSets(mirrors_, TFolderKind::Identical);
        FindSets(contents_, TFolderKind::SameContents);
        for (uint32_t i = 0; i < nodes_.size(); ++i) {
            TFolderFigures& f = report_.Folders[i];
            if (f.Kind != TFolderKind::None) continue;
            if (AllElsewhere(i))
                f.Kind = TFolderKind::AllElsewhere;
            else if (f.FilesElsewhere != 0)
                f.Kind = TFolderKind::PartlyElsewhere;
        }
    }

    void ChooseListed() {
        // Whether a folder lies below a listed folder that says all of it.
        std::vector<uint8_t> below(nodes_.size(), 0);
        for (uint32_t i = 0; i < nodes_.size(); ++i) {
            const uint32_t p = nodes_[i].Parent;
            below[i] = p != kNoFolder && below[p] != 0;
            const TFolderFigures& own = report_.Folders[i];
            const TFolderKind kind = own.Kind;
            if (below[i] != 0 || kind == TFolderKind::None) continue;
            if (kind == TFolderKind::PartlyElsewhere) {
                // A subfolder that holds every file of its folder repeats what that one says.
                if (p != kNoFolder && report_.Folders[p].Kind == kind && wrapper_[p] != 0 &&
                    report_.Folders[p].Files == own.Files)
                    continue;
            } else {
                below[i] = 1;
            }
            TListedFolder& listed = report_.Listed.emplace_back();
            listed.Folder = i;
            listed.Kind = kind;
        }
        IndexGroups();
        tbb::enumerable_thread_specific<THolderScratch> scratch;
        ForSlices(report_.Listed.size(), 1, [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) {
                TListedFolder& listed = report_.Listed[i];
                if (listed.Kind == TFolderKind::Identical ||
                    listed.Kind == TFolderKind::SameContents)
                    NameTwins(listed);
                else
                    NameHolder(listed, scratch.local());
            }
        });
        std::stable_sort(report_.Listed.begin(), report_.Listed.end(),
                         [&](const TListedFolder& x, const TListedFolder& y) {
                             return report_.Folders[x.Folder].BytesElsewhere >
                                    report_.Folders[y.Folder].BytesElsewhere;
                         });
    }

    void NameTwins(TListedFolder& listed) {
        for (uint32_t twin : sets_[setOf_[listed.Folder]]) {
            if (twin == listed.Folder) continue;
            if (listed.CopiesIn.size() < kMostTwinsNamed)
                listed.CopiesIn.push_back(twin);
            else
                ++listed.CopiesInMore;
        }
        listed.CopiesInBytes = report_.Folders[listed.Folder].Bytes;
    }

    // The folders of every group's files, by group.
    void IndexGroups() {
        for (size_t g = 1; g < groupStart_.size(); ++g) groupStart_[g] += groupStart_[g - 1];
        memberNode_.resize(groupStart_.empty() ? 0 : groupStart_.back());
        std::vector<uint32_t> next(groupStart_.begin(), groupStart_.end() - 1);
        for (uint32_t n = 0; n < nodes_.size(); ++n) {
            for (uint32_t pos = start_[n]; pos < start_[n + 1]; ++pos)
                if (group_[pos] != 0) memberNode_[next[size_t(group_[pos])]++] = n;
        }
    }

    // What one worker keeps while it names holders: the folders credited for the folder at
    // hand, and the last group (visit) that credited each.
    struct THeld {
        uint64_t bytes = 0, files = 0;
        uint32_t visit = 0;
    };
    struct THolderScratch {
        std::unordered_map<uint32_t, THeld> held;
        std::vector<std::pair<int32_t, uint64_t>> files;  // group, size
        uint32_t visit = 0;
    };

    // Each folder beside this one that holds a copy of a file of it in its subtree, and each
    // folder above it that holds one among its own files, gets the file's bytes once: walked
    // up from the copies' folders.
    void NameHolder(TListedFolder& listed, THolderScratch& scratch) const {
        const uint32_t f = listed.Folder;
        auto& files = scratch.files;
        auto& held = scratch.held;
        files.clear();
        held.clear();
        for (uint32_t pos = start_[f]; pos < start_[nodes_[f].End]; ++pos)
            if (group_[pos] != 0) files.emplace_back(group_[pos], size_[pos]);
        std::sort(files.begin(), files.end());
        for (size_t begin = 0; begin < files.size();) {
            const int32_t g = files[begin].first;
            uint64_t bytes = 0, count = 0;
            size_t end = begin;
            for (; end < files.size() && files[end].first == g; ++end) {
                bytes += files[end].second;
                ++count;
            }
            begin = end;
            const uint32_t visit = ++scratch.visit;
            size_t looked = 0;
            for (uint32_t k = groupStart_[size_t(g)];
                 k < groupStart_[size_t(g) + 1] && looked < kMostCopiesLookedAt; ++k) {
                uint32_t a = memberNode_[k];
                if (Contains(f, a)) continue;
                ++looked;
                // A folder above this one holds only the copies beside it, in its own files:
                // by its subtree it would hold every copy.
                const bool above = Contains(a, f);
                for (; a != kNoFolder && (above || !Contains(a, f)); a = nodes_[a].Parent) {
                    THeld& h = held[a];
                    if (h.visit == visit) break;  // and so is every folder above it
                    h.visit = visit;
                    h.bytes += bytes;
                    h.files += count;
                    if (above) break;
                }
            }
        }
        uint32_t best = kNoFolder;
        THeld most;
        for (const auto& [a, h] : held) {
            if (best == kNoFolder || h.bytes > most.bytes ||
                (h.bytes == most.bytes &&
                 (h.files > most.files ||
                  (h.files == most.files &&
                   (nodes_[a].Depth > nodes_[best].Depth ||
                    (nodes_[a].Depth == nodes_[best].Depth && a < best)))))) {
                best = a;
                most = h;
            }
        }
        if (best != kNoFolder && most.bytes != 0) {
            listed.CopiesIn.push_back(best);
            listed.CopiesInBytes = most.bytes;
        }
    }

    const std::vector<TFolderNode>& nodes_;
    const TFileList::TLockedList& records_;
    TFolderReport report_;
    // The records by folder in walk order: where each folder's begin (start_), and the group
    // and size of the record at each position.
    std::vector<uint32_t> start_;
    std::vector<int32_t> group_;
    std::vector<uint64_t> size_;
    std::vector<uint32_t> firstNode_, lastNode_;  // of each group
    // The sizes of the groups by group + 1, then where each group's begin in memberNode_.
    std::vector<uint32_t> groupStart_;
    std::vector<uint32_t> memberNode_;
    std::vector<THash> contents_, mirrors_;
    std::vector<std::vector<uint32_t>> sets_;
    std::vector<uint32_t> setOf_;
    std::vector<uint8_t> wrapper_;
};

}  // namespace

TFolderReport ComputeFolderFigures(const TFolderTree& tree, const TFileList::TLockedList& records) {
    return TFigures(tree, records).Compute();
}

}  // namespace twinfold
