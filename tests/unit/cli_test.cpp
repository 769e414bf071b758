// SPDX-License-Identifier: MIT
// twinfold-cli end to end: the bytes it prints, its warnings and exit codes; and its arguments.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/search_run.h"
#include "common/temp_tree.h"

namespace twinfold {
namespace {

using testing::TTempTree;

struct TCliRun {
    int exitCode = -1;
    std::string out, err;
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the tool in folder with the arguments; its output goes to files outside the tree.
// With a limit, the tool runs under that limit of its address space, set by prlimit.
TCliRun RunCli(const std::vector<std::string>& args, const std::string& folder = "/",
               size_t addressSpaceLimit = 0) {
    TTempTree capture;
    const std::string outPath = capture.Path("out"), errPath = capture.Path("err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<std::string> words = {TWINFOLD_CLI_PATH};
    if (addressSpaceLimit != 0)
        words.insert(words.begin(), {"prlimit", "--as=" + std::to_string(addressSpaceLimit), "--"});
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    TCliRun run;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = ReadAll(outPath);
    run.err = ReadAll(errPath);
    return run;
}

const std::string kSeparator(106, '-');

TEST(CliTest, PrintsGroupsAsBytesWithSeparatorsAndSummary) {
    TTempTree tree;
    tree.Write("b.txt", "same");
    tree.Write("A.txt", "same");
    tree.Write("sub/\xff\xfe-raw", "other!");
    tree.Write("sub/-dash name", "other!");
    tree.Write("single", "single");
    TCliRun run = RunCli({"--", tree.Root(), tree.Path("sub")});
    EXPECT_EQ(run.exitCode, 0);
    const std::string r = tree.Root();
    // "-" sorts before letters, so the group of "-dash name" comes first.
    EXPECT_EQ(run.out, r + "sub/-dash name\r\n" + r + "sub/\xff\xfe-raw\r\n" + kSeparator + "\r\n" +
                           r + "A.txt\r\n" + r + "b.txt\r\n");
    EXPECT_EQ(run.err,
              "5 files examined, 2 groups, 4 files in groups, 10 bytes in copies beyond one "
              "file per group\n");

    TCliRun lf = RunCli({"--lf", "--mask", "*.TXT", "."}, tree.Root());
    EXPECT_EQ(lf.exitCode, 0);
    EXPECT_EQ(lf.out, r + "A.txt\n" + r + "b.txt\n");  // relative places print in full
}

TEST(CliTest, WarnsAboutPlacesThatCannotBeListed) {
    TTempTree tree;
    tree.Write("x", "1");
    TCliRun partly = RunCli({tree.Path("missing"), tree.Root()});
    EXPECT_EQ(partly.exitCode, 0);
    EXPECT_EQ(partly.out, "");
    EXPECT_EQ(partly.err.find("twinfold-cli: cannot list " + tree.Path("missing/") +
                              ": No such file or directory\n"),
              0u);
    TCliRun none = RunCli({tree.Path("missing"), tree.Path("x")});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_NE(none.err.find("no place could be listed"), std::string::npos);
    // An empty place names no folder; it is not the current one.
    TCliRun empty = RunCli({""}, tree.Root());
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_EQ(empty.out, "");
    EXPECT_EQ(empty.err.find("twinfold-cli: cannot list \"\": No such file or directory\n"), 0u);
}

std::string Contents(std::FILE* file) {
    std::rewind(file);
    std::string text;
    char buffer[256];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
    std::fclose(file);
    return text;
}

// The files the keep rules mark, in the saved list's format: one copy of each group stays,
// a protected place is searched and never marked, and the summary counts the marks.
TEST(CliTest, PrintsTheFilesTheKeepRulesMark) {
    TTempTree tree;
    tree.Write("album/IMG_1.jpg", "one");
    tree.Write("phone/0 - IMG_1.jpg", "one");
    tree.Write("x/y/Copy of IMG_1.jpg", "one");
    tree.Write("album/b.txt", "two");
    tree.Write("phone/b.txt", "two");
    tree.Write("phone/c1", "three");
    tree.Write("phone/c2", "three");
    const std::string r = tree.Root();
    const TCliRun defaults = RunCli({"--lf", "--print-marked", "."}, r);
    EXPECT_EQ(defaults.exitCode, 0);
    EXPECT_EQ(defaults.out, r + "phone/0 - IMG_1.jpg\n" + r + "x/y/Copy of IMG_1.jpg\n" +
                                kSeparator + "\n" + r + "phone/b.txt\n" + kSeparator + "\n" + r +
                                "phone/c2\n");
    EXPECT_NE(
        defaults.err.find("\n4 files marked, 14 bytes in them, 0 groups left without a mark\n"),
        std::string::npos);

    const TCliRun rules = RunCli({"--print-marked", "--keep=in-place,longest-path", "--keep-place",
                                  "x", "--protect", "phone", r + "album", r + "x"},
                                 r);
    EXPECT_EQ(rules.exitCode, 0);
    EXPECT_EQ(rules.out, r + "album/IMG_1.jpg\r\n" + kSeparator + "\r\n" + r + "album/b.txt\r\n");
    EXPECT_NE(rules.err.find("2 files marked, 6 bytes in them, 1 groups left without a mark"),
              std::string::npos);
}

// --print-marked in CSV and JSON: the marked files alone, marked true; --keep with CSV or
// JSON: every group, the marked column as the keep rules set it.
TEST(CliTest, MarksInCsvAndJson) {
    TTempTree tree;
    tree.Write("album/IMG_1.jpg", "one");
    tree.Write("phone/0 - IMG_1.jpg", "one");
    tree.Write("album/b.txt", "two");
    tree.Write("phone/b.txt", "two");
    const std::string r = tree.Root();
    auto fields = [](const std::string& csv) {
        // group, path and marked of each line after the header
        std::vector<std::string> lines;
        size_t at = csv.find('\n') + 1;
        while (at < csv.size()) {
            const size_t end = csv.find('\n', at);
            const std::string line = csv.substr(at, end - at);
            const size_t path = line.find(','), size = line.find(',', path + 1);
            lines.push_back(line.substr(0, size) + "," + line.substr(line.rfind(',') + 1));
            at = end + 1;
        }
        return lines;
    };
    const TCliRun marked = RunCli({"--lf", "--format", "csv", "--print-marked", "."}, r);
    EXPECT_EQ(marked.exitCode, 0);
    EXPECT_EQ(marked.out.substr(0, marked.out.find('\n')), "group,path,size,modified,crc,marked");
    EXPECT_EQ(fields(marked.out), (std::vector<std::string>{"1," + r + "phone/0 - IMG_1.jpg,true",
                                                            "2," + r + "phone/b.txt,true"}));
    const TCliRun kept = RunCli({"--lf", "--format=csv", "--keep", "shortest-path", "."}, r);
    EXPECT_EQ(kept.exitCode, 0);
    EXPECT_EQ(fields(kept.out),
              (std::vector<std::string>{
                  "1," + r + "phone/0 - IMG_1.jpg,true", "1," + r + "album/IMG_1.jpg,false",
                  "2," + r + "album/b.txt,false", "2," + r + "phone/b.txt,true"}));
    EXPECT_NE(kept.err.find("2 files marked, 6 bytes in them"), std::string::npos);
    const TCliRun json =
        RunCli({"--lf", "--format", "json", "--keep-place", "phone", "--keep", "in-place", "."}, r);
    EXPECT_EQ(json.exitCode, 0);
    // The copies in the kept place stay; the others are marked.
    auto markOf = [&](const std::string& path) {
        const size_t at = json.out.find("\"path\": \"" + r + path + "\"");
        if (at == std::string::npos) return std::string("missing");
        const size_t mark = json.out.find("\"marked\": ", at);
        return json.out.substr(mark + 10, json.out.find('}', mark) - mark - 10);
    };
    EXPECT_EQ(markOf("album/IMG_1.jpg"), "true") << json.out;
    EXPECT_EQ(markOf("album/b.txt"), "true");
    EXPECT_EQ(markOf("phone/0 - IMG_1.jpg"), "false");
    EXPECT_EQ(markOf("phone/b.txt"), "false");
    // Without marks of the rules, the groups say nothing is marked.
    const TCliRun plain = RunCli({"--lf", "--format", "csv", "."}, r);
    for (const std::string& line : fields(plain.out))
        EXPECT_EQ(line.substr(line.rfind(',') + 1), "false");
}

// --protect and --exclude-place take a folder in every spelling, as the window's settings do:
// the same folder, a subfolder of a place, reached directly or through a link.
TEST(CliTest, ProtectedAndExcludedFoldersByEverySpelling) {
    TTempTree tree;
    tree.Write("P/a", "same");
    tree.Write("P/Q/b", "same");
    tree.Write("R/c", "same");
    tree.Symlink(tree.Path("P"), "linkP");
    tree.Symlink(tree.Path("P/Q"), "linkQ");
    const std::string r = tree.Root();
    const std::pair<std::string, bool> spellings[] = {
        {"P/.", true},      {"linkP/", true},    {r + "P//", true},  {"P/Q", false},
        {"./P//Q/", false}, {"P/Q/../Q", false}, {"linkP/Q", false}, {r + "linkQ", false},
    };
    for (const auto& [spelling, wholePlace] : spellings) {
        SCOPED_TRACE(spelling);
        const TCliRun marked =
            RunCli({"--lf", "--print-marked", "--protect", spelling, "P", "R"}, r);
        EXPECT_EQ(marked.exitCode, 0);
        EXPECT_EQ(marked.out.find("/b\n"), std::string::npos);
        EXPECT_NE(marked.out.find("/R/c\n"), std::string::npos);
        EXPECT_EQ(marked.out.find("/a\n") == std::string::npos, wholePlace);
        const TCliRun excluded = RunCli({"--lf", "--exclude-place", spelling, "P", "R"}, r);
        EXPECT_EQ(excluded.out.find("/b"), std::string::npos);
        EXPECT_EQ(excluded.out.find("/a") == std::string::npos, wholePlace);
    }
}

// --keep-place takes a folder in every spelling: the copy in it stays, the other is marked
// (R is searched first, so a tie would keep the copy in R).
TEST(CliTest, KeepPlaceByEverySpelling) {
    TTempTree tree;
    tree.Write("P/a", "one");
    tree.Write("R/a", "one");
    tree.Write("P/Q/b", "two");
    tree.Write("R/b", "two");
    tree.MakeFolder("X");
    tree.Symlink(tree.Path("P"), "linkP");
    tree.Symlink(tree.Path("P/Q"), "linkQ");
    const std::string r = tree.Root();
    const std::pair<std::string, bool> spellings[] = {
        {"P", true},         {"P/.", true},      {"linkP/", true},     {r + "P//", true},
        {"X/../P", true},    {"P/Q/..", true},   {"P/Q", false},       {"./P//Q/", false},
        {"P/Q/../Q", false}, {"linkP/Q", false}, {r + "linkQ", false},
    };
    for (const auto& [spelling, wholePlace] : spellings) {
        SCOPED_TRACE(spelling);
        const TCliRun marked = RunCli(
            {"--lf", "--print-marked", "--keep", "in-place", "--keep-place", spelling, "R", "P"},
            r);
        EXPECT_EQ(marked.exitCode, 0);
        EXPECT_NE(marked.out.find(r + "R/b\n"), std::string::npos);
        EXPECT_EQ(marked.out.find(r + "P/Q/b\n"), std::string::npos);
        if (wholePlace) {
            EXPECT_NE(marked.out.find(r + "R/a\n"), std::string::npos);
            EXPECT_EQ(marked.out.find(r + "P/a\n"), std::string::npos);
        }
    }
}

// A link to a file whose own path is not searched is listed; marked, it frees nothing, and
// it counts as no copy.
TEST(CliTest, MarkedLinkCountsNoBytes) {
    TTempTree tree;
    tree.Write("outside/twin", "abcd");
    tree.Write("place/twin", "abcd");
    tree.Symlink("../outside/twin", "place/twin-link");
    const std::string r = tree.Root();
    const TCliRun run = RunCli({"--lf", "--print-marked", "--keep=shortest-path", "place"}, r);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, r + "place/twin-link\n");
    EXPECT_NE(run.err.find("1 groups, 2 files in groups, 0 bytes in copies beyond one file per "
                           "group\n1 files marked, 0 bytes in them,"),
              std::string::npos)
        << run.err;
}

// A search that ends on an error is no result: its reason and status 4, and no groups.
TEST(CliTest, SearchThatFailsGivesItsReasonAndStatusFour) {
    TTempTree tree;
    tree.Write("a", "twin");
    tree.Write("b", "twin");
    TCliOptions options;
    options.Places = {tree.Root()};
    TFindUtility search(true);
    PrepareCliSearch(search, options, "/");
    search.FOnFolder = [](TFindUtility&, const std::string&) { throw std::bad_alloc(); };
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_TRUE(out != nullptr && err != nullptr);
    EXPECT_EQ(RunCliSearch(search, options, out, err), kCliSearchFailed);
    EXPECT_EQ(Contents(out), "");
    EXPECT_EQ(Contents(err),
              "twinfold-cli: the search stopped on an error: Cannot allocate memory\n");
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TWINFOLD_SANITIZED_SHADOW 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TWINFOLD_SANITIZED_SHADOW 1
#endif

// Under a tight limit of its address space the tool must end done, with the groups it finds
// without one, or with the reason and status 4; never abort because the task library could
// not start a thread (it starts them from its own threads, where no one can catch the
// failure) or could not set itself up.
TEST(CliTest, UnderAnAddressSpaceLimitEndsDoneOrWithItsReason) {
#ifdef TWINFOLD_SANITIZED_SHADOW
    GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than any limit";
#else
    TTempTree tree;
    for (int folder = 0; folder < 60; ++folder) {
        for (int file = 0; file < 20; ++file) {
            const std::string content = "content " + std::to_string((folder * 20 + file) % 700);
            tree.Write("d" + std::to_string(folder) + "/f" + std::to_string(file), content);
        }
    }
    const TCliRun unlimited = RunCli({"--lf", tree.Root()});
    ASSERT_EQ(unlimited.exitCode, 0);
    // The least limit under which the tool starts at all (its libraries are mapped), in MB.
    size_t low = 1, high = 1024;
    while (low < high) {
        const size_t middle = (low + high) / 2;
        if (RunCli({"--help"}, "/", middle << 20).exitCode == 0)
            high = middle;
        else
            low = middle + 1;
    }
    ASSERT_LT(low, size_t(1024));
    int done = 0;
    for (size_t extra = 0; extra <= 400; extra += extra < 80 ? 2 : 20) {
        SCOPED_TRACE("address space limited to " + std::to_string(low + extra) + " MiB");
        const TCliRun run = RunCli({"--lf", tree.Root()}, "/", (low + extra) << 20);
        if (run.exitCode == kCliDone) {
            ++done;
            EXPECT_EQ(run.out, unlimited.out);
        } else {
            ASSERT_EQ(run.exitCode, kCliSearchFailed) << run.err;
            EXPECT_EQ(run.err.rfind("twinfold-cli: the search stopped on an error: ", 0), 0u)
                << run.err;
            EXPECT_EQ(run.out, "");
        }
    }
    EXPECT_GT(done, 0);  // a limit of hundreds of MB more leaves room for the search
#endif
}

TEST(CliTest, UsageMistakesAndHelp) {
    for (const auto& args :
         std::vector<std::vector<std::string>>{{},
                                               {"--bogus", "/"},
                                               {"--mask"},
                                               {"--lf"},
                                               {"--format", "xml", "/"},
                                               {"--min-size", "12Q", "/"},
                                               {"--min-size", "99999999999G", "/"},
                                               {"--min-size", "5K", "--max-size", "1K", "/"},
                                               {"--keep", "oldest", "/"},
                                               {"--print-marked", "--keep"},
                                               {"--print-marked", "--keep=old", "/"},
                                               {"--protect"}}) {
        TCliRun run = RunCli(args);
        EXPECT_EQ(run.exitCode, 2) << (args.empty() ? "" : args[0]);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("--help"), std::string::npos);
    }
    TCliRun help = RunCli({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("Usage: twinfold-cli", 0), 0u);
}

TEST(CliOptionsTest, ParsesOptionsAndMakesPlacesAbsolute) {
    const char* argv[] = {"twinfold-cli", "--mask=*.jpg", "a", "--", "--lf"};
    TCliOptions options = ParseCliArguments(5, argv);
    EXPECT_EQ(options.Error, "");
    EXPECT_EQ(options.Mask, "*.jpg");
    EXPECT_FALSE(options.PlainLineFeeds);
    EXPECT_EQ(options.Places, (std::vector<std::string>{"a", "--lf"}));
    EXPECT_FALSE(options.PrintMarked);

    const char* keep[] = {"twinfold-cli",      "--protect",      "p", "--print-marked", "--keep",
                          "newest,least-deep", "--keep-place=k", "a"};
    options = ParseCliArguments(8, keep);
    EXPECT_EQ(options.Error, "");
    EXPECT_EQ(options.Places, (std::vector<std::string>{"p", "a"}));
    EXPECT_EQ(options.ProtectedPlaces, std::vector<std::string>{"p"});
    EXPECT_TRUE(options.PrintMarked);
    EXPECT_EQ(options.KeepOrder, (std::vector<TKeepCriterion>{TKeepCriterion::Newest,
                                                              TKeepCriterion::LeastDeepFolder}));
    EXPECT_EQ(options.KeepPlace, "k");

    EXPECT_EQ(AbsolutePlace(".", "/home/u"), "/home/u/");
    EXPECT_EQ(AbsolutePlace("./x//y/.", "/home/u"), "/home/u/x/y/");
    EXPECT_EQ(AbsolutePlace("../x", "/home/u"), "/home/u/../x/");
    EXPECT_EQ(AbsolutePlace("/", "/home/u"), "/");
    EXPECT_EQ(AbsolutePlace("/abs/", "/home/u"), "/abs/");
    EXPECT_EQ(AbsolutePlace("", "/home/u"), "");
}

}  // namespace
}  // namespace twinfold
