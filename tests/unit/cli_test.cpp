// SPDX-License-Identifier: MIT
// twinfold-cli end to end: the bytes it prints, its warnings and exit codes; and its arguments.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli_options.h"
#include "cli/search_run.h"
#include "common/ordinary_user.h"
#include "common/temp_tree.h"

namespace twinfold {
namespace {

using testing::PathExists;
using testing::TTempTree;

struct TCliRun {
    int exitCode = -1;
    std::string out, err;
};

// Runs the tool in folder with the arguments; its output goes to files outside the tree.
// With a limit, the tool runs under that limit of its address space, set by prlimit; a
// wrapper (a command and its arguments) runs it.
TCliRun RunCli(const std::vector<std::string>& args, const std::string& folder = "/",
               size_t addressSpaceLimit = 0, const std::vector<std::string>& wrapper = {}) {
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
    words.insert(words.begin(), wrapper.begin(), wrapper.end());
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
    run.out = testing::ReadWholeFile(outPath);
    // Under ThreadSanitizer the symbolizer it starts may complain of a library without debug
    // information, on the tool's standard error.
    std::istringstream errLines(testing::ReadWholeFile(errPath));
    for (std::string line; std::getline(errLines, line);)
        if (line.rfind("LLVMSymbolizer: ", 0) != 0) run.err += line + '\n';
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
    EXPECT_EQ(partly.exitCode, kCliIncomplete);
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

// --plan: each marked file with what the operation would do or why it would stay, and the
// plan's summary; nothing is changed. A symbolic link's row is deleted, but neither linked
// nor moved; a protected copy stays unmarked; a target inside a place keeps every file.
TEST(CliTest, PlanTellsWhatAnOperationWouldDoAndDoesNothing) {
    TTempTree tree;
    tree.Write("outside/twin", "abcd");
    tree.Write("place/twin", "abcd");
    tree.Symlink("../outside/twin", "place/twin-link");
    tree.Write("place/a", "12345");
    tree.Write("place/copy of a", "12345");
    tree.Write("kept/a", "12345");
    tree.MakeFolder("target");
    const std::string r = tree.Root();
    const std::vector<std::string> common = {"--lf", "--keep=shortest-path", "--protect", "kept"};
    const auto plan = [&](const std::string& operation) {
        std::vector<std::string> args = common;
        args.insert(args.end(), {"--plan", operation, "place"});
        return RunCli(args, r);
    };
    const TCliRun deletion = plan("delete");
    EXPECT_EQ(deletion.exitCode, 0);
    EXPECT_EQ(deletion.out, r + "place/a  would be deleted\n" + r +
                                "place/copy of a  would be deleted\n" + r +
                                "place/twin-link  would be deleted\n"
                                "Would be done: 3 files, 10 bytes freed; would stay: 0 files\n");
    EXPECT_NE(deletion.err.find("\n3 files marked, 10 bytes in them,"), std::string::npos)
        << deletion.err;
    EXPECT_EQ(plan("hard-link").out,
              r + "place/a  would be replaced by a hard link to " + r + "kept/a\n" + r +
                  "place/copy of a  would be replaced by a hard link to " + r + "kept/a\n" + r +
                  "place/twin-link  A symbolic link, kept\n"
                  "Would be done: 2 files, 10 bytes freed; would stay: 1 files\n");
    EXPECT_EQ(plan("move:target").out,
              r + "place/a  would be moved below " + r + "target/\n" + r +
                  "place/copy of a  would be moved below " + r + "target/\n" + r +
                  "place/twin-link  A symbolic link, kept\n"
                  "Would be done: 2 files, 10 bytes moved; would stay: 1 files\n");
    const TCliRun inside = plan("move:place");
    EXPECT_EQ(inside.out.substr(0, inside.out.find('\n')),
              r + "place/a  The target folder lies inside a searched place: " + r + "place/");
    for (const char* path : {"place/a", "place/copy of a", "place/twin-link", "kept/a"})
        EXPECT_TRUE(PathExists(r + path)) << path;
    EXPECT_FALSE(PathExists(r + "target/a"));
}

// A search that ends on an error is no result: its reason and status 4, and no groups.
TEST(CliTest, SearchThatFailsGivesItsReasonAndStatusFour) {
    TTempTree tree;
    tree.Write("a", "twin");
    tree.Write("b", "twin");
    TCliOptions options;
    options.Places = {tree.Root()};
    TSearchThread search(CliSearchRequest(options, "/"));
    search.SetEvents(
        {.Folder = [](TSearchThread&, const std::string&) { throw std::bad_alloc(); }});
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
        } else if (run.exitCode == kCliWriteFailed) {
            // The search found its groups, and the list's texts found no room.
            EXPECT_NE(run.err.find("twinfold-cli: cannot write the list: out of memory"),
                      std::string::npos)
                << run.err;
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

// What a network file system returns under load, played by strace's fault injection: every
// call of one kind fails from its first'th on each thread, then every step'th. On one processor
// the search thread makes the calls (a first beyond the dynamic loader's own calls on the main
// thread lets the tool start).
struct TFault {
    const char* call;
    const char* error;
    int first, step;
};

TCliRun RunCliWithFault(const std::vector<std::string>& args, const TFault& fault) {
    const std::string inject = std::string("inject=") + fault.call + ":error=" + fault.error +
                               ":when=" + std::to_string(fault.first) + "+" +
                               std::to_string(fault.step);
    return RunCli(args, "/", 0,
                  {"taskset", "-c", "0", "strace", "-f", "-qq", "--seccomp-bpf", "-o", "/dev/null",
                   "-e", std::string("trace=") + fault.call, "-e", inject});
}

// Folders of files in pairs across them, and one of pairs that takes several reads to list.
void WriteFaultTree(const TTempTree& tree) {
    for (int file = 0; file < 2400; ++file)
        tree.Write("big/entry-" + std::to_string(file), "big " + std::to_string(file / 2));
    for (int folder = 0; folder < 12; ++folder) {
        for (int file = 0; file < 30; ++file) {
            const int n = folder * 30 + file;
            tree.Write("d" + std::to_string(folder) + "/f" + std::to_string(file),
                       "content " + std::to_string(n % 173) + std::string(size_t(n % 173), 'x'));
        }
    }
}

std::vector<std::vector<std::string>> GroupsOf(const std::string& out) {
    std::vector<std::vector<std::string>> groups(1);
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line == kSeparator)
            groups.emplace_back();
        else
            groups.back().push_back(line);
    }
    if (groups.back().empty()) groups.pop_back();
    return groups;
}

// Why the faults cannot be played here, or "".
std::string WhyNoFaults() {
#ifdef TWINFOLD_SANITIZED_SHADOW
    return "the sanitizer's runtime makes calls of its own (and starts a symbolizer) that the "
           "faults would hit";
#else
    if (RunCli({"--help"}, "/", 0, {"strace", "-f", "-qq", "-o", "/dev/null"}).exitCode != 0)
        return "strace cannot trace here (not installed, or no ptrace)";
    return "";
#endif
}

// A call that fails for a moment (an interrupted FUSE request, a server that asks to come back, a
// stale handle, a name not found at once) is made again: the result, the summary and the status
// are those of a search without faults.
TEST(CliTest, FaultsOfAMomentLeaveTheResultAsItIs) {
    if (const std::string why = WhyNoFaults(); !why.empty()) GTEST_SKIP() << why;
    TTempTree tree;
    WriteFaultTree(tree);
    const TCliRun clean = RunCli({"--lf", tree.Root()});
    ASSERT_EQ(clean.exitCode, kCliDone);
    // A listing that fails part of the way (EIO, every third read) goes on where it failed.
    for (const TFault& fault : std::vector<TFault>{{"getdents64", "EINTR", 2, 3},
                                                   {"getdents64", "EAGAIN", 3, 2},
                                                   {"getdents64", "ESTALE", 3, 4},
                                                   {"getdents64", "EIO", 3, 3},
                                                   {"statx", "EINTR", 3, 4},
                                                   {"statx", "ESTALE", 5, 7},
                                                   {"statx", "ENOENT", 5, 7},
                                                   {"openat", "EINTR", 40, 7},
                                                   {"openat", "ENOENT", 40, 7},
                                                   {"newfstatat", "EINTR", 40, 3},
                                                   {"newfstatat", "ESTALE", 40, 7},
                                                   {"pread64", "EINTR", 40, 3}}) {
        SCOPED_TRACE(std::string(fault.call) + " " + fault.error);
        const TCliRun run = RunCliWithFault({"--lf", tree.Root()}, fault);
        EXPECT_EQ(run.exitCode, kCliDone);
        EXPECT_EQ(run.err, clean.err);
        EXPECT_EQ(run.out, clean.out);
    }
}

// A listing or a read that keeps failing is named on standard error, counted in the summary and
// ends with status 5; every copy that could be read is still found. Of each group of the search
// without faults, the members not named (nor their folder) are a group of the faulty one.
TEST(CliTest, LastingFaultsAreNamedCountedAndEndWithStatus5) {
    if (const std::string why = WhyNoFaults(); !why.empty()) GTEST_SKIP() << why;
    TTempTree tree;
    WriteFaultTree(tree);
    const TCliRun clean = RunCli({"--lf", tree.Root()});
    ASSERT_EQ(clean.exitCode, kCliDone);
    for (const TFault& fault : std::vector<TFault>{{"getdents64", "EIO", 3, 1},
                                                   {"statx", "EIO", 7, 11},
                                                   {"statx", "ESTALE", 7, 1},
                                                   {"openat", "EIO", 40, 7},
                                                   {"newfstatat", "EIO", 40, 5},
                                                   {"pread64", "EIO", 40, 5}}) {
        SCOPED_TRACE(std::string(fault.call) + " " + fault.error);
        const TCliRun run = RunCliWithFault({"--lf", tree.Root()}, fault);
        EXPECT_EQ(run.exitCode, kCliIncomplete) << run.err;
        EXPECT_NE(run.err.find(" could not be "), std::string::npos) << run.err;
        // The file, or a folder above it.
        auto named = [&](const std::string& path) {
            if (run.err.find("cannot read " + path + ":") != std::string::npos) return true;
            for (size_t end = path.rfind('/'); end != std::string::npos && end > 0;
                 end = path.rfind('/', end - 1)) {
                const std::string folder = path.substr(0, end + 1);
                if (run.err.find("cannot list " + folder + ":") != std::string::npos ||
                    run.err.find("listed only in part, " + folder + ":") != std::string::npos)
                    return true;
            }
            return false;
        };
        const std::vector<std::vector<std::string>> found = GroupsOf(run.out);
        for (const std::vector<std::string>& group : GroupsOf(clean.out)) {
            std::vector<std::string> left;
            for (const std::string& path : group)
                if (!named(path)) left.push_back(path);
            if (left.size() < 2) continue;
            EXPECT_NE(std::find(found.begin(), found.end(), left), found.end())
                << "lost without a word: " << left.front() << "\n"
                << run.err;
        }
    }
}

// The folders in the three formats, paths as bytes: CSV quotes, JSON escapes what is no UTF-8.
TEST(CliTest, PrintsFoldersLargestFirstInEveryFormat) {
    TTempTree tree;
    const std::string odd = "x,\"q\xff";
    tree.Write("a/" + odd + "/1", "one");
    tree.Write("b/m/1", "one");
    tree.Write("b/own", "own");
    const std::string r = tree.Root();
    TCliRun text = RunCli({"--lf", "--folders", r + "a", r + "b"});
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_EQ(text.out,
              "all kept elsewhere: " + r + "a/\n" +
                  "    files 1, bytes 3, with a copy outside 3 (100 %), not examined 0\n" +
                  "    copies in " + r + "b/m/ (3 bytes, 100 %)\n" + kSeparator + "\n" +
                  "partly elsewhere: " + r + "b/\n" +
                  "    files 2, bytes 6, with a copy outside 3 (50 %), not examined 0\n" +
                  "    copies in " + r + "a/" + odd + "/ (3 bytes, 50 %)\n" + kSeparator + "\n" +
                  "identical folders: " + r + "b/m/\n" +
                  "    files 1, bytes 3, with a copy outside 3 (100 %), not examined 0\n" +
                  "    copies in " + r + "a/" + odd + "/\n");
    EXPECT_EQ(text.err,
              "3 files examined, 1 groups, 2 files in groups, 3 bytes in copies beyond one file "
              "per group\n4 folders walked, 3 listed\n");

    TCliRun csv = RunCli({"--folders", "--format", "csv", "--", r + "a", r + "b"});
    EXPECT_EQ(csv.out,
              "kind,path,files,bytes,bytes_with_copy_outside,files_not_examined,copies_in,"
              "copies_in_more,copies_in_bytes\r\n"
              "all-elsewhere," +
                  r + "a/,1,3,3,0," + r +
                  "b/m/,0,3\r\n"
                  "partly-elsewhere," +
                  r + "b/,2,6,3,0,\"" + r +
                  "a/x,\"\"q\xff/\",0,3\r\n"
                  "identical," +
                  r + "b/m/,1,3,3,0,\"" + r + "a/x,\"\"q\xff/\",0,3\r\n");

    TCliRun json = RunCli({"--folders", "--format=json", r + "a", r + "b", "--mask", "*"});
    EXPECT_EQ(json.exitCode, 0);
    EXPECT_NE(
        json.out.find("{\"kind\": \"identical\", \"path\": \"" + r +
                      "b/m/\", \"files\": 1, \"bytes\": 3, \"bytes_with_copy_outside\": 3, "
                      "\"files_not_examined\": 0, \"copies_in\": [\"" +
                      r + "a/x,\\\"q\\udcff/\"], \"copies_in_more\": 0, \"copies_in_bytes\": 3}"),
        std::string::npos)
        << json.out;
    EXPECT_EQ(json.out.rfind("{\"folders\": [\n", 0), 0u);

    // Left out by the mask: b holds a file nobody compared, and says so.
    TCliRun masked = RunCli({"--lf", "--folders", "--mask", "1", r + "a", r + "b"});
    EXPECT_NE(masked.out.find("partly elsewhere: " + r +
                              "b/\n    files 1, bytes 3, with a copy "
                              "outside 3 (100 %), not examined 1\n"),
              std::string::npos)
        << masked.out;
    EXPECT_EQ(RunCli({"--folders", "--print-marked", r}).exitCode, 2);
}

// A folder that cannot be listed, or whose entries cannot be examined, counts as not examined:
// the folder above is never all kept elsewhere.
TEST(CliTest, FoldersThatCannotBeListedCountAsNotExamined) {
    TTempTree tree;
    tree.Write("a/1", "one");
    tree.Write("a/2", "two");
    tree.Write("b/1", "one");
    tree.Write("b/closed/2", "two");
    tree.Write("c/1", "one");
    tree.Write("c/unsearchable/3", "one");
    chmod(tree.Root().c_str(), 0755);
    chmod(tree.Path("b/closed").c_str(), 0);
    chmod(tree.Path("c/unsearchable").c_str(), 0444);
    const std::string r = tree.Root();
    const std::string message = testing::AsOrdinaryUser([&]() -> std::string {
        TCliRun run = RunCli({"--lf", "--folders", "--format", "csv", r + "a", r + "b", r + "c"});
        return run.out;
    });
    EXPECT_EQ(message,
              "kind,path,files,bytes,bytes_with_copy_outside,files_not_examined,copies_in,"
              "copies_in_more,copies_in_bytes\n"
              "partly-elsewhere," +
                  r + "a/,2,6,3,0," + r +
                  "b/,0,3\n"
                  "partly-elsewhere," +
                  r + "b/,1,3,3,1," + r +
                  "a/,0,3\n"
                  "partly-elsewhere," +
                  r + "c/,1,3,3,1," + r + "a/,0,3\n");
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
                                               {"--protect"},
                                               {"--plan", "remove", "/"},
                                               {"--plan", "move", "/"},
                                               {"--plan", "delete:/tmp", "/"},
                                               {"--plan", "move:", "/"},
                                               {"--plan", "trash", "--format", "csv", "/"},
                                               {"--plan", "trash", "--print-marked", "/"},
                                               {"--plan", "trash", "--folders", "/"}}) {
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
