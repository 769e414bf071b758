// SPDX-License-Identifier: MIT
// The folder figures against a brute-force reading of the same search result on random trees
// (mirrors, renamed mirrors, folders with one file more, nested pairs, files the mask leaves
// out, hard links, links to folders), and a table of the kinds' edge cases.
#include "engine/folder_figures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/temp_tree.h"
#include "search_fixture.h"

namespace twinfold {
namespace {

using testing::RunSearch;
using testing::TTempTree;

// Sets CollectFolders before the search starts, because the figures are computed from its folder
// tree. The default empty mask lets every file name in.
std::unique_ptr<TSearchThread> SearchFolders(const std::vector<std::string>& places,
                                             const std::string& mask = "") {
    return RunSearch(places, mask,
                     [](TSearchRequest& r, TSearchEvents&) { r.CollectFolders = true; });
}

// A plain prefix test, so folder must end with "/": "a/b/" is no prefix of "a/bc/x", while "a/b"
// would be. A folder also counts as under itself, so callers that mean strictly below rule that
// out.
bool Under(const std::string& path, const std::string& folder) {
    return path.compare(0, folder.size(), folder) == 0;
}

// What the reference reads of the result: the files as full paths with group and size.
struct TFile {
    std::string path;
    // 0 stands for a file without a twin; files with the same other value have the same content.
    int32_t group;
    uint64_t size;
};

struct TExpected {
    // Same indices as the folder paths given to Reference, so figures and paths can be read side
    // by side.
    std::vector<TFolderFigures> folders;
    std::vector<TListedFolder> listed;  // in walk order
};

// Every figure by its definition, over paths: quadratic, and independent of the walk order.
// notExamined: the full paths of what the search could not examine (from the tree's maker).
TExpected Reference(const std::vector<std::string>& folders, const std::vector<TFile>& files,
                    const std::vector<std::string>& notExamined) {
    const size_t n = folders.size();
    TExpected e;
    e.folders.resize(n);
    auto inside = [&](size_t i, const TFile& f) { return Under(f.path, folders[i]); };
    // The parent is the longest folder path that contains this one, SIZE_MAX for a place at the
    // top, and the depth counts all that contain it. For a/s/t/ below a/ and a/s/ the depth is 2
    // and the parent a/s/.
    std::vector<size_t> parent(n, SIZE_MAX), depth(n, 0);
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n; ++j) {
            if (i == j || !Under(folders[i], folders[j])) continue;
            ++depth[i];
            if (parent[i] == SIZE_MAX || folders[j].size() > folders[parent[i]].size())
                parent[i] = j;
        }
    }
    // Two signatures for each folder. mirror pairs the path relative to the folder with a content
    // id, so names and layout count; content holds the ids alone, repeats included. Both are
    // sorted below so that equal folders compare equal in whatever order the files were found.
    std::vector<std::vector<std::pair<std::string, int32_t>>> mirror(n);
    std::vector<std::vector<int32_t>> content(n);
    for (size_t i = 0; i < n; ++i) {
        TFolderFigures& f = e.folders[i];
        for (const TFile& file : files) {
            if (!inside(i, file)) continue;
            ++f.Files;
            f.Bytes += file.size;
            // A file counts as elsewhere only if some member of its group lies outside this
            // folder. With equal files a/s/1 and a/t/1, both count for a/s/ and a/t/ respectively,
            // but neither counts for a/.
            bool outside = false;
            for (const TFile& other : files)
                outside |= file.group != 0 && other.group == file.group && !inside(i, other);
            f.FilesElsewhere += outside;
            f.BytesElsewhere += outside ? file.size : 0;
            // Files without a group are unique: a name of their own stands for their content.
            const int32_t id = file.group != 0 ? file.group : -1 - int32_t(&file - files.data());
            mirror[i].emplace_back(file.path.substr(folders[i].size()), id);
            content[i].push_back(id);
        }
        // A path the tree's maker wrote twice is one entry.
        for (const std::string& path :
             std::set<std::string>(notExamined.begin(), notExamined.end()))
            f.NotExamined += Under(path, folders[i]);
        std::sort(mirror[i].begin(), mirror[i].end());
        std::sort(content[i].begin(), content[i].end());
    }
    // An empty folder does not qualify, nor does one with an entry the search could not examine,
    // because nothing is known about a copy of that entry.
    auto allKept = [&](size_t i) {
        const TFolderFigures& f = e.folders[i];
        return f.Files != 0 && f.NotExamined == 0 && f.FilesElsewhere == f.Files;
    };
    // A wrapper has a direct subfolder with all of its files and all of its unexamined entries, so
    // it adds nothing but a level. In a/p/y/1 both a/ and a/p/ are wrappers and a/p/y/ is not.
    std::vector<bool> wrapper(n, false);
    for (size_t i = 0; i < n; ++i) {
        const size_t p = parent[i];
        if (p != SIZE_MAX && e.folders[i].Files == e.folders[p].Files &&
            e.folders[i].NotExamined == e.folders[p].NotExamined)
            wrapper[p] = true;
    }
    // The members of i's set: equal signatures, none below another member.
    auto setOf = [&](size_t i, bool byPath) {
        std::vector<size_t> members;
        for (size_t j = 0; j < n; ++j) {
            if (!allKept(j) || (!byPath && wrapper[j])) continue;
            if (byPath ? mirror[j] == mirror[i] : content[j] == content[i]) members.push_back(j);
        }
        std::vector<size_t> top;
        for (size_t j : members) {
            bool below = false;
            for (size_t k : members) below |= k != j && Under(folders[j], folders[k]);
            if (!below) top.push_back(j);
        }
        return top;
    };
    std::vector<std::vector<size_t>> twins(n);
    for (size_t i = 0; i < n; ++i) {
        TFolderFigures& f = e.folders[i];
        if (!allKept(i)) {
            if (f.FilesElsewhere != 0) f.Kind = TFolderKind::PartlyElsewhere;
            continue;
        }
        f.Kind = TFolderKind::AllElsewhere;
        // The stricter signature is tried first, so folders equal in names and contents become
        // Identical and never SameContents. If neither set holds i and at least one other folder,
        // the kind stays AllElsewhere.
        for (bool byPath : {true, false}) {
            if (!byPath && wrapper[i]) continue;
            std::vector<size_t> set = setOf(i, byPath);
            if (set.size() < 2 || std::find(set.begin(), set.end(), i) == set.end()) continue;
            f.Kind = byPath ? TFolderKind::Identical : TFolderKind::SameContents;
            set.erase(std::find(set.begin(), set.end(), i));
            twins[i] = set;
            break;
        }
    }
    std::vector<bool> coveredBelow(n, false);  // folders are in walk order: parents first
    for (size_t i = 0; i < n; ++i) {
        const size_t p = parent[i];
        // A listed folder whose files are all elsewhere speaks for everything below it, so the
        // flag passes down from parent to child. This needs each parent to be handled before its
        // children.
        coveredBelow[i] = p != SIZE_MAX && coveredBelow[p];
        const TFolderFigures& f = e.folders[i];
        if (coveredBelow[i] || f.Kind == TFolderKind::None) continue;
        if (f.Kind == TFolderKind::PartlyElsewhere) {
            // A partly kept folder is left out when its parent is partly kept too and holds just
            // the same files, since the parent's entry already says it. Partly kept folders do not
            // set coveredBelow, so what lies below them can still be listed.
            if (p != SIZE_MAX && e.folders[p].Kind == f.Kind && wrapper[p] &&
                e.folders[p].Files == f.Files)
                continue;
        } else {
            coveredBelow[i] = true;
        }
        TListedFolder listed;
        listed.Folder = uint32_t(i);
        listed.Kind = f.Kind;
        // Twins beyond kMostTwinsNamed are only counted, and those named are the first in walk
        // order. Any twin holds all the contents, so the bytes are those of the whole folder.
        if (!twins[i].empty()) {
            for (size_t t : twins[i]) {
                if (listed.CopiesIn.size() < kMostTwinsNamed)
                    listed.CopiesIn.push_back(uint32_t(t));
                else
                    ++listed.CopiesInMore;
            }
            listed.CopiesInBytes = f.Bytes;
        } else {
            // The folder apart from this one holding copies of the most bytes, then files;
            // the deepest, then the first of equals.
            uint64_t bestBytes = 0, bestFiles = 0;
            size_t best = SIZE_MAX;
            for (size_t x = 0; x < n; ++x) {
                if (Under(folders[x], folders[i])) continue;  // it, or below it
                // Above it: by the copies among its own files.
                const bool above = Under(folders[i], folders[x]);
                uint64_t bytes = 0, count = 0;
                for (const TFile& file : files) {
                    if (!inside(i, file) || file.group == 0) continue;
                    // A flag and not a sum, so a file of i counts once however many copies x
                    // holds.
                    bool there = false;
                    for (const TFile& other : files)
                        there |= other.group == file.group &&
                                 (above ? other.path.rfind('/') + 1 == folders[x].size() &&
                                              inside(x, other)
                                        : inside(x, other));
                    bytes += there ? file.size : 0;
                    count += there;
                }
                if (count == 0) continue;
                // The test for SIZE_MAX comes first so that depth[best] is not read before there
                // is a best. The comparisons are strict, which keeps the earlier folder when all
                // is equal.
                if (best == SIZE_MAX || bytes > bestBytes ||
                    (bytes == bestBytes &&
                     (count > bestFiles || (count == bestFiles && depth[x] > depth[best])))) {
                    best = x;
                    bestBytes = bytes;
                    bestFiles = count;
                }
            }
            // Copies of empty files alone give a count but no bytes; such a folder is listed
            // without naming a place for its copies.
            if (best != SIZE_MAX && bestBytes != 0) {
                listed.CopiesIn.push_back(uint32_t(best));
                listed.CopiesInBytes = bestBytes;
            }
        }
        e.listed.push_back(listed);
    }
    return e;
}

