// SPDX-License-Identifier: MIT
// The delete and trash commands on real search results: the questions, the rows that leave,
// the renumbering, the status line, the report window, the log, refusals while a deletion
// runs, closing during a deletion, a worker that fails; and the folders a search skipped.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <cstdlib>

#include "common/file_identity_of.h"
#include "operations/deletion_log.h"
#include "operations/operation_worker.h"
#include "operations/removal_names.h"
#include "support/size_and_time_texts.h"
#include "ui/dialogs/report_window.h"
#include "ui/places/places_panel.h"
#include "ui/results/results_view.h"
#include "window_helper.h"

using namespace twinfold;
using namespace twinfold::test;

namespace {

// Rows of one group for files as they are now, as a search would make them.
std::vector<TResultRow> RowsOf(const std::vector<std::string>& paths) {
    std::vector<TResultRow> rows;
    for (const std::string& path : paths) {
        const size_t slash = path.rfind('/');
        TResultRow item;
        item.Name = path.substr(slash + 1);
        item.DateText = "";
        item.SizeText = "1";
        item.CrcText = "1";
        item.Folder = path.substr(0, slash + 1);
        item.Group = 1;
        item.Identity = testing::IdentityOf(path);
        rows.push_back(item);
    }
    return rows;
}

void Mark(TResultsModel& items, std::initializer_list<int> rows) {
    for (int row : rows) items.SetChecked(row, true);
}

QStringList Paths(const TResultsModel& items) {
    QStringList paths;
    for (int i = 0; i < items.Count(); ++i)
        paths << QString::fromStdString(items.Item(i).FullPath());
    return paths;
}

// Without running events: the worker has removed the file and now waits for the window.
void WaitUntilGone(const std::string& path) {
    for (int i = 0; i < 10000 && testing::PathExists(path); ++i) usleep(1000);
}

QColor StatusColour(TWindowFixture& window) {
    return window.Find<QLabel>("sbStatus")->palette().color(QPalette::WindowText);
}

// A deletion whose worker fails, as an exhausted memory would make it.
class TFailingOperation : public TOperationWorker {
protected:
    void Execute() override { throw std::runtime_error("out of memory"); }
};

}  // namespace

class DeletionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        UseOwnHome();
        InitWindowTests();
    }

    void emptyOrUnmarkedListIsAnswered() {
        TWindowFixture window;
        window.Find<QPushButton>("btnDeleteFiles")->click();
        window.Find<QAction>("mnuMoveToTrash")->trigger();
        TThreeGroupTree tree;
        Search(window, {tree.root.Path()});
        window.Find<QAction>("mnuDeleteFiles")->trigger();
        window.Find<QAction>("mnuMoveToTrash")->trigger();
        // With nothing marked no box opens: a stray second press after a deletion is harmless.
        const auto& messages = window.Dialogs().Messages;
        QCOMPARE(messages.size(), size_t(2));
        for (size_t i : {0, 1}) {
            QCOMPARE(messages[i].Text, QString("List of the files is empty"));
            QCOMPARE(messages[i].Kind, TMessageKind::Warning);
            QCOMPARE(messages[i].Title, QString("Twinfold V2.0"));
        }
        QCOMPARE(window.StatusText(), QString(" Please select files for deleting them"));
        QCOMPARE(window.Form().OperationWorker(), nullptr);
    }

    // Marked: two copies of x, all of y, all of z; z's first copy is read-only and its
    // second changed after the search. The first fully marked group is asked about, then the
    // deletion for good; x's last copy leaves the list with its group.
    void deletionRemovesRowsRenumbersAndReports() {
        TThreeGroupTree tree;
        QVERIFY(chmod(tree.Path("c/z1").c_str(), 0444) == 0);
        TWindowFixture window;
        Search(window, {tree.root.Path()});
        TResultsModel& items = window.Form().ResultsView()->Items();
        QCOMPARE(items.Count(), 7);
        const QStringList before = Paths(items);
        const std::string info3 = "    " + items.Item(3).DateText + "  5  " + items.Item(3).CrcText;
        Mark(items, {1, 2, 3, 4, 5, 6});
        tree.root.Write("c/z2", "zzz!!?");
        window.Dialogs().Answers = {TMessageAnswer::Yes, TMessageAnswer::Yes};

        window.Find<QPushButton>("btnDeleteFiles")->click();
        QVERIFY(window.Form().OperationRunning());
        QCOMPARE(window.Dialogs().Messages.size(), size_t(2));
        QCOMPARE(window.Dialogs().Messages.front().Text,
                 QString("Do you really want to delete files of the whole group which are: \r\n" +
                         before[3] + "\r\n" + before[4] +
                         "\r\nFurther groups marked completely: 1\r\n"
                         "Please note that you will lost an unique file with all duplicates!"));
        QCOMPARE(window.Dialogs().Messages.front().Kind, TMessageKind::Question);
        QVERIFY(window.WaitForDeletion());

        QCOMPARE(Paths(items), (QStringList{before[5], before[6]}));
        QCOMPARE(items.Item(0).Group, 1);
        QCOMPARE(items.Item(1).Group, 1);
        const QModelIndex cell = window.Form().ResultsView()->model()->index(1, 1);
        QCOMPARE(cell.data(Qt::BackgroundRole).value<QBrush>().color(), QColor(0, 255, 0));
        QCOMPARE(window.StatusText(), QString(" Operation completed. 4 files were deleted! 16 "
                                              "bytes freed; kept: 2 (see the report)"));
        for (const char* gone : {"a/x2", "b/x3", "b/y1", "c/y2"})
            QVERIFY2(!testing::PathExists(tree.Path(gone)), gone);
        QCOMPARE(testing::ReadWholeFile(tree.Path("c/z2")), std::string("zzz!!?"));

        TReportWindow* report = window.Form().ReportWindow();
        QVERIFY(report->isVisible());
        QCOMPARE(report->windowTitle(), QString("Information"));
        QCOMPARE(report->Heading(), QString("These files can't be deleted due to some errors"));
        QCOMPARE(report->Lines(), before[5] + "  Read-only, kept\n" + before[6] +
                                      "  The file has changed since the search");
        const std::string log = ReadWholeFile(window.Folder().Path("files_have_been_deleted.txt"));
        QCOMPARE(std::count(log.begin(), log.end(), '\n'), 4L);
        QVERIFY(log.find(before[3].toStdString() + info3 + "\r\n") != std::string::npos);
    }

    // All of a twelve-file group and two more groups: the question shows eight paths and
    // counts the others; No keeps everything, Yes removes every marked file.
    // Operations > Show what would be done: enabled once files are marked; the plan of the
    // chosen operation in the report window, its summary first; no question, nothing done.
    void planShowsWhatWouldBeDoneAndDoesNothing() {
        TThreeGroupTree tree;
        QVERIFY(chmod(tree.Path("c/z1").c_str(), 0444) == 0);
        TWindowFixture window;
        TMainWindow& form = window.Form();
        Search(window, {tree.root.Path()});
        TResultsModel& items = form.ResultsView()->Items();
        QCOMPARE(items.Count(), 7);
        QAction* deletion = window.Find<QAction>("mnuPlanDelete");
        Q_EMIT window.Find<QMenu>("mnuOperations")->aboutToShow();
        QVERIFY(!deletion->isEnabled());
        Mark(items, {1, 2, 3, 4, 5});
        Q_EMIT window.Find<QMenu>("mnuShowPlan")->aboutToShow();
        QVERIFY(deletion->isEnabled());
        const QStringList paths = Paths(items);

        deletion->trigger();
        QTRY_VERIFY(form.ReportWindow()->isVisible());
        QCOMPARE(form.ReportWindow()->Heading(),
                 QString("What the operation would do; nothing has been changed"));
        QCOMPARE(form.ReportWindow()->Lines(),
                 "Would be done: 4 files, 16 bytes freed; would stay: 1 files\n" + paths[1] +
                     "  would be deleted\n" + paths[2] + "  would be deleted\n" + paths[3] +
                     "  would be deleted; no copy of its group would stay\n" + paths[4] +
                     "  would be deleted; no copy of its group would stay\n" + paths[5] +
                     "  Read-only, kept");
        window.Find<QAction>("mnuPlanHardLinks")->trigger();
        QTRY_VERIFY(form.ReportWindow()->Lines().startsWith("Would be done: 2 files"));
        QCOMPARE(form.ReportWindow()->Lines(),
                 "Would be done: 2 files, 6 bytes freed; would stay: 3 files\n" + paths[1] +
                     "  would be replaced by a hard link to " + paths[0] + "\n" + paths[2] +
                     "  would be replaced by a hard link to " + paths[0] + "\n" + paths[3] +
                     "  No unmarked copy is in its group; nothing was replaced\n" + paths[4] +
                     "  No unmarked copy is in its group; nothing was replaced\n" + paths[5] +
                     "  Read-only, kept");
        QVERIFY(window.Dialogs().Messages.empty());
        QCOMPARE(form.OperationWorker(), nullptr);
        QCOMPARE(items.Count(), 7);
        for (const QString& path : paths) QVERIFY(testing::PathExists(path.toStdString()));
    }

    void wholeGroupQuestionShowsEightPathsAndCountsTheRest() {
        TTempTree tree;
        for (int i = 0; i < 12; ++i) tree.Write("g/f" + std::to_string(10 + i) + ".txt", "same");
        tree.Write("p/y1", "y"), tree.Write("p/y2", "y"), tree.Write("q/z1", "zz");
        tree.Write("q/z2", "zz");
        TWindowFixture window;
        Search(window, {tree.Path()});
        TResultsModel& items = window.Form().ResultsView()->Items();
        QCOMPARE(items.Count(), 16);
        window.Find<QAction>("mnuSelectAll")->trigger();
        QString expected = "Do you really want to delete files of the whole group which are: \r\n";
        for (int i = 0; i < 8; ++i)
            expected += QString::fromStdString(items.Item(i).FullPath()) + (i < 7 ? "\r\n" : "");
        expected +=
            "\r\nFurther groups marked completely: 2\r\n"
            "Please note that you will lost an unique file with all duplicates!";

        window.Find<QAction>("mnuDeleteFiles")->trigger();
        QCOMPARE(window.Dialogs().Messages.back().Text, expected);
        QCOMPARE(window.Form().OperationWorker(), nullptr);
        QCOMPARE(items.Count(), 16);

        window.Dialogs().Answers = {TMessageAnswer::Yes, TMessageAnswer::Yes};
        window.Find<QAction>("mnuDeleteFiles")->trigger();
        QVERIFY(window.WaitForDeletion());
        QCOMPARE(items.Count(), 0);
        QCOMPARE(window.StatusText(),
                 QString(" Operation completed. 16 files were deleted! 54 bytes freed"));
        QVERIFY(!window.Form().ReportWindow()->isVisible());
    }

    // The worker waits in its first notification until the window runs it, and a pause holds
    // it after that; meanwhile the status names the file and every command but the marks
    // does nothing. The removed row leaves with the next batch, while the worker is held.
    void commandsWaitWhileADeletionRunsAndRowsLeaveInBatches() {
        TThreeGroupTree tree;
        TWindowFixture window;
        TMainWindow& form = window.Form();
        Search(window, {tree.root.Path()});
        TResultsModel& items = form.ResultsView()->Items();
        Mark(items, {1, 2});
        const std::string first = items.Item(1).FullPath();
        TSearchThread* search = form.SearchThread();

        window.Dialogs().Answers = {TMessageAnswer::Yes};
        form.ActOnMarked(TOperation::Delete);
        TOperationWorker* deletion = form.OperationWorker();
        QVERIFY(deletion != nullptr && form.OperationRunning());
        form.ActOnMarked(TOperation::Delete);
        form.ActOnMarked(TOperation::Trash);
        form.OnStartOrStopSearch();
        QCOMPARE(form.OperationWorker(), deletion);
        QCOMPARE(form.SearchThread(), search);
        QCOMPARE(window.Dialogs().Messages.size(), size_t(1));  // before the deletion for good

        // The worker removes the first file and waits for the window, which runs no events
        // here; a pause then holds it after that file.
        WaitUntilGone(first);
        deletion->Pause();
        QVERIFY(QTest::qWaitFor([&] {
            return window.StatusText() == QString::fromStdString(" Delete file " + first);
        }));
        QVERIFY(QTest::qWaitFor([&] { return items.Count() == 6; }, 1000));
        QVERIFY(form.OperationRunning());
        deletion->Continue();
        QVERIFY(window.WaitForDeletion());
        QCOMPARE(items.Count(), 4);  // x1, alone in its group, left with x2 and x3
    }

    // Rows made without a search: releasing a finished search in the close query would run
    // the deletion's waiting calls, and a deletion that ends meanwhile lets the window close.
    void closeDuringDeletionAsksFirst() {
        TThreeGroupTree tree;
        TWindowFixture window;
        TMainWindow& form = window.Form();
        TResultsModel& items = form.ResultsView()->Items();
        std::vector<std::string> paths;
        for (const char* name : {"a/x1", "a/x2", "b/x3", "b/y1", "c/y2", "c/z1", "c/z2"})
            paths.push_back(tree.Path(name));
        items.SetItems(RowsOf(paths));

        // No: the deletion goes on and completes.
        Mark(items, {1});
        window.Dialogs().Answers = {TMessageAnswer::Yes, TMessageAnswer::No};
        form.ActOnMarked(TOperation::Delete);
        QVERIFY(!form.close());
        QCOMPARE(window.Dialogs().Messages.back().Text,
                 QString("Do you really want to terminate an operation of deleting files?"));
        QCOMPARE(window.Dialogs().Messages.back().Kind, TMessageKind::Question);
        QVERIFY(window.WaitForDeletion());
        QCOMPARE(window.StatusText(),
                 QString(" Operation completed. 1 files were deleted! 3 bytes freed"));

        // Yes: the file in progress completes, the next one is not attempted; red status,
        // no renumbering, no report; the window stays open until the next close.
        items.SetAllChecked(true);
        const std::string first = items.Item(0).FullPath();
        const std::string last = items.Item(items.Count() - 1).FullPath();
        window.Dialogs().Answers = {TMessageAnswer::Yes, TMessageAnswer::Yes, TMessageAnswer::Yes};
        form.ActOnMarked(
            TOperation::Delete);  // the whole-group question, the deletion for good, closing
        WaitUntilGone(first);
        QVERIFY(!form.close());
        QVERIFY(form.isVisible());
        QCOMPARE(form.OperationWorker(), nullptr);
        QCOMPARE(window.StatusText(), QString(" Operation aborted! 1 files were deleted! 3 bytes "
                                              "freed. The files not acted on stay in the list."));
        QCOMPARE(StatusColour(window), QColor(255, 0, 0));
        QCOMPARE(items.Count(), 5);
        QVERIFY(testing::PathExists(last));
        const size_t questions = window.Dialogs().Messages.size();
        QVERIFY(form.close());
        QCOMPARE(window.Dialogs().Messages.size(), questions);
    }

    // Before the first removal the item says where the log will be; then it opens the log
    // through the desktop, as "Open" opens a file.
    void deletionLogItemOpensTheLogOrSaysWhereItWillBe() {
        TThreeGroupTree tree;
        TWindowFixture window;
        const std::string log = DeletionLogPath();
        QAction* item = window.Find<QAction>("mnuOpenDeletionLog");
        QVERIFY(item != nullptr);
        QCOMPARE(ShownText(item), QString("Open the deletion log"));
        QVERIFY(!testing::PathExists(log));
        item->trigger();
        QCOMPARE(window.Dialogs().Messages.size(), size_t(1));
        QCOMPARE(window.Dialogs().Messages.back().Text,
                 QString::fromStdString("No file has been removed yet. The deletion log will be "
                                        "written to:\n" +
                                        log));
        QVERIFY(window.Shell()->Calls.empty());

        Search(window, {tree.root.Path()});
        window.Find<QAction>("mnuSelectDuplicates1")->trigger();
        window.Dialogs().Answers = {TMessageAnswer::Yes};  // the deletion for good
        window.Form().ActOnMarked(TOperation::Delete);
        QVERIFY(window.WaitForDeletion());
        const size_t messages = window.Dialogs().Messages.size();
        item->trigger();
        QCOMPARE(window.Dialogs().Messages.size(), messages);
        QCOMPARE(window.Shell()->Calls.size(), size_t(1));
        QCOMPARE(window.Shell()->Calls.back().What, std::string("OpenFile"));
        QCOMPARE(window.Shell()->Calls.back().Path, log);
        QVERIFY(ReadWholeFile(log).find(tree.Path("a/x2") + "    ") != std::string::npos);
    }

    void trashMovesTheMarkedFilesToTheUsersTrash() {
        TThreeGroupTree tree;
        TWindowFixture window;
        Search(window, {tree.root.Path()});
        window.Find<QAction>("mnuSelectDuplicates1")->trigger();
        window.Find<QAction>("mnuMoveToTrash")->trigger();
        QVERIFY(window.WaitForDeletion());
        QCOMPARE(window.StatusText(),
                 QString(" Operation completed. 4 files were moved to the trash! 16 bytes in the "
                         "trash, freed when it is emptied"));
        // Each group is left with one row, and leaves.
        QCOMPARE(window.Form().ResultsView()->Items().Count(), 0);
        const std::string trash = UserHome().Path("data/Trash/");
        for (const char* gone : {"a/x2", "b/x3", "c/y2", "c/z2"})
            QVERIFY2(!testing::PathExists(tree.Path(gone)), gone);
        QCOMPARE(ReadWholeFile(trash + "files/y2"), std::string("hello"));
        QVERIFY(ReadWholeFile(trash + "info/y2.trashinfo").find("Path=" + tree.Path("c/y2")) !=
                std::string::npos);
        QCOMPARE(window.Find<QAction>("mnuMoveToTrash")->text(), QString("Move files to &trash"));
    }

    // Empty files are one group; marked ones are asked about before anything goes: Yes
    // leaves them out (unmarked), the third answer takes them along, No stops.
    void markedEmptyFilesAreAskedAbout_data() {
        QTest::addColumn<int>("answerNumber");
        QTest::addColumn<QStringList>("gone");
        QTest::newRow("leave them out") << int(TMessageAnswer::Yes) << QStringList{"x2"};
        QTest::newRow("include them")
            << int(TMessageAnswer::Other) << QStringList{"x2", "n/.nomedia", "n/empty.log"};
        QTest::newRow("stop") << int(TMessageAnswer::No) << QStringList{};
    }

    void markedEmptyFilesAreAskedAbout() {
        QFETCH(int, answerNumber);
        const auto answer = TMessageAnswer(answerNumber);
        QFETCH(QStringList, gone);
        TTempTree root;
        for (const char* name : {"m/.nomedia", "n/.nomedia", "n/empty.log"}) root.Write(name, "");
        for (const char* name : {"x1", "x2"}) root.Write(name, "abc");
        TWindowFixture window;
        Search(window, {root.Path()});
        TResultsModel& items = window.Form().ResultsView()->Items();
        QCOMPARE(items.Count(), 5);
        window.Find<QAction>("mnuSelectDuplicates1")->trigger();
        window.Dialogs().Answers = {answer};
        window.Find<QAction>("mnuMoveToTrash")->trigger();
        const auto& messages = window.Dialogs().Messages;
        QCOMPARE(messages.size(), size_t(1));
        QVERIFY2(messages[0].Text.startsWith("2 of the marked files are empty: removing them "
                                             "frees nothing"),
                 qPrintable(messages[0].Text));
        QVERIFY2(messages[0].Text.contains("Parameters > Filters... > Ignore empty files"),
                 qPrintable(messages[0].Text));
        QCOMPARE(messages[0].OtherAnswer, QString("Include them"));
        if (answer == TMessageAnswer::No) {
            QCOMPARE(window.Form().OperationWorker(), nullptr);
            QCOMPARE(items.Marked().Files, 3);
        } else {
            QVERIFY(window.WaitForDeletion());
        }
        for (const char* name : {"m/.nomedia", "n/.nomedia", "n/empty.log", "x1", "x2"})
            QCOMPARE(testing::PathExists(root.Path(name)), !gone.contains(name));
        if (answer == TMessageAnswer::Yes) {
            QCOMPARE(items.Count(), 3);  // the empty files stay listed, unmarked
            QCOMPARE(items.Marked().Files, 0);
        }

        // Only empty files marked, and left out: nothing is left to do, and the status says so.
        if (answer != TMessageAnswer::Yes) return;
        items.SetChecked(1, true);
        window.Dialogs().Answers = {TMessageAnswer::Yes};
        window.Find<QAction>("mnuDeleteFiles")->trigger();
        QCOMPARE(window.Form().OperationWorker(), nullptr);
        QCOMPARE(window.StatusText(), QString(" Please select files for deleting them"));
        QCOMPARE(messages.size(), size_t(2));
    }

    // With the filter on and the groups in another order, an operation takes the marked rows
    // shown, found through the model's rows: the question says so, rows the filter hides
    // stay, and count as the copies that stay.
    void filteredAndOrderedListRemovesTheShownMarkedFilesOnly() {
        TTempTree root;
        for (const char* name : {"photos/a.jpg", "photos/Backup/a.jpg", "phone/a.jpg"})
            root.Write(name, "aaa");
        for (const char* name : {"photos/Backup/m.jpg", "downloads/backup/m.jpg"})
            root.Write(name, "mmmm");
        for (const char* name : {"docs/z.txt", "photos/Backup/z.txt"}) root.Write(name, "zz");
        TWindowFixture window;
        Search(window, {root.Path()});
        TResultsView* view = window.Form().ResultsView();
        TResultsModel& items = view->Items();
        QCOMPARE(items.Count(), 7);
        window.Find<QAction>("mnuSelectAll")->trigger();
        window.Find<QLineEdit>("edResultsFilter")->setText("backup");
        window.Form().ApplyResultsFilter();
        view->SetGroupOrder(TGroupOrder::Size, true);
        auto shownPath = [&](int row) {
            return items.Item(view->Shown().mapToSource(view->model()->index(row, 0)).row())
                .FullPath();
        };
        QCOMPARE(view->model()->rowCount(), 4);
        QCOMPARE(shownPath(0), root.Path("downloads/backup/m.jpg"));
        QCOMPARE(shownPath(2), root.Path("photos/Backup/a.jpg"));
        // The check box of the third row shown is that file's.
        QVERIFY(
            view->model()->setData(view->model()->index(2, 0), Qt::Unchecked, Qt::CheckStateRole));
        for (int i = 0; i < items.Count(); ++i)
            QCOMPARE(items.Item(i).Checked,
                     items.Item(i).FullPath() != root.Path("photos/Backup/a.jpg"));

        window.Dialogs().Answers = {TMessageAnswer::Yes, TMessageAnswer::Other,
                                    TMessageAnswer::Yes};
        window.Find<QAction>("mnuDeleteFiles")->trigger();
        QVERIFY(window.WaitForDeletion());
        const auto& messages = window.Dialogs().Messages;
        QCOMPARE(messages.size(), size_t(3));
        QCOMPARE(messages[0].Text,
                 QString("The list's filter is on: the operation takes the 3 marked files it "
                         "shows and leaves the 3 marked files it hides as they are. Go on?"));
        const QString shownOnly("Of the shown files (the list's filter is on): ");
        QVERIFY2(messages[1].Text.startsWith(shownOnly + "Do you really want to delete files of "
                                                         "the whole group"),
                 qPrintable(messages[1].Text));
        QVERIFY(
            messages[1].Text.contains(QString::fromStdString(root.Path("photos/Backup/m.jpg"))));
        QCOMPARE(messages[2].Text,
                 shownOnly +
                     "Delete 1 files (2 bytes) for good? They cannot be restored. Each of "
                     "them keeps an unmarked copy in the list.");
        for (const char* name : {"photos/a.jpg", "photos/Backup/a.jpg", "phone/a.jpg",
                                 "photos/Backup/m.jpg", "downloads/backup/m.jpg", "docs/z.txt"})
            QVERIFY2(testing::PathExists(root.Path(name)), name);
        QVERIFY(!testing::PathExists(root.Path("photos/Backup/z.txt")));
        // Its group kept one file, which leaves the list; the others stay as they were.
        QCOMPARE(items.Count(), 5);
        QCOMPARE(view->model()->rowCount(), 3);
        QCOMPARE(shownPath(2), root.Path("photos/Backup/a.jpg"));
        QCOMPARE(items.Marked().Files, 4);
    }

    void failingWorkerEndsAsAbortedWithItsReason() {
        TThreeGroupTree tree;
        TWindowFixture window;
        Search(window, {tree.root.Path()});
        TMainWindow& form = window.Form();
        TFailingOperation deletion;
        deletion.SetOnTerminate([&](TThread& sender) {
            form.OperationTerminated(static_cast<TOperationWorker&>(sender));
        });
        deletion.Resume();
        deletion.WaitFor();
        QCOMPARE(window.StatusText(),
                 QString(" Operation aborted! The files not acted on stay in the list."));
        QCOMPARE(StatusColour(window), QColor(255, 0, 0));
        // The box opens once the completion handler has returned.
        QTRY_COMPARE(window.Dialogs().Messages.size(), size_t(1));
        QCOMPARE(window.Dialogs().Messages.back().Text,
                 QString("The operation stopped because of an error: out of memory"));
        QCOMPARE(window.Dialogs().Messages.back().Kind, TMessageKind::Error);
        QCOMPARE(form.ResultsView()->Items().Count(), 7);
    }

    // A marked link to a file outside the places frees nothing: the question counts its row
    // but not its bytes, and the deletion takes the link, never the file it names.
    void markedLinkCountsNoBytesInTheQuestion() {
        TTempTree files;
        files.Write("outside/twin", "abcd");
        files.Write("place/twin", "abcd");
        files.Symlink("../outside/twin", "place/twin-link");
        TWindowFixture window;
        Search(window, {files.Path("place")});
        TResultsModel& items = window.Form().ResultsView()->Items();
        QCOMPARE(items.Count(), 2);
        const int link = items.Item(0).IsLink ? 0 : 1;
        QVERIFY(items.Item(link).IsLink);
        Mark(items, {link});
        window.Dialogs().Answers = {TMessageAnswer::Yes};
        window.Find<QAction>("mnuDeleteFiles")->trigger();
        QVERIFY(window.WaitForDeletion());
        QCOMPARE(window.Dialogs().Messages.front().Text,
                 QString("Delete 1 files (0 bytes) for good? They cannot be restored. Each of "
                         "them keeps an unmarked copy in the list."));
        QVERIFY(!testing::PathExists(files.Path("place/twin-link")));
        QCOMPARE(ReadWholeFile(files.Path("outside/twin")), std::string("abcd"));
    }

    // What a killed run left moved aside, and a killed save's temporary file: the next start
    // puts the file back at its name (off the main thread) and says so in the report window.
    void nextStartPutsBackWhatAKilledRunLeft() {
        TWindowFixture window;
        testing::TTempTree files;
        const pid_t gone = fork();
        if (gone == 0) _exit(0);
        waitpid(gone, nullptr, 0);
        const std::string folder = files.MakeFolder("d");
        files.Write("d/" + std::string(kPrivateNamePrefix) + "0123456789abcdef-" +
                        std::to_string(gone) + "-photo.jpg",
                    "photo");
        struct stat status {};
        QVERIFY(stat(folder.c_str(), &status) == 0);
        const std::string journal = "removal-journal-" + std::to_string(gone) + "-1";
        window.Folder().Write(journal, std::to_string(status.st_dev) + " " +
                                           std::to_string(status.st_ino) + " " + folder +
                                           std::string(1, '\0'));
        const std::string temporary = "Twinfold.ini.tmp-" + std::to_string(gone) + "-1";
        window.Folder().Write(temporary, "[Parameters]\r\n");

        window.Reopen();
        TReportWindow* report = window.Form().ReportWindow();
        QTRY_VERIFY_WITH_TIMEOUT(report->isVisible(), 10000);
        QCOMPARE(report->Heading(), QString("Files left by a removal that did not end were found"));
        QCOMPARE(report->Lines(),
                 QString::fromStdString(
                     folder + "photo.jpg  Put back at its name: a removal that did not end had "
                              "moved it aside"));
        QCOMPARE(ReadWholeFile(folder + "photo.jpg"), std::string("photo"));
        QVERIFY(!testing::PathExists(window.Folder().Path(journal)));
        QVERIFY(!testing::PathExists(window.Folder().Path(temporary)));
    }

    // A log that cannot be written is asked about once, as the first file is about to go. No
    // stops the run with every file in place, and the report says why; Yes removes them all
    // without a log, and the report says so.
    void unwritableLogStopsTheRunOrGoesOnWhenTheUserSaysSo() {
        TThreeGroupTree tree;
        TWindowFixture window;
        const std::string log = window.Folder().Path("files_have_been_deleted.txt");
        QVERIFY(mkfifo(log.c_str(), 0600) == 0);
        Search(window, {tree.root.Path()});
        TResultsModel& items = window.Form().ResultsView()->Items();
        const QStringList before = Paths(items);
        window.Find<QAction>("mnuSelectDuplicates1")->trigger();
        const QString question =
            QString::fromStdString("The deletion log could not be written: " + log +
                                   "  Not a regular file. No file goes without its line in the "
                                   "log, so the operation waits before this file. Go on without "
                                   "the log? No stops the operation here.");
        const QString problem = QString::fromStdString(
            "The deletion log could not be written: " + log + "  Not a regular file\n");

        window.Dialogs().Answers = {TMessageAnswer::Yes, TMessageAnswer::No};
        window.Form().ActOnMarked(TOperation::Delete);
        QVERIFY(window.WaitForDeletion());
        QCOMPARE(window.Dialogs().Messages.size(), size_t(2));
        QCOMPARE(window.Dialogs().Messages.back().Text, question);
        QCOMPARE(window.Dialogs().Messages.back().Kind, TMessageKind::Question);
        QCOMPARE(window.StatusText(),
                 QString(" Operation aborted! The files not acted on stay in the list."));
        QCOMPARE(Paths(items), before);
        for (const QString& path : before) QVERIFY(testing::PathExists(path.toStdString()));
        TReportWindow* report = window.Form().ReportWindow();
        QVERIFY(report->isVisible());
        QCOMPARE(report->Heading(), QString("These files can't be deleted due to some errors"));
        const QStringList lines = report->Lines().split('\n');
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0] + "\n", problem);
        QCOMPARE(lines[1], QString("You stopped the operation there: every file removed has its "
                                   "line in the log"));
        QVERIFY2(lines[2].endsWith("  Its line could not be written to the deletion log, kept"),
                 qPrintable(lines[2]));
        report->findChild<QPushButton*>("btnOK")->click();

        window.Dialogs().Messages.clear();
        window.Dialogs().Answers = {TMessageAnswer::Yes, TMessageAnswer::Yes};
        window.Form().ActOnMarked(TOperation::Delete);
        QVERIFY(window.WaitForDeletion());
        QCOMPARE(window.Dialogs().Messages.size(), size_t(2));
        QCOMPARE(window.Dialogs().Messages.back().Text, question);
        QCOMPARE(window.StatusText(),
                 QString(" Operation completed. 4 files were deleted! 16 bytes freed"));
        QVERIFY(report->isVisible());
        QCOMPARE(report->Heading(),
                 QString("The files were removed, but the deletion log could not be written"));
        QCOMPARE(report->Lines(), problem +
                                      "You let the operation go on without the log: the files "
                                      "removed after that are not in it");
        report->findChild<QPushButton*>("btnOK")->click();
        QVERIFY(!report->isVisible());
    }

    // Rows found by path, the first equal one first; the selection stays on its row while
    // rows above it leave.
    void rowsLeaveByPathKeepingTheSelection() {
        TWindowFixture window;
        TResultsView* view = window.Form().ResultsView();
        TResultsModel& items = view->Items();
        std::vector<TResultRow> rows(5);
        const char* folders[] = {"/d/", "/d", "/d/", "/e/", "/e/"};
        for (int i = 0; i < 5; ++i) {
            rows[size_t(i)].Name = "f";
            rows[size_t(i)].Folder = folders[i];
            rows[size_t(i)].Group = 1 + i / 3;
        }
        items.SetItems(rows);
        view->SetItemIndex(3);
        QVERIFY(items.MarkRemoved("/d/f"));
        QVERIFY(items.MarkRemoved("/d/f"));
        QVERIFY(!items.MarkRemoved("/x/f"));
        QCOMPARE(items.Count(), 5);
        QVERIFY(items.FlushRemovals());
        QCOMPARE(items.Count(), 3);
        QCOMPARE(items.Item(0).Folder, std::string("/d/"));
        QCOMPARE(view->ItemIndex(), 1);
        QVERIFY(items.MarkRemoved("/d/f"));
        QVERIFY(!items.MarkRemoved("/d/f"));
        items.FlushRemovals();
        items.Renumber();
        QCOMPARE(items.Item(0).Group, 1);
        QCOMPARE(view->ItemIndex(), 0);
    }

    void skippedFoldersAreCountedAndListed() {
        TThreeGroupTree tree;
        TWindowFixture window;
        QAction* command = window.Find<QAction>("mnuSkippedFolders");
        Search(window, {tree.Path("gone/"), tree.root.Path()});
        QCOMPARE(
            window.StatusText(),
            QString(
                " Operation completed. 7 files were found! Groups: 3, in copies: 16 bytes Folders "
                "that could not be read: 1"));
        QVERIFY(command->isEnabled());
        command->trigger();
        TReportWindow* report = window.Form().ReportWindow();
        QVERIFY(report->isVisible());
        QCOMPARE(report->Heading(), QString("These folders could not be read during the search"));
        QCOMPARE(report->Lines(),
                 QString::fromStdString(tree.Path("gone/") + "  No such file or directory"));

        window.Form().PlaceList().Remove(0);
        window.Form().OnStartOrStopSearch();
        QVERIFY(window.WaitForSearch());
        QCOMPARE(
            window.StatusText(),
            QString(" Operation completed. 7 files were found! Groups: 3, in copies: 16 bytes"));
        QVERIFY(!command->isEnabled());
    }
};

QTEST_MAIN(DeletionTest)
#include "deletion_test.moc"
