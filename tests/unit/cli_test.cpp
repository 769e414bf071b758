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
#include <utility>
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
                                               {"--jobs", "-1", "/"},
                                               {"--jobs", "1025", "/"},
                                               {"--jobs=8x", "/"},
                                               {"--jobs=", "/"},
                                               {"--jobs"},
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
    EXPECT_EQ(options.Jobs, 0);

    for (const auto& [text, jobs] : std::vector<std::pair<const char*, int>>{
             {"--jobs=0", 0}, {"--jobs=1", 1}, {"--jobs=64", 64}, {"--jobs=1024", 1024}}) {
        const char* withJobs[] = {"twinfold-cli", text, "a"};
        options = ParseCliArguments(3, withJobs);
        EXPECT_EQ(options.Error, "") << text;
        EXPECT_EQ(options.Jobs, jobs) << text;
    }

    EXPECT_EQ(AbsolutePlace(".", "/home/u"), "/home/u/");
    EXPECT_EQ(AbsolutePlace("./x//y/.", "/home/u"), "/home/u/x/y/");
    EXPECT_EQ(AbsolutePlace("../x", "/home/u"), "/home/u/../x/");
    EXPECT_EQ(AbsolutePlace("/", "/home/u"), "/");
    EXPECT_EQ(AbsolutePlace("/abs/", "/home/u"), "/abs/");
    EXPECT_EQ(AbsolutePlace("", "/home/u"), "");
}

}  // namespace
}  // namespace twinfold