// Takes the groups as the search found them, so the reference checks the folder figures and not
// the comparison of files.
std::vector<TFile> FilesOf(TSearchThread& search) {
    std::vector<TFile> files;
    for (const TFileRecord* item : search.FileList().LockList())
        files.push_back({item->FullName(), item->Group, uint64_t(item->Size)});
    return files;
}

// Position i is node i of the tree. Figures, listed folders and CopiesIn all use these indices,
// and the reference relies on their being in walk order.
std::vector<std::string> PathsOf(const TFolderTree& tree) {
    std::vector<std::string> paths;
    for (const TFolderNode& node : tree.Nodes) paths.push_back(node.Path());
    return paths;
}

// Lets a failed assertion print a word instead of a number. The table is indexed by the enum's
// value, so it has to follow the order of TFolderKind and grow with it.
std::string KindName(TFolderKind kind) {
    const char* names[] = {"none", "identical", "same", "all", "partly"};
    return names[size_t(kind)];
}

// Figures and listed folders equal; the listed ones also in the promised order.
void ExpectAsReference(TSearchThread& search, const std::vector<std::string>& notExamined,
                       const std::string& what) {
    const TFolderTree& tree = search.FolderTree();
    const std::vector<std::string> paths = PathsOf(tree);
    TFolderReport report = ComputeFolderFigures(tree, search.FileList().LockList());
    const TExpected expected = Reference(paths, FilesOf(search), notExamined);
    // Stops here on a different count, because the loops below index both lists by the same i. It
    // leaves only this function, not the test that called it.
    ASSERT_EQ(report.Folders.size(), paths.size()) << what;
    for (size_t i = 0; i < paths.size(); ++i) {
        const TFolderFigures& got = report.Folders[i];
        const TFolderFigures& want = expected.folders[i];
        EXPECT_EQ(got.Files, want.Files) << what << paths[i];
        EXPECT_EQ(got.Bytes, want.Bytes) << what << paths[i];
        EXPECT_EQ(got.FilesElsewhere, want.FilesElsewhere) << what << paths[i];
        EXPECT_EQ(got.BytesElsewhere, want.BytesElsewhere) << what << paths[i];
        EXPECT_EQ(got.NotExamined, want.NotExamined) << what << paths[i];
        EXPECT_EQ(KindName(got.Kind), KindName(want.Kind)) << what << paths[i];
    }
    // The promised order, most bytes elsewhere first, has to be checked before the sort below
    // destroys it. Folders with equal bytes may stand in either order.
    for (size_t i = 1; i < report.Listed.size(); ++i) {
        EXPECT_GE(report.Folders[report.Listed[i - 1].Folder].BytesElsewhere,
                  report.Folders[report.Listed[i].Folder].BytesElsewhere)
            << what;
    }
    // Folder indices follow the walk, so this brings the engine's list into the order in which the
    // reference builds its own.
    std::sort(report.Listed.begin(), report.Listed.end(),
              [](const TListedFolder& a, const TListedFolder& b) { return a.Folder < b.Folder; });
    ASSERT_EQ(report.Listed.size(), expected.listed.size()) << what;
    for (size_t i = 0; i < report.Listed.size(); ++i) {
        const TListedFolder& got = report.Listed[i];
        const TListedFolder& want = expected.listed[i];
        const std::string where = what + paths[want.Folder];
        EXPECT_EQ(paths[got.Folder], paths[want.Folder]) << where;
        EXPECT_EQ(KindName(got.Kind), KindName(want.Kind)) << where;
        std::vector<std::string> gotCopies, wantCopies;
        for (uint32_t c : got.CopiesIn) gotCopies.push_back(paths[c]);
        for (uint32_t c : want.CopiesIn) wantCopies.push_back(paths[c]);
        // The order of twins is left open, but not the choice: beyond kMostTwinsNamed both sides
        // must name the same ones.
        if (got.Kind == TFolderKind::Identical || got.Kind == TFolderKind::SameContents) {
            std::sort(gotCopies.begin(), gotCopies.end());
            std::sort(wantCopies.begin(), wantCopies.end());
        }
        EXPECT_EQ(gotCopies, wantCopies) << where;
        EXPECT_EQ(got.CopiesInBytes, want.CopiesInBytes) << where;
        EXPECT_EQ(got.CopiesInMore, want.CopiesInMore) << where;
    }
}

