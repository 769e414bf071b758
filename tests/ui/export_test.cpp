// SPDX-License-Identifier: MIT
// Collecting the marked rows and the "Save to list" command: the file's format byte for
// byte, the refusals, the dialog's name, and targets that cannot be written.
#include <sys/stat.h>

#include <QPushButton>
#include <QTest>

#include "common/ordinary_user.h"
#include "ui/results/list_file.h"
#include "ui/results/results_view.h"
#include "window_helper.h"

using namespace twinfold;
using namespace twinfold::test;

namespace {

// The separator line must match exactly, so the length of 106 dashes is part of what the tests pin
// down.
const std::string kSeparator(106, '-');

// Rows given as (folder, name, group, marked).
struct TRow {
    const char* folder;
    const char* name;
    int group;
    bool marked;
};

// Date, size and checksum are the same in each row, so rows differ only in folder, name, group and
// mark. collectingMarkedRows compares its Info text with these three fixed strings, so changing
// one here breaks it.
void SetRows(TResultsModel& items, std::initializer_list<TRow> rows) {
    std::vector<TResultRow> list;
    for (const TRow& row : rows) {
        TResultRow item;
        item.Name = row.name;
        item.DateText = "12.03.2010 14:05";
        item.SizeText = "3";
        item.CrcText = "352441C2";
        item.Folder = row.folder;
        item.Group = row.group;
        item.Checked = row.marked;
        list.push_back(item);
    }
    items.SetItems(std::move(list));
}

// The four groups of the format's example: x.txt twice marked; z.doc marked; none; v.jpg.
const std::initializer_list<TRow> kExample = {
    {"/a/", "x.txt", 1, true}, {"/b/", "x.txt", 1, true},  {"/c/", "y.doc", 2, false},
    {"/d/", "z.doc", 2, true}, {"/e/", "w.bin", 3, false}, {"/f/", "w.bin", 3, false},
    {"/g/", "v.jpg", 4, true}, {"/h/", "v.jpg", 4, false},
};

}  // namespace

// Qt Test runs each private slot as a test, apart from initTestCase and the _data slot that feeds
// its namesake. SaveAndRead sits outside the slots section so that it is not run as one. Each test
// builds its own TWindowFixture, so rows, scripted answers and files do not carry over between
// tests.
class ExportTest : public QObject {
    Q_OBJECT

    std::string SaveAndRead(TWindowFixture& window, const std::string& name) {
        // The path has to be queued before the command is triggered, because it is the scripted
        // answer to the save dialog. The file is read as soon as trigger() returns, so saving must
        // be finished by then.
        const std::string path = window.Folder().Path(name);
        window.Dialogs().SaveNames.push_back(path);
        window.Find<QAction>("mnuSaveToList")->trigger();
        return ReadWholeFile(path);
    }

private Q_SLOTS:
    void initTestCase() { InitWindowTests(); }

    void listFileFollowsTheFormat_data() {
        QTest::addColumn<QString>("marks");  // one character per row of the example
        QTest::addColumn<QStringList>("lines");
        const QString sep = QString::fromStdString(kSeparator);
        // Marked are rows 0 and 1 (group 1), 3 (group 2) and 6 (group 4). Group 3 has no mark and
        // adds no separator of its own, so a single one stands between z.doc and v.jpg.
        QTest::newRow("the example")
            << "xx.x..x." << QStringList{"/a/x.txt", "/b/x.txt", sep, "/d/z.doc", sep, "/g/v.jpg"};
        QTest::newRow("all: separators between groups only")
            << "xxxxxxxx" << QStringList{"/a/x.txt", "/b/x.txt", sep, "/c/y.doc", "/d/z.doc", sep,
                                         "/e/w.bin", "/f/w.bin", sep, "/g/v.jpg", "/h/v.jpg"};
        QTest::newRow("duplicates only")
            << ".x.x.x.x"
            << QStringList{"/b/x.txt", sep, "/d/z.doc", sep, "/f/w.bin", sep, "/h/v.jpg"};
        // Rows 2 and 3 belong to group 2, while the list starts with group 1. The separator is
        // written although no path comes before it.
        QTest::newRow("second group only begins with a separator")
            << "..xx...." << QStringList{sep, "/c/y.doc", "/d/z.doc"};
        QTest::newRow("a single entry") << "x......." << QStringList{"/a/x.txt"};
    }

