// SPDX-License-Identifier: MIT
// The fast paths against straightforward versions of the same rules on random data: insertion
// one by one with a binary search, the parallel walk against a sequential one, pairwise
// comparison of each run, and the presentation list scanned once per group.
#include <dirent.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/temp_tree.h"
#include "engine/result_rows.h"
#include "platform/name_collation.h"
#include "support/crc32.h"
#include "unit/search_fixture.h"

namespace twinfold {
namespace {

// A file as the reference versions see it. The path ends in a slash, so path + name is the full
// name; group 0 means the file is in no group.
struct TPlain {
    std::string path, name;
    int64_t size = 0;
    int32_t group = 0;
};

// Path and group take no part, so two records with the same name (and size, when that counts) are
// a tie: neither is before the other, and the place of a tie is decided by the order of insertion.
bool Before(const TPlain& a, const TPlain& b, bool bySize) {
    if (bySize && a.size != b.size) return a.size < b.size;
    return CompareNames(a.name, b.name) < 0;
}

// Binary search insertion: behind every record that is before the new one.
void InsertOneByOne(std::vector<TPlain>& list, const TPlain& item, bool bySize) {
    // Both count positions from 1: the record at lo is known to be before the new one, the record
    // at hi is known not to be, and 0 and size + 1 stand for the ends. With three records, lo 0
    // and hi 4 give mid 2; if that one is before, mid is 3; if that one is not, hi becomes 3 and
    // the search stops with lo 2.
    size_t lo = 0, hi = list.size() + 1;
    if (!list.empty()) {
        while (hi != lo + 1) {
            size_t mid = (lo + hi) / 2;
            if (Before(list[mid - 1], item, bySize)) {
                lo = mid;
            } else {
                // A tie lands here too, so the new record goes in front of its equals: among ties
                // the newest is first.
                hi = mid;
            }
        }
    }
    // By now lo is the number of records before the new one, which is also its index.
    list.insert(list.begin() + std::ptrdiff_t(lo), item);
}

std::vector<TPlain> RandomRecords(std::mt19937& random, size_t count) {
    // Names that differ only in case, one outside ASCII and a lone byte that is not valid UTF-8.
    const char* names[] = {"a", "A", "b", "B.txt", "b.TXT", "c", "é", "e", "\xff", "z z", "Zeta"};
    std::vector<TPlain> items;
    for (size_t i = 0; i < count; ++i) {
        TPlain p;
        // Few values make ties certain: 11 names and 4 sizes give 44 pairs, fewer than the 50 or
        // 60 records the tests ask for. The random path then shows which of the tied records
        // stands where.
        p.path = "/" + std::to_string(random() % 5) + "/";
        p.name = names[random() % std::size(names)];
        p.size = int64_t(random() % 4);
        p.group = int32_t(random() % 4);
        items.push_back(p);
    }
    return items;
}

TEST(ReferenceOrderTest, ListOrderEqualsInsertionOneByOne) {
    // A fixed seed, so a failing round comes back with the same data on the next run.
    std::mt19937 random(11);
    for (int round = 0; round < 20; ++round) {
        for (bool bySize : {true, false}) {
            std::vector<TPlain> items = RandomRecords(random, 60);
            std::vector<TPlain> reference;
            TFileList list;
            // Set before the first insertion. The rounds by size set nothing and so also check
            // that size is the default order.
            if (!bySize) list.SetSortOrder(SortByName);
            for (size_t i = 0; i < items.size(); ++i) {
                // Both lists must get the records in the same sequence, because ties are placed by
                // arrival.
                InsertOneByOne(reference, items[i], bySize);
                TFileRecord item;
                item.Folder = list.AddFolder(items[i].path);
                item.Name = TFileName(items[i].name);
                item.Size = items[i].size;
                list.InsertSorted(std::move(item));
                // This happens at records 0, 17, 34 and 51. The returned object is gone at the end
                // of the statement, so it is not held during the next insertion.
                if (i % 17 == 0) list.LockList();  // reading in between must not matter
            }
            auto records = list.LockList();
            // An assertion rather than an expectation, because the loop below indexes both lists
            // by the same count.
            ASSERT_EQ(records.Count(), reference.size());
            for (size_t i = 0; i < reference.size(); ++i) {
                EXPECT_EQ(records[i].FullName(), reference[i].path + reference[i].name) << i;
            }
        }
    }
}

TEST(ReferenceOrderTest, LargeListsSortedOnSeveralThreadsKeepTheOrder) {
    std::mt19937 random(14);
    const char* stems[] = {"Report", "report", "ärger", "Zebra", "a", "\xff"};
    std::vector<TPlain> items;
    TFileList list;
    for (int i = 0; i < 70000; ++i) {
        TPlain p;
        // The path is the record's number and thus unique, so comparing paths alone at the end
        // also checks the order of ties.
        p.path = "/" + std::to_string(i) + "/";
        // 300 stems with numbers and 300 sizes give 90000 possible keys for 70000 records, so many
        // of them tie.
        p.name = std::string(stems[random() % std::size(stems)]) + std::to_string(random() % 50);
        p.size = int64_t(random() % 300);
        items.push_back(p);
        TFileRecord item;
        item.Folder = list.AddFolder(p.path);
        item.Name = TFileName(p.name);
        item.Size = p.size;
        list.InsertSorted(std::move(item));
    }
    // Insertion one by one, as a stable sort: by size and name, ties newest first.
    std::vector<size_t> expected(items.size());
    // Starting from the newest index, the stable sort leaves ties newest first, as insertion
    // would. With three records where 0 and 2 tie and 1 is smaller, {2, 1, 0} becomes {1, 2, 0}.
    // Inserting into a vector one by one would instead shift the records behind each new one,
    // 70000 times.
    for (size_t i = 0; i < expected.size(); ++i) expected[i] = expected.size() - 1 - i;
    std::stable_sort(expected.begin(), expected.end(),
                     [&](size_t a, size_t b) { return Before(items[a], items[b], true); });
    auto records = list.LockList();
    ASSERT_EQ(records.Count(), items.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        // Stops at the first difference; one misplaced record could otherwise report thousands of
        // shifted ones.
        ASSERT_EQ(records[i].Path(), items[expected[i]].path) << i;
    }
}

TEST(ReferenceOrderTest, DisplayOrderEqualsPresentationListScannedPerGroup) {
    std::mt19937 random(12);
    for (int round = 0; round < 30; ++round) {
        std::vector<TPlain> items = RandomRecords(random, 50);
        std::vector<TPlain> bySize;
        TFileList list;
        for (const TPlain& p : items) {
            InsertOneByOne(bySize, p, true);
            TFileRecord item;
            item.Folder = list.AddFolder(p.path);
            item.Name = TFileName(p.name);
            item.Size = p.size;
            // The group is set by hand and at random, so a group here may mix names and sizes,
            // which makes the order within it visible.
            item.Group = p.group;
            list.InsertSorted(std::move(item));
        }
        std::vector<TPlain> byName;
        for (const TPlain& p : bySize) {
            // Taking the records in size order and putting each in front of its equals reverses
            // ties: "a" of size 1 and then "a" of size 3 end up with size 3 first.
            if (p.group != 0) InsertOneByOne(byName, p, false);
        }
        std::vector<std::pair<std::string, int32_t>> expected;
        int32_t ordinal = 0;
        for (TPlain& r : byName) {
            // Records of group 0 never got into this list, so a 0 here marks one that was already
            // listed with its group.
            if (r.group == 0) continue;
            // Groups are renumbered by where their first name stands. If the list has groups 3, 1,
            // 3, 2, both records of group 3 come first as 1, then group 1 as 2 and group 2 as 3.
            ++ordinal;
            // A copy is needed: the inner loop also reaches r itself and sets its group to 0,
            // after which r.group would no longer match the rest.
            const int32_t g = r.group;
            for (TPlain& s : byName) {
                if (s.group != g) continue;
                expected.emplace_back(s.path + s.name + "@" + std::to_string(s.size), ordinal);
                s.group = 0;
            }
        }
        std::vector<std::pair<std::string, int32_t>> got;
        for (const TResultRow& row : BuildResultRows(list)) {
            got.emplace_back(row.Folder + row.Name + "@" + std::to_string(row.Size()), row.Group);
        }
        EXPECT_EQ(got, expected) << round;
    }
}

// The walk as a sequential program would do it: depth first, places in order, a folder's
// files before its subfolders, entries in listing order, links followed, each folder identity
// walked where it is first reached. Then, from every way the folders were reached, each
// folder's preferred path (fewest links to folders, a place's own among them, then shortest,
// first in byte order: relaxed until nothing changes), and each file identity's record where its
// path is preferred (the file itself before a link, then as its folder, then shortest, first in
// byte order; ties: first reached).
struct TSequentialWalk {
    struct TWay {
        std::string path;
        uint32_t links = 0;
    };
    // One way a folder was reached. For a place, the name holds its whole path instead of a single
    // entry name.
    struct TEdge {
        size_t from, to;  // from: npos for a place
        std::string name;
        bool viaLink;
    };
    // One directory entry that leads to a regular file. A symbolic link has an occurrence of its
    // own, with the size and identity of its target.
    struct TOccurrence {
        size_t folder;
        std::string name;
        bool isLink;
        int64_t size;
        std::pair<dev_t, ino_t> file;
    };
    static constexpr size_t kPlace = size_t(-1);
    std::vector<std::string> announced;
    std::vector<std::pair<std::string, int>> failures;
    // The value is the folder's number in the order of first arrival; edges and occurrences refer
    // to folders by it.
    std::map<std::pair<dev_t, ino_t>, size_t> folders;
    std::vector<TEdge> edges;
    std::vector<TOccurrence> occurrences;