// A random tree below a and b, then copies of its folders of every kind the figures tell.
class TRandomTree {
public:
    // Holds a reference to the tree, which must outlive this object. The seed alone decides every
    // later choice, so a failing tree can be built again from its number.
    TRandomTree(const TTempTree& tree, unsigned seed) : tree_(tree), random_(seed) {}

    std::vector<std::string> notExamined;  // full paths

    // Grows both places first, then makes up to six changes, each picking from the folders made so
    // far, so later copies can include earlier ones. The links come last and are therefore never
    // copied.
    void Build() {
        for (const char* place : {"a/", "b/"}) Grow(place, 0);
        for (int step = 0; step < 6; ++step) {
            const std::string from = AnyFolder(),
                              into = AnyFolder() + "c" + std::to_string(step) + "/";
            // Skips a copy that would land inside its own source. The step number in the name
            // keeps the targets of different steps apart.
            if (Under(into, from)) continue;
            switch (Pick(6)) {
                case 0:  // a mirror
                    Copy(from, into, false);
                    break;
                case 1:  // renamed
                    Copy(from, into, true);
                    break;
                case 2:  // one file more
                    Copy(from, into, false);
                    Add(into + "extra.dat", "extra" + std::to_string(step));
                    break;
                case 3:  // one file more, left out by the mask
                    Copy(from, into, false);
                    Add(into + "extra.skip", "left out");
                    break;
                case 4: {  // a nested pair: a folder and its mirror, mirrored together
                    Copy(from, into + "one/", false);
                    Copy(from, into + "two/", false);
                    // The target now holds one/ and two/, twins of each other, and this copies the
                    // pair as a whole, so twins exist at two levels at once.
                    Copy(into, AnyFolder() + "n" + std::to_string(step) + "/", false);
                    break;
                }
                case 5:  // a hard link to a file of another folder
                    if (!files_.empty()) {
                        const std::string existing = files_[Pick(files_.size())].first;
                        // Not entered in files_, because it is another name of an existing file
                        // and not a new copy; later copies pass it over.
                        tree_.HardLink(tree_.Path(existing), into + "hard.dat");
                    }
                    break;
            }
        }
        // A link to a folder outside the places (walked at the link's path), one to a folder
        // inside them (walked once, at either path) and one leading nowhere.
        const std::string dangling = AnyFolder() + "dangling.dat";
        tree_.Symlink(tree_.Path("nowhere"), dangling);
        notExamined.push_back(tree_.Path(dangling));
        // No other file is given this content, but its two bytes are a size that Grow also uses,
        // so it can only be told apart by reading.
        tree_.Write("outside/o.dat", "c1");
        tree_.Symlink(tree_.Path("outside"), AnyFolder() + "out-link");
        // The walk may reach the target by its own path or by the link, while notExamined knows
        // one path only. A target with no such entry below it makes the expected figures the same
        // either way.
        const std::string target = AnyFolderWithoutLeftOut();
        if (!target.empty()) tree_.Symlink(tree_.Path(target), "a/in-link");
    }

private:
    // The upper bound is inclusive, so the result runs from 0 to n - 1. n must be at least 1, or n
    // - 1 wraps around.
    size_t Pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }

    // Sorts the path by its ending into what the search examines and what the mask leaves out. A
    // path written twice is kept twice in files_; a copy that keeps names repeats both writes in
    // order and so ends with the same content as its source.
    void Add(const std::string& path, const std::string& content) {
        tree_.Write(path, content);
        if (path.size() > 5 && path.compare(path.size() - 5, 5, ".skip") == 0)
            notExamined.push_back(tree_.Path(path));
        else
            files_.emplace_back(path, content);
    }

    void Grow(const std::string& folder, int depth) {
        tree_.MakeFolder(folder);
        folders_.push_back(folder);
        const size_t files = Pick(4);
        for (size_t i = 0; i < files; ++i) {
            // Few contents of few sizes: copies by chance, and sizes shared by other contents.
            const size_t c = Pick(7);
            // c runs from 0 to 6 and gives c % 3 + 1 equal letters: 1 makes "bb" and 4 makes "ee",
            // the same size with other content, while two files that both draw 1 are copies.
            Add(folder + "f" + std::to_string(Pick(4)) + ".dat",
                std::string(c % 3 + 1, char('a' + c)));
        }
        if (Pick(5) == 0) Add(folder + "note.skip", "x");
        if (depth < 3) {
            const size_t subfolders = Pick(3);
            // Names come from s0 to s2 and may repeat, in which case the same folder is grown
            // further and stands twice in folders_. With the place at depth 0, folders go down to
            // depth 3.
            for (size_t i = 0; i < subfolders; ++i)
                Grow(folder + "s" + std::to_string(Pick(3)) + "/", depth + 1);
        }
    }

    std::string AnyFolder() { return folders_[Pick(folders_.size())]; }

    // Tries ten random folders, passing over the two places and any folder with an unexamined
    // entry below it. Returns an empty string if none fits, and the caller then makes no link.
    std::string AnyFolderWithoutLeftOut() {
        for (int tries = 0; tries < 10; ++tries) {
            const std::string folder = AnyFolder();
            bool clean = folder != "a/" && folder != "b/";
            for (const std::string& path : notExamined) clean &= !Under(path, tree_.Path(folder));
            if (clean) return folder;
        }
        return {};
    }

    // Copies the files of from (as made so far) into into; renamed: other names, one level
    // flatter.
    void Copy(const std::string& from, const std::string& into, bool renamed) {
        tree_.MakeFolder(into);
        folders_.push_back(into);
        // A snapshot, because Add appends to files_ and that could invalidate the iterators of the
        // loop.
        const std::vector<std::pair<std::string, std::string>> files = files_;
        size_t k = 0;
        for (const auto& [path, content] : files) {
            if (!Under(path, from)) continue;
            std::string relative = path.substr(from.size());
            // Drops the subfolders along with the names: copying a/s0/, the file a/s0/s1/f2.dat
            // may become r0.dat directly in the target. Contents stay equal while the relative
            // paths differ.
            if (renamed) relative = "r" + std::to_string(k++) + ".dat";
            Add(into + relative, content);
        }
        const std::vector<std::string> leftOut = notExamined;  // Add adds to it
        for (const std::string& path : leftOut) {
            if (!Under(path, tree_.Path(from)) || renamed) continue;
            const std::string relative = path.substr(tree_.Path(from).size());
            if (relative.find("dangling") == std::string::npos) Add(into + relative, "left out");
        }
        // Repeats the subfolders too, including those without files, and enters them in folders_
        // so that later steps can pick them. Again a snapshot, since the loop appends to the list.
        std::vector<std::string> made = folders_;
        for (const std::string& folder : made) {
            if (!renamed && Under(folder, from) && folder != from) {
                folders_.push_back(into + folder.substr(from.size()));
                tree_.MakeFolder(folders_.back());
            }
        }
    }

    const TTempTree& tree_;
    std::mt19937 random_;
    std::vector<std::string> folders_;                        // relative, ending with "/"
    std::vector<std::pair<std::string, std::string>> files_;  // relative path, content
};

