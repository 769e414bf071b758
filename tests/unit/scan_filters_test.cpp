// SPDX-License-Identifier: MIT
// The scan filters: sizes as users write them, and one table of filters over one tree, run
// through the engine's search and through the command-line tool, which must agree.
#include "engine/scan_filters.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "common/temp_tree.h"
#include "unit/search_fixture.h"

// One tree is searched twice with the same filters, by the engine within the test and by the tool
// as a child process, and the two sets of listed files must be equal. The table keeps the filters
// as the tool's own options; the test translates them into the engine's request, while ToolFiles
// hands them on unchanged and reads the paths back from the captured output. ParseSizeText is
// tested first by itself, since the size filters on the engine's side are set through it. The
// child is given this environment, so it runs under the same settings as the test.
extern char** environ;

namespace twinfold {
namespace {

using testing::TTempTree;

TEST(ScanFiltersTest, SizesAsUsersWriteThem) {
    struct Case {
        const char* text;
        int64_t bytes;  // -1: refused
    };
    // A unit counts in steps of 1024, so "1.5 MB" is 1536 * 1024, and point and comma both start a
    // fraction. 8589934592 is 2^33, which times 2^30 is one more than int64_t can hold. Blanks may
    // group digits, also as a no-break or narrow no-break space, but just in threes after a first
    // group of one to three: "1 00", "1 0000" and "1000 000" are refused. A fraction of a byte is
    // rounded, 1000.5 to 1001.
    const Case cases[] = {
        {"1500", 1500},
        {" 12K ", 12 * 1024},
        {"12 kb", 12 * 1024},
        {"1.5 MB", 1536 * 1024},
        {"2,5 gb", int64_t(2.5 * 1024 * 1024 * 1024)},
        {"700 bytes", 700},
        {"0", 0},
        {"7GiB", int64_t(7) << 30},
        {"12Q", -1},
        {"", -1},
        {"-5", -1},
        {"1 2", -1},
        {"1.", -1},
        {"K", -1},
        {"99999999999G", -1},
        {"8589934592G", -1},  // exactly 2^63 bytes
        // Grouped as the list writes sizes.
        {"1 000", 1000},
        {"1 000 KB", 1000 * 1024},
        {"1 000 Kb", 1000 * 1024},
        {"12 345 678", 12345678},
        {"1\xC2\xA0"
         "000",
         1000},
        {"1\xE2\x80\xAF"
         "000,5 K",
         1000 * 1024 + 512},
        {"1 000.5", 1001},
        {"1 00", -1},
        {"1 0000", -1},
        {"1000 000", -1},
        {"1  000", -1},
    };
    for (const Case& c : cases) {
        int64_t bytes = -1;
        std::string error;
        const bool ok = ParseSizeText(c.text, bytes, error);
        // The table's -1 turns into the expected result, so a refusal and a wrong number fail with
        // separate messages.
        EXPECT_EQ(ok, c.bytes >= 0) << '"' << c.text << "\": " << error;
        if (ok) EXPECT_EQ(bytes, c.bytes) << c.text;
        if (!ok) EXPECT_FALSE(error.empty()) << c.text;
    }
}

// Runs the tool over the tree and gives the paths it lists, sorted.
std::set<std::string> ToolFiles(const std::vector<std::string>& args, const std::string& place) {
    // The output goes to a tree of its own; inside the searched tree it would turn up as a file of
    // the search.
    TTempTree capture;
    const std::string outPath = capture.Path("out");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> words = {TWINFOLD_CLI_PATH, "--lf"};
    words.insert(words.end(), args.begin(), args.end());
    words.push_back(place);
    // The pointers lead into the strings of words, so words must be complete before this loop:
    // adding to it later could move them. argv has to end with a null pointer.
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The path is used as it is, without a search through PATH. Waiting for the child makes sure
    // that its output is complete before it is read. If it cannot be started, the set stays empty,
    // and the comparison with the engine's files, which must not be empty, fails.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream in(outPath);
    std::set<std::string> files;
    // Listed files are absolute paths, so lines that begin otherwise are dropped. The set forgets
    // groups and order; what is compared is which files appear.
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] == '/') files.insert(line);
    return files;
}

