// SPDX-License-Identifier: MIT
// The marking commands and their short-cuts on a fixed results list, and the list's colours.
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <cmath>

#include "ui/results/result_columns.h"
#include "ui/results/results_view.h"
#include "window_helper.h"

using namespace twinfold;
using namespace twinfold::test;

namespace {

// Rows given as "name:group" pairs.
std::vector<TResultRow> Rows(std::initializer_list<std::pair<const char*, int>> rows) {
    std::vector<TResultRow> items;
    for (const auto& [name, group] : rows) {
        TResultRow item;
        item.Name = name;
        item.DateText = "01.01.2020 10:00";
        item.SizeText = "1";
        item.CrcText = "1";
        // Rows of one group share a folder: {"d", 2} becomes the name "d" in "/tmp/g2/". The date,
        // size and checksum texts are the same in every row, so only name and group tell rows
        // apart.
        item.Folder = "/tmp/g" + std::to_string(group) + "/";
        item.Group = group;
        items.push_back(item);
    }
    return items;
}

// One character per row in list order, so ".x" means that only the second of two rows is marked.
QString Marks(TResultsModel& items) {
    QString marks;
    for (int i = 0; i < items.Count(); ++i) marks += items.Item(i).Checked ? 'x' : '.';
    return marks;
}

}  // namespace