    void listFileFollowsTheFormat() {
        QFETCH(QString, marks);
        QFETCH(QStringList, lines);
        TWindowFixture window;
        TResultsModel& items = window.Form().ResultsView()->Items();
        SetRows(items, kExample);
        // Overwrites the marks that came with kExample. Each marks string needs one character per
        // row, eight here, because it is indexed by row number.
        for (int i = 0; i < items.Count(); ++i) items.SetChecked(i, marks[i] == 'x');
        std::string expected;
        // The last line ends with CR LF too.
        for (const QString& line : lines) expected += line.toStdString() + "\r\n";
        QCOMPARE(SaveAndRead(window, "list.txt"), expected);
        QCOMPARE(window.StatusText(), QString::fromStdString(" The list was saved to " +
                                                             window.Folder().Path("list.txt")));
        // Saving must leave the marks as they were.
        for (int i = 0; i < items.Count(); ++i) QCOMPARE(items.Item(i).Checked, marks[i] == 'x');
    }

    // With the list's filter on, the list saved holds the rows shown, as if they were all.
    void filteredListSavesTheShownRows() {
        TWindowFixture window;
        TResultsModel& items = window.Form().ResultsView()->Items();
        SetRows(items, kExample);
        // Shows y.doc, unmarked, and z.doc, marked. Group 2 is now the first group shown, so there
        // is no leading separator, unlike the "..xx...." case above.
        items.SetFilterText("doc");
        QCOMPARE(SaveAndRead(window, "shown.txt"), std::string("/d/z.doc\r\n"));
        // Each name in the example has a dot, so all rows are shown again. The ten characters
        // compared are the eight of "/a/x.txt" plus CR LF.
        items.SetFilterText(".");
        QCOMPARE(SaveAndRead(window, "all.txt").substr(0, 10), std::string("/a/x.txt\r\n"));
        // Both w.bin rows are unmarked, so the save is refused even though hidden rows are still
        // marked. The message is checked as well, since an empty string alone would also fit an
        // empty file.
        items.SetFilterText("w.bin");
        QCOMPARE(SaveAndRead(window, "none.txt"), std::string());
        QCOMPARE(window.Dialogs().Messages.back().Text,
                 QString("Please select files for save them in the list"));
    }

    // Path bytes as they are on disk; a folder without its final "/" still gives the path.
    void oddNamesAreWrittenByteForByte() {
        TWindowFixture window;
        // The bytes ff, fe and a lone c3 are not valid UTF-8, so a detour through QString would
        // not bring them back unchanged.
        SetRows(window.Form().ResultsView()->Items(),
                {{"/n\xff\xfe/", "-a b\xc3", 1, true}, {"/no/slash", "f", 1, true}});
        QCOMPARE(SaveAndRead(window, "odd.txt"),
                 std::string("/n\xff\xfe/-a b\xc3\r\n/no/slash/f\r\n"));
    }

    void refusalsCancelAndTheDialogsName() {
        TWindowFixture window;
        TScriptedDialogs& dialogs = window.Dialogs();
        window.Find<QPushButton>("btnSaveToList")->click();
        SetRows(window.Form().ResultsView()->Items(), {{"/a/", "x", 1, false}});
        // There is a row now, but it is unmarked, which gives the second message instead of the
        // first.
        window.Find<QAction>("mnuSaveToList")->trigger();
        QCOMPARE(dialogs.Messages.size(), size_t(2));
        QCOMPARE(dialogs.Messages[0].Text, QString("List of the files is empty"));
        QCOMPARE(dialogs.Messages[0].Kind, TMessageKind::Warning);
        QCOMPARE(dialogs.Messages[1].Text,
                 QString("Please select files for save them in the list"));
        QCOMPARE(dialogs.Messages[1].Kind, TMessageKind::Information);
        // Both refusals come before the save dialog is opened.
        QVERIFY(dialogs.Saves.empty());

        window.Form().ResultsView()->Items().SetChecked(0, true);
        // No name was queued, which the scripted dialog treats as a cancel.
        window.Form().OnSaveList();  // cancelled: nothing written
        QCOMPARE(dialogs.Saves.size(), size_t(1));
        QCOMPARE(dialogs.Saves[0].InitialName, std::string());
        QCOMPARE(dialogs.Saves[0].DefaultExtension, QString("txt"));
        QCOMPARE(dialogs.Saves[0].Filter,
                 QString("Text files|*.txt|CSV files|*.csv|JSON files|*.json"));
        // A successful save makes its full path the name suggested by the next dialog.
        SaveAndRead(window, "first.txt");
        window.Form().OnSaveList();
        QCOMPARE(dialogs.Saves.back().InitialName, window.Folder().Path("first.txt"));
        // Still the two refusals: neither cancelling nor a successful save adds a message.
        QCOMPARE(dialogs.Messages.size(), size_t(2));
    }

