// SPDX-License-Identifier: MIT
// The link and move commands on real search results: hard links with the owner question and
// a group marked whole, reflinks where the file system cannot clone, a move to a folder with
// its refusals, the emptied folders, and the menus and settings of all of it.
#include <sys/stat.h>
#include <unistd.h>

#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include "ui/dialogs/report_window.h"
#include "ui/results/results_view.h"
#include "window_helper.h"

using namespace twinfold;
using namespace twinfold::test;

namespace {

// Drives the window's menu actions that replace marked duplicates by hard links or reflinks, or
// move them to a folder, and checks the outcome on disk, in the rows, the status text, the report
// and the log. A test builds a tree, searches it, marks rows by index, loads the scripted dialogs
// with answers or folders, triggers the action and waits for the operation to end. The scripts
// must be set before the trigger, and the checks after an operation come only once the wait has
// returned. Row indexes refer to the list as it stands then, so they shift when an operation takes
// rows away.
void Mark(TResultsModel& items, std::initializer_list<int> rows) {
    items.SetAllChecked(false);
    for (int row : rows) items.SetChecked(row, true);
}

// Inode numbers identify a file only within one file system, which is enough here because the
// compared paths lie in the same test tree. Equal numbers then mean two names of one file, which
// equal contents alone would not show.
ino_t InodeOf(const std::string& path) { return testing::StatusOf(path).st_ino; }

// Keeps row order, so comparing the result checks the sequence of the remaining rows as well as
// their presence.
QStringList Names(const TResultsModel& items) {
    QStringList names;
    for (int i = 0; i < items.Count(); ++i) names << QString::fromStdString(items.Item(i).Name);
    return names;
}

}  // namespace