// The tests put rows straight into the results model with SetItems instead of searching, then
// trigger the window's actions or send keys, and read the outcome with Marks.
class MarkingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { InitWindowTests(); }

    // Qt Test calls this first and then runs commandsFollowGroupsAndNames once for each row; the
    // column names and types must match its QFETCH lines.
    void commandsFollowGroupsAndNames_data() {
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QString>("marks");
        // Groups: (a.txt, A.TXT), (a.txt, a.txt, b.txt), (b.txt, c.txt), (c.txt, d.txt).
        QTest::newRow("all") << QStringList{"mnuSelectAll"} << "xxxxxxxxx";
        // Marking duplicates only adds marks: the first row of each group, which it passes over,
        // keeps the one it had.
        QTest::newRow("all then duplicates keeps the first ones")
            << QStringList{"mnuSelectAll", "mnuSelectDuplicates1"} << "xxxxxxxxx";
        // Passes over the first row of each group whatever the names are: ".x", ".xx", ".x" and
        // ".x" for the four groups.
        QTest::newRow("duplicates only") << QStringList{"mnuSelectDuplicates1"} << ".x.xx.x.x";
        QTest::newRow("none, duplicates, invert leaves the first of each group")
            << QStringList{"mnuUnselectAll", "mnuSelectDuplicates1", "mnuInvertSelection"}
            << "x.x..x.x.";
        // A row is marked when an earlier row of its group has the same name: rows 1 and 3,
        // counted from 0. Rows 5 and 7 repeat the name just above them but begin a new group, so
        // they stay unmarked.
        QTest::newRow("same name, case ignored, within groups only")
            << QStringList{"mnuSelectDuplicates2"} << ".x.x.....";
        QTest::newRow("same name keeps earlier marks")
            << QStringList{"mnuSelectDuplicates1", "mnuSelectDuplicates2"} << ".x.xx.x.x";
        QTest::newRow("invert twice restores")
            << QStringList{"mnuSelectDuplicates1", "mnuInvertSelection", "mnuInvertSelection"}
            << ".x.xx.x.x";
    }

    void commandsFollowGroupsAndNames() {
        QFETCH(QStringList, commands);
        QFETCH(QString, marks);
        TWindowFixture window;
        TResultsModel& items = window.Form().ResultsView()->Items();
        items.SetItems(Rows({{"a.txt", 1},
                             {"A.TXT", 1},
                             {"a.txt", 2},
                             {"a.txt", 2},
                             {"b.txt", 2},
                             {"b.txt", 3},
                             {"c.txt", 3},
                             {"c.txt", 4},
                             {"d.txt", 4}}));
        for (const QString& command : commands)
            window.Find<QAction>(command.toLatin1().constData())->trigger();
        QCOMPARE(Marks(items), marks);
    }

    void emptyListIsLeftAlone() {
        TWindowFixture window;
        for (const char* command : {"mnuSelectAll", "mnuUnselectAll", "mnuInvertSelection",
                                    "mnuSelectDuplicates1", "mnuSelectDuplicates2"})
            window.Find<QAction>(command)->trigger();
        QCOMPARE(window.Form().ResultsView()->Items().Count(), 0);
        QVERIFY(window.Dialogs().Messages.empty());
        // Filled beforehand, so that the last check shows GetSelectedFile emptying both when
        // nothing is selected.
        std::string folder = "x", name = "y";
        QVERIFY(!window.Form().ResultsView()->GetSelectedFile(folder, name));
        QVERIFY(folder.empty() && name.empty());
    }

    void shortCutsMarkWithOneChangeForAllRows() {
        TWindowFixture window;
        TResultsModel& items = window.Form().ResultsView()->Items();
        items.SetItems(Rows({{"a", 1}, {"b", 1}, {"c", 2}, {"d", 2}}));
        window.Form().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window.Form()));
        // The keys reach the list first, as when the user works in it.
        TResultsView* view = window.Form().ResultsView();
        view->setFocus();
        QSignalSpy changes(&items, &QAbstractItemModel::dataChanged);

        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(Marks(items), "xxxx");
        QTest::keyClick(view, Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
        QCOMPARE(Marks(items), "....");
        QTest::keyClick(view, Qt::Key_Asterisk, Qt::KeypadModifier);
        QCOMPARE(Marks(items), "xxxx");
        // The same on the main keyboard, which laptops have alone.
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(Marks(items), "....");
        QTest::keyClick(view, Qt::Key_I, Qt::ControlModifier);
        QCOMPARE(Marks(items), "xxxx");
        // Five keys, five signals: each command reports its four changed rows in one go. A signal
        // for each row would make 20.
        QCOMPARE(changes.count(), 5);
        // Argument 2 of dataChanged is the list of roles; only the check state is announced as
        // changed, not texts or colours.
        QCOMPARE(changes.last().at(2).value<QList<int>>(), QList<int>{Qt::CheckStateRole});
    }

    // On X11 the keypad keys arrive as plain key presses that Qt's short-cut map never
    // matches; the window must still act on them, but the mask box keeps its "*".
    void keypadKeysArrivingAsKeyPresses() {
        TWindowFixture window;
        TResultsModel& items = window.Form().ResultsView()->Items();
        items.SetItems(Rows({{"a", 1}, {"b", 1}}));
        auto press = [](QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers,
                        const QString& text) {
            // sendEvent hands the key to the widget directly, without the short-cut handling that
            // QTest::keyClick goes through first.
            QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
            QCoreApplication::sendEvent(target, &event);
        };
        QWidget* view = window.Form().ResultsView();
        press(view, Qt::Key_Asterisk, Qt::KeypadModifier, "*");
        QCOMPARE(Marks(items), "xx");
        press(view, Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier, "-");
        QCOMPARE(Marks(items), "..");
        // The same character without the keypad modifier is not the invert key: acting on it would
        // turn ".." into "xx".
        press(view, Qt::Key_Asterisk, Qt::NoModifier, "*");
        QCOMPARE(Marks(items), "..");
        auto* mask = window.Find<QLineEdit>("edFileMask");
        mask->clear();
        // With the focus of typing in the box, the star must become text and must not invert the
        // marks as well.
        press(mask, Qt::Key_Asterisk, Qt::KeypadModifier, "*");
        QCOMPARE(mask->text(), QString("*"));
        QCOMPARE(Marks(items), "..");
    }

    void rowsAreColouredByGroupAndSelection() {
        TWindowFixture window;
        TResultsView* view = window.Form().ResultsView();
        view->Items().SetItems(Rows({{"a", 1}, {"b", 1}, {"c", 2}, {"d", 2}, {"e", 3}, {"f", 3}}));
        view->SetItemIndex(0);
        const QColor green(0, 128, 0), lime(0, 255, 0), yellow(255, 255, 0);
        // Groups alternate between lime and yellow, so group 3 is lime again like group 1; the
        // current row is green instead of its group's colour.
        QList<QColor> expected{green, lime, yellow, yellow, lime, lime};
        for (int row = 0; row < 6; ++row)
            for (int column = 0; column < kResultColumnCount; ++column)
                QCOMPARE(view->model()
                             ->index(row, column)
                             .data(Qt::BackgroundRole)
                             .value<QBrush>()
                             .color(),
                         expected[row]);
        // Moving the selection has to recolour two rows: row 0 goes back to the lime of its group,
        // and row 3 changes from yellow to green.
        view->SetItemIndex(3);
        QCOMPARE(view->model()->index(0, 0).data(Qt::BackgroundRole).value<QBrush>().color(), lime);
        QCOMPARE(view->model()->index(3, 4).data(Qt::BackgroundRole).value<QBrush>().color(),
                 green);
        std::string folder, name;
        QVERIFY(view->GetSelectedFile(folder, name));
        QCOMPARE(folder + name, std::string("/tmp/g2/d"));

        // Every row's text reads on its colour, the current row's too (WCAG: at least 4.5:1),
        // and as the selection paints it.
        auto luminance = [](const QColor& colour) {
            // Undoes the sRGB curve for a channel between 0 and 1, since luminance is a weighted
            // sum of linear light.
            auto linear = [](double c) {
                return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
                   0.0722 * linear(colour.blueF());
        };
        // The lighter colour goes on top, so the order of the arguments does not matter. The green
        // has a luminance of about 0.154: white text on it gives 1.05 / 0.204, about 5.1, while
        // black gives 0.204 / 0.05, about 4.1, which would fail.
        auto contrast = [&](const QColor& a, const QColor& b) {
            const double x = luminance(a), y = luminance(b);
            return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
        };
        for (int row = 0; row < 6; ++row) {
            const QModelIndex cell = view->model()->index(row, 1);
            const QColor back = cell.data(Qt::BackgroundRole).value<QBrush>().color();
            const QColor text = cell.data(Qt::ForegroundRole).value<QBrush>().color();
            QVERIFY2(contrast(back, text) >= 4.5, qPrintable(back.name() + " " + text.name()));
        }
        // The selection can have other colours while the window is not the active one, so both
        // colour groups are checked.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            QVERIFY(contrast(view->palette().color(group, QPalette::Highlight),
                             view->palette().color(group, QPalette::HighlightedText)) >= 4.5);
    }

    void checkBoxClickMarksOneRow() {
        TWindowFixture window;
        TResultsView* view = window.Form().ResultsView();
        view->Items().SetItems(Rows({{"a", 1}, {"b", 1}}));
        QModelIndex cell = view->model()->index(1, 0);
        // Goes through setData with the check state, the way Qt's item delegate does when a check
        // box is clicked.
        QVERIFY(view->model()->setData(cell, Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(Marks(view->Items()), ".x");
        QVERIFY(view->model()->flags(cell) & Qt::ItemIsUserCheckable);
        QVERIFY(!(view->model()->flags(cell) & Qt::ItemIsEditable));
    }
};

QTEST_MAIN(MarkingTest)
#include "marking_test.moc"
