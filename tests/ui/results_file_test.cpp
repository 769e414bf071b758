// SPDX-License-Identifier: MIT
// Result files in the window: a saved list opened again with its files checked (changed and
// gone ones left out, groups of one gone, marks back), an operation on such a group that
// compares the bytes first, a file that is no list, and the program's arguments.
#include <fcntl.h>
#include <sys/stat.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdlib>

#include "operations/last_result.h"
#include "operations/operation_worker.h"
#include "operations/result_file_check.h"
#include "ui/dialogs/report_window.h"
#include "ui/main_window/outside_places.h"
#include "ui/results/results_view.h"
#include "window_helper.h"

using namespace twinfold;
using namespace twinfold::test;

namespace {

QStringList MarkedPaths(const TResultsModel& items) {
    QStringList paths;
    for (int i = 0; i < items.Count(); ++i)
        paths << QString::fromStdString(items.Item(i).FullPath()) +
                     (items.Item(i).Checked ? " *" : "");
    return paths;
}

// Searches the tree, marks the paths and saves every row as a result file.
std::string SaveResult(TWindowFixture& window, const TTempTree& tree,
                       std::initializer_list<const char*> marked) {
    Search(window, tree.Path());
    TResultsModel& items = window.Form().ResultsView()->Items();
    for (const char* name : marked) {
        const int row = RowOf(items, tree.Path(name));
        if (row < 0) return {};
        items.SetChecked(row, true);
    }
    const std::string list = window.Folder().Path("result.json");
    window.Dialogs().SaveNames.push_back(list);
    window.Find<QAction>("mnuSaveToList")->trigger();
    return list;
}

bool Open(TWindowFixture& window, const std::string& list) {
    window.Dialogs().OpenNames.push_back(list);
    window.Find<QAction>("mnuOpenResults")->trigger();
    return QTest::qWaitFor([&] { return !window.Form().ResultFileLoading(); }, 20000);
}

// Writes content over the file and gives it back its modified time: the same size and time,
// other bytes.
void ChangeKeepingTime(const std::string& path, const std::string& content) {
    struct stat before {};
    QVERIFY(stat(path.c_str(), &before) == 0);
    QCOMPARE(off_t(content.size()), before.st_size);
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
    QVERIFY(fd >= 0);
    QCOMPARE(write(fd, content.data(), content.size()), ssize_t(content.size()));
    const timespec times[2] = {before.st_atim, before.st_mtim};
    QVERIFY(futimens(fd, times) == 0);
    close(fd);
}

}  // namespace

class ResultsFileTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        UseOwnHome();
        InitWindowTests();
    }

    // x3 is gone and y2 has another size: both are left out and counted, y's group of one
    // goes; x2's and z2's marks come back; the rows are known to come from a file.
    void openedFileLeavesOutChangedAndGoneFilesAndKeepsMarks() {
        TTempTree tree;
        for (const char* name : {"a/x1", "a/x2", "b/x3"}) tree.Write(name, "hello");
        for (const char* name : {"c/y1", "c/y2"}) tree.Write(name, "world");
        for (const char* name : {"d/z1", "d/z2 \xff odd"}) tree.Write(name, "zzz");
        TWindowFixture window;
        const std::string list = SaveResult(window, tree, {"a/x2", "d/z2 \xff odd"});
        QVERIFY(!list.empty());
        QVERIFY(ReadWholeFile(list).find("\"format\": \"twinfold-results\"") != std::string::npos);
        QVERIFY(unlink(tree.Path("b/x3").c_str()) == 0);
        tree.Write("c/y2", "world!");

        TWindowFixture other;
        QVERIFY(Open(other, list));
        TResultsModel& items = other.Form().ResultsView()->Items();
        QStringList expected{QString::fromStdString(tree.Path("a/x1")),
                             QString::fromStdString(tree.Path("a/x2")) + " *",
                             QString::fromStdString(tree.Path("d/z1")),
                             QString::fromStdString(tree.Path("d/z2 \xff odd")) + " *"};
        QStringList shown = MarkedPaths(items);
        shown.sort();
        QCOMPARE(shown, expected);
        for (int i = 0; i < items.Count(); ++i) QVERIFY(items.Item(i).FromFile);
        QCOMPARE(items.Item(0).Group, 1);
        QCOMPARE(items.Item(3).Group, 2);
        const QString status = other.StatusText();
        QVERIFY2(status.contains("4 files were found"), qPrintable(status));
        QVERIFY2(status.endsWith("; 2 files changed or gone since the search; left out"),
                 qPrintable(status));
        // Saved again, the list keeps the search it came from.
        other.Dialogs().SaveNames.push_back(other.Folder().Path("again.json"));
        other.Find<QAction>("mnuSaveToList")->trigger();
        const std::string again = ReadWholeFile(other.Folder().Path("again.json"));
        QVERIFY(again.find("\"places\": [\"" + tree.Path() + "\"]") != std::string::npos);
    }

    // p2 got other bytes with its size and time kept: the deletion compares it with p1 and
    // keeps it with its own reason; q2, the same as q1, goes.
    void deletionKeepsACopyWhoseBytesDiffer() {
        TTempTree tree;
        for (const char* name : {"p1", "p2"}) tree.Write(name, "abcde");
        for (const char* name : {"q1", "q2"}) tree.Write(name, "12345678");
        TWindowFixture window;
        const std::string list = SaveResult(window, tree, {"p2", "q2"});
        QVERIFY(!list.empty());
        ChangeKeepingTime(tree.Path("p2"), "abXde");

        TWindowFixture other;
        QVERIFY(Open(other, list));
        QCOMPARE(other.Form().ResultsView()->Items().Count(), 4);
        other.Dialogs().Answers = {TMessageAnswer::Yes, TMessageAnswer::Yes};
        other.Find<QPushButton>("btnDeleteFiles")->click();
        QVERIFY(other.WaitForDeletion());
        QCOMPARE(ReadWholeFile(tree.Path("p2")), std::string("abXde"));
        QVERIFY(!testing::PathExists(tree.Path("q2")));
        QVERIFY(testing::PathExists(tree.Path("q1")));
        QCOMPARE(other.Form().ReportWindow()->Lines(),
                 QString::fromStdString(tree.Path("p2")) +
                     "  Its content differs from the copy that stays, kept");
    }

    // The rows shown before stay.
    void fileThatIsNoListIsRefusedWithItsReason() {
        TTempTree tree;
        for (const char* name : {"x1", "x2"}) tree.Write(name, "same");
        TWindowFixture window;
        Search(window, tree.Path());
        const std::string bad = window.Folder().Path("bad.json");
        window.Folder().Write("bad.json", "{\"groups\": [{\"size\": 1, \"files\": [}]}");
        QVERIFY(Open(window, bad));
        // The message comes once the handler has returned.
        QTRY_COMPARE(window.Dialogs().Messages.size(), size_t(1));
        const QString text = window.Dialogs().Messages[0].Text;
        QVERIFY2(text.startsWith(QString::fromStdString(
                     "The list of results could not be opened: " + bad + "\n'{' expected")),
                 qPrintable(text));
        QCOMPARE(window.Dialogs().Messages[0].Kind, TMessageKind::Error);
        QCOMPARE(window.Form().ResultsView()->Items().Count(), 2);
    }

    // The search writes the last result, the closing window its marks; the next start offers
    // it by its place and age, and Yes shows it with the marks.
    void lastResultIsKeptAndOfferedAtTheNextStart() {
        TTempTree tree;
        for (const char* name : {"a/x1", "a/x2"}) tree.Write(name, "hello");
        TWindowFixture window;
        window.Find<QAction>("mnuLastResult")->trigger();
        QCOMPARE(window.Dialogs().Messages.size(), size_t(1));
        QCOMPARE(window.Dialogs().Messages[0].Text,
                 QString("No result of an earlier search is kept."));
        window.Form().OfferLastResult();  // nothing to offer: no question
        QCOMPARE(window.Dialogs().Messages.size(), size_t(1));

        Search(window, tree.Path());
        QVERIFY(testing::PathExists(LastResultPath()));
        QCOMPARE(LastResultPath(), window.Folder().Path(kLastResultName));
        TResultsModel& items = window.Form().ResultsView()->Items();
        items.SetChecked(RowOf(items, tree.Path("a/x2")), true);
        window.Reopen();
        QCOMPARE(window.Form().ResultsView()->Items().Count(), 0);
        struct stat info {};
        QVERIFY(stat(LastResultPath().c_str(), &info) == 0);
        QCOMPARE(int(info.st_mode & 0777), 0600);

        window.Dialogs().Answers = {TMessageAnswer::Yes};
        window.Form().OfferLastResult();
        QCOMPARE(window.Dialogs().Messages.size(), size_t(1));
        QCOMPARE(window.Dialogs().Messages[0].Text,
                 QString::fromStdString("Open the result of the search of " + tree.Path() +
                                        " from just now?"));
        QCOMPARE(window.Dialogs().Messages[0].Kind, TMessageKind::Question);
        QVERIFY(QTest::qWaitFor([&] { return !window.Form().ResultFileLoading(); }, 20000));
        QCOMPARE(MarkedPaths(window.Form().ResultsView()->Items()),
                 (QStringList{QString::fromStdString(tree.Path("a/x1")),
                              QString::fromStdString(tree.Path("a/x2")) + " *"}));
        // No: nothing is opened.
        window.Reopen();
        window.Form().OfferLastResult();
        QCOMPARE(window.Dialogs().Messages.size(), size_t(1));
        QTest::qWait(20);
        QCOMPARE(window.Form().ResultsView()->Items().Count(), 0);
    }

    void argumentsNameAResultFileAndPlaces() {
        TTempTree tree;
        const std::string list = tree.Write("saved.json", "{}");
        tree.Write("d/x", "");
        const std::string folder = tree.Path("d");
        const std::string missing = tree.Path("missing.json");
        {
            char* argv[] = {const_cast<char*>("twinfold"), const_cast<char*>(folder.c_str()),
                            const_cast<char*>("--results"), const_cast<char*>(list.c_str())};
            const TWindowArguments arguments = WindowArguments(4, argv);
            QCOMPARE(arguments.Places, std::vector<std::string>{folder + "/"});
            QCOMPARE(arguments.ResultFile, list);
        }
        {
            // "Open with" hands the file alone; a second one and a missing one are left out.
            char* argv[] = {const_cast<char*>("twinfold"), const_cast<char*>(list.c_str()),
                            const_cast<char*>(list.c_str()), const_cast<char*>(missing.c_str())};
            const TWindowArguments arguments = WindowArguments(4, argv);
            QVERIFY(arguments.Places.empty());
            QCOMPARE(arguments.ResultFile, list);
        }
    }
};

QTEST_MAIN(ResultsFileTest)
#include "results_file_test.moc"
