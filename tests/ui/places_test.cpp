// SPDX-License-Identifier: MIT
// The places panel: adding, changing and removing places, hover colours, the places menu,
// and folders from the command line and from drops.
#include <sys/mount.h>

#include <QAccessible>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QUrl>

#include "common/ordinary_user.h"
#include "common/private_mounts.h"
#include "ui/common/display_text.h"
#include "ui/desktop/shell_helpers.h"
#include "ui/main_window/outside_places.h"
#include "ui/places/places_panel.h"
#include "ui/results/results_view.h"
#include "window_helper.h"

using namespace twinfold;
using namespace twinfold::test;
using twinfold::testing::InChildProcess;
using twinfold::testing::PrivateMounts;

namespace {

// Places are yellow at rest and lime under the pointer; the command row is kCommand at rest and
// red under the pointer.
const QColor kYellow(255, 255, 0), kLime(0, 255, 0), kCommand(255, 234, 255), kRed(255, 0, 0);

// The centre of a row of the panel, in viewport coordinates.
QPoint RowPoint(TPlacesPanel* panel, int index) {
    // Rows lie RowHeight() + 2 apart, the first one 3 pixels down. With a row height of 20, row 2
    // is hit at y = 3 + 44 + 10 = 57. Scrolling is not taken into account, so the index equals the
    // row number only while the panel is at the top.
    return QPoint(40, 3 + index * (panel->RowHeight() + 2) + panel->RowHeight() / 2);
}

// Mouse events of a scroll area arrive at its viewport, so they are sent there and not to the
// panel itself.
void Press(TPlacesPanel* panel, int index, Qt::MouseButton button) {
    QTest::mousePress(panel->viewport(), button, {}, RowPoint(panel, index));
    QTest::mouseRelease(panel->viewport(), button, {}, RowPoint(panel, index));
}

void MoveTo(TPlacesPanel* panel, int index) {
    QTest::mouseMove(panel->viewport(), RowPoint(panel, index));
}

std::vector<std::string> Captions(TPlacesPanel* panel) {
    std::vector<std::string> captions;
    for (int i = 0; i < panel->Count(); ++i) captions.push_back(panel->Row(i)->Caption);
    return captions;
}

// Searches the window's own places, marks with Select all and gives each row's mark by its
// path.
std::map<std::string, bool> MarksAfterSelectAll(TWindowFixture& window) {
    Search(window);
    window.Find<QAction>("mnuSelectAll")->trigger();
    const TResultsModel& items = window.Form().ResultsView()->Items();
    std::map<std::string, bool> marked;
    for (int i = 0; i < items.Count(); ++i)
        marked[items.Item(i).FullPath()] = items.Item(i).Checked;
    return marked;
}

}  // namespace

class PlacesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { InitWindowTests(); }
    // The panel looks where the pointer is when its rows move; each test starts with it away.
    void init() { QCursor::setPos(5000, 5000); }

    void commandRowAndMenuItemAddPlaces() {
        TWindowFixture window;
        TPlacesPanel* panel = window.Form().Places();
        TScriptedDialogs& dialogs = window.Dialogs();
        dialogs.Folders = {"/srv/a/", "/srv/b/", "/srv/a/"};

        Press(panel, 0, Qt::LeftButton);
        Press(panel, 1, Qt::MiddleButton);
        Press(panel, 2, Qt::RightButton);  // adds nothing, asks nothing
        QCOMPARE(dialogs.Browses.size(), size_t(2));
        window.Find<QAction>("mnuSpecifyFolder")->trigger();
        Press(panel, 3, Qt::LeftButton);  // cancelled: the picker has no answer left

        QCOMPARE(Captions(panel), (std::vector<std::string>{"/srv/a/", "/srv/b/", "/srv/a/",
                                                            "Add a place to search..."}));
        QCOMPARE(dialogs.Browses.size(), size_t(4));
        for (const auto& browse : dialogs.Browses) {
            QCOMPARE(browse.Title, QString("Choose a folder to search in"));
            QCOMPARE(browse.InitialFolder, GetDefaultDrive());
        }
        QCOMPARE(panel->Row(0)->Color, kYellow);
        QCOMPARE(panel->Last()->Color, kCommand);
        QVERIFY(GetDefaultDrive().back() == '/');
    }

    // Folders given as the program's arguments are places for this run only; folders dropped
    // on the panel become places like chosen ones. Files, other URLs and missing folders are
    // left out; names keep every byte.
    void foldersFromOutsideBecomePlaces() {
        TTempTree tree;
        const std::string a = tree.MakeFolder("a"), b = tree.MakeFolder("b"),
                          odd = tree.MakeFolder("caf\xE9"), file = tree.Write("file.txt", "");
        TWindowFixture window;
        window.Dialogs().Folders = {b};
        window.Form().AddSearchPlace();
        std::string arguments[] = {"twinfold", a + "../a", file, b + ".//", tree.Path("gone")};
        char* argv[std::size(arguments)];
        for (size_t i = 0; i < std::size(arguments); ++i) argv[i] = arguments[i].data();
        const std::vector<std::string> places = PlacesOfArguments(int(std::size(argv)), argv);
        QCOMPARE(places, (std::vector<std::string>{a, b}));
        window.Form().AddPlacesForThisRun(places);
        TPlacesPanel* panel = window.Form().Places();
        QCOMPARE(Captions(panel), (std::vector<std::string>{b, a, "Add a place to search..."}));

        auto* data = new QMimeData;
        data->setUrls(
            {QUrl::fromEncoded("file://" + QByteArray::fromStdString(odd).toPercentEncoding("/")),
             QUrl::fromLocalFile(QString::fromStdString(file)),
             QUrl("https://example.org/folder/")});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(panel->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(panel->viewport(), &drop);
        delete data;
        QCOMPARE(Captions(panel),
                 (std::vector<std::string>{b, a, odd, "Add a place to search..."}));

        window.Reopen();
        QCOMPARE(Captions(window.Form().Places()),
                 (std::vector<std::string>{b, odd, "Add a place to search..."}));
    }

    void hoverColoursFollowTheMouse() {
        TWindowFixture window;
        TPlacesPanel* panel = window.Form().Places();
        window.Dialogs().Folders = {"/srv/a/"};
        window.Find<QAction>("mnuSpecifyFolder")->trigger();

        MoveTo(panel, 0);
        QCOMPARE(panel->Row(0)->Color, kLime);
        MoveTo(panel, 1);
        QCOMPARE(panel->Row(0)->Color, kYellow);
        QCOMPARE(panel->Last()->Color, kRed);
        QCOMPARE(window.Form().HotRow(), panel->Last());
        // Below the last row there is no category.
        QTest::mouseMove(panel->viewport(), QPoint(40, panel->viewport()->height() - 2));
        QCOMPARE(panel->Last()->Color, kCommand);
        QCOMPARE(window.Form().HotRow(), nullptr);

        MoveTo(panel, 1);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(panel->viewport(), &leave);
        QCOMPARE(panel->Last()->Color, kCommand);
        QCOMPARE(window.Form().HotRow(), nullptr);
    }

    void leftClickOnPlaceOpensMenuAtItsPoint() {
        TWindowFixture window;
        TMainWindow& form = window.Form();
        TPlacesPanel* panel = form.Places();
        window.Dialogs().Folders = {"/srv/a/", "/srv/b/"};
        form.OnAddPlace();
        form.OnAddPlace();
        QMenu* menu = form.PlacesMenu();

        Press(panel, 1, Qt::RightButton);
        QCOMPARE(form.MenuRow(), panel->Row(1));
        QVERIFY(menu->isVisible());
        menu->hide();
        Press(panel, 1, Qt::MiddleButton);
        QVERIFY(!menu->isVisible());

        QPoint at = RowPoint(panel, 0);
        QTest::mousePress(panel->viewport(), Qt::LeftButton, {}, at);
        QVERIFY(menu->isVisible());
        QCOMPARE(form.MenuRow(), panel->Row(0));
        const QPoint client = panel->mapTo(form.centralWidget(), QPoint(0, 0));
        const int caption = form.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &form);
        QCOMPARE(form.PlacesMenuPoint(at.x(), at.y()),
                 QPoint(at.x() + form.frameGeometry().left() + client.x() + 1,
                        at.y() + form.frameGeometry().top() + client.y() + caption));
        menu->hide();
    }

    // A new place's picker starts in the selected place, also after a click on the last row,
    // while that folder is there; else in the home folder.
    void pickerStartsInTheSelectedPlace() {
        TTempTree tree;
        const std::string a = tree.MakeFolder("a"), b = tree.MakeFolder("b");
        TWindowFixture window;
        TMainWindow& form = window.Form();
        TPlacesPanel* panel = form.Places();
        TScriptedDialogs& dialogs = window.Dialogs();
        dialogs.Folders = {a, b};
        form.AddSearchPlace();
        form.AddSearchPlace();
        panel->SetCurrentIndex(1);
        window.Find<QAction>("mnuSpecifyFolder")->trigger();  // cancelled
        QCOMPARE(dialogs.Browses.back().InitialFolder, b);
        panel->SetCurrentIndex(0);
        Press(panel, 2, Qt::LeftButton);
        QCOMPARE(dialogs.Browses.back().InitialFolder, a);
        ::rmdir(a.c_str());
        window.Find<QAction>("mnuSpecifyFolder")->trigger();
        QCOMPARE(dialogs.Browses.back().InitialFolder, GetDefaultDrive());
        panel->SetCurrentIndex(1);
        Press(panel, 1, Qt::RightButton);
        window.Find<QAction>("mnuRemoveDir")->trigger();
        form.PlacesMenu()->hide();
        window.Find<QAction>("mnuSpecifyFolder")->trigger();
        QCOMPARE(dialogs.Browses.back().InitialFolder, GetDefaultDrive());
    }

    void changeAndRemoveActOnThePressedPlace() {
        TWindowFixture window;
        TMainWindow& form = window.Form();
        TPlacesPanel* panel = form.Places();
        TScriptedDialogs& dialogs = window.Dialogs();
        dialogs.Folders = {"/srv/a/", "/srv/b/"};
        form.OnAddPlace();
        form.OnAddPlace();

        Press(panel, 1, Qt::RightButton);
        dialogs.Folders = {"/srv/c/"};
        window.Find<QAction>("mnuChangeDir")->trigger();
        QCOMPARE(dialogs.Browses.back().InitialFolder, std::string("/srv/b/"));
        window.Find<QAction>("mnuChangeDir")->trigger();  // cancelled: unchanged
        QCOMPARE(Captions(panel),
                 (std::vector<std::string>{"/srv/a/", "/srv/c/", "Add a place to search..."}));
        QCOMPARE(panel->Row(1)->Color, kYellow);

        // A caption without a trailing "/" opens the picker at its parent.
        form.PlaceList().Change(0, "/srv/a/sub");
        Press(panel, 0, Qt::RightButton);
        window.Find<QAction>("mnuChangeDir")->trigger();
        QCOMPARE(dialogs.Browses.back().InitialFolder, std::string("/srv/a/"));

        // Removing the highlighted place leaves nothing highlighted.
        const QPoint first = RowPoint(panel, 0), second = RowPoint(panel, 1);
        form.OnPlacesMouseMove(first.x(), first.y());
        QCOMPARE(form.HotRow(), panel->Row(0));
        Press(panel, 0, Qt::RightButton);
        window.Find<QAction>("mnuRemoveDir")->trigger();
        QCOMPARE(form.HotRow(), nullptr);
        QCOMPARE(form.MenuRow(), nullptr);
        form.OnPlacesMouseMove(second.x(), second.y());
        QCOMPARE(panel->Last()->Color, kRed);
        QCOMPARE(panel->Row(0)->Color, kYellow);
        Press(panel, 0, Qt::RightButton);
        window.Find<QAction>("mnuRemoveDir")->trigger();
        QCOMPARE(panel->Count(), 1);
        window.Find<QAction>("mnuRemoveDir")->trigger();  // nothing pressed: nothing removed
        QCOMPARE(panel->Count(), 1);
        QVERIFY(dialogs.Messages.empty());
    }

    void keyboardAddsChangesAndRemovesPlaces() {
        TWindowFixture window;
        TMainWindow& form = window.Form();
        TPlacesPanel* panel = form.Places();
        TScriptedDialogs& dialogs = window.Dialogs();
        QVERIFY(panel->focusPolicy() & Qt::TabFocus);
        panel->setFocus();

        // Enter on the command row adds a place; so does Space.
        dialogs.Folders = {"/srv/a/", "/srv/b/"};
        QTest::keyClick(panel, Qt::Key_End);
        QTest::keyClick(panel, Qt::Key_Return);
        QTest::keyClick(panel, Qt::Key_End);
        QTest::keyClick(panel, Qt::Key_Space);
        QCOMPARE(Captions(panel),
                 (std::vector<std::string>{"/srv/a/", "/srv/b/", "Add a place to search..."}));

        // Enter on a place opens its menu for that place.
        QTest::keyClick(panel, Qt::Key_Home);
        QTest::keyClick(panel, Qt::Key_Down);
        QCOMPARE(panel->CurrentIndex(), 1);
        QTest::keyClick(panel, Qt::Key_Return);
        QVERIFY(form.PlacesMenu()->isVisible());
        QCOMPARE(form.MenuRow(), panel->Row(1));
        form.PlacesMenu()->hide();
        dialogs.Folders = {"/srv/c/"};
        window.Find<QAction>("mnuChangeDir")->trigger();
        QCOMPARE(panel->Row(1)->Caption, std::string("/srv/c/"));

        // Delete removes the place the keyboard is on and stays at that row; never the
        // command row.
        QTest::keyClick(panel, Qt::Key_Up);
        QTest::keyClick(panel, Qt::Key_Delete);
        QCOMPARE(Captions(panel),
                 (std::vector<std::string>{"/srv/c/", "Add a place to search..."}));
        QCOMPARE(panel->CurrentIndex(), 0);
        QTest::keyClick(panel, Qt::Key_Delete);
        QTest::keyClick(panel, Qt::Key_Delete);
        QCOMPARE(Captions(panel), (std::vector<std::string>{"Add a place to search..."}));
        QCOMPARE(dialogs.Browses.size(), size_t(3));
        QVERIFY(dialogs.Messages.empty());
    }

    void assistiveTechnologySeesPlacesWithNamesAndActions() {
        TWindowFixture window;
        TPlacesPanel* panel = window.Form().Places();
        window.Dialogs().Folders = {"/srv/a/", "/srv/\xff\xfe/"};
        window.Form().AddSearchPlace();
        window.Form().AddSearchPlace();

        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(panel);
        QVERIFY(list != nullptr);
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(list->text(QAccessible::Name), QString("Places for search in"));
        QCOMPARE(list->childCount(), 3);
        QStringList names;
        for (int i = 0; i < list->childCount(); ++i) {
            QAccessibleInterface* row = list->child(i);
            QCOMPARE(row->role(), QAccessible::ListItem);
            QCOMPARE(list->indexOfChild(row), i);
            QCOMPARE(row->parent(), list);
            names << row->text(QAccessible::Name);
        }
        QCOMPARE(names, (QStringList{"/srv/a/", DisplayText("/srv/\xff\xfe/"),
                                     "Add a place to search..."}));
        const QRect second = list->child(1)->rect();
        QCOMPARE(list->childAt(second.center().x(), second.center().y()), list->child(1));

        QAccessibleActionInterface* place = list->child(0)->actionInterface();
        QAccessibleActionInterface* command = list->child(2)->actionInterface();
        QVERIFY(place && command);
        QCOMPARE(command->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
        QVERIFY(place->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
        QVERIFY(place->actionNames().contains("remove"));
        QCOMPARE(place->localizedActionName("remove"), QString("Remove from the list"));

        // Pressing the command row adds a place; removing a place drops it and its interface.
        window.Dialogs().Folders = {"/srv/new/"};
        command->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(list->childCount(), 4);
        QCOMPARE(list->child(2)->text(QAccessible::Name), QString("/srv/new/"));
        place->doAction(QAccessibleActionInterface::showMenuAction());
        QVERIFY(window.Form().PlacesMenu()->isVisible());
        window.Form().PlacesMenu()->hide();
        place->doAction("remove");
        QCOMPARE(list->childCount(), 3);
        QCOMPARE(list->child(0)->text(QAccessible::Name), DisplayText("/srv/\xff\xfe/"));

        // Renaming shows the new caption; the command row follows the language.
        window.Form().PlaceList().Change(0, "/srv/renamed/");
        QCOMPARE(list->child(0)->text(QAccessible::Name), QString("/srv/renamed/"));
    }

    // The row under a still pointer changes when rows move or the panel scrolls, and a dialog
    // or menu takes the pointer away: the hover colour follows instead of staying behind.
    void hoverFollowsRowsThatMoveAndEndsWhenTheWindowIsBlocked() {
        TWindowFixture window;
        TMainWindow& form = window.Form();
        TPlacesPanel* panel = form.Places();
        auto pointAt = [panel](int index) {
            QCursor::setPos(panel->viewport()->mapToGlobal(RowPoint(panel, index)));
        };

        // The pointer rests on the command row while a place is added above it.
        pointAt(0);
        panel->RecheckHover();
        QCOMPARE(panel->Last()->Color, kRed);
        window.Dialogs().Folders = {"/srv/a/"};
        form.AddSearchPlace();
        QCOMPARE(form.HotRow(), panel->Row(0));
        QCOMPARE(panel->Row(0)->Color, kLime);
        QCOMPARE(panel->Last()->Color, kCommand);

        // A modal dialog blocks the window: no row stays highlighted while it is open, and the
        // row under the pointer lights up again when it closes.
        QEvent blocked(QEvent::WindowBlocked), unblocked(QEvent::WindowUnblocked);
        QCoreApplication::sendEvent(&form, &blocked);
        QCOMPARE(form.HotRow(), nullptr);
        QCOMPARE(panel->Row(0)->Color, kYellow);
        QCursor::setPos(5000, 5000);
        QCoreApplication::sendEvent(&form, &unblocked);
        QCOMPARE(form.HotRow(), nullptr);

        // Scrolling moves another row under the pointer.
        for (int i = 0; i < 30; ++i) window.Dialogs().Folders.push_back("/p/" + std::to_string(i));
        for (int i = 0; i < 30; ++i) form.AddSearchPlace();
        pointAt(1);
        panel->RecheckHover();
        QCOMPARE(form.HotRow(), panel->Row(1));
        panel->verticalScrollBar()->setValue(panel->RowHeight() + 2);
        QCOMPARE(form.HotRow(), panel->Row(2));
        QCOMPARE(panel->Row(1)->Color, kYellow);
        QCOMPARE(panel->Row(2)->Color, kLime);
    }

    // The pointer rests on an inner row while the inner rows are made again (a place's
    // protection turned on from the keyboard): the hover ends on a row that is still there.
    void hoverOnInnerRowsThatAreMadeAgain() {
        TTempTree tree;
        const std::string root = tree.Root();
        tree.MakeFolder("P/Q1");
        tree.MakeFolder("P/Q2");
        TWindowFixture window("[Folders]\r\nSEARCH_IN_0=" + root +
                                  "P/\r\n[ProtectedFolders]\r\nPROTECTED_0=" + root +
                                  "P/Q1/\r\nPROTECTED_1=" + root + "P/Q2/\r\n",
                              true);
        TMainWindow& form = window.Form();
        TPlacesPanel* panel = form.Places();
        QCOMPARE(panel->Count(), 4);
        QCursor::setPos(panel->viewport()->mapToGlobal(RowPoint(panel, 1)));
        panel->RecheckHover();
        QCOMPARE(form.HotRow(), panel->Row(1));
        form.OnPlaceRowProtectionRequested(0);
        QVERIFY(panel->Row(0)->Protected && panel->Row(1)->Inner);
        QCOMPARE(form.HotRow(), panel->Row(1));
        QCOMPARE(panel->Row(1)->Color, kLime);
        QCOMPARE(panel->Row(2)->Color, QColor(255, 255, 190));
    }

    void manyPlacesScroll() {
        TWindowFixture window;
        TPlacesPanel* panel = window.Form().Places();
        for (int i = 0; i < 1000; ++i)
            window.Dialogs().Folders.push_back("/p/" + std::to_string(i) + "/");
        for (int i = 0; i < 1000; ++i) window.Form().AddSearchPlace();
        QCOMPARE(panel->Count(), 1001);
        QScrollBar* bar = panel->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        QCOMPARE(panel->RowAt(40, panel->viewport()->height() - panel->RowHeight() / 2 - 4),
                 panel->Last());
    }

    // A place of megabytes is drawn by its ends; what shows must be what eliding it whole shows.
    void longCaptionsElideAsTheyWouldWhole() {
        std::string mixed, zeroWidth;
        // The pieces differ in byte length, and one is a lone byte that is not valid UTF-8, so a
        // cut at some byte count can fall inside a character.
        const char* const pieces[] = {"/dir",      "\xd7\x90\xd7\x91", "\xff",
                                      "e\xcc\x81", "\xf0\x9f\x98\x80", "\xe4\xb8\xad",
                                      " "};
        // The i * 7 part is always divisible by 7, so i / 5 picks the piece: each comes five times
        // in a row before the next. For i = 12 that is 86 % 7 = 2.
        for (int i = 0; mixed.size() < 300000; ++i) mixed += pieces[(i * 7 + i / 5) % 7];
        // Mostly characters of no width: ends cut from it are too narrow, so it is elided whole.
        for (int i = 0; zeroWidth.size() < 60000; ++i) zeroWidth += i % 40 ? "\xe2\x80\x8b" : "a";
        QFont bold = TahomaFont();
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        for (const std::string& caption : {mixed, zeroWidth, std::string(200000, 'x') + "/end/"}) {
            // From no room at all to far wider than a row needs, so both very short and long ends
            // are tried.
            for (int width : {0, 40, 600, 5000}) {
                // Qt's own eliding of the complete text is the reference. Both sides use the same
                // metrics, so a difference can come only from where the caption was cut.
                QCOMPARE(ElidedInTheMiddle(metrics, caption, width),
                         metrics.elidedText(DisplayText(caption), Qt::ElideMiddle, width));
            }
        }
    }

    // Protected and excluded folders of the settings file are folders, not texts: every
    // spelling of the place P, and of its subfolder Q reached directly or through a link,
    // keeps its files unmarked by "Select all" (or out of the search), shows in the panel
    // (a folder that is no place as an inner row under P) and stays in the file as written.
    void protectedAndExcludedFoldersByEverySpelling() {
        TTempTree tree;
        const std::string root = tree.Root();
        tree.Write("P/a", "same");
        tree.Write("P/Q/b", "same");
        tree.Write("R/c", "same");
        tree.MakeFolder("X");
        tree.Symlink(tree.Path("P"), "linkP");
        tree.Symlink(tree.Path("P/Q"), "linkQ");
        const std::pair<std::string, bool> spellings[] = {
            {root + "P/", true},      {root + "P//", true},     {root + "P/.", true},
            {root + "X/../P", true},  {root + "/P/", true},     {root + "linkP", true},
            {root + "P/Q", false},    {root + "P/./Q/", false}, {root + "linkP/Q", false},
            {root + "linkQ/", false},
        };
        const std::string places =
            "[Folders]\r\nSEARCH_IN_0=" + root + "P\r\nSEARCH_IN_1=" + root + "R/\r\n";
        for (const auto& [spelling, wholePlace] : spellings)
            for (const bool excluded : {false, true}) {
                const std::string key = excluded ? "EXCLUDED_0=" : "PROTECTED_0=";
                const QByteArray what = QByteArray(excluded ? "excluded " : "protected ") +
                                        QByteArray::fromStdString(spelling);
                TWindowFixture window(
                    places + (excluded ? "[ExcludedFolders]\r\n" : "[ProtectedFolders]\r\n") + key +
                        spelling + "\r\n",
                    true);
                for (int round = 0; round < 2; ++round) {  // the second after a restart
                    TMainWindow& form = window.Form();
                    TPlacesPanel* panel = form.Places();
                    QVERIFY2(panel->Count() == (wholePlace ? 3 : 4), what);
                    const TPlaceRow* shown = panel->Row(wholePlace ? 0 : 1);
                    QVERIFY2(shown->Inner == !wholePlace, what);
                    QVERIFY2((excluded ? shown->Excluded : shown->Protected), what);
                    QVERIFY2(!wholePlace || panel->Row(0)->Caption == root + "P", what);
                    QVERIFY2(wholePlace || shown->Caption == spelling, what);
                    QVERIFY2(panel->Row(wholePlace ? 1 : 2)->Caption == root + "R/", what);
                    QCOMPARE(excluded ? form.ExcludedPlaces() : form.ProtectedPlaces(),
                             std::vector<std::string>{spelling});

                    const std::map<std::string, bool> marked = MarksAfterSelectAll(window);
                    if (QTest::currentTestFailed()) return;
                    const std::string a = root + "P/a", b = root + "P/Q/b", c = root + "R/c";
                    const std::map<std::string, bool> expected =
                        excluded
                            ? (wholePlace ? std::map<std::string, bool>{}
                                          : std::map<std::string, bool>{{a, true}, {c, true}})
                            : std::map<std::string, bool>{{a, !wholePlace}, {b, false}, {c, true}};
                    QVERIFY2(marked == expected, what);
                    window.Reopen();
                    const std::string saved = ReadWholeFile(window.SettingsFile());
                    QVERIFY2(saved.find(key + spelling + "\r\n") != std::string::npos, what);
                }
            }
    }

    // An inner row's menu: it cannot be changed; while it lies in the protected place its
    // protection is the place's; turning its protection (or exclusion) off takes the folder
    // out of the panel and the settings; a place unprotects every spelling of itself, and
    // takes its protection along when it is removed.
    void innerRowsAndPlacesChangeTheirFolders() {
        TTempTree tree;
        const std::string root = tree.Root();
        tree.Write("P/a", "same");
        tree.Write("P/Q/b", "same");
        TWindowFixture window("[Folders]\r\nSEARCH_IN_0=" + root +
                                  "P\r\n[ProtectedFolders]\r\nPROTECTED_0=" + root +
                                  "P/Q/\r\nPROTECTED_1=" + root +
                                  "P//\r\n[ExcludedFolders]\r\n"
                                  "EXCLUDED_0=" +
                                  root + "P/Q\r\n",
                              true);
        TMainWindow& form = window.Form();
        TPlacesPanel* panel = form.Places();
        QCOMPARE(panel->Count(), 3);
        QVERIFY(panel->Row(0)->Protected && !panel->Row(0)->Excluded);
        QVERIFY(panel->Row(1)->Inner && panel->Row(1)->Protected && panel->Row(1)->Excluded);
        QVERIFY(!panel->IsPlace(1) && form.PlaceList().PlaceCount() == 1);
        QAccessibleInterface* inner = QAccessible::queryAccessibleInterface(panel)->child(1);
        QVERIFY(inner->text(QAccessible::Description).contains("not a search place"));

        QAction* protect = window.Find<QAction>("mnuProtectDir");
        form.OnPlaceRowActivated(1);
        QVERIFY(!window.Find<QAction>("mnuChangeDir")->isEnabled());
        QVERIFY(protect->isChecked() && !protect->isEnabled());
        QVERIFY(ShownText(protect).contains(DisplayText(root + "P//")));
        form.PlacesMenu()->hide();

        // The place is protected by another spelling of itself: its menu lifts that one, and
        // the inner row's own protection shows.
        form.OnPlaceRowProtectionRequested(0);
        QCOMPARE(form.ProtectedPlaces(), std::vector<std::string>{root + "P/Q/"});
        QVERIFY(!panel->Row(0)->ShownProtected());
        QVERIFY(panel->Row(1)->Protected && panel->Row(1)->ProtectedBy.empty());
        form.OnPlaceRowActivated(1);
        QVERIFY(protect->isChecked() && protect->isEnabled());
        QCOMPARE(ShownText(protect), PlainPhrase(TPhraseId::ProtectedPlace));
        protect->trigger();
        form.PlacesMenu()->hide();
        QVERIFY(panel->Row(1)->Inner && !panel->Row(1)->Protected);
        QVERIFY(form.ProtectedPlaces().empty());
        form.OnPlaceRowActivated(1);
        window.Find<QAction>("mnuExcludeDir")->trigger();
        form.PlacesMenu()->hide();
        QCOMPARE(panel->Count(), 2);
        QVERIFY(form.ExcludedPlaces().empty());

        form.OnPlaceRowProtectionRequested(0);
        QCOMPARE(form.ProtectedPlaces(), std::vector<std::string>{root + "P"});
        form.OnPlaceRowRemovalRequested(0);
        QVERIFY(form.ProtectedPlaces().empty());
        QCOMPARE(panel->Count(), 1);
    }

    // A place inside a protected folder (one that is no place, and a protected place) has its
    // files protected: its row has the lock, and its menu says which folder protects it, so
    // the item cannot be turned off there; lifting that folder's protection lifts the lock.
    void placeInsideAProtectedFolderShowsItsLock() {
        TTempTree tree;
        const std::string root = tree.Root();
        tree.Write("A/B/f", "same");
        tree.Write("P/S/g", "same");
        tree.Write("R/f", "same");
        tree.Write("R/g", "same");
        TWindowFixture window("[Folders]\r\nSEARCH_IN_0=" + root + "A/B\r\nSEARCH_IN_1=" + root +
                                  "P\r\nSEARCH_IN_2=" + root + "P/S/\r\nSEARCH_IN_3=" + root +
                                  "R\r\n[ProtectedFolders]\r\nPROTECTED_0=" + root +
                                  "A\r\nPROTECTED_1=" + root + "P/\r\n",
                              true);
        TMainWindow& form = window.Form();
        TPlacesPanel* panel = form.Places();
        std::vector<std::string> captions = Captions(panel);
        captions.pop_back();
        QCOMPARE(captions, (std::vector<std::string>{root + "A/B", root + "P", root + "P/S/",
                                                     root + "R", root + "A"}));
        const TPlaceRow* inA = panel->Row(0);
        const TPlaceRow* inP = panel->Row(2);
        QVERIFY(!inA->Protected && inA->ProtectedBy == root + "A" && inA->ShownProtected());
        QVERIFY(!inP->Protected && inP->ProtectedBy == root + "P/" && inP->ShownProtected());
        QVERIFY(panel->Row(1)->Protected && panel->Row(1)->ProtectedBy.empty());
        QVERIFY(!panel->Row(3)->ShownProtected());
        QAccessibleInterface* row = QAccessible::queryAccessibleInterface(panel)->child(0);
        QVERIFY(row->state().checked);
        QVERIFY(row->text(QAccessible::Description).contains(DisplayText(root + "A")));

        QAction* protect = window.Find<QAction>("mnuProtectDir");
        form.OnPlaceRowActivated(2);
        QVERIFY(protect->isChecked() && !protect->isEnabled());
        QCOMPARE(ShownText(protect),
                 "Protected: it lies in the protected folder " + DisplayText(root + "P/"));
        form.PlacesMenu()->hide();
        const std::vector<std::string> protection = form.ProtectedPlaces();
        form.OnPlaceRowProtectionRequested(0);  // nothing of its own to turn off
        QCOMPARE(form.ProtectedPlaces(), protection);

        const std::map<std::string, bool> marked = MarksAfterSelectAll(window);
        if (QTest::currentTestFailed()) return;
        QVERIFY((marked == std::map<std::string, bool>{{root + "A/B/f", false},
                                                       {root + "P/S/g", false},
                                                       {root + "R/f", true},
                                                       {root + "R/g", true}}));

        // The outer folder's own row lifts it: the place inside loses its lock.
        form.OnPlaceRowProtectionRequested(4);
        QVERIFY(!panel->Row(0)->ShownProtected());
        form.OnPlaceRowActivated(0);
        QVERIFY(!protect->isChecked() && protect->isEnabled());
        form.PlacesMenu()->hide();
    }

    // A protected or excluded folder given as a bind mount of a folder inside a place is
    // listed under that place, although the mount's ".." is the folder it is mounted on; one
    // of a folder outside every place stays above the last row. The mounts are made in a
    // child's own mount namespace, the window opened there.
    void boundFolderInsideAPlaceIsListedUnderIt() {
        TTempTree tree;
        const std::string root = tree.Root();
        tree.Write("P/Q/b", "same");
        tree.Write("R/c", "same");
        tree.MakeFolder("O");
        tree.MakeFolder("mnt/bindQ");
        tree.MakeFolder("mnt/bindO");
        const std::string message = InChildProcess([&]() -> std::string {
            if (std::string refused = PrivateMounts(); !refused.empty()) return "SKIP " + refused;
            if (mount(tree.Path("P/Q").c_str(), tree.Path("mnt/bindQ").c_str(), nullptr, MS_BIND,
                      nullptr) != 0 ||
                mount(tree.Path("O").c_str(), tree.Path("mnt/bindO").c_str(), nullptr, MS_BIND,
                      nullptr) != 0)
                return "SKIP bind mount refused";
            TWindowFixture window("[Folders]\r\nSEARCH_IN_0=" + root + "P\r\nSEARCH_IN_1=" + root +
                                      "R\r\n[ProtectedFolders]\r\nPROTECTED_0=" + root +
                                      "mnt/bindQ\r\n[ExcludedFolders]\r\nEXCLUDED_0=" + root +
                                      "mnt/bindO/\r\n",
                                  true);
            TPlacesPanel* panel = window.Form().Places();
            std::vector<std::string> captions = Captions(panel);
            captions.pop_back();
            if (captions != std::vector<std::string>{root + "P", root + "mnt/bindQ", root + "R",
                                                     root + "mnt/bindO/"})
                return "rows in the wrong order";
            if (!panel->Row(1)->Inner || !panel->Row(1)->Protected || !panel->Row(3)->Inner ||
                !panel->Row(3)->Excluded)
                return "rows in the wrong state";
            return "";
        });
        if (message.rfind("SKIP ", 0) == 0) QSKIP(message.c_str());
        QCOMPARE(QString::fromStdString(message), QString());
    }
};

QTEST_MAIN(PlacesTest)
#include "places_test.moc"
