// SPDX-License-Identifier: MIT
// The keep rules over rows, without a window: one table of groups and rules with the marks
// they leave (the unmarked row of a group is the copy that stays), the chosen place in every
// spelling, the copy marks, and the rules' names.
#include "engine/keep_rules.h"

#include <gtest/gtest.h>

#include "common/folder_spellings.h"
#include "common/ordinary_user.h"
#include "common/temp_tree.h"
#include "engine/copy_marks.h"

namespace twinfold {
namespace {

// Turns literal paths and times into result rows, runs MarkKeeping over them and compares the
// marks as text, one character a row. Groups builds the rows in the order written, and Shown reads
// the marks by the same index, so the result must hold one mark for each row in that order. The
// remaining tests need no rows: they ask TCopyMarks about single names and send criterion lists
// through KeepOrderText and ParseKeepOrder.
struct TRow {
    const char* Path;
    int64_t Time;  // modification time, seconds
    bool Protected = false;
};

std::vector<TResultRow> Groups(std::initializer_list<std::initializer_list<TRow>> groups) {
    std::vector<TResultRow> rows;
    int32_t group = 0;
    for (const auto& members : groups) {
        // Counted up before use, so the first group is 1; neighbouring groups get different
        // numbers, which Shown needs to find where one ends.
        ++group;
        for (const TRow& member : members) {
            const std::string path = member.Path;
            TResultRow row;
            // The + 1 leaves the slash with the folder: "/p/a/IMG_2052.jpg" splits into "/p/a/"
            // and "IMG_2052.jpg". Without a slash, npos + 1 wraps to 0 and the whole path becomes
            // the name.
            row.Folder = path.substr(0, path.rfind('/') + 1);
            row.Name = path.substr(path.rfind('/') + 1);
            row.Identity.LastWrite = FileTimeFromUnix(member.Time, 0);
            row.Protected = member.Protected;
            row.Group = group;
            rows.push_back(row);
        }
    }
    return rows;
}

// Marks group by group, "x" marked, groups parted by a blank.
std::string Shown(const std::vector<TResultRow>& rows, const TMarks& marks) {
    std::string shown;
    for (size_t i = 0; i < rows.size(); ++i) {
        // The i > 0 test keeps rows[i - 1] in range. A blank appears where the number changes, so
        // the rows of a group must be adjacent.
        if (i > 0 && rows[i].Group != rows[i - 1].Group) shown += ' ';
        shown += marks[i] ? 'x' : '.';
    }
    return shown;
}

TEST(KeepRulesTest, EachGroupKeepsTheCopyTheRulesChoose) {
    using C = TKeepCriterion;
    const auto rows = Groups({
        // An album original, a phone's copy, a messenger's copy in a deeper folder.
        {{"/p/a/IMG_2052.jpg", 100},
         {"/p/phone/0 - IMG_2052.jpg", 50},
         {"/p/x/y/Copy of IMG_2052.jpg", 200}},
        // Equal in every criterion: display order decides.
        {{"/q/a.txt", 10}, {"/r/a.txt", 10}},
        // A protected copy, newer, longer and deeper than the other.
        {{"/s/long/deep/f.txt", 300, true}, {"/s/f.txt", 1}},
        // Only protected copies.
        {{"/t/p1", 5, true}, {"/t/p2", 6, true}},
    });
    struct Case {
        const char* name;
        std::vector<C> order;
        std::string chosenPlace;
        const char* marks;
        // Groups of several rows that end without a mark. The last group counts in every case;
        // "oldest" adds the third, where the row of time 1 is kept and the other is protected,
        // which makes 2.
        size_t left;
    };
    // A later criterion decides only among rows the earlier ones leave tied. With the least deep
    // folder first, /p/a/ and /p/phone/ tie in group one, then time 50 beats 100, giving "x.x".
    const Case cases[] = {
        {"newest", {C::Newest}, "", "xx. .x .x ..", 1},
        {"oldest; the protected copy stays beside the kept one",
         {C::Oldest},
         "",
         "x.x .x .. ..",
         2},
        {"shortest path", {C::ShortestPath}, "", ".xx .x .. ..", 2},
        {"longest path", {C::LongestPath}, "", "xx. .x .x ..", 1},
        {"least deep ties, the oldest decides",
         {C::LeastDeepFolder, C::Oldest},
         "",
         "x.x .x .. ..",
         2},
        {"without a copy mark", {C::WithoutCopyMark}, "", ".xx .x .x ..", 1},
        {"in the chosen place", {C::InChosenPlace}, "/p/phone", "x.x .x .x ..", 1},
        {"in a protected place", {C::InProtectedPlace}, "", ".xx .x .x ..", 1},
        {"no criterion: display order", {}, "", ".xx .x .x ..", 1},
        {"the default order", DefaultKeepRules().Order, "", ".xx .x .x ..", 1},
    };
    for (const Case& c : cases) {
        // Fresh defaults for each case, so no order or place carries over from the case before.
        TKeepRules rules = DefaultKeepRules();
        rules.Order = c.order;
        rules.ChosenPlace = c.chosenPlace;
        const TKeepMarks result = MarkKeeping(rows, rules);
        EXPECT_EQ(Shown(rows, result.Marks), c.marks) << c.name;
        EXPECT_EQ(result.GroupsLeftUnmarked, c.left) << c.name;
    }
}

// The chosen place P and its subfolder Q in every way a settings file or a command line may
// name them, against rows found by their own paths, through a link and through bind mounts
// (made in a child's own mount namespace): a spelling of P keeps the copy in P, one of Q the
// copy in Q, and the sibling PP, whose name starts as P's does, is in neither.
TEST(KeepRulesTest, ChosenPlaceInEverySpellingKeepsTheCopyInIt) {
    testing::TTempTree tree;
    const std::string root = tree.Root();
    testing::MakeSpellingFolders(tree);
    for (const char* folder : {"PP", "R"}) tree.MakeFolder(folder);
    const std::string message = testing::InChildProcess([&]() -> std::string {
        // Each group: a copy outside P first, then the one the rule should tell.
        std::vector<std::pair<std::string, std::string>> groups = {
            {"R/", "P/"}, {"PP/", "P/Q/"}, {"R/", "linkP/"}, {"P/", "linkP/Q/"}};
        const auto [ofP, ofQ, mounted] = testing::SpellingsOfPAndQ(tree);
        if (mounted.empty())
            groups.insert(groups.end(), {{"R/", "bindP/"}, {"P/", "bindQ/"}, {"P/", "bindP/Q/"}});
        std::vector<TResultRow> rows;
        for (size_t k = 0; k < groups.size(); ++k)
            for (const std::string& folder : {groups[k].first, groups[k].second}) {
                TResultRow row;
                row.Folder = root + folder;
                row.Name = "f";
                row.Group = int32_t(k + 1);
                rows.push_back(row);
            }
        // The copy in P or Q stays, the first is marked; a copy in neither: the first stays.
        const std::string inP = "x. x. x. .x x. .x .x", inQ = ".x x. .x x. .x x. x.";
        const size_t shown = groups.size() * 3 - 1;
        std::string wrong;
        TKeepRules rules = DefaultKeepRules();
        rules.Order = {TKeepCriterion::InChosenPlace};
        for (const auto& [spellings, expected] : {std::pair{ofP, inP}, std::pair{ofQ, inQ}})
            for (const std::string& spelling : spellings) {
                rules.ChosenPlace = root + spelling;
                const std::string marks = Shown(rows, MarkKeeping(rows, rules).Marks);
                if (marks != expected.substr(0, shown)) wrong += spelling + ": " + marks + "; ";
            }
        if (!mounted.empty() && wrong.empty()) return "SKIP " + mounted;
        return wrong;
    });
    if (message.rfind("SKIP ", 0) == 0) GTEST_SKIP() << message;
    EXPECT_EQ(message, "");
}

TEST(KeepRulesTest, RulesDecideEveryMarkOfAGroupAndLeaveAGroupOfOneAlone) {
    auto rows = Groups({{{"/a/x", 1}, {"/b/x", 2}}, {{"/c/lone", 1}}});
    // Every row starts checked, yet "/b/x" and "/c/lone" must come out unmarked: earlier checks do
    // not pass into the result.
    for (TResultRow& row : rows) row.Checked = true;
    TKeepRules rules = DefaultKeepRules();
    rules.Order = {TKeepCriterion::Newest};
    const TKeepMarks result = MarkKeeping(rows, rules);
    EXPECT_EQ(Shown(rows, result.Marks), "x. .");
    // The lone row has no mark either, but a group of one is not counted.
    EXPECT_EQ(result.GroupsLeftUnmarked, 0u);
    EXPECT_TRUE(MarkKeeping({}, rules).Marks.empty());
}

TEST(KeepRulesTest, CopyMarksAtEitherEndOfTheName) {
    const TCopyMarks defaults(DefaultCopyMarks());
    // The number in a mark must be digits, and something of the name must remain beside the mark,
    // so "a (x).txt" and "Copy of " do not count.
    const std::pair<const char*, bool> names[] = {
        {"IMG_2052 (1).jpg", true},
        {"IMG_2052 - Copy.jpg", true},
        {"IMG_2052 - Copy (12).jpg", true},
        {"Copy of IMG_2052.jpg", true},
        {"copy of img.jpg", true},
        {"Copy (3) of IMG.jpg", true},
        {"0 - IMG_2052.jpg", true},
        {"notes.txt~", true},
        {"IMG_2052.jpg", false},
        {"a (x).txt", false},
        {" (1).jpg", false},  // nothing but the mark
        {"Copy of ", false},
        {".bashrc", false},
        {"", false},
    };
    for (const auto& [name, marked] : names) EXPECT_EQ(defaults.In(name), marked) << name;

    // A pattern ending in * is sought at the start of the name, "-dup" at its end before the
    // extension. The empty pattern and the bare * must match nothing, or "a (1).txt" below would
    // be marked.
    const TCopyMarks own({"Kopie von *", "-dup", "", "*", "#1 *"});
    EXPECT_TRUE(own.In("Kopie von a.txt"));
    EXPECT_TRUE(own.In("a-dup.txt"));
    // For "#1 *", taking both digits of "21" would leave no 1 to match; # has to stop at 2.
    EXPECT_TRUE(own.In("21 x"));  // a shorter run of digits lets the rest match
    EXPECT_FALSE(own.In("a (1).txt"));
    EXPECT_FALSE(TCopyMarks({}).In("a (1).txt"));
}

TEST(KeepRulesTest, OrderTextsReadBackAndGarbageIsRefused) {
    std::vector<TKeepCriterion> all(AllKeepCriteria().begin(), AllKeepCriteria().end());
    std::vector<TKeepCriterion> order;
    ASSERT_TRUE(ParseKeepOrder(KeepOrderText(all), order));
    EXPECT_EQ(order, all);
    EXPECT_EQ(KeepOrderText({TKeepCriterion::Oldest, TKeepCriterion::ShortestPath}),
              "oldest,shortest-path");
    // Empty text is a valid order without criteria, and it must clear the full list still held
    // from above.
    ASSERT_TRUE(ParseKeepOrder("", order));
    EXPECT_TRUE(order.empty());
    // A known value set before the refused texts, so the last check can tell that a failed parse
    // leaves the caller's order untouched.
    order = {TKeepCriterion::Newest};
    for (const char* garbage : {"oldest,oldest", "oldest,bogus", "oldest,", ",oldest", "Oldest",
                                "\xff\xfe", "oldest;newest"})
        EXPECT_FALSE(ParseKeepOrder(garbage, order)) << garbage;
    EXPECT_EQ(order, std::vector<TKeepCriterion>{TKeepCriterion::Newest});
}

}  // namespace
}  // namespace twinfold
