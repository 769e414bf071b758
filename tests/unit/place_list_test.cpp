// SPDX-License-Identifier: MIT
// The place list on real folders: places in order, protected and excluded folders by every
// spelling, inner rows under the places they lie in, removal, and places for this run only.
#include "engine/place_list.h"

#include <gtest/gtest.h>

#include <functional>

#include "common/temp_tree.h"

namespace twinfold {
namespace {

using testing::TTempTree;

// A row as "place P/" or "inner P/Q", then " protected", " excluded", " for this run" and
// " by F" (the protected folder it lies in), paths without the tree's root.
std::vector<std::string> Shown(const TPlaceList& list, const std::string& root) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test. A
    // path outside the tree stays whole and shows up as such in a failure.
    auto relative = [&root](const std::string& path) {
        return path.rfind(root, 0) == 0 ? path.substr(root.size()) : path;
    };
    std::vector<std::string> rows;
    for (const TPlaceListRow& row : list.Rows()) {
        std::string text = (row.Inner ? "inner " : "place ") + relative(row.Folder);
        if (row.Protected) text += " protected";
        if (row.Excluded) text += " excluded";
        if (row.ForThisRun) text += " for this run";
        // Set when the row is covered by a folder above it: "place P/Q/ by P" has no entry of its
        // own, so it lacks " protected".
        if (!row.ProtectedBy.empty()) text += " by " + relative(row.ProtectedBy);
        rows.push_back(text);
    }
    return rows;
}

// Order and repeats are kept, so the comparisons check both.
std::vector<std::string> Relative(const std::vector<std::string>& paths, const std::string& root) {
    std::vector<std::string> relative;
    for (const std::string& path : paths)
        relative.push_back(path.rfind(root, 0) == 0 ? path.substr(root.size()) : path);
    return relative;
}

// Paths in a case are relative to the tree: P/ with P/Q/ in it, R/, and L, a link to P.
struct TCase {
    const char* Name;
    // Runs the steps on an empty list; the second argument turns a path relative to the tree into
    // a full one.
    std::function<void(TPlaceList&, const std::function<std::string(const char*)>&)> Act;
    std::vector<std::string> Rows;
    // The entries as they were written, not one for each row: "P//" and "L" both stand behind the
    // single row of P.
    std::vector<std::string> Protected;
    std::vector<std::string> Excluded;
    std::vector<std::string> Stored;
    // Excluded places are left out, protected ones are not, and places for this run are included.
    std::vector<std::string> Searched;
};

TEST(PlaceListTest, ChangesGiveTheirRows) {
    using TPath = std::function<std::string(const char*)>;
    const TCase cases[] = {
        {"places keep the order they were added in",
         [](TPlaceList& list, const TPath& at) {
             // Add does not drop a folder that is already listed, so P/ ends up with two rows.
             list.Add({at("R/"), at("P/")});
             list.Add({at("P/")});
         },
         {"place R/", "place P/", "place P/"},
         {},
         {},
         {"R/", "P/", "P/"},
         {"R/", "P/", "P/"}},
        {"another spelling of a place is that place; entries stay as written, repeats once",
         [](TPlaceList& list, const TPath& at) {
             // Assign takes places, protected folders and excluded folders, in that order. All
             // these spellings, the link L among them, lead to P, so they mark its row and make no
             // inner ones. Only the exact repeat of "P//" is dropped.
             list.Assign({at("P")}, {at("P//"), at("L"), at("P//")}, {at("P/.")});
         },
         {"place P protected excluded"},
         {"P//", "L"},
         {"P/."},
         {"P"},
         {}},
        {"a folder that is no place is an inner row under every place it lies in",
         [](TPlaceList& list, const TPath& at) {
             // L/ leads to P, so P/Q lies in two places and gets a row under each. "P/./Q/" is the
             // same folder and marks those rows excluded instead of adding more. gone/ lies in no
             // place and comes last.
             list.Assign({at("P"), at("R"), at("L/")}, {at("P/Q"), at("gone/")}, {at("P/./Q/")});
         },
         {"place P", "inner P/Q protected excluded", "place R", "place L/",
          "inner P/Q protected excluded", "inner gone/ protected"},
         {"P/Q", "gone/"},
         {"P/./Q/"},
         {"P", "R", "L/"},
         {"P", "R", "L/"}},
        {"an inner folder protected, excluded and let go again",
         [](TPlaceList& list, const TPath& at) {
             list.Assign({at("P")}, {at("P/Q")}, {});
             // Row 1 is the inner row. Excluding it first means it still has an entry when its
             // protection goes.
             list.SetExcluded(1, true);
             list.SetProtected(1, false);
         },
         {"place P", "inner P/Q excluded"},
         {},
         {"P/Q"},
         {"P"},
         {"P"}},
        {"a place inside a protected folder is protected by it",
         [](TPlaceList& list, const TPath& at) {
             // P is no place itself, so besides covering P/Q/ it gets an inner row at the end.
             list.Assign({at("P/Q/"), at("R")}, {at("P")}, {});
         },
         {"place P/Q/ by P", "place R", "inner P protected"},
         {"P"},
         {},
         {"P/Q/", "R"},
         {"P/Q/", "R"}},
        {"a removed place keeps its entries while another place names the folder",
         [](TPlaceList& list, const TPath& at) {
             list.Assign({at("P"), at("L"), at("R")}, {at("P/")}, {at("R")});
             // The entry "P/" stays because L still names that folder. The rows then move up, so
             // index 1 below is R, whose exclusion goes with it.
             list.Remove(0);
             list.Remove(1);
         },
         {"place L protected"},
         {"P/"},
         {},
         {"L"},
         {"L"}},
        {"a removed inner row takes its entries; entries of no place stay",
         [](TPlaceList& list, const TPath& at) {
             list.Assign({at("P")}, {at("P/Q"), at("gone/")}, {at("P/Q/")});
             // Both spellings, "P/Q" and "P/Q/", belong to this row and go together.
             list.Remove(1);
             list.Remove(0);
         },
         {"inner gone/ protected"},
         {"gone/"},
         {},
         {},
         {}},
        {"places for this run are not stored, unless changed in the window",
         [](TPlaceList& list, const TPath& at) {
             list.Assign({at("P")}, {}, {});
             // P is already listed and the second R is a repeat, so both are skipped. L is added
             // as row 2 although it leads to P.
             list.AddForThisRun({at("R"), at("P"), at("R"), at("L")});
             // The change turns row 2 into an ordinary place: it loses its mark and is stored.
             list.Change(2, at("P/Q/"));
         },
         {"place P", "place R for this run", "place P/Q/"},
         {},
         {},
         {"P", "P/Q/"},
         {"P", "R", "P/Q/"}},
        {"a changed place takes its protection and exclusion along",
         [](TPlaceList& list, const TPath& at) {
             list.Assign({at("P"), at("R")}, {at("P")}, {at("P/")});
             // Both entries are rewritten to the new folder, whatever their spelling was.
             list.Change(0, at("P/Q/"));
             // L leads to P, so this row would show as protected and excluded if an entry for P
             // had been left behind.
             list.Change(1, at("L"));
         },
         {"place P/Q/ protected excluded", "place L"},
         {"P/Q/"},
         {"P/Q/"},
         {"P/Q/", "L"},
         {"L"}},
    };
    TTempTree tree;
    // Makes P as well. gone/ is never made, so its entries name a folder that does not exist.
    tree.MakeFolder("P/Q");
    tree.MakeFolder("R");
    tree.Symlink(tree.Path("P"), "L");
    const std::string& root = tree.Root();
    const std::function<std::string(const char*)> at = [&tree](const char* path) {
        return tree.Path(path);
    };
    for (const TCase& c : cases) {
        // All cases fail on the same lines below, so the name tells which one it was.
        SCOPED_TRACE(c.Name);
        TPlaceList list;
        c.Act(list, at);
        EXPECT_EQ(Shown(list, root), c.Rows);
        EXPECT_EQ(Relative(list.ProtectedFolders(), root), c.Protected);
        EXPECT_EQ(Relative(list.ExcludedFolders(), root), c.Excluded);
        EXPECT_EQ(Relative(list.StoredPlaces(), root), c.Stored);
        EXPECT_EQ(Relative(list.SearchedPlaces(), root), c.Searched);
    }
}

// The observer hears of each change once its rows are made; a place keeps its identity
// through changes that keep it.
TEST(PlaceListTest, ObserverSeesTheNewRows) {
    TTempTree tree;
    const std::string p = tree.MakeFolder("P"), r = tree.MakeFolder("R");
    TPlaceList list;
    std::vector<size_t> seen;
    // Reads the rows from inside the callback, so rows rebuilt only after the call would give an
    // old count.
    list.SetOnChange([&] { seen.push_back(list.Rows().size()); });
    list.Add({p, r});
    // Taken from row 1, whose folder is changed below and which moves to row 0 when the first
    // place is removed; the id must still find it there.
    const uint64_t id = list.Rows()[1].PlaceId;
    list.SetProtected(0, true);
    list.Change(1, p + "x/");
    list.AddForThisRun({p});  // known: no change
    list.Remove(0);
    // Adding gives 2 rows, protecting and changing leave 2, and removing leaves 1. The known place
    // adds no call.
    EXPECT_EQ(seen, (std::vector<size_t>{2, 2, 2, 1}));
    EXPECT_EQ(list.RowOfPlace(id), 0);
    // The protection set on row 0 went away with its place.
    EXPECT_TRUE(list.ProtectedFolders().empty());
}

}  // namespace
}  // namespace twinfold