    // An existing list is replaced without a question; a target that cannot be written
    // gets a message with the path and the reason, and the old file and the marks stay.
    void targetsThatCannotBeWritten() {
        TWindowFixture window;
        SetRows(window.Form().ResultsView()->Items(), {{"/a/", "x", 1, true}});
        const std::string existing = window.Folder().Write("old.txt", "old content");
        // The new content is 6 bytes and the old was 11, so a file that was not truncated would
        // show leftovers.
        QCOMPARE(SaveAndRead(window, "old.txt"), std::string("/a/x\r\n"));
        QVERIFY(window.Dialogs().Messages.empty());

        const std::string readOnly = window.Folder().Write("ro.txt", "keep");
        QVERIFY(chmod(readOnly.c_str(), 0444) == 0);
        const std::string folder = window.Folder().MakeFolder("list.txt");
        const std::string fifo = window.Folder().Path("fifo.txt");
        // A plain blocking open of a FIFO for writing waits for a reader, and there is none here,
        // so the save must recognise the FIFO without waiting.
        QVERIFY(mkfifo(fifo.c_str(), 0600) == 0);
        struct Case {
            std::string path, reason;
        };
        // MakeFolder returns a path ending in "/", which is cut off so that the folder itself is
        // named as the target file.
        for (const Case& c : {Case{readOnly, "Permission denied"},
                              Case{folder.substr(0, folder.size() - 1), "Is a directory"},
                              Case{fifo, "Not a regular file"},
                              Case{window.Folder().Path("missing/list.txt"), "No such file"}}) {
            window.Dialogs().SaveNames.push_back(c.path);
            window.Form().OnSaveList();
            QCOMPARE(window.Dialogs().Messages.size(), size_t(1));
            const auto message = window.Dialogs().Messages.back();
            // Cleared so that the next case again expects exactly one message; the message was
            // copied first.
            window.Dialogs().Messages.clear();
            QCOMPARE(message.Kind, TMessageKind::Error);
            const QString prefix =
                QString::fromStdString("The list could not be saved to " + c.path + "\r\n");
            QVERIFY2(message.Text.startsWith(prefix), qPrintable(message.Text));
            QVERIFY2(message.Text.contains(QString::fromStdString(c.reason)),
                     qPrintable(message.Text));
        }
        QCOMPARE(ReadWholeFile(readOnly), std::string("keep"));
        struct stat status {};
        // The FIFO must still be there, not replaced by a regular file.
        QVERIFY(stat(fifo.c_str(), &status) == 0 && S_ISFIFO(status.st_mode));
        QVERIFY(window.Form().ResultsView()->Items().Item(0).Checked);

        // A folder the user may not write, as an ordinary user.
        QVERIFY(chmod(window.Folder().Path().c_str(), 0755) == 0);
        // The parent was opened to 0755 first so that another user can pass through it. Otherwise
        // "Permission denied" could come from the parent instead of the locked folder.
        const std::string locked = window.Folder().MakeFolder("locked");
        QVERIFY(chmod(locked.c_str(), 0755) == 0);
        // The result is empty for the expected refusal, "saved" if the write went through, and
        // otherwise the unexpected error text, which QCOMPARE then prints.
        const std::string message = testing::AsOrdinaryUser([&]() -> std::string {
            std::string error;
            if (SaveListFile(locked + "list.txt", {"a"}, error)) return "saved";
            return error.find("Permission denied") == std::string::npos ? error : "";
        });
        QCOMPARE(message, std::string());
    }

    void collectingMarkedRows() {
        TWindowFixture window;
        TResultsView* view = window.Form().ResultsView();
        // Groups 2 and 3 complete, group 1 not.
        SetRows(view->Items(), {{"/a/", "1", 1, true},
                                {"/b/", "1", 1, false},
                                {"/c/", "2", 2, true},
                                {"/d/", "2", 2, true},
                                {"/e/", "3", 3, true},
                                {"/f/", "3", 3, true}});
        // The old entry proves that the output is replaced, not appended to.
        std::vector<std::string> paths{"stale"};
        QVERIFY(view->GetFullyMarkedGroup(paths));
        // Group 1 is skipped because /b/1 is unmarked. Group 3 is complete too, but only the first
        // complete group is returned.
        QCOMPARE(paths, (std::vector<std::string>{"/c/2", "/d/2"}));
        QCOMPARE(view->CountFullyMarkedGroups(), 2);
        std::vector<TFileRequest> requests;
        QVERIFY(view->GetMarkedFiles(requests));
        QCOMPARE(requests.size(), size_t(5));
        QCOMPARE(requests[0].Path, std::string("/a/1"));
        // Four spaces, then date, size and checksum with two spaces between them.
        QCOMPARE(requests[0].Info, std::string("    12.03.2010 14:05  3  352441C2"));

        // Rows 3 and 5 are /d/2 and /f/3, so groups 2 and 3 each lose one mark and no group is
        // complete.
        view->Items().SetChecked(3, false);
        view->Items().SetChecked(5, false);
        QVERIFY(!view->GetFullyMarkedGroup(paths));
        // A failed search also empties the output, which still held the two paths of group 2.
        QVERIFY(paths.empty());
        QCOMPARE(view->CountFullyMarkedGroups(), 0);
    }
};

QTEST_MAIN(ExportTest)
#include "export_test.moc"