    // The path must end in a slash, since entry names are appended to it directly. Loops through
    // links end because a folder already known is not listed again.
    void Walk(const std::string& path, size_t from = kPlace, const std::string& name = "",
              bool viaLink = false) {
        // Comes before all checks, so paths that fail and folders reached again are announced too.
        announced.push_back(path);
        // PATH_MAX counts the terminating zero, so a path of that length cannot be opened. A
        // subfolder's path one character shorter still passes stat below and reaches the limit
        // here, once its slash is added.
        if (path.size() >= PATH_MAX) {
            failures.emplace_back(path, ENAMETOOLONG);
            return;
        }
        DIR* dir = opendir(path.c_str());
        if (dir == nullptr) {
            failures.emplace_back(path, errno);
            return;
        }
        struct stat self;
        fstat(dirfd(dir), &self);
        // The size is read before the insertion, so the first folder gets 0; for a known folder
        // the value is dropped and its old number stays.
        auto [known, isNew] = folders.emplace(std::pair{self.st_dev, self.st_ino}, folders.size());
        const size_t node = known->second;
        // Recorded before the return for known folders: Records() needs the later ways as well, as
        // one of them may be the preferred path.
        edges.push_back(TEdge{from, node, from == kPlace ? path : name, viaLink});
        if (!isNew) {
            closedir(dir);
            return;
        }
        // Subfolders wait until the listing is closed. That puts the folder's files first and
        // keeps no descriptor open during the recursion, however deep the tree is.
        std::vector<std::pair<std::string, bool>> subfolders;
        while (const dirent* entry = readdir(dir)) {
            const std::string entryName = entry->d_name;
            if (entryName == "." || entryName == "..") continue;
            struct stat st, own;
            // This follows links, so a dangling one fails here and is passed over without being
            // counted as a failure. The lstat below looks at the entry itself and tells whether it
            // is a link.
            if (stat((path + entryName).c_str(), &st) != 0) continue;
            lstat((path + entryName).c_str(), &own);
            if (S_ISDIR(st.st_mode)) {
                subfolders.emplace_back(entryName, S_ISLNK(own.st_mode));
            } else if (S_ISREG(st.st_mode)) {
                occurrences.push_back(TOccurrence{node,
                                                  entryName,
                                                  S_ISLNK(own.st_mode),
                                                  int64_t(st.st_size),
                                                  {st.st_dev, st.st_ino}});
            }
        }
        closedir(dir);
        for (const auto& [sub, link] : subfolders) Walk(path + sub + "/", node, sub, link);
    }