TEST(ScanFiltersTest, EngineAndToolLeaveOutTheSameFiles) {
    TTempTree tree;
    // Pairs of identical files, so that every file kept shows in a group.
    for (const char* folder : {"a/", "a/.git/", "a/node_modules/", "a/keep/", "b/", "b/sub/"}) {
        // The sizes in a folder are 0, 10, 3000, 6 and 3 bytes, chosen to fall on either side of
        // the limits in the table: 11 keeps just the 3000, and 1K, which is 1024, drops just
        // those.
        tree.Write(std::string(folder) + "empty1", "");
        tree.Write(std::string(folder) + "empty2", "");
        tree.Write(std::string(folder) + "small1", "0123456789");
        tree.Write(std::string(folder) + "small2", "0123456789");
        tree.Write(std::string(folder) + "big1", std::string(3000, 'b'));
        tree.Write(std::string(folder) + "big2", std::string(3000, 'b'));
        tree.Write(std::string(folder) + ".hidden1", "hidden");
        tree.Write(std::string(folder) + ".hidden2", "hidden");
        tree.Write(std::string(folder) + "x.tmp", "tmp");
        tree.Write(std::string(folder) + "y.tmp", "tmp");
    }
    // A second way to b/sub. Excluding that place has to hold on this path too, or its files would
    // come back as a/link-to-sub/.
    tree.Symlink(tree.Path("b/sub"), "a/link-to-sub");
    struct Case {
        const char* name;
        std::vector<std::string> args;  // the tool's options; the engine gets the same filters
        // Judges a recorded file by its path below the root. It is asked about the files that were
        // recorded, so it finds those let through wrongly, not those missing.
        std::function<bool(const std::string& relative)> kept;
        const char* shown = nullptr;  // a file that must be in a group
    };
    auto in = [](const std::string& path, const char* part) {
        return path.find(part) != std::string::npos;
    };
    const std::string excludedSub = tree.Path("b/sub");
    const std::vector<Case> cases = {
        {"none", {}, [](const std::string&) { return true; }},
        {"no empty files", {"--no-empty"}, [&](const std::string& p) { return !in(p, "empty"); }},
        {"at least 11 bytes",
         {"--min-size", "11"},
         [&](const std::string& p) { return in(p, "big"); }},
        {"at most 1K", {"--max-size", "1K"}, [&](const std::string& p) { return !in(p, "big"); }},
        // The sizes given are kept: a file of exactly the smallest or the largest size stays.
        {"at least 10 bytes",
         {"--min-size", "10"},
         [&](const std::string& p) { return in(p, "small") || in(p, "big"); },
         "a/small1"},
        {"at most 10 bytes",
         {"--max-size", "10"},
         [&](const std::string& p) { return !in(p, "big"); },
         "a/small1"},
        {"no hidden files nor folders",
         {"--no-hidden"},
         [&](const std::string& p) { return !in(p, "/.hidden") && !in(p, ".git/"); }},
        {"excluded names: a folder and a pattern",
         {"--exclude", "node_modules;*.tmp"},
         [&](const std::string& p) { return !in(p, "node_modules/") && !in(p, ".tmp"); }},
        {"excluded place inside a place, also through a link",
         {"--exclude-place", excludedSub},
         [&](const std::string& p) { return !in(p, "b/sub/") && !in(p, "link-to-sub/"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::set<std::string> expected;
        auto search = testing::RunSearch({tree.Root()}, "", [&](TSearchRequest& r, TSearchEvents&) {
            // Options with a value take the next word through ++i, so "--min-size", "11" is used
            // up in one round. a is a reference to the option's own element and still names it
            // after the step.
            for (size_t i = 0; i < c.args.size(); ++i) {
                const std::string& a = c.args[i];
                if (a == "--no-empty") r.Filters.SkipEmpty = true;
                if (a == "--no-hidden") r.Filters.SkipHidden = true;
                if (a == "--exclude") r.Filters.SetExclude(c.args[++i]);
                if (a == "--exclude-place") r.Filters.ExcludedPlaces.push_back(c.args[++i]);
                std::string error;
                if (a == "--min-size") ParseSizeText(c.args[++i], r.Filters.MinSize, error);
                if (a == "--max-size") ParseSizeText(c.args[++i], r.Filters.MaxSize, error);
            }
        });
        // The groups are flattened into one set, the form in which ToolFiles returns its paths.
        std::set<std::string> engine;
        for (const auto& group : testing::DisplayedGroups(*search))
            engine.insert(group.begin(), group.end());
        for (const std::string& file : testing::RecordedFiles(*search))
            EXPECT_TRUE(c.kept(file.substr(tree.Root().size()))) << file;
        EXPECT_FALSE(engine.empty());
        // Guards the limits themselves: if "at least 10 bytes" dropped files of exactly 10, the
        // big files would still satisfy kept, and an engine and a tool with the same mistake would
        // agree.
        if (c.shown != nullptr) EXPECT_EQ(engine.count(tree.Path(c.shown)), 1u);
        EXPECT_EQ(ToolFiles(c.args, tree.Root()), engine);
        // Files turned away are counted; folders not entered hold no counted files.
        if (!c.args.empty() && c.args[0] != "--exclude-place")
            EXPECT_GT(search->FilesLeftOut(), 0u);
    }
}

TEST(ScanFiltersTest, ExcludedPlaceThatIsASearchedPlaceIsNotWalkedAndTheReverse) {
    TTempTree tree;
    tree.Write("p/a", "same");
    tree.Write("p/b", "same");
    tree.Symlink(tree.Path("p"), "link");
    // The excluded place is given as the link and the searched one as the folder it leads to, so
    // comparing the two paths as text would not find them equal.
    auto search = testing::RunSearch({tree.Path("p/")}, "", [&](TSearchRequest& r, TSearchEvents&) {
        r.Filters.ExcludedPlaces.push_back(tree.Path("link"));
    });
    EXPECT_TRUE(testing::RecordedFiles(*search).empty());
    // The place is reported as it was asked for, "p/", not under the name of the link that
    // excluded it.
    EXPECT_EQ(search->ExcludedPlacesSkipped(), std::vector<std::string>{tree.Path("p/")});

    // The reverse: a place inside an excluded folder is searched, since it was asked for.
    tree.Write("p/inner/c", "other");
    tree.Write("p/inner/d", "other");
    auto inner =
        testing::RunSearch({tree.Path("p/inner/")}, "", [&](TSearchRequest& r, TSearchEvents&) {
            r.Filters.ExcludedPlaces.push_back(tree.Path("p"));
        });
    // Just c and d are found; a and b lie in p, above the place searched.
    EXPECT_EQ(testing::RecordedFiles(*inner).size(), 2u);
}

}  // namespace
}  // namespace twinfold
