// SPDX-License-Identifier: MIT
// The window by keyboard alone: an access letter for every menu and menu item in each shipped
// language, Alt with a letter and F10 opening the menus, and the results list's Delete keys.
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <set>

#include "platform/program_folder.h"
#include "ui/dialogs/about_box.h"
#include "ui/places/places_panel.h"
#include "ui/results/file_menu.h"
#include "ui/results/results_view.h"
#include "window_helper.h"

using namespace twinfold;
using namespace twinfold::test;

namespace {

std::string g_shippedFolder;  // where the build puts the shipped language files

// The letter after the text's one access mark, or a null character when it has none or more
// than one.
QChar AccessLetter(const QString& text) {
    QChar letter;
    int marks = 0;
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        ++marks;
        letter = text[i + 1];
    }
    return marks == 1 && letter.isLetter() ? letter.toLower() : QChar();
}

// "" when every visible item has a letter of its own; else what is wrong.
QString CheckLetters(const QString& menu, const QList<QAction*>& items) {
    std::set<char16_t> seen;
    for (const QAction* item : items) {
        if (item->isSeparator() || !item->isVisible()) continue;
        const QChar letter = AccessLetter(item->text());
        if (letter.isNull()) return menu + ": no single access letter in " + item->text();
        if (!seen.insert(letter.unicode()).second)
            return menu + ": letter " + letter + " twice, at " + item->text();
    }
    return {};
}

QMenu* OpenMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }

void SwitchTo(TWindowFixture& window, const QString& language) {
    for (QAction* item : window.Find<QMenu>("mnuLanguages")->actions())
        if (ShownText(item) == language) item->trigger();
}

}  // namespace

class KeyboardTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        InitWindowTests();
        g_shippedFolder = ProgramFolder();
    }

    void everyMenuItemHasALetterOfItsOwn_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "English";
        QTest::newRow("Deutsch") << "Deutsch.lng";
        QTest::newRow("Russian") << "Russian.lng";
    }

    // The letters of each menu differ; the menu bar's titles open their menus with Alt, and an
    // item's letter in an open menu runs it.
    void everyMenuItemHasALetterOfItsOwn() {
        QFETCH(QString, language);
        TWindowFixture window;
        for (const char* name : {"Deutsch.lng", "Russian.lng"})
            window.Folder().Write(name, ReadWholeFile(g_shippedFolder + name));
        window.Reopen();
        SwitchTo(window, language);
        TMainWindow& form = window.Form();
        QCOMPARE(CheckLetters("menu bar", form.menuBar()->actions()), QString());
        for (QMenu* menu : form.findChildren<QMenu*>())
            QCOMPARE(CheckLetters(menu->objectName(), menu->actions()), QString());
        TFileMenu fileMenu({}, &form);
        QCOMPARE(CheckLetters("file menu", fileMenu.actions()), QString());

        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        for (QAction* title : form.menuBar()->actions()) {
            const QChar letter = AccessLetter(title->text()).toUpper();
            QTest::sendKeyEvent(QTest::Click, &form, Qt::Key(letter.unicode()), letter,
                                Qt::AltModifier);
            QTRY_COMPARE(OpenMenu(), title->menu());
            QTest::keyClick(OpenMenu(), Qt::Key_Escape);
            QTRY_VERIFY(OpenMenu() == nullptr);
        }
        TResultRow row;
        row.Name = "a";
        row.Folder = "/tmp/";
        row.Group = 1;
        form.ResultsView()->Items().SetItems({row, row});
        const QChar mark = AccessLetter(window.Find<QMenu>("mnuMark")->title()).toUpper();
        QTest::sendKeyEvent(QTest::Click, &form, Qt::Key(mark.unicode()), mark, Qt::AltModifier);
        QTRY_COMPARE(OpenMenu(), window.Find<QMenu>("mnuMark"));
        const QChar all = AccessLetter(window.Find<QAction>("mnuSelectAll")->text());
        QTest::sendKeyEvent(QTest::Click, OpenMenu(), Qt::Key(all.toUpper().unicode()), all,
                            Qt::NoModifier);
        QTRY_VERIFY(OpenMenu() == nullptr);
        QVERIFY(form.ResultsView()->Items().Item(1).Checked);
    }

    void f10OpensTheFirstMenu() {
        TWindowFixture window;
        window.Form().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window.Form()));
        window.Form().ResultsView()->setFocus();
        QTest::keyClick(window.Form().ResultsView(), Qt::Key_F10);
        QTRY_COMPARE(OpenMenu(), window.Find<QMenu>("mnuFile"));
        QTest::keyClick(OpenMenu(), Qt::Key_Escape);
    }

    // Delete moves the marked files to the trash and Shift+Delete deletes them, from the results
    // list only: the mask box and the places panel keep their own Delete.
    void deleteKeysWorkInTheResultsList() {
        TWindowFixture window;
        TMainWindow& form = window.Form();
        window.Dialogs().Folders = {"/srv/a/"};
        form.AddSearchPlace();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QSignalSpy trash(window.Find<QAction>("mnuMoveToTrash"), &QAction::triggered);
        QSignalSpy remove(window.Find<QAction>("mnuDeleteFiles"), &QAction::triggered);
        auto* mask = window.Find<QLineEdit>("edFileMask");
        mask->setFocus();
        mask->setCursorPosition(0);
        QTest::keyClick(mask, Qt::Key_Delete);
        QCOMPARE(mask->text(), QString(".*"));
        form.Places()->setFocus();
        form.Places()->SetCurrentIndex(0);
        QTest::keyClick(form.Places(), Qt::Key_Delete);
        QCOMPARE(form.Places()->Count(), 1);
        QCOMPARE(trash.count() + remove.count(), 0);

        form.ResultsView()->setFocus();
        QTest::keyClick(form.ResultsView(), Qt::Key_Delete);
        QCOMPARE(trash.count(), 1);
        QTest::keyClick(form.ResultsView(), Qt::Key_Delete, Qt::ShiftModifier);
        QCOMPARE(remove.count(), 1);
        QCOMPARE(trash.count(), 1);
    }

    // Whichever control opened it, a modal dialog of the window gives the keyboard to the
    // results list when it closes; a dialog inside a dialog, or a window of no dialog, do not.
    void dialogsGiveTheFocusBackToTheResults() {
        TWindowFixture window;
        TMainWindow& form = window.Form();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        auto* mask = window.Find<QLineEdit>("edFileMask");
        QDialog dialog(&form);
        dialog.setModal(true);
        QDialog inner(&dialog);
        inner.setModal(true);
        QDialog elsewhere;
        elsewhere.setModal(true);
        for (QDialog* other : {&inner, &elsewhere}) {
            mask->setFocus();
            other->show();
            other->hide();
            QTest::qWait(20);
            QCOMPARE(form.focusWidget(), mask);
        }
        mask->setFocus();
        QTimer::singleShot(0, &dialog, &QDialog::accept);
        dialog.exec();
        QTRY_COMPARE(form.focusWidget(), form.ResultsView());
        // The about box too.
        form.Places()->setFocus();
        QTimer::singleShot(0, form.AboutBox(), &QDialog::accept);
        window.Find<QAction>("mnuAbout")->trigger();
        QTRY_COMPARE(form.focusWidget(), form.ResultsView());
    }
};

QTEST_MAIN(KeyboardTest)
#include "keyboard_test.moc"