// Qt Test runs initTestCase once first, then the other private slots in turn. Each of those builds
// its own tree and window, so links, moves and marks made by one do not reach the next.
class ReplacementTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { InitWindowTests(); }

    void commandsAreInTheirMenusAndNeedMarks() {
        TThreeGroupTree tree;
        TWindowFixture window;
        QStringList operations;
        for (QAction* action : window.Form().Menu("mnuOperations")->actions())
            operations << QString(action->text()).remove('&');
        // The joined text also checks that the four commands follow one another in this order;
        // other entries may stand before or after them.
        QVERIFY(operations.join("|").contains(
            "Move files to trash|Replace copies by hard links|Replace copies by reflinks|"
            "Move files to folder..."));
        QAction* emptied = window.Find<QAction>("mnuRemoveEmptiedFolders");
        QVERIFY(emptied->isCheckable() && !emptied->isChecked());
        QCOMPARE(emptied->text(), QString("Remove folders &emptied by the operation"));
        Search(window, tree.root.Path());
        window.Find<QAction>("mnuReplaceByHardLinks")->trigger();
        QCOMPARE(window.StatusText(), QString(" Please select files for replacing or moving them"));
        // The count is taken before the trigger, so an equal count afterwards shows that the
        // folder chooser was not opened without marks.
        const size_t browses = window.Dialogs().Browses.size();
        window.Find<QAction>("mnuMoveToFolder")->trigger();
        QCOMPARE(window.Dialogs().Browses.size(), browses);
        QCOMPARE(window.Form().OperationWorker(), nullptr);
    }

    // x2 and x3 marked (x3 of another owner, refused at the question), and z marked whole:
    // only x2 becomes a link, the report says why the others stayed. A second run links x3
    // to the same kept copy, which the first run's link changed.
    void hardLinksReplaceMarkedCopies() {
        TThreeGroupTree tree;
        // Giving a file to another owner needs privileges, so an ordinary user's run stops here.
        QVERIFY(chown(tree.Path("b/x3").c_str(), 65534, 65534) == 0);
        TWindowFixture window;
        Search(window, tree.root.Path());
        TResultsModel& items = window.Form().ResultsView()->Items();
        QCOMPARE(items.Count(), 7);
        // Rows 1 and 2 are x2 and x3, leaving x1 as the unmarked copy; rows 5 and 6 are z1 and z2,
        // the whole of their group.
        Mark(items, {1, 2, 5, 6});
        // No declines only the files the question is about: x2, whose owner matches, is still
        // linked.
        window.Dialogs().Answers = {TMessageAnswer::No};
        window.Find<QAction>("mnuReplaceByHardLinks")->trigger();
        QVERIFY(window.WaitForDeletion());

        QCOMPARE(window.Dialogs().Messages.size(), size_t(1));
        QCOMPARE(window.Dialogs().Messages[0].Kind, TMessageKind::Question);
        QCOMPARE(window.Dialogs().Messages[0].Text,
                 QString::fromStdString("The owner or permissions of " + tree.Path("b/x3") +
                                        " differ from those of its kept copy " + tree.Path("a/x1") +
                                        ": as a hard link, its path would show the kept "
                                        "copy's. Replace such files by hard links all the same?"));
        QCOMPARE(InodeOf(tree.Path("a/x2")), InodeOf(tree.Path("a/x1")));
        QVERIFY(InodeOf(tree.Path("b/x3")) != InodeOf(tree.Path("a/x1")));
        // The 3 bytes are x2's content, and the three kept files are x3, z1 and z2.
        QCOMPARE(window.StatusText(), QString(" Operation completed. 1 files were replaced by hard "
                                              "links! 3 bytes freed; kept: 3 (see the report)"));
        QCOMPARE(Names(items), (QStringList{"x1", "x3", "y1", "y2", "z1", "z2"}));
        TReportWindow* report = window.Form().ReportWindow();
        QVERIFY(report->isVisible());
        QCOMPARE(report->Heading(), QString("These files can't be replaced due to some errors"));
        // The line break separates report lines, so the last entry drops it through substr.
        const std::string noCopy = "  No unmarked copy is in its group; nothing was replaced\n";
        QCOMPARE(report->Lines(),
                 QString::fromStdString(
                     tree.Path("b/x3") +
                     "  Its owner or permissions differ from its kept copy's, kept\n" +
                     tree.Path("c/z1") + noCopy + tree.Path("c/z2") +
                     noCopy.substr(0, noCopy.size() - 1)));
        const std::string log = ReadWholeFile(window.Folder().Path("files_have_been_deleted.txt"));
        // x2's row is already gone, so the expected date and checksum are read from x1, now row 0.
        QVERIFY(log.find(tree.Path("a/x2") + "    " + items.Item(0).DateText + "  3  " +
                         items.Item(0).CrcText + "  linked to " + tree.Path("a/x1") + "\r\n") !=
                std::string::npos);

        // With x2's row removed, row 1 is now x3. Linking it leaves x1 alone in its group, so both
        // rows disappear.
        Mark(items, {1});
        window.Dialogs().Answers = {TMessageAnswer::Yes};
        window.Find<QAction>("mnuReplaceByHardLinks")->trigger();
        QVERIFY(window.WaitForDeletion());
        QCOMPARE(InodeOf(tree.Path("b/x3")), InodeOf(tree.Path("a/x1")));
        QCOMPARE(Names(items), (QStringList{"y1", "y2", "z1", "z2"}));
    }

    // The test tree's ext4 cannot clone: every marked file stays, with the reason.
    void reflinksWhereBlocksCannotBeShared() {
        TThreeGroupTree tree;
        TWindowFixture window;
        Search(window, tree.root.Path());
        TResultsModel& items = window.Form().ResultsView()->Items();
        Mark(items, {1});
        // An unchanged inode shows that the path still names the original file and not a
        // replacement.
        const ino_t before = InodeOf(tree.Path("a/x2"));
        window.Find<QAction>("mnuReplaceByReflinks")->trigger();
        QVERIFY(window.WaitForDeletion());
        QCOMPARE(InodeOf(tree.Path("a/x2")), before);
        QCOMPARE(items.Count(), 7);
        QCOMPARE(window.StatusText(), QString(" Operation completed. 0 files were replaced by "
                                              "reflinks!; kept: 1 (see the report)"));
        QCOMPARE(
            window.Form().ReportWindow()->Lines(),
            QString::fromStdString(tree.Path("a/x2") +
                                   "  This file system cannot share blocks; the file was kept"));
    }

    // x3 and y1 go below the target with their folder b, which they leave empty and which
    // goes too; a target inside the searched place is refused before anything moves.
    void moveToFolderKeepsTheFoldersAndRemovesEmptiedOnes() {
        TThreeGroupTree tree;
        TTempTree target;
        TWindowFixture window;
        Search(window, tree.root.Path());
        TResultsModel& items = window.Form().ResultsView()->Items();
        window.Find<QAction>("mnuRemoveEmptiedFolders")->trigger();
        QVERIFY(window.Form().RemoveEmptiedFolders());

        // Row 6 is z2, and the chosen folder a/ lies below the searched root.
        Mark(items, {6});
        window.Dialogs().Folders = {tree.Path("a/")};
        window.Find<QAction>("mnuMoveToFolder")->trigger();
        QCOMPARE(window.Dialogs().Messages.back().Kind, TMessageKind::Warning);
        QCOMPARE(window.Dialogs().Messages.back().Text,
                 QString::fromStdString("The target folder lies inside a searched place: " +
                                        tree.Path("a/")));
        QCOMPARE(window.Form().OperationWorker(), nullptr);
        QVERIFY(testing::PathExists(tree.Path("c/z2")));

        // Rows 2 and 3 are b/x3 and b/y1, the whole content of b. Their 3 and 5 bytes make the 8
        // in the status text.
        Mark(items, {2, 3});
        window.Dialogs().Folders = {target.Path()};
        window.Find<QAction>("mnuMoveToFolder")->trigger();
        QVERIFY(window.WaitForDeletion());
        QCOMPARE(window.Dialogs().Browses.back().Title,
                 QString("Choose the folder to move the marked files to"));
        // The path below the searched root is kept, so b/x3 arrives as b/x3 under the target and
        // not as a bare x3.
        QCOMPARE(ReadWholeFile(target.Path("b/x3")), std::string("abc"));
        QCOMPARE(ReadWholeFile(target.Path("b/y1")), std::string("hello"));
        QVERIFY(!testing::PathExists(tree.Path("b")));
        QCOMPARE(window.StatusText(), QString(" Operation completed. 2 files were moved! 8 bytes "
                                              "moved; emptied folders removed: 1"));
        // y2 was not moved, but without y1 it has no duplicate left in the list, so its row goes
        // too.
        QCOMPARE(Names(items), (QStringList{"x1", "x2", "z1", "z2"}));
        const std::string log = ReadWholeFile(window.Folder().Path("files_have_been_deleted.txt"));
        QVERIFY(log.find(tree.Path("b/") + "  emptied folder removed\r\n") != std::string::npos);
        QVERIFY(log.find("  moved to " + target.Path("b/x3") + "\r\n") != std::string::npos);

        // The chooser opens where the last move went; the setting survives a restart.
        Mark(items, {1});
        window.Find<QAction>("mnuMoveToFolder")->trigger();
        QCOMPARE(window.Dialogs().Browses.back().InitialFolder, target.Path());
        window.Reopen();
        QVERIFY(ReadWholeFile(window.SettingsFile()).find("RemoveEmptiedDirs=1") !=
                std::string::npos);
        // The action is looked up again after Reopen, so the check reads the reopened window's
        // state.
        QVERIFY(window.Find<QAction>("mnuRemoveEmptiedFolders")->isChecked());
    }
};

// Supplies main for the test program. The moc include after it is needed because the Q_OBJECT
// class is defined in a source file.
QTEST_MAIN(ReplacementTest)
#include "replacement_test.moc"
