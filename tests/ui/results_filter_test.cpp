// SPDX-License-Identifier: MIT
// The results' filter box and the order of the groups: what the list shows, what the marking
// commands and the operations then take, and that rows are read through the model's rows,
// whatever order the list shows them in.
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "ui/results/result_columns.h"
#include "ui/results/results_view.h"
#include "window_helper.h"

using namespace twinfold;
using namespace twinfold::test;

namespace {

struct TPlannedRow {
    const char* Folder;
    const char* Name;
    int Group;
    int64_t Size;
    uint64_t Time;  // TFileTime ticks
};

// Groups 1 (3 files, 10 bytes), 2 (2 files, 500 bytes, the newest) and 3 (2 files, 70 bytes);
// the folders of group 2 hold "Backup" and "backup".
std::vector<TResultRow> SampleRows() {
    const TPlannedRow planned[] = {
        {"/photos/", "a.jpg", 1, 10, 100},
        {"/photos/Backup/", "a.jpg", 1, 10, 100},
        {"/phone/", "a copy.jpg", 1, 10, 300},
        {"/photos/Backup/", "m.jpg", 2, 500, 900},
        {"/downloads/backup/", "m.jpg", 2, 500, 900},
        {"/docs/", "z.txt", 3, 70, 200},
        {"/photos/Backup/", "z.txt", 3, 70, 200},
    };
    std::vector<TResultRow> rows;
    for (const TPlannedRow& plan : planned) {
        TResultRow row;
        row.Folder = plan.Folder;
        row.Name = plan.Name;
        row.Group = plan.Group;
        row.Identity.Size = plan.Size;
        row.Identity.LastWrite = TFileTime::FromTicks(plan.Time);
        row.SizeText = std::to_string(plan.Size);
        rows.push_back(row);
    }
    return rows;
}

// The shown rows as "folder+name", top to bottom.
QStringList Shown(TResultsView* view) {
    QStringList shown;
    for (int row = 0; row < view->model()->rowCount(); ++row)
        shown << view->model()->index(row, 4).data().toString() +
                     view->model()->index(row, 0).data().toString();
    return shown;
}

QString Marks(const TResultsModel& items) {
    QString marks;
    for (int i = 0; i < items.Count(); ++i) marks += items.Item(i).Checked ? 'x' : '.';
    return marks;
}

void Filter(TWindowFixture& window, const QString& text) {
    auto* box = window.Find<QLineEdit>("edResultsFilter");
    box->setFocus();
    box->selectAll();
    if (text.isEmpty())
        QTest::keyClick(box, Qt::Key_Backspace);
    else
        QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);  // filters at once, the list gets the keyboard
}

QColor Colour(TResultsView* view, int row) {
    return view->model()->index(row, 1).data(Qt::BackgroundRole).value<QBrush>().color();
}

void ClickCaption(TResultsView* view, TResultColumn column) {
    QHeaderView* header = view->header();
    const int section = ColumnIndex(column);
    const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

}  // namespace

class ResultsFilterTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { InitWindowTests(); }

    void filterShowsMatchingFilesAndKeepsMarks() {
        TWindowFixture window;
        TResultsView* view = window.Form().ResultsView();
        TResultsModel& items = view->Items();
        items.SetItems(SampleRows());
        auto* box = window.Find<QLineEdit>("edResultsFilter");
        QVERIFY(!box->placeholderText().isEmpty());
        QCOMPARE(box->accessibleName(), QString("Filter the results"));
        // Ctrl+F reaches the box from the list.
        window.Form().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window.Form()));
        view->setFocus();
        QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), box);

        window.Find<QAction>("mnuSelectDuplicates1")->trigger();
        QCOMPARE(Marks(items), QString(".xx.x.x"));
        // Case is ignored; a group whose files all fall out is gone.
        Filter(window, "BACKUP");
        QCOMPARE(Shown(view), (QStringList{"/photos/Backup/a.jpg", "/photos/Backup/m.jpg",
                                           "/downloads/backup/m.jpg", "/photos/Backup/z.txt"}));
        QCOMPARE(QApplication::focusWidget(), view);
        auto* count = window.Find<QLabel>("lblShownFiles");
        QVERIFY(count->isVisibleTo(&window.Form()));
        QCOMPARE(count->text(), QString("4 of 7 files shown"));
        // Groups alternate in the order shown: the first shown group lime, the next yellow.
        view->SetItemIndex(-1);
        view->selectionModel()->clearCurrentIndex();
        const QColor lime(0, 255, 0), yellow(255, 255, 0);
        QCOMPARE(Colour(view, 0), lime);
        QCOMPARE(Colour(view, 1), yellow);
        QCOMPARE(Colour(view, 2), yellow);
        QCOMPARE(Colour(view, 3), lime);

        // Mark commands take the shown rows, as if they were the list; hidden marks stay.
        window.Find<QAction>("mnuUnselectAll")->trigger();
        QCOMPARE(Marks(items), QString("..x...."));
        window.Find<QAction>("mnuSelectDuplicates1")->trigger();
        QCOMPARE(Marks(items), QString("..x.x.."));
        window.Find<QAction>("mnuInvertSelection")->trigger();
        QCOMPARE(Marks(items), QString(".xxx..x"));
        // A text matched as typed, wildcards included; in a name too.
        Filter(window, "*");
        QCOMPARE(view->model()->rowCount(), 0);
        Filter(window, "copy.j");
        QCOMPARE(Shown(view), QStringList{"/phone/a copy.jpg"});
        // Across the folder's end: the whole path counts.
        Filter(window, "backup/A.");
        QCOMPARE(Shown(view), QStringList{"/photos/Backup/a.jpg"});
        // Escape empties the box: every row again, with its mark.
        window.Find<QAction>("mnuFilterResults")->trigger();
        QTest::keyClick(box, Qt::Key_Escape);
        QCOMPARE(box->text(), QString());
        QCOMPARE(view->model()->rowCount(), 7);
        QVERIFY(!count->isVisibleTo(&window.Form()));
        QCOMPARE(Marks(items), QString(".xxx..x"));
        // A new list is filtered by the text in the box.
        Filter(window, "docs");
        items.SetItems(SampleRows());
        QCOMPARE(Shown(view), QStringList{"/docs/z.txt"});
        QCOMPARE(count->text(), QString("1 of 7 files shown"));
    }

    void captionsOrderTheGroupsAndComeBack_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        // Group 1 (a.jpg, 10 bytes, 3 files), 2 (m.jpg, 500 bytes, newest), 3 (z.txt, 70).
        QTest::newRow("size: largest first") << int(TResultColumn::Size) << "2233111"
                                             << "1113322";
        QTest::newRow("date: newest first") << int(TResultColumn::Date) << "2211133"
                                            << "3311122";
        QTest::newRow("name: A to Z") << int(TResultColumn::Name) << "1112233"
                                      << "3322111";
        QTest::newRow("folder: A to Z") << int(TResultColumn::Location) << "3311122"
                                        << "2211133";
    }

    void captionsOrderTheGroupsAndComeBack() {
        QFETCH(int, column);
        QFETCH(QString, first);
        QFETCH(QString, second);
        TWindowFixture window;
        TResultsView* view = window.Form().ResultsView();
        view->Items().SetItems(SampleRows());
        const QStringList listOrder = Shown(view);
        view->SetItemIndex(4);
        auto groups = [&] {
            QString shown;
            for (int row = 0; row < view->model()->rowCount(); ++row)
                shown += QString::number(
                    view->Items()
                        .Item(view->Shown().mapToSource(view->model()->index(row, 0)).row())
                        .Group);
            return shown;
        };
        const auto caption = TResultColumn(column);
        ClickCaption(view, caption);
        QCOMPARE(groups(), first);
        QCOMPARE(view->header()->sortIndicatorSection(), ColumnIndex(caption));
        // The files of a group keep their order, and the selected file stays selected.
        QCOMPARE(view->ItemIndex(), 4);
        QStringList inGroupOne;
        for (const QString& path : Shown(view))
            if (path.endsWith("a.jpg") || path.endsWith("a copy.jpg")) inGroupOne << path;
        QCOMPARE(inGroupOne, listOrder.mid(0, 3));
        ClickCaption(view, caption);
        QCOMPARE(groups(), second);
        ClickCaption(view, caption);
        QCOMPARE(Shown(view), listOrder);
        QCOMPARE(view->header()->sortIndicatorSection(), -1);
    }

    // The number of files has no column: the menu (also the captions' own menu) orders by it.
    void menuOrdersByTheNumberOfFiles() {
        TWindowFixture window;
        TResultsView* view = window.Form().ResultsView();
        view->Items().SetItems(SampleRows());
        const QStringList listOrder = Shown(view);
        QAction* byCount = window.Find<QAction>("mnuSortByCount");
        byCount->trigger();  // most files first: group 1, then 2 and 3 in the list's order
        QVERIFY(byCount->isChecked());
        QCOMPARE(Shown(view), listOrder);
        byCount->trigger();  // the other way round
        QCOMPARE(Shown(view), (QStringList{listOrder[3], listOrder[4], listOrder[5], listOrder[6],
                                           listOrder[0], listOrder[1], listOrder[2]}));
        QCOMPARE(view->header()->sortIndicatorSection(), -1);
        view->SetItemIndex(-1);
        view->selectionModel()->clearCurrentIndex();
        const QColor lime(0, 255, 0), yellow(255, 255, 0);
        QCOMPARE(Colour(view, 0), lime);
        QCOMPARE(Colour(view, 2), yellow);
        QCOMPARE(Colour(view, 4), lime);
        window.Find<QAction>("mnuSortByList")->trigger();
        QVERIFY(!byCount->isChecked());
        QVERIFY(window.Find<QAction>("mnuSortByList")->isChecked());
        QCOMPARE(Shown(view), listOrder);
    }
};

QTEST_MAIN(ResultsFilterTest)
#include "results_filter_test.moc"
