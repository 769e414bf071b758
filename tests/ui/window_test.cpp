// SPDX-License-Identifier: MIT
// The window's composition: caption, client size, components, menus, the mask presets, and
// closing with the program's other windows and questions open.
#include <QAccessible>
#include <QApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include "ui/common/elided_label.h"
#include "ui/dialogs/help_window.h"
#include "ui/dialogs/report_window.h"
#include "ui/places/places_panel.h"
#include "ui/results/results_view.h"
#include "window_helper.h"

using namespace twinfold;
using namespace twinfold::test;

// Builds a main window for each test, acts on it through its own widgets and menu actions, and
// compares what then shows with fixed expectations. Widgets and actions are looked up by object
// name, so renaming one in the window means renaming it here. A window lives as long as the
// fixture in its test function, and a test does not depend on what another left in it. A failed
// QVERIFY or QCOMPARE returns from the test function at once, so later lines may rely on the
// checks before them.
class WindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls the slot of this name once, before the first test function, so the shared
    // setup is done before a window exists.
    void initTestCase() { InitWindowTests(); }

    // Pins sizes and texts of a freshly opened window in pixels; a deliberate layout change has to
    // change these numbers too.
    void compositionFollowsTheDesign() {
        TWindowFixture window;
        TMainWindow& form = window.Form();
        QCOMPARE(form.windowTitle(), QString("Twinfold V2.0"));
        // The design's height; wider, so the Location column shows a usual folder whole.
        QCOMPARE(form.centralWidget()->height(), 652);
        QVERIFY(form.centralWidget()->width() > 640);
        QCOMPARE(window.Find<QWidget>("sbStatus")->height(), 19);
        QCOMPARE(window.Find<QWidget>("pnlBottom")->height(), 41);
        QCOMPARE(window.Find<QWidget>("cbFolders")->height(), 119);
        QCOMPARE(window.Find<QWidget>("pnlMoving")->height(), 37);
        QCOMPARE(window.Find<QWidget>("edFileMask")->geometry(), QRect(61, 14, 188, 21));
        // Kept for the resize at the end, which compares the button with this first position.
        const QRect start = window.Find<QWidget>("btnStartSearch")->geometry();
        QCOMPARE(start.size(), QSize(161, 25));
        QCOMPARE(start.top(), 10);
        // QRect::right() is left + width - 1, the last column the button covers. The difference of
        // 8 therefore leaves 7 free columns: in a form 700 wide, right() is 692 and the 161 wide
        // button begins at 532.
        QCOMPARE(form.width() - start.right(), 640 - 632);
        QCOMPARE(window.Find<QWidget>("btnDeleteFiles")->geometry(), QRect(6, 6, 163, 25));
        QCOMPARE(window.Find<QWidget>("btnSaveToList")->geometry(), QRect(175, 6, 163, 25));
        QCOMPARE(window.Find<QGroupBox>("gbFiles")->title(),
                 QString("Files with the same content"));
        QCOMPARE(window.Find<QLabel>("lblFileMask")->text(), QString("File Mask:"));
        QCOMPARE(window.Find<QPushButton>("btnStartSearch")->text(), QString("&Start search"));
        QCOMPARE(window.Find<QLineEdit>("edFileMask")->text(), QString("*.*"));
        QVERIFY(window.Find<QLabel>("sbStatus")->font().bold());
        // A window without chosen places still has one entry in the panel, the invitation to add
        // one, so the count is 1 and not 0.
        QCOMPARE(form.Places()->Count(), 1);
        QCOMPARE(QString::fromStdString(form.Places()->Last()->Caption),
                 QString("Add a place to search..."));

        // On this 1280 x 800 screen the Location column shows a usual folder whole at the first
        // start, and the window lies on the screen.
        const QString folder = "/home/username/Pictures/2024/Summer holidays in Italy/";
        TResultsView* view = form.ResultsView();
        // Retried while events are processed, since the column may get its final width only after
        // the window is shown. The 8 pixels are room beyond the bare text, and a failure prints
        // the width reached.
        QTRY_VERIFY2(view->columnWidth(4) >= view->fontMetrics().horizontalAdvance(folder) + 8,
                     qPrintable(QString::number(view->columnWidth(4))));
        // frameGeometry() counts the title bar and borders as well, so the frame has to fit beside
        // any panels of the desktop, not just the client area.
        QVERIFY(
            QGuiApplication::primaryScreen()->availableGeometry().contains(form.frameGeometry()));

        // The start button keeps its distance to the right edge.
        form.resize(form.width() + 100, form.height());
        // A form 100 pixels wider moves the button right by exactly 100; its size and top must
        // stay the same, so a button that stretches fails too.
        QCOMPARE(window.Find<QWidget>("btnStartSearch")->geometry(), start.translated(100, 0));
    }

    void menusHoldEveryItem() {
        TWindowFixture window;
        struct Item {
            // The object name, also printed when the action is not found.
            const char* name;
            bool enabled;
        };
        // The first entry spells out Item so that the compiler can deduce the list's type; the
        // rest can then be plain braces. The only item expected to be disabled is
        // mnuSkippedFolders, as no search has run in this window.
        for (const Item& item : {Item{"mnuProperties", true},
                                 {"mnuLaunch", true},
                                 {"mnuOpenDeletionLog", true},
                                 {"mnuExit", true},
                                 {"mnuImageFiles", true},
                                 {"mnuSpecifyFolder", true},
                                 {"English1", true},
                                 {"mnuStartSearch", true},
                                 {"mnuDeleteFiles", true},
                                 {"mnuMoveToTrash", true},
                                 {"mnuSaveToList", true},
                                 {"mnuSkippedFolders", false},
                                 {"mnuSelectAll", true},
                                 {"mnuUnselectAll", true},
                                 {"mnuInvertSelection", true},
                                 {"mnuSelectDuplicates1", true},
                                 {"mnuSelectDuplicates2", true},
                                 {"mnuContents", true},
                                 {"mnuHomePage", true},
                                 {"mnuFeedback", true},
                                 {"mnuAbout", true}}) {
            QAction* action = window.Find<QAction>(item.name);
            // Has to come before the lines that use the pointer: a missing action ends the test
            // here with its name instead of crashing.
            QVERIFY2(action != nullptr, item.name);
            QCOMPARE(action->isEnabled(), item.enabled);
            QVERIFY(action->isVisible());
        }
        // The action has to exist, but hidden, which is why it is not in the list above.
        QVERIFY(!window.Find<QAction>("mnuView")->isVisible());
        QVERIFY(window.Find<QPushButton>("btnDeleteFiles")->isEnabled());
        QVERIFY(window.Find<QPushButton>("btnSaveToList")->isEnabled());
        QCOMPARE(window.Find<QAction>("mnuSaveToList")->text(), QString("Save to &list..."));
        QCOMPARE(window.Find<QAction>("mnuHomePage")->text(), QString("Twinfold &home page"));
    }

    // A status text longer than the line ends in "…" at 800 x 600 and shows whole as the
    // tooltip; text() and assistive technology keep the whole text. A short one is drawn as
    // it is, without a tooltip.
    void longStatusTextEndsInAnEllipsisWithTheWholeTextAsTooltip() {
        TWindowFixture window;
        window.Form().resize(800, 600);
        // The lookup goes by QLabel, while Elided() and ShownText() belong to TElidedLabel. The
        // cast is not checked at run time, so sbStatus must stay a TElidedLabel.
        auto* status = static_cast<TElidedLabel*>(window.Find<QLabel>("sbStatus"));
        // The label is measured against its real width, so the window has to be on the screen
        // before the text is set.
        QVERIFY(QTest::qWaitForWindowExposed(&window.Form()));
        const QString whole =
            " Vorgang abgeschlossen. 7 Dateien wurden gefunden! Gruppen: 3, in "
            "Kopien: 16 Bytes; Ordner, die nicht gelesen werden konnten: 2; "
            "von den Filtern ausgelassen: 12 Dateien in /home/nutzer/Bilder/";
        status->setText(whole);
        QVERIFY(status->Elided());
        QVERIFY(status->ShownText().endsWith(QChar(0x2026)));
        QCOMPARE(status->text(), whole);
        QCOMPARE(QAccessible::queryAccessibleInterface(status)->text(QAccessible::Name), whole);
        // Sent straight to the label instead of hovering with the mouse, so the test needs no
        // pointer and no hover delay. The same event serves again for the short text.
        QHelpEvent help(QEvent::ToolTip, QPoint(10, 5), status->mapToGlobal(QPoint(10, 5)));
        QApplication::sendEvent(status, &help);
        QTRY_COMPARE(QToolTip::text(), whole);

        status->setText(" Vorgang abgebrochen!");
        QVERIFY(!status->Elided());
        QCOMPARE(status->ShownText(), status->text());
        QApplication::sendEvent(status, &help);
        // Qt takes a tooltip down after a short delay, so its disappearance is waited for.
        QTRY_VERIFY(!QToolTip::isVisible());
    }

    // Every control the keyboard reaches tells assistive technology its name, the mask box
    // and the results list included.
    void everyControlHasAnAccessibleName() {
        TWindowFixture window;
        int controls = 0;
        for (QWidget* widget : window.Form().findChildren<QWidget*>()) {
            // Hidden widgets and those that never take the focus are passed over; the keyboard
            // cannot reach them.
            if (!widget->isVisible() || widget->focusPolicy() == Qt::NoFocus) continue;
            ++controls;
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
            QVERIFY2(accessible && !accessible->text(QAccessible::Name).isEmpty(),
                     qPrintable(widget->objectName()));
        }
        // Keeps the loop from passing emptily: if the window were not shown, every widget would be
        // skipped and no name checked.
        QVERIFY(controls >= 6);
        QCOMPARE(QAccessible::queryAccessibleInterface(window.Find<QLineEdit>("edFileMask"))
                     ->text(QAccessible::Name),
                 QString("File mask"));
    }

    // Closing the main window closes the program's other windows, the help window (which has
    // no parent) too; that one shows to assistive technology as a window with its title.
    void closingTheMainWindowClosesEveryWindow() {
        TWindowFixture window;
        TMainWindow& form = window.Form();
        // The page has to be there before the menu item asks for the help.
        window.Folder().Write("Twinfold.html", "<h1>Help</h1>");
        window.Find<QAction>("mnuContents")->trigger();
        THelpWindow* help = form.HelpWindow();
        QVERIFY(help != nullptr && help->isVisible());
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(help);
        QCOMPARE(accessible->role(), QAccessible::Window);
        QCOMPARE(accessible->text(QAccessible::Name), QString("Twinfold Help"));
        // Shown directly, without a search, just to have a second window open when the main one
        // closes.
        form.ReportWindow()->show();
        QVERIFY(form.close());
        // The pointer is used after the close, so closing may hide the help window but not delete
        // it at once.
        QVERIFY(!help->isVisible());
        QVERIFY(!form.ReportWindow()->isVisible());
    }

    // Assistive technology reaches menu items and buttons past an open modal question: they
    // do nothing then, Exit included, and work again once it is answered.
    void commandsWaitWhileAModalQuestionIsOpen() {
        TWindowFixture window;
        TMainWindow& form = window.Form();
        QMessageBox question(QMessageBox::Question, "Twinfold", "Go on?",
                             QMessageBox::Yes | QMessageBox::No, &form);
        // Starts as true so that the check below fails if the timer's function never ran.
        bool closed = true;
        // Set up before exec(), which blocks: the timer fires inside the question's own event
        // loop, while it is open. reject() at the end is what lets exec() return.
        QTimer::singleShot(0, &form, [&] {
            window.Find<QAction>("mnuExit")->trigger();
            window.Find<QAction>("mnuSpecifyFolder")->trigger();
            window.Find<QPushButton>("btnStartSearch")->click();
            closed = form.close();
            question.reject();
        });
        question.exec();
        QVERIFY(!closed);
        QVERIFY(form.isVisible());
        QVERIFY(window.Dialogs().Browses.empty());
        QVERIFY(window.Dialogs().Messages.empty());
        // The same two commands now each leave one record, which shows that the empty lists above
        // came from the open question and not from commands that do nothing anyway.
        window.Find<QAction>("mnuSpecifyFolder")->trigger();
        window.Find<QPushButton>("btnStartSearch")->click();
        QCOMPARE(window.Dialogs().Browses.size(), size_t(1));
        QCOMPARE(window.Dialogs().Messages.size(), size_t(1));  // "Please specify places ..."
    }

    // Qt Test pairs this with presetsReplaceTheMask by the _data suffix and runs that test once
    // for each row. The column names must match the variables in its QFETCH lines.
    void presetsReplaceTheMask_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("mask");
        QTest::newRow("images") << "mnuImageFiles"
                                << "*.gif;*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf;*.png;*.pcx";
        QTest::newRow("video")
            << "mnuVideoFiles"
            << "*.vob;*.avi;*.mpg;*.mov;*.wmv;*.3gp;*.mpeg;*.wmmp;*.vro;*.trp;*.swf;*.rm;*.asf";
        QTest::newRow("music") << "mnuMusicalFiles"
                               << "*.aa3;*.iff;*.mp3;*.mpa;*.omf;*.ra;*.wav;*.wma";
        QTest::newRow("documents") << "mnuDocuments"
                                   << "*.doc;*.dot;*.rtf;*.wps;*.mcw;*.docx;*.adt;*.xls;*.xlsx";
        QTest::newRow("archives") << "mnuCompressedFiles"
                                  << "*.zip;*.rar;*.arj;*.tar.gz;*.zipx";
        QTest::newRow("any") << "mnuAnyFiles"
                             << "*.*";
    }

    void presetsReplaceTheMask() {
        QFETCH(QString, item);
        QFETCH(QString, mask);
        TWindowFixture window;
        auto* edit = window.Find<QLineEdit>("edFileMask");
        // Without a typed mask the "any" row would prove nothing, since a new window already
        // starts with *.* in the box.
        edit->setText("typed;*.txt");
        window.Find<QAction>(item.toLatin1().constData())->trigger();
        QCOMPARE(edit->text(), mask);

        // The chosen preset is the mask of the next start.
        window.Reopen();
        // Looked up again, because edit was found before the window was reopened.
        QCOMPARE(window.Find<QLineEdit>("edFileMask")->text(), mask);
    }
};

// Supplies main() with the application object that widgets need. The .moc include after it is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(WindowTest)
#include "window_test.moc"
