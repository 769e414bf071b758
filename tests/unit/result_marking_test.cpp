// SPDX-License-Identifier: MIT
// The marking rules over rows, without a window: one table of rows, rules and the marks
// they leave.
#include "engine/result_marking.h"

#include <gtest/gtest.h>

namespace twinfold {
namespace {

// Rows as "name:group" with a leading "*" for a marked row.
std::vector<TResultRow> Rows(std::initializer_list<const char*> rows) {
    std::vector<TResultRow> result;
    // The loop variable is a copy of the literal, so the leading "*" can be erased from it.
    for (std::string text : rows) {
        TResultRow row;
        row.Checked = text[0] == '*';
        if (row.Checked) text.erase(0, 1);
        // The last colon divides, so a name may hold colons itself; "*a:1" gives the marked row
        // "a" of group 1.
        const size_t colon = text.rfind(':');
        row.Name = text.substr(0, colon);
        row.Group = std::stoi(text.substr(colon + 1));
        result.push_back(row);
    }
    return result;
}

// One character a row, "x" for marked, so the expected marks line up with the rows in the tables.
std::string Shown(const TMarks& marks) {
    std::string shown;
    for (bool mark : marks) shown += mark ? 'x' : '.';
    return shown;
}

TEST(ResultMarkingTest, RulesFollowGroupsAndNames) {
    struct Case {
        const char* name;
        std::vector<TResultRow> rows;
        // The rules in the table share this signature: they take the rows as const and return new
        // marks. MarkAll has a second argument and is checked after the loop.
        TMarks (*rule)(const std::vector<TResultRow>&);
        const char* marks;
    };
    // The names cross the group borders on purpose: a.txt is in groups 1 and 2, b.txt in 2 and 3,
    // c.txt in 3 and 4. A rule that compared neighbours without looking at the group would mark
    // row 2, 5 or 7.
    const auto groups = Rows({"a.txt:1", "A.TXT:1", "a.txt:2", "a.txt:2", "b.txt:2", "b.txt:3",
                              "c.txt:3", "c.txt:4", "d.txt:4"});
    // Each group starts with its marked row, so adding the duplicates marks both groups whole:
    // MarkDuplicates does not take the first row's mark away to keep a file.
    const auto marked = Rows({"*a:1", "b:1", "*c:2", "d:2"});
    const Case cases[] = {
        {"duplicates: all but the first of a group", groups, MarkDuplicates, ".x.xx.x.x"},
        {"same name, case ignored, within a group only", groups, MarkDuplicatesWithTheSameName,
         ".x.x....."},
        {"duplicates keep earlier marks", marked, MarkDuplicates, "xxxx"},
        {"same name keeps earlier marks", marked, MarkDuplicatesWithTheSameName, "x.x."},
        {"invert", marked, InvertMarks, ".x.x"},
        {"a group of one", Rows({"a:1", "b:2", "c:2"}), MarkDuplicates, "..x"},
        {"no rows", {}, MarkDuplicates, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Shown(c.rule(c.rows)), c.marks) << c.name;
    EXPECT_EQ(Shown(MarkAll(marked, true)), "xxxx");
    EXPECT_EQ(Shown(MarkAll(marked, false)), "....");
}

// Rows as "folder/name:group", "*" in front for a marked one, "!" for a protected one.
std::vector<TResultRow> RowsInFolders(std::initializer_list<const char*> rows) {
    std::vector<TResultRow> result;
    for (std::string text : rows) {
        TResultRow row;
        // "*" is looked for before "!", so a row with both has to be written "*!".
        row.Checked = text[0] == '*';
        if (row.Checked) text.erase(0, 1);
        row.Protected = text[0] == '!';
        if (row.Protected) text.erase(0, 1);
        // "a/s/2:2" becomes folder "/a/s/", name "2" and group 2. The folder keeps its closing
        // slash, as the folder given to the rule does.
        const size_t colon = text.rfind(':'), slash = text.rfind('/', colon);
        row.Folder = "/" + text.substr(0, slash + 1);
        row.Name = text.substr(slash + 1, colon - slash - 1);
        row.Group = std::stoi(text.substr(colon + 1));
        result.push_back(row);
    }
    return result;
}

TEST(ResultMarkingTest, CopiesInAFolderAreMarkedWhileACopyOutsideStaysUnmarked) {
    struct Case {
        const char* name;
        std::vector<TResultRow> rows;
        const char* folder;
        const char* marks;
    };
    // a/3 has no copy elsewhere, so it stays unmarked even when its folder is chosen.
    const auto pair = RowsInFolders({"a/1:1", "b/1:1", "a/s/2:2", "b/s/2:2", "a/3:3"});
    // A row is marked when it lies in the folder, is not protected, and its group has an unmarked
    // copy outside. In the third case b/1 stays because a/1 is marked already, while b/2 can go
    // because a/2 remains. In the last case "/ab/" is outside "/a/", which is why the slash must
    // be part of the comparison.
    const Case cases[] = {
        {"the folder's copies, its subfolders' too", pair, "/a/", "x.x.."},
        {"the other folder of the pair", pair, "/b/", ".x.x."},
        {"the second of a pair once the first is marked",
         RowsInFolders({"*a/1:1", "b/1:1", "a/2:2", "b/2:2"}), "/b/", "x..x"},
        {"copies within the folder alone", RowsInFolders({"a/1:1", "a/s/1:1", "b/2:2"}), "/a/",
         "..."},
        {"a protected copy inside stays, one outside counts as kept",
         RowsInFolders({"!a/1:1", "a/s/1:1", "!b/1:1"}), "/a/", ".x."},
        {"a name that only begins like the folder is outside it",
         RowsInFolders({"ab/1:1", "a/1:1"}), "/a/", ".x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Shown(MarkCopiesInFolder(c.rows, c.folder)), c.marks) << c.name;
}

TEST(ResultMarkingTest, GroupsAreVisitedWithWhetherTheyAreMarkedWhole) {
    const auto rows = Rows({"*a:1", "b:1", "*c:2", "*d:2", "*e:3"});
    std::vector<std::string> seen;
    // The range is half open: group 1 is rows 0 and 1, given as 0-2. Group 3 has begin 4 and would
    // be marked whole too, but the false returned for begin 2 ends the walk before it.
    ForEachGroup(rows, [&](size_t begin, size_t end, bool complete) {
        seen.push_back(std::to_string(begin) + "-" + std::to_string(end) + (complete ? "x" : "."));
        return begin < 2;  // stops after the second group
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"0-2.", "2-4x"}));
}

}  // namespace
}  // namespace twinfold