    // The folders of a place's path that are symbolic links.
    static uint32_t LinksIn(const std::string& place) {
        uint32_t links = 0;
        std::string prefix;
        for (char c : place) {
            // The prefix has no trailing slash yet, which matters: with one, lstat would follow
            // the link. For "/r/via/" it looks at "/r" and "/r/via"; the empty prefix before the
            // first slash is skipped.
            if (c == '/' && !prefix.empty()) {
                struct stat st;
                if (lstat(prefix.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) ++links;
            }
            prefix += c;
        }
        return links;
    }

    // Must be false for equal ways, or the loop in Records() would replace a way by its equal and
    // never end.
    static bool Better(const TWay& a, const TWay& b) {
        if (a.links != b.links) return a.links < b.links;
        if (a.path.size() != b.path.size()) return a.path.size() < b.path.size();
        return a.path < b.path;
    }

    std::vector<TPlain> Records() const {
        std::vector<std::optional<TWay>> way(folders.size());
        // Repeated because a folder's better path also changes the paths below it, whose edges may
        // have been handled earlier in the pass. It ends because going round a loop only makes a
        // path longer and never saves a link.
        for (bool changed = true; changed;) {
            changed = false;
            for (const TEdge& e : edges) {
                TWay candidate;
                if (e.from == kPlace) {
                    candidate = TWay{e.name, LinksIn(e.name)};
                } else if (way[e.from]) {
                    candidate = TWay{way[e.from]->path + e.name + "/",
                                     way[e.from]->links + (e.viaLink ? 1 : 0)};
                } else {
                    continue;
                }
                // The limit Walk() applies: a path that could not be opened is no candidate, and a
                // way found before stays.
                if (candidate.path.size() >= PATH_MAX) continue;
                if (!way[e.to] || Better(candidate, *way[e.to])) {
                    way[e.to] = candidate;
                    changed = true;
                }
            }
        }
        auto before = [&](const TOccurrence& a, const TOccurrence& b) {
            // Decides ahead of everything else: the file "/r/d1/x" is preferred to a link "/r/a",
            // although the link's path is shorter.
            if (a.isLink != b.isLink) return !a.isLink;
            const TWay& wa = *way[a.folder];
            const TWay& wb = *way[b.folder];
            if (wa.links != wb.links) return wa.links < wb.links;
            const std::string pa = wa.path + a.name, pb = wb.path + b.name;
            // Length goes before byte order: "/r/b/x" wins over "/r/aa/x".
            if (pa.size() != pb.size()) return pa.size() < pb.size();
            return pa < pb;
        };
        std::map<std::pair<dev_t, ino_t>, size_t> chosen;
        for (size_t i = 0; i < occurrences.size(); ++i) {
            // Hard links and symbolic links to one file share a key. The first occurrence holds
            // the place until a strictly better one comes, so ties stay with the first reached.
            auto [at, isNew] = chosen.emplace(occurrences[i].file, i);
            if (!isNew && before(occurrences[i], occurrences[at->second])) at->second = i;
        }
        std::vector<TPlain> records;
        // Goes through the occurrences and not the map, so the records come in the order of the
        // walk. The caller inserts them one by one, and that order decides ties.
        for (size_t i = 0; i < occurrences.size(); ++i) {
            const TOccurrence& o = occurrences[i];
            if (chosen[o.file] == i)
                records.push_back(TPlain{way[o.folder]->path, o.name, o.size, 0});
        }
        return records;
    }
};

// A random tree of folders, files of few sizes and names (so that ties are many), hard links,
// links to files and folders (loops and dangling ones too), and one folder of thousands of
// entries in some rounds.
void MakeRandomTree(std::mt19937& random, const testing::TTempTree& tree, bool large) {
    const char* names[] = {"a", "B", "b", "c.txt", "C.TXT", "x"};
    // The empty string is the root of the tree, so folders, files and links can land directly in
    // it.
    std::vector<std::string> folders = {""};
    for (int i = 0; i < 30; ++i) {
        const std::string& parent = folders[random() % folders.size()];
        // The parent refers into the vector that grows here, so it must not be used after this
        // line.
        folders.push_back(parent + "d" + std::to_string(i) + "/");
        tree.MakeFolder(folders.back());
    }
    std::vector<std::string> files;
    for (int i = 0; i < 120; ++i) {
        const std::string path =
            folders[random() % folders.size()] + names[random() % 6] + std::to_string(random() % 3);
        // Names are drawn from few, so they repeat; skipping taken ones keeps each path in the
        // list once.
        if (testing::PathExists(tree.Path(path))) continue;
        tree.Write(path, std::string(random() % 3, 'x'));
        files.push_back(path);
    }
    for (int i = 0; i < 25; ++i) {
        const std::string at = folders[random() % folders.size()] + "l" + std::to_string(i);
        switch (random() % 4) {
            case 0:
                tree.HardLink(tree.Path(files[random() % files.size()]), at);
                break;
            case 1:
                tree.Symlink(tree.Path(files[random() % files.size()]), at);
                break;
            case 2:
                // When the target is the root or another folder above the link, this makes a loop.
                tree.Symlink(tree.Path(folders[random() % folders.size()]), at);
                break;
            default:
                tree.Symlink(tree.Path("nowhere"), at);
                break;
        }
    }
    if (large) {
        const std::string& big = folders[random() % folders.size()];
        for (int i = 0; i < 3000; ++i) {
            // Six subfolders, at 0, 500 and so on up to 2500, are created in between the files.
            if (i % 500 == 0) tree.MakeFolder(big + "sub" + std::to_string(i) + "/");
            tree.Write(big + "f" + std::to_string(i % 700) + "_" + std::to_string(i),
                       std::string(i % 4, 'y'));
        }
    }
}

TEST(ReferenceOrderTest, ParallelWalkGivesTheSequentialWalksRecordsAndAnnouncements) {
    std::mt19937 random(21);
    for (int round = 0; round < 12; ++round) {
        testing::TTempTree tree;
        // Rounds 3, 7 and 11 get the large folder.
        MakeRandomTree(random, tree, round % 4 == 3);
        // Nested places, a place twice, a place through a link, one that does not exist.
        std::vector<std::string> places = {tree.Root()};
        for (int i = 0; i < 3; ++i) {
            // Inserted at random positions, so a nested place may come before or after the root
            // that contains it. The path exists only if that folder was made directly under the
            // root; otherwise this is one more place that fails, and the link below may dangle in
            // the same way.
            places.insert(places.begin() + std::ptrdiff_t(random() % (places.size() + 1)),
                          tree.Path("d" + std::to_string(random() % 30) + "/"));
        }
        tree.Symlink(tree.Path("d" + std::to_string(random() % 30)), "via");
        places.push_back(tree.Path("via/"));
        places.push_back(tree.Path("missing/"));
        places.push_back(tree.Root());

        TSequentialWalk reference;
        for (const std::string& place : places) reference.Walk(place);
        std::vector<TPlain> expected;
        // The records arrive in the order of the walk, so ties again end up newest first.
        for (const TPlain& p : reference.Records()) InsertOneByOne(expected, p, true);

        // The search thread is slowed in some rounds, so that the tasks run far ahead of it
        // and reach folders first through later paths.
        const bool slow = round % 2 == 1;
        std::vector<std::string> announced;
        auto search = testing::RunSearch(places, "", [&](TSearchRequest& r, TSearchEvents& e) {
            // Rounds 2 and 8 get a budget of 0, rounds 5 and 11 a budget of 1, and the others -1.
            r.WalkDescriptorBudget = round % 3 == 2 ? int(round % 2) : -1;  // short of them
            e.Folder = [&](TSearchThread&, const std::string& folder) {
                announced.push_back(folder);
                if (slow) std::this_thread::sleep_for(std::chrono::microseconds(300));
            };
        });
        // Compares the sequence and not just the set, so announcements must come in sequential
        // order however the tasks ran.
        EXPECT_EQ(announced, reference.announced) << round;
        std::vector<std::pair<std::string, int>> failures;
        for (const TListingFailure& f : search->ListingFailures())
            failures.emplace_back(f.Folder, f.Error);
        EXPECT_EQ(failures, reference.failures) << round;
        std::vector<std::string> expectedNames;
        for (const TPlain& p : expected) expectedNames.push_back(p.path + p.name);
        EXPECT_EQ(testing::RecordedFiles(*search), expectedNames) << round;
    }
}

TEST(ReferenceOrderTest, GroupsEqualPairwiseComparisonOfEachRun) {
    std::mt19937 random(13);
    for (int round = 0; round < 5; ++round) {
        testing::TTempTree tree;
        // Several contents share a size but differ, such as "xy", "yx" and "xx", so equal size
        // alone must not make a group.
        const char* contents[] = {"", "x", "y", "xy", "yx", "xx", "abc", "abd"};
        for (int i = 0; i < 40; ++i) {
            tree.Write(std::to_string(random() % 3) + "/" + std::to_string(random() % 6) + "_" +
                           std::to_string(i),
                       contents[random() % std::size(contents)]);
        }
        auto search = testing::RunSearch({tree.Root()});
        auto records = search->FileList().LockList();
        std::vector<std::string> data;
        // Read in the order of the records, so one index serves the records, their contents and
        // the expected groups.
        for (const TFileRecord* item : records)
            data.push_back(testing::ReadWholeFile(item->FullName()));
        std::vector<int32_t> group(records.Count(), 0);
        int32_t counter = 1;
        // Needs the records sorted by size. Each run holds at least its first record, so start
        // moves forward every time.
        for (size_t start = 0; start < records.Count();) {
            size_t end = start;
            while (end < records.Count() && records[end].Size == records[start].Size) ++end;
            for (size_t a = start; a + 1 < end; ++a) {
                if (group[a] != 0) continue;
                bool found = false;
                for (size_t b = a + 1; b < end; ++b) {
                    if (group[b] == 0 && data[a] == data[b]) {
                        // A run of x, y, x, y gives groups 1, 2, 1, 2. The counter goes on across
                        // runs, and a file without an equal takes no number and stays 0.
                        group[a] = group[b] = counter;
                        found = true;
                    }
                }
                if (found) ++counter;
            }
            start = end;
        }
        for (size_t i = 0; i < records.Count(); ++i) {
            EXPECT_EQ(records[i].Group, group[i]) << records[i].FullName();
            if (group[i] != 0) {
                // The checksum is compared just for files in a group; for the others nothing is
                // expected of it.
                EXPECT_EQ(records[i].Crc, TableCrc32(0, data[i].data(), data[i].size()));
            }
        }
    }
}

}  // namespace
}  // namespace twinfold
