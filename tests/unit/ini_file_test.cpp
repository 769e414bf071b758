// SPDX-License-Identifier: MIT
// INI files: profile-style reading of odd files, writes that keep every other line, and
// saves that either replace the file whole or leave it alone.
#include "platform/ini_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>

#include "common/ordinary_user.h"
#include "common/temp_tree.h"

namespace twinfold {
namespace {

using testing::ReadWholeFile;
using testing::TTempTree;
using Keys = std::vector<std::string>;

// Names that begin with a dot are left out, which drops "." and ".." along with hidden files. A
// leftover "NAME.tmp-PID-N" of a save is still counted. A folder that cannot be opened counts as
// 0.
size_t EntriesIn(const std::string& folder) {
    size_t count = 0;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
        closedir(dir);
    }
    return count;
}

TEST(IniFileRead, OddFilesReadWithoutError) {
    TTempTree folder;
    struct Case {
        const char* name;
        std::string content;
        // The default "?" tells a missing key from one with an empty value, which reads as "".
        std::string section, key, expected;  // expected value, default "?"
        Keys keys;                           // ReadSection(section)
    };
    // The binary case gives its length, since a string made from the bare literal would end at the
    // NUL behind "[A]". The tenth byte is the literal's own terminator, so the content ends in a
    // line that has no equals sign and adds no key.
    const Case cases[] = {
        {"empty file", "", "Folders", "a", "?", {}},
        {"no section headers", "a=1\r\nb=2\r\n", "Folders", "a", "?", {}},
        {"names in any case, blanks trimmed",
         "[folders]\r\n search_in_0 =  /a b/  \r\n",
         "FOLDERS",
         "SEARCH_IN_0",
         "/a b/",
         {"search_in_0"}},
        {"LF line ends",
         "[P]\nFILE_MASK=*.txt\nx=1",
         "P",
         "file_mask",
         "*.txt",
         {"FILE_MASK", "x"}},
        {"first key wins, listed once", "[A]\r\nk=1\r\nK=2\r\nm=3\r\n", "A", "k", "1", {"k", "m"}},
        {"first section wins", "[A]\nk=1\n[B]\nz=0\n[a]\nk=3\nn=4\n", "A", "n", "?", {"k"}},
        {"lines without equals sign and comments",
         "[A]\njunk\n;c=1\n#d=2\nk=v\n\n",
         "A",
         "k",
         "v",
         {"k"}},
        {"empty value is a value", "[A]\r\nk=\r\n", "A", "k", "", {"k"}},
        {"value keeps further equals signs", "[A]\r\nk = a=b \r\n", "A", "k", "a=b", {"k"}},
        {"header with blanks and text behind", "  [ A ] tail\r\nk=v\r\n", "a", "k", "v", {"k"}},
        {"byte-order mark before the first header",
         "\xEF\xBB\xBF[A]\r\nk=v\r\n",
         "A",
         "k",
         "v",
         {"k"}},
        {"unterminated header is no header", "[A\nk=v\n", "A", "k", "?", {}},
        {"binary bytes", std::string("[A]\0\n\xff=\x01\n", 10), "A", "\xff", "\x01", {"\xff"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TIniFile ini(folder.Write("t.ini", c.content));
        EXPECT_EQ(ini.ReadString(c.section, c.key, "?"), c.expected);
        EXPECT_EQ(ini.ReadSection(c.section), c.keys);
    }
}

TEST(IniFileRead, MissingOrUnreadableFilesReadAsEmpty) {
    TTempTree folder;
    EXPECT_EQ(TIniFile(folder.Path() + "missing.ini").ReadString("A", "k", "d"), "d");
    EXPECT_EQ(TIniFile(folder.Path() + "no/such/folder.ini").ReadSection("A"), Keys{});
    ASSERT_EQ(mkdir((folder.Path() + "dir.ini").c_str(), 0700), 0);
    EXPECT_EQ(TIniFile(folder.Path() + "dir.ini").ReadString("A", "k", "d"), "d");
    // Opening a FIFO for reading normally blocks until some process opens it for writing, and here
    // none ever does. A reader that waited would stop the whole test run instead of failing one
    // check.
    const std::string fifo = folder.Path() + "fifo.ini";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(TIniFile(fifo).ReadString("A", "k", "d"), "d");  // must not hang
}

TEST(IniFileWrite, KeepsEveryOtherLineAndTheFilesLineEnds) {
    TTempTree folder;
    const std::string original =
        "; settings\r\n"
        "[Folders]\r\n"
        "SEARCH_IN_0=/old/\r\n"
        "\r\n"
        "[Parameters]\r\n"
        "FILE_MASK = *.txt\r\n"
        "Other=kept\r\n"
        "; trailing comment\r\n";
    const std::string path = folder.Write("Twinfold.ini", original);
    // A mode that a newly created file would hardly get by itself, so the check further down shows
    // that a save carries the permissions of the old file over to the new content.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    TIniFile ini(path);
    // Erasing takes the header and everything up to the next header, the blank line included. The
    // section is therefore new to the following write, which puts it at the end of the file, below
    // the trailing comment, with its name spelled as in that call.
    EXPECT_TRUE(ini.EraseSection("folders"));
    EXPECT_TRUE(ini.WriteString("Folders", "SEARCH_IN_0", "/a/"));
    EXPECT_TRUE(ini.WriteString("Folders", "SEARCH_IN_1", "/b/"));
    // The line is found in spite of the other case, and only what follows its equals sign is
    // replaced: "FILE_MASK = *.txt" becomes "FILE_MASK =*.jpg;*.jpeg", with the old spelling and
    // the blank before the sign. A new key such as DefaultLanguage goes below the last key of its
    // section, ahead of the comment that ends it.
    EXPECT_TRUE(ini.WriteString("Parameters", "file_mask", "*.jpg;*.jpeg"));
    EXPECT_TRUE(ini.WriteString("Parameters", "DefaultLanguage", ""));
    EXPECT_EQ(ReadWholeFile(path),
              "; settings\r\n"
              "[Parameters]\r\n"
              "FILE_MASK =*.jpg;*.jpeg\r\n"
              "Other=kept\r\n"
              "DefaultLanguage=\r\n"
              "; trailing comment\r\n"
              "[Folders]\r\n"
              "SEARCH_IN_0=/a/\r\n"
              "SEARCH_IN_1=/b/\r\n");
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(EntriesIn(folder.Path()), 1u);  // no temporary file left behind

    TIniFile reread(path);
    EXPECT_EQ(reread.ReadSection("Folders"), (Keys{"SEARCH_IN_0", "SEARCH_IN_1"}));
    EXPECT_EQ(reread.ReadString("Parameters", "DefaultLanguage", "?"), "");
    EXPECT_EQ(reread.ReadString("Parameters", "FILE_MASK", "?"), "*.jpg;*.jpeg");

    // An LF file without a final line end keeps both.
    const std::string lf = folder.Write("lf.ini", "[A]\nk=1");
    TIniFile lfIni(lf);
    EXPECT_TRUE(lfIni.WriteString("A", "m", "2"));
    EXPECT_TRUE(lfIni.WriteString("B", "n", "3"));
    // The line "k=1" gets an LF once something follows it, while the new last line again has none.
    // The line end is taken from the file, not from the CR LF a new file would get.
    EXPECT_EQ(ReadWholeFile(lf), "[A]\nk=1\nm=2\n[B]\nn=3");
    // A section whose header is the last line gets its first key below it.
    const std::string bare = folder.Write("bare.ini", "[A]\r\n");
    EXPECT_TRUE(TIniFile(bare).WriteString("A", "k", "v"));
    EXPECT_EQ(ReadWholeFile(bare), "[A]\r\nk=v\r\n");
}

TEST(IniFileWrite, NewFileGetsCrLfAndErasingEverythingLeavesNoSection) {
    TTempTree folder;
    const std::string path = folder.Path() + "new.ini";
    TIniFile ini(path);
    EXPECT_TRUE(ini.EraseSection("Folders"));  // nothing to erase
    EXPECT_TRUE(ini.WriteString("Parameters", "FILE_MASK", "*.*"));
    EXPECT_TRUE(ini.WriteString("Folders", "SEARCH_IN_0", "/x/"));
    EXPECT_EQ(ReadWholeFile(path),
              "[Parameters]\r\nFILE_MASK=*.*\r\n[Folders]\r\nSEARCH_IN_0=/x/\r\n");
    EXPECT_TRUE(ini.EraseSection("Folders"));
    EXPECT_EQ(ReadWholeFile(path), "[Parameters]\r\nFILE_MASK=*.*\r\n");
    EXPECT_FALSE(TIniFile(path).SectionExists("Folders"));
    // The mask can only be read by setting another one, so it is put back at once; it belongs to
    // the whole process. With a mask of 022 the new file is expected to have 0644.
    const mode_t mask = umask(0);
    umask(mask);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666u & ~mask);  // an ordinary new file, not 0600
}

TEST(IniFileWrite, ValuesThatWouldChangeTheStructureAreRefused) {
    TTempTree folder;
    const std::string path = folder.Write("t.ini", "[A]\r\nk=v\r\n");
    TIniFile ini(path);
    // Each of these would read back as something else: the line break would start a section of its
    // own, "k=" would give the line "k==v", which is key "k" with value "=v", and "[A]]" would be
    // section A with text behind its header. A refused write has to leave both the file and the
    // values held by the object alone.
    EXPECT_FALSE(ini.WriteString("A", "k", "/a\n[Parameters]\nFILE_MASK=x/"));
    EXPECT_FALSE(ini.WriteString("A", "k=", "v"));
    EXPECT_FALSE(ini.WriteString("A]", "k", "v"));
    EXPECT_FALSE(ini.WriteString("A", "k\r", "v"));
    EXPECT_EQ(ReadWholeFile(path), "[A]\r\nk=v\r\n");
    EXPECT_EQ(ini.ReadString("A", "k", "?"), "v");
}

TEST(IniFileWrite, FailedSaveKeepsTheOldFileAndTheObject) {
    TTempTree folder;
    // The folder does not exist.
    TIniFile missingFolder(folder.Path() + "none/Twinfold.ini");
    EXPECT_FALSE(missingFolder.WriteString("A", "k", "v"));
    // The object must drop the value it could not save; otherwise the program would go on with a
    // setting that is gone at its next start.
    EXPECT_EQ(missingFolder.ReadString("A", "k", "?"), "?");
    // The folder is a file.
    const std::string plain = folder.Write("plain", "x");
    EXPECT_FALSE(TIniFile(plain + "/Twinfold.ini").WriteString("A", "k", "v"));
    // The file's place is taken by a folder.
    ASSERT_EQ(mkdir((folder.Path() + "taken.ini").c_str(), 0700), 0);
    EXPECT_FALSE(TIniFile(folder.Path() + "taken.ini").WriteString("A", "k", "v"));
    EXPECT_EQ(EntriesIn(folder.Path()), 2u);  // "plain" and "taken.ini": no temporary files
}

TEST(IniFileWrite, AnUpdateSavesAllChangesAtOnceOrNone) {
    TTempTree folder;
    const std::string path = folder.Write("t.ini", "; kept\r\n[Folders]\r\nWork=/w/\r\n");
    TIniFile ini(path);
    // Until EndUpdate the writes change only the object: they return true without touching the
    // file, while reads already see the new values. Their results say nothing about the disk, so a
    // caller has to look at what EndUpdate returns, as the missing folder below shows.
    ini.BeginUpdate();
    EXPECT_TRUE(ini.EraseSection("Folders"));
    EXPECT_TRUE(ini.WriteString("Folders", "SEARCH_IN_0", "/a/"));
    EXPECT_TRUE(ini.WriteString("Parameters", "FILE_MASK", ""));
    EXPECT_EQ(ReadWholeFile(path), "; kept\r\n[Folders]\r\nWork=/w/\r\n");  // not yet
    EXPECT_EQ(ini.ReadString("Folders", "SEARCH_IN_0", "?"), "/a/");
    EXPECT_TRUE(ini.EndUpdate());
    EXPECT_EQ(ReadWholeFile(path),
              "; kept\r\n[Folders]\r\nSEARCH_IN_0=/a/\r\n[Parameters]\r\nFILE_MASK=\r\n");

    // A failed save of the update leaves nothing of it behind.
    TIniFile missingFolder(folder.Path() + "none/Twinfold.ini");
    missingFolder.BeginUpdate();
    EXPECT_TRUE(missingFolder.WriteString("A", "k", "v"));
    EXPECT_FALSE(missingFolder.EndUpdate());
    EXPECT_EQ(EntriesIn(folder.Path()), 1u);
}

// The object keeps an index of its sections and keys through every change; what it reads
// must be what a fresh read of the saved file gives, also after writes whose lines read back
// otherwise than they were asked for.
TEST(IniFileWrite, ReadsAfterChangesMatchAFreshReadOfTheSavedFile) {
    TTempTree folder;
    struct Write {
        std::string section, key, value;
    };
    struct Case {
        const char* name;
        std::string content;
        std::vector<Write> writes;  // an empty key erases the section
        std::string saved;
    };
    // In the first case the line "[B]=x" reads back as a header, so "m" goes below it. In the
    // second, " k" never equals the trimmed "k" and gets a line of its own, and "n=5" lands above
    // "=4", which has no key name and does not count as the last key. In the third, only the first
    // [A] is erased; its twin [a] then becomes the section that is found, and its "k=2" turns into
    // "k=3".
    const Case cases[] = {
        {"a key that reads as a header starts a section",
         "[A]\nk=1\n",
         {{"A", "[B]", "x"}, {"B", "m", "2"}, {"A", "k", "3"}},
         "[A]\nk=3\n[B]=x\nm=2\n"},
        {"names with blanks or no key name never match, and later twins stay unread",
         "[A]\nk=1\n[a]\nn=2\n",
         {{"A", " k", "2"}, {" A ", "k", "3"}, {"A", "", "4"}, {"A", "n", "5"}, {"A", "k", "6"}},
         "[A]\nk=6\n k=2\nn=5\n=4\n[a]\nn=2\n[ A ]\nk=3\n"},
        {"erasing a section that has a twin, then writing it anew",
         "[A]\r\nk=1\r\n[B]\r\nb=1\r\n[a]\r\nk=2",
         {{"A", "", ""}, {"a", "k", "3"}, {"B", "c", "2"}},
         "[B]\r\nb=1\r\nc=2\r\n[a]\r\nk=3"},
    };
    // Besides names that exist, these ask for other cases, names with blanks, an empty key and a
    // key that looks like a header, so a stale or an extra entry in the index shows up as well as
    // a lost one.
    const char* const sections[] = {"A", "a", " A ", "B", "b"};
    const char* const keys[] = {"k", "K", " k", "n", "m", "", "[B]", "b", "c"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Write("t.ini", c.content);
        TIniFile ini(path);
        ini.BeginUpdate();
        for (const Write& w : c.writes) {
            // Only an empty key together with an empty value erases. The second case also has an
            // empty key with the value "4", which is a real write and gives the line "=4".
            if (w.key.empty() && w.value.empty())
                EXPECT_TRUE(ini.EraseSection(w.section));
            else
                EXPECT_TRUE(ini.WriteString(w.section, w.key, w.value));
        }
        EXPECT_TRUE(ini.EndUpdate());
        EXPECT_EQ(ReadWholeFile(path), c.saved);
        TIniFile reread(path);
        for (const char* section : sections) {
            SCOPED_TRACE(section);
            EXPECT_EQ(ini.SectionExists(section), reread.SectionExists(section));
            EXPECT_EQ(ini.ReadSection(section), reread.ReadSection(section));
            for (const char* key : keys)
                EXPECT_EQ(ini.ReadString(section, key, "?"), reread.ReadString(section, key, "?"))
                    << key;
        }
    }
}

// Permission bits do not bind root, so the checks run as an ordinary user, in a child
// process that reports what failed.
TEST(IniFileWrite, ReadOnlyFolderOrUnreadableFileKeepsTheOldFile) {
    const std::string failures = testing::AsOrdinaryUser([]() -> std::string {
        std::string failed;
        // Failures are gathered as text, because a failed gtest check in the child process would
        // not reach the parent. The result is handed back so that a failed preparation step can
        // end the run early, while the checks themselves carry on.
        auto expect = [&](bool ok, const char* what) {
            if (!ok) failed += std::string(what) + "; ";
            return ok;
        };
        TTempTree folder;
        const std::string sub = folder.Path() + "ro/";
        if (!expect(mkdir(sub.c_str(), 0700) == 0, "mkdir")) return failed;
        const std::string kept = folder.Write("ro/Twinfold.ini", "[A]\r\nk=old\r\n");
        // Without write permission on the folder no file can be created or renamed in it, though
        // the file itself stays readable. The save has to fail, and the object has to keep "old"
        // after the erase and the write.
        if (!expect(chmod(sub.c_str(), 0500) == 0, "chmod folder")) return failed;
        TIniFile readOnly(kept);
        expect(!readOnly.EraseSection("A"), "erase in a read-only folder succeeded");
        expect(!readOnly.WriteString("A", "k", "new"), "write in a read-only folder succeeded");
        expect(readOnly.ReadString("A", "k", "?") == "old", "the object lost the old value");
        expect(ReadWholeFile(kept) == "[A]\r\nk=old\r\n", "the file changed");
        // A file that exists but cannot be read is never replaced by one that lost its content.
        if (!expect(chmod(sub.c_str(), 0700) == 0 && chmod(kept.c_str(), 0) == 0, "chmod file"))
            return failed;
        // The folder is writable again, so nothing but the save's own refusal stops a replacement.
        // The unreadable file reads as empty, and saving that state would leave only the new key
        // in it.
        expect(!TIniFile(kept).WriteString("A", "k", "new"), "write over an unreadable file");
        expect(chmod(kept.c_str(), 0600) == 0, "chmod back");
        expect(ReadWholeFile(kept) == "[A]\r\nk=old\r\n", "the unreadable file changed");
        return failed;
    });
    EXPECT_EQ(failures, "");
}

// A save killed between its temporary file and the rename leaves "NAME.tmp-PID-N": the
// next start removes those of processes that are gone, and nothing else.
TEST(IniFileWrite, StaleTemporariesOfGoneProcessesAreRemoved) {
    TTempTree tree;
    const std::string ini = tree.Write("Twinfold.ini", "[Parameters]\r\n");
    // A process that is gone, and one that runs until the check is done.
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    // Waiting for the child matters: until it is reaped, its process ID still exists and it would
    // not pass for a gone process.
    waitpid(gone, nullptr, 0);
    int toChild[2];
    ASSERT_EQ(pipe(toChild), 0);
    // This child blocks on the pipe until the parent writes a byte, so its ID belongs to a live
    // process while the cleanup runs. It leaves through _exit, which skips the exit handlers and
    // buffers copied from the test program.
    const pid_t running = fork();
    if (running == 0) {
        char byte;
        (void)!read(toChild[0], &byte, 1);
        _exit(0);
    }
    const std::string goneName = "Twinfold.ini.tmp-" + std::to_string(gone) + "-1";
    const std::string runningName = "Twinfold.ini.tmp-" + std::to_string(running) + "-3";
    const std::vector<std::string> kept = {
        runningName,
        "Twinfold.ini.tmp-" + std::to_string(getpid()) + "-2",  // this process's own
        "Other.ini.tmp-" + std::to_string(gone) + "-1",         // another file's
        "Twinfold.ini.tmp-" + std::to_string(gone) + "-x",      // not the pattern
        "Twinfold.ini.tmp-" + std::to_string(gone),
        "sub/Twinfold.ini.tmp-" + std::to_string(gone) + "-1",  // another folder
    };
    tree.Write(goneName, "[Parameters]\r\n");
    for (const std::string& name : kept) tree.Write(name, "x");
    // Made long before the running process started: its ID was another process's then.
    const std::string reusedName = "Twinfold.ini.tmp-" + std::to_string(running) + "-4";
    tree.Write(reusedName, "x");
    // One day back, in seconds. The process ID is the same as in runningName, which must stay, so
    // only the time of the file shows that the running process cannot have made it.
    const timespec longAgo[2] = {{time(nullptr) - 86400, 0}, {time(nullptr) - 86400, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, tree.Path(reusedName).c_str(), longAgo, 0), 0);
    // A folder of that name is not a file the save made.
    ASSERT_EQ(mkdir(tree.Path("Twinfold.ini.tmp-" + std::to_string(gone) + "-9").c_str(), 0700), 0);

    RemoveStaleTemporaries(ini);
    // The outcome is only recorded here and checked after the waiting child has been released and
    // reaped, so a failed expectation does not leave it behind.
    const bool goneRemoved = access(tree.Path(goneName).c_str(), F_OK) != 0 &&
                             access(tree.Path(reusedName).c_str(), F_OK) != 0;
    std::vector<std::string> missing;
    for (const std::string& name : kept)
        if (access(tree.Path(name).c_str(), F_OK) != 0) missing.push_back(name);
    const bool folderKept =
        access(tree.Path("Twinfold.ini.tmp-" + std::to_string(gone) + "-9").c_str(), F_OK) == 0;
    (void)!write(toChild[1], "x", 1);
    waitpid(running, nullptr, 0);
    close(toChild[0]);
    close(toChild[1]);

    EXPECT_TRUE(goneRemoved);
    EXPECT_EQ(missing, std::vector<std::string>{});
    EXPECT_TRUE(folderKept);
    EXPECT_EQ(ReadWholeFile(ini), "[Parameters]\r\n");
}

}  // namespace
}  // namespace twinfold