TEST(FolderFiguresTest, EngineAgreesWithTheReferenceOnRandomTrees) {
    for (unsigned seed = 1; seed <= 150; ++seed) {
        TTempTree tree;
        TRandomTree random(tree, seed);
        random.Build();
        auto search = SearchFolders({tree.Path("a"), tree.Path("b")}, "*.dat");
        ExpectAsReference(*search, random.notExamined, "seed " + std::to_string(seed) + ": ");
        // An assertion inside the helper does not end this loop, so it is ended here at the first
        // failing seed, whose number is in the messages.
        if (::testing::Test::HasFailure()) break;
    }
}

// One tree with the outcome expected of it. In files, "-" as content makes an empty file, since ""
// is already taken for folders.
struct TKindCase {
    const char* name;
    // Files of the tree: relative path and content; "" as content makes a folder.
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> places;  // relative
    // The listed folders, relative, with their kinds, by path.
    std::vector<std::pair<std::string, TFolderKind>> listed;
};

TEST(FolderFiguresTest, EdgeCasesOfTheKinds) {
    using K = TFolderKind;
    // In the wrapper row, a/p/y/ and b/m/ are mirrors, but a/ holds "p/y/1" and b/ holds "m/1", so
    // those two are not. As wrappers they cannot be SameContents either, which leaves
    // AllElsewhere, and that covers the mirrors below. In the row with a/big/, a/ itself is absent
    // because all its copies lie within it.
    const std::vector<TKindCase> cases = {
        {"empty folders are no copies", {{"a/e/", ""}, {"b/e/", ""}}, {"a", "b"}, {}},
        {"folders of empty files only",
         {{"a/x/e1", "-"}, {"a/x/e2", "-"}, {"b/y/e1", "-"}, {"b/y/e2", "-"}},
         {"a", "b"},
         // x and y are mirrors; a and b hold no more than them, and say all of it.
         {{"a/", K::AllElsewhere}, {"b/", K::AllElsewhere}}},
        {"a place that is a copy of another place",
         {{"a/1", "one"}, {"a/s/2", "two"}, {"b/1", "one"}, {"b/s/2", "two"}},
         {"a", "b"},
         {{"a/", K::Identical}, {"b/", K::Identical}}},
        {"a folder inside another one, with a file more",
         {{"a/k/1", "one"},
          {"a/k/2", "two"},
          {"a/big/1", "one"},
          {"a/big/2", "two"},
          {"a/big/3", "three"}},
         {"a"},
         {{"a/big/", K::PartlyElsewhere}, {"a/k/", K::AllElsewhere}}},
        {"copies within one folder are no copies outside it",
         {{"a/1", "one"}, {"a/2", "one"}},
         {"a"},
         {}},
        {"a wrapper of a mirror is no folder of the same contents",
         {{"a/p/y/1", "one"}, {"b/m/1", "one"}},
         {"a", "b"},
         {{"a/", K::AllElsewhere}, {"b/", K::AllElsewhere}}},
    };
    for (const TKindCase& c : cases) {
        TTempTree tree;
        for (const auto& [path, content] : c.files) {
            if (path.back() == '/')
                tree.MakeFolder(path);
            else
                tree.Write(path, content == "-" ? "" : content);
        }
        std::vector<std::string> places;
        for (const std::string& p : c.places) places.push_back(tree.Path(p));
        auto search = SearchFolders(places);
        const TFolderTree& folders = search->FolderTree();
        TFolderReport report = ComputeFolderFigures(folders, search->FileList().LockList());
        std::vector<std::pair<std::string, std::string>> got, want;
        // Root() ends with a slash, so cutting its length leaves the relative path in the form the
        // table uses.
        for (const TListedFolder& l : report.Listed)
            got.emplace_back(folders.Nodes[l.Folder].Path().substr(tree.Root().size()),
                             KindName(l.Kind));
        // The report is ordered by bytes and the table by path. Only the report is sorted here, so
        // each row has to list its folders in path order already.
        std::sort(got.begin(), got.end());
        for (const auto& [path, kind] : c.listed) want.emplace_back(path, KindName(kind));
        EXPECT_EQ(got, want) << c.name;
        // Checks the remaining figures of the same tree as well. The list of unexamined entries is
        // empty because the cases use no mask and no links.
        ExpectAsReference(*search, {}, std::string(c.name) + ": ");
    }
}

}  // namespace
}  // namespace twinfold
