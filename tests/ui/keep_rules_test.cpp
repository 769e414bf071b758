// SPDX-License-Identifier: MIT
// Protected places, the keep rules and the questions before a removal in the real window, on
// real files: rows of a protected place that nothing marks, the rules' choice (and the
// command-line tool's on the same tree), the status line, the whole-group question's third
// answer, the question before a deletion for good, the kept copy looked at before a group's
// marked copies go, and the keep rules dialog.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include "operations/operation_worker.h"
#include "ui/dialogs/keep_rules_dialog.h"
#include "ui/dialogs/report_window.h"
#include "ui/places/places_panel.h"
#include "ui/results/results_view.h"
#include "window_helper.h"

using namespace twinfold;
using namespace twinfold::test;

namespace {

void SetTime(const std::string& path, int64_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    QVERIFY(utimensat(AT_FDCWD, path.c_str(), times, 0) == 0);
}

// A photo folder: an album original, a phone's and a messenger's copy; a second photo that
// the album and the phone hold; and two copies that only the phone holds.
struct TPhotos {
    TTempTree root;
    TPhotos() {
        root.Write("album/IMG_2052.jpg", "photo 2052");
        root.Write("phone/0 - IMG_2052.jpg", "photo 2052");
        root.Write("chat/saved/Copy of IMG_2052.jpg", "photo 2052");
        root.Write("album/IMG_7.jpg", "photo 7");
        root.Write("phone/IMG_7 (1).jpg", "photo 7");
        root.Write("phone/a.txt", "twin");
        root.Write("phone/b.txt", "twin");
        SetTime(Path("album/IMG_2052.jpg"), 2000);
        SetTime(Path("phone/0 - IMG_2052.jpg"), 1000);
        SetTime(Path("chat/saved/Copy of IMG_2052.jpg"), 3000);
    }
    std::string Path(const std::string& relative) const { return root.Path(relative); }
};

// Full paths of the unmarked rows: the copies that stay.
QStringList Kept(const TResultsModel& items) {
    QStringList kept;
    for (int i = 0; i < items.Count(); ++i)
        if (!items.Item(i).Checked) kept << QString::fromStdString(items.Item(i).FullPath());
    return kept;
}

}  // namespace

class KeepRulesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        UseOwnHome();
        InitWindowTests();
    }

    // Protected through the places menu: the rows show a lock and bold text, and no click,
    // key or Mark command marks them; the place's row says so to assistive technology;
    // removing the place lifts the protection.
    void rowsOfAProtectedPlaceAreNeverMarked() {
        TPhotos photos;
        TWindowFixture window;
        TMainWindow& form = window.Form();
        Search(window, {photos.root.Path(), photos.Path("phone/")});
        form.OnPlaceRowActivated(1);  // the places menu of the phone
        QAction* protect = window.Find<QAction>("mnuProtectDir");
        QVERIFY(protect->isCheckable() && !protect->isChecked());
        protect->trigger();
        form.PlacesMenu()->hide();
        QVERIFY(form.Places()->Row(1)->Protected);
        QCOMPARE(form.ProtectedPlaces(), std::vector<std::string>{photos.Path("phone/")});

        TResultsView* view = form.ResultsView();
        TResultsModel& items = view->Items();
        const int phone = RowOf(items, photos.Path("phone/0 - IMG_2052.jpg"));
        const int album = RowOf(items, photos.Path("album/IMG_2052.jpg"));
        const QModelIndex cell = items.index(phone, 0);
        QVERIFY(items.Item(phone).Protected && !items.Item(album).Protected);
        QVERIFY(!cell.data(Qt::CheckStateRole).isValid());
        QVERIFY(!cell.data(Qt::DecorationRole).value<QPixmap>().isNull());
        QVERIFY(items.index(phone, 4).data(Qt::FontRole).value<QFont>().bold());
        QVERIFY(!(items.flags(cell) & Qt::ItemIsUserCheckable));
        QVERIFY(!items.setData(cell, Qt::Checked, Qt::CheckStateRole));

        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        view->setFocus();
        for (int row : {album, phone}) {
            view->SetItemIndex(row);
            QTest::keyClick(view, Qt::Key_Space);
        }
        QVERIFY(items.Item(album).Checked);
        QVERIFY(!items.Item(phone).Checked);
        // Space on the protected row says why it stays unmarked.
        QCOMPARE(window.StatusText(),
                 QString(" 0 - IMG_2052.jpg lies in a protected place and cannot be marked; take "
                         "the protection off in the place's menu in the places panel to mark it"));
        for (const char* command :
             {"mnuSelectAll", "mnuInvertSelection", "mnuInvertSelection", "mnuSelectDuplicates1"}) {
            window.Find<QAction>(command)->trigger();
            QVERIFY2(!items.Item(phone).Checked, command);
        }

        QAccessibleInterface* place =
            QAccessible::queryAccessibleInterface(form.Places())->child(1);
        QVERIFY(place->state().checkable && place->state().checked);
        QVERIFY(place->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::toggleAction()));
        QCOMPARE(place->actionInterface()->localizedActionName(
                     QAccessibleActionInterface::toggleAction()),
                 QString("Protected"));

        // Marked first, then protected by the place above it: the mark goes.
        window.Find<QAction>("mnuSelectAll")->trigger();
        place->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(!items.Item(phone).Protected);
        form.OnPlaceRowProtectionRequested(0);
        QVERIFY(items.Item(album).Protected && !items.Item(album).Checked);
        form.OnPlaceRowProtectionRequested(0);
        form.OnPlaceRowProtectionRequested(1);
        QVERIFY(items.Item(phone).Protected);
        form.OnPlaceRowRemovalRequested(1);
        QVERIFY(!items.Item(phone).Protected);
        QVERIFY(items.setData(cell, Qt::Checked, Qt::CheckStateRole));
    }

    // Each rule keeps its copy in every group (a protected copy stays as well), and the status
    // line tells the marks, and the groups that keep every copy.
    void keepRulesChooseTheCopyThatStays() {
        TPhotos photos;
        TWindowFixture window;
        TMainWindow& form = window.Form();
        Search(window, {photos.root.Path()});
        TResultsModel& items = form.ResultsView()->Items();
        QCOMPARE(items.Count(), 7);
        const QString album = QString::fromStdString(photos.Path("album/IMG_2052.jpg"));
        const QString phone = QString::fromStdString(photos.Path("phone/0 - IMG_2052.jpg"));
        const QString chat = QString::fromStdString(photos.Path("chat/saved/Copy of IMG_2052.jpg"));

        window.Find<QAction>("mnuSelectKeepingOldest")->trigger();
        QVERIFY(Kept(items).contains(phone) && !Kept(items).contains(album));
        QCOMPARE(Kept(items).size(), 3);
        window.Find<QAction>("mnuSelectKeepingNewest")->trigger();
        QVERIFY(Kept(items).contains(chat) && !Kept(items).contains(phone));
        window.Find<QAction>("mnuSelectKeepingShortest")->trigger();
        QVERIFY(Kept(items).contains(album));
        QCOMPARE(window.StatusText(), QString(" 4 of 7 files marked, 31 bytes"));
        QCOMPARE(window.Find<QAction>("mnuSelectKeepingShortest")->text(),
                 QString("Select duplicates, keeping the s&hortest path"));

        // The dialog starts from the last rules; cancelled, it changes nothing.
        window.Find<QAction>("mnuUnselectAll")->trigger();
        QCOMPARE(window.StatusText(), QString(" 0 of 7 files marked, 0 bytes"));
        window.Find<QAction>("mnuSelectKeeping")->trigger();
        auto& asked = window.Dialogs().KeepRulesDialogs;
        QCOMPARE(asked.size(), size_t(1));
        QCOMPARE(asked[0].Title, QString("Select duplicates, keeping..."));
        QCOMPARE(asked[0].Shown.Order, DefaultKeepRules().Order);
        QCOMPARE(asked[0].Places, std::vector<std::string>{photos.root.Path()});
        QCOMPARE(Kept(items).size(), 7);

        // The default rules keep a protected copy first (the phone's, here), and the group
        // that the phone holds alone keeps every copy.
        window.Dialogs().Folders.push_back(photos.Path("phone/"));
        form.AddSearchPlace();
        form.OnPlaceRowProtectionRequested(1);
        window.Dialogs().KeepRulesAnswers = {std::nullopt};
        window.Find<QAction>("mnuSelectKeeping")->trigger();
        QCOMPARE(Kept(items),
                 (QStringList{phone, QString::fromStdString(photos.Path("phone/a.txt")),
                              QString::fromStdString(photos.Path("phone/b.txt")),
                              QString::fromStdString(photos.Path("phone/IMG_7 (1).jpg"))}));
        QCOMPARE(window.StatusText(),
                 QString(" 3 of 7 files marked, 27 bytes; groups left without a mark: 1"));
    }

    // The window's choice and the tool's on the same tree and places, with the same rules,
    // make the same list, byte for byte.
    void toolMarksWhatTheWindowMarks() {
        TPhotos photos;
        TWindowFixture window;
        Search(window, {photos.root.Path(), photos.Path("phone/")});
        window.Form().OnPlaceRowProtectionRequested(1);
        const std::vector<std::vector<TKeepCriterion>> orders = {
            {TKeepCriterion::Newest},
            {TKeepCriterion::WithoutCopyMark, TKeepCriterion::LeastDeepFolder},
            DefaultKeepRules().Order,
            {}};
        for (const auto& order : orders) {
            const std::string text = KeepOrderText(order);
            TKeepRules rules = DefaultKeepRules();
            rules.Order = order;
            window.Dialogs().KeepRulesAnswers = {rules};
            window.Find<QAction>("mnuSelectKeeping")->trigger();
            const std::string list = window.Folder().Path("list.txt");
            window.Dialogs().SaveNames.push_back(list);
            window.Find<QAction>("mnuSaveToList")->trigger();

            QProcess tool;
            tool.start(TWINFOLD_CLI_PATH,
                       {"--print-marked", "--keep=" + QString::fromStdString(text),
                        QString::fromStdString(photos.root.Path()), "--protect",
                        QString::fromStdString(photos.Path("phone/"))});
            QVERIFY(tool.waitForFinished(20000));
            QCOMPARE(tool.exitCode(), 0);
            QCOMPARE(tool.readAllStandardOutput().toStdString(), ReadWholeFile(list));
        }
    }

    // Every fully marked group has a way out besides No: "Skip these groups" removes the other
    // marked files. A deletion for good is asked about once with its count and bytes, and may
    // go to the trash instead; the question can be turned off. The focus goes to the list.
    void questionsBeforeARemoval() {
        TPhotos photos;
        TWindowFixture window;
        TMainWindow& form = window.Form();
        Search(window, {photos.root.Path()});
        TResultsModel& items = form.ResultsView()->Items();
        auto& messages = window.Dialogs().Messages;
        const std::string a = photos.Path("phone/a.txt"), b = photos.Path("phone/b.txt");
        const std::string copy = photos.Path("phone/IMG_7 (1).jpg");
        items.SetChecked(RowOf(items, a), true);
        items.SetChecked(RowOf(items, b), true);
        items.SetChecked(RowOf(items, copy), true);
        QCOMPARE(window.StatusText(), QString(" 3 of 7 files marked, 15 bytes"));

        window.Dialogs().Answers = {TMessageAnswer::Other, TMessageAnswer::Yes};
        window.Find<QPushButton>("btnDeleteFiles")->setFocus();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        window.Find<QPushButton>("btnDeleteFiles")->click();
        QVERIFY(window.WaitForDeletion());
        QCOMPARE(messages.size(), size_t(2));
        QCOMPARE(messages[0].Text,
                 QString::fromStdString(
                     "Do you really want to delete files of the whole group which are: \r\n" + a +
                     "\r\n" + b +
                     "\r\nPlease note that you will lost an unique file with all duplicates!"));
        QCOMPARE(messages[0].OtherAnswer, QString("Skip these groups"));
        QCOMPARE(messages[1].Text,
                 QString("Delete 1 files (7 bytes) for good? They cannot be restored. Each of "
                         "them keeps an unmarked copy in the list."));
        QCOMPARE(messages[1].OtherAnswer, QString("Move to trash instead"));
        QCOMPARE(messages[1].Kind, TMessageKind::Question);
        QVERIFY(!testing::PathExists(copy));
        QVERIFY(testing::PathExists(a) && testing::PathExists(b));
        QCOMPARE(QApplication::focusWidget(), form.ResultsView());
        // The other photo's group left with one row: it left the list.
        QCOMPARE(items.Count(), 5);

        // No: nothing happens; the trash instead of the deletion; no question once turned off.
        const std::string newest = photos.Path("chat/saved/Copy of IMG_2052.jpg");
        window.Find<QAction>("mnuUnselectAll")->trigger();
        items.SetChecked(RowOf(items, newest), true);
        messages.clear();
        window.Dialogs().Answers = {TMessageAnswer::No};
        form.ActOnMarked(TOperation::Delete);
        QCOMPARE(form.OperationWorker(), nullptr);
        QCOMPARE(messages.size(), size_t(1));
        QVERIFY(testing::PathExists(newest));
        window.Dialogs().Answers = {TMessageAnswer::Other};
        form.ActOnMarked(TOperation::Delete);
        QVERIFY(window.WaitForDeletion());
        QCOMPARE(form.OperationWorker()->Request().Kind, TOperation::Trash);
        QVERIFY(!testing::PathExists(newest));
        QCOMPARE(ReadWholeFile(UserHome().Path("data/Trash/files/Copy of IMG_2052.jpg")),
                 std::string("photo 2052"));

        window.Find<QAction>("mnuConfirmDelete")->trigger();
        QVERIFY(!form.ConfirmDelete());
        window.Find<QAction>("mnuSelectKeepingOldest")->trigger();
        messages.clear();
        form.ActOnMarked(TOperation::Delete);
        QVERIFY(window.WaitForDeletion());
        QVERIFY(messages.empty());
        QCOMPARE(form.OperationWorker()->Request().Kind, TOperation::Delete);
        QVERIFY(!testing::PathExists(photos.Path("album/IMG_2052.jpg")));
        QVERIFY(testing::PathExists(photos.Path("phone/0 - IMG_2052.jpg")));
    }

    // The copies that stay are looked at before the others go: when none of them (a protected
    // one among them) is still the file compared, the group's marked copies stay, each with a
    // line in the report. The protected places go to the worker with the files.
    void markedCopiesStayWhenTheKeptOneChanged() {
        TPhotos photos;
        TWindowFixture window;
        TMainWindow& form = window.Form();
        Search(window, {photos.root.Path(), photos.Path("phone/")});
        form.OnPlaceRowProtectionRequested(1);
        window.Find<QAction>("mnuSelectKeepingShortest")->trigger();
        SetTime(photos.Path("album/IMG_2052.jpg"), 5000);      // the kept one
        SetTime(photos.Path("phone/0 - IMG_2052.jpg"), 5000);  // the protected one
        window.Dialogs().Answers = {TMessageAnswer::Yes};
        form.ActOnMarked(TOperation::Delete);
        QVERIFY(window.WaitForDeletion());
        QCOMPARE(form.OperationWorker()->Request().ProtectedPlaces,
                 std::vector<std::string>{photos.Path("phone/")});
        QCOMPARE(form.OperationWorker()->Result().DoneCount, 0);
        const std::string chat = photos.Path("chat/saved/Copy of IMG_2052.jpg");
        QVERIFY(testing::PathExists(chat));
        QCOMPARE(form.ReportWindow()->Lines(),
                 QString::fromStdString(chat + "  No unchanged copy is left in its group, kept"));
        QCOMPARE(window.StatusText(),
                 QString(" Operation completed. 0 files were deleted!; kept: 1 (see the report)"));
    }

    // The dialog: criteria checked in their order above the others, moved up and down, the
    // copy marks one per line, the chosen place from the places or typed.
    void dialogReadsBackWhatItShows() {
        TKeepRules start{{TKeepCriterion::Oldest, TKeepCriterion::InChosenPlace}, {"* (#)"}, "/x/"};
        TKeepRulesDialog dialog(start, {"/p/\xff/", "/q/"});
        auto* list = dialog.findChild<QListWidget*>("lstCriteria");
        QCOMPARE(list->count(), int(AllKeepCriteria().size()));
        QCOMPARE(list->item(0)->text(), QString("the oldest"));
        QCOMPARE(list->item(1)->checkState(), Qt::Checked);
        QCOMPARE(list->item(2)->checkState(), Qt::Unchecked);
        QCOMPARE(dialog.Rules().Order, start.Order);
        QCOMPARE(dialog.Rules().ChosenPlace, std::string("/x/"));

        auto* up = dialog.findChild<QPushButton*>("btnMoveUp");
        auto* down = dialog.findChild<QPushButton*>("btnMoveDown");
        QVERIFY(!up->isEnabled() && down->isEnabled());
        down->click();  // the oldest below the chosen place
        QCOMPARE(list->currentRow(), 1);
        QCOMPARE(list->item(4)->text(), QString("the shortest path"));
        list->item(4)->setCheckState(Qt::Checked);
        list->setCurrentRow(list->count() - 1);
        QVERIFY(up->isEnabled() && !down->isEnabled());
        dialog.findChild<QPlainTextEdit*>("mmCopyMarks")->setPlainText("Kopie von *\n\n* (#)");
        auto* place = dialog.findChild<QComboBox*>("edChosenPlace");
        place->setCurrentIndex(0);
        TKeepRules rules = dialog.Rules();
        QCOMPARE(rules.Order,
                 (std::vector<TKeepCriterion>{TKeepCriterion::InChosenPlace, TKeepCriterion::Oldest,
                                              TKeepCriterion::ShortestPath}));
        QCOMPARE(rules.CopyMarks, (std::vector<std::string>{"Kopie von *", "* (#)"}));
        QCOMPARE(rules.ChosenPlace, std::string("/p/\xff/"));
        place->setEditText("/typed/");
        QCOMPARE(dialog.Rules().ChosenPlace, std::string("/typed/"));
    }
};

QTEST_MAIN(KeepRulesTest)
#include "keep_rules_test.moc"
