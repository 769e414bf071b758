// SPDX-License-Identifier: MIT
// Details of the window a user reads: Qt's own texts in the chosen language, keypad
// short-cuts as keys, folders elided in the middle with the whole text as a tooltip, a date
// column as wide as its caption, the group caption off the window's edge, and the folder the
// picker opens at.
#include <sys/stat.h>

#include <QGroupBox>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleOptionGroupBox>
#include <QStyleOptionMenuItem>
#include <QStyleOptionViewItem>
#include <QTest>
#include <memory>

#include "common/ordinary_user.h"
#include "platform/program_folder.h"
#include "ui/desktop/qt_translations.h"
#include "ui/desktop/shell_helpers.h"
#include "ui/results/result_columns.h"
#include "ui/results/results_view.h"
#include "window_helper.h"

using namespace twinfold;
using namespace twinfold::test;

namespace {

// Checks small visible details of the main window, mostly by building a real window with
// TWindowFixture, changing its language or contents, and reading back texts, widths and painted
// options. initTestCase has to run before the other slots: it prepares the event loop and keeps
// the build's program folder here, before a fixture puts a temporary folder in its place. The
// window tests then share no fixture, only process-wide state such as the current language.
// TRecordingStyle sits between a widget and its painting, so a test can see what is really drawn.
std::string g_shippedFolder;  // where the build puts the shipped language files

// The caption of the Yes button of a question, as Qt gives it in the current language.
QString YesButtonText() {
    // The box is never shown: adding the standard buttons already gives them their texts. A new
    // box on each call makes sure the text belongs to the language set now.
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    return box.button(QMessageBox::Yes)->text();
}

// Records what menus and item views draw.
class TRecordingStyle : public QProxyStyle {
public:
    // Values copied out of the style option, which is only valid during the draw call.
    struct TCell {
        QString text;
        Qt::TextElideMode elide;
        int column;
    };
    // Mutable because drawControl is const in QStyle.
    mutable QStringList MenuItems;
    mutable std::vector<TCell> Cells;

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        // The cast only tells the option's type, and other elements, such as the empty area of a
        // menu, use the same type. Checking the element as well keeps them out of the list.
        if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
            item && element == CE_MenuItem)
            MenuItems << item->text;
        if (const auto* cell = qstyleoption_cast<const QStyleOptionViewItem*>(option);
            cell && element == CE_ItemViewItem)
            Cells.push_back({cell->text, cell->textElideMode, cell->index.column()});
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

}  // namespace

// Qt Test runs the private slots one by one in the order they are declared, with initTestCase
// first.
class WindowDetailsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        InitWindowTests();
        g_shippedFolder = ProgramFolder();
    }

    void languageFilesNameTheirLanguage() {
        const struct {
            const char* path;
            QLocale::Language language;
        } cases[] = {
            {"/opt/twinfold/Deutsch.lng", QLocale::German},
            {"German.LNG", QLocale::German},
            {"Russian.lng", QLocale::Russian},
            {"Русский.lng", QLocale::Russian},
            {"fr.lng", QLocale::French},
            {"English.lng", QLocale::English},
            {"Mine.lng", QLocale::C},
            {"old.lng", QLocale::C},
        };
        // The cases cover a full path, an upper-case extension, a language's English and own name,
        // and a bare code. A name that tells no language gives the C locale, even one as short as
        // old.lng.
        for (const auto& c : cases) QCOMPARE(LocaleOfLanguageFile(c.path).language(), c.language);
        // Language alone would not tell Brazilian from European Portuguese, so the territory has
        // to survive too.
        QCOMPARE(LocaleOfLanguageFile("pt_BR.lng").territory(), QLocale::Brazil);
    }

    // Qt's own buttons follow the language menu, and the remembered language at start.
    void qtTextsFollowTheLanguage() {
        TWindowFixture window;
        // The fixture has already created its window over a folder without these files, so they
        // are copied first and the window is then reopened to offer them.
        for (const char* name : {"Deutsch.lng", "Russian.lng"})
            window.Folder().Write(name, ReadWholeFile(g_shippedFolder + name));
        window.Reopen();
        QCOMPARE(YesButtonText(), QString("&Yes"));
        LanguageItem(window, "Deutsch")->trigger();
        QCOMPARE(YesButtonText(), QString("&Ja"));
        LanguageItem(window, "Русский")->trigger();
        QCOMPARE(YesButtonText(), QString("&Да"));
        // Create puts the phrase table back to English, so Russian after this call shows that the
        // choice was remembered and applied again at start.
        window.Reopen();
        QCOMPARE(YesButtonText(), QString("&Да"));
        LanguageItem(window, "English")->trigger();
        QCOMPARE(YesButtonText(), QString("&Yes"));
    }

    void keypadShortcutsReadAsKeys() {
        // Declared before the window so that it is destroyed after it. A failing QVERIFY returns
        // at once and skips setStyle(nullptr), and a widget does not own the style it is given.
        TRecordingStyle style;
        TWindowFixture window;
        QMenu* mark = window.Find<QMenu>("mnuMark");
        mark->setStyle(&style);
        // Paints the menu into a pixmap without popping it up, which is enough to fill MenuItems.
        // In each text a tab parts the caption from the short-cut.
        mark->grab();
        QVERIFY2(style.MenuItems.contains("Select &all files\tCtrl+A"),
                 qPrintable(style.MenuItems.join('|')));
        QVERIFY(style.MenuItems.contains("&Unselect all files\tCtrl+Num -"));
        QVERIFY(style.MenuItems.contains("&Invert selection\tNum *"));
        mark->setStyle(nullptr);
    }

    // Two copies differ at the end of their folders: the folder keeps its ends, and every
    // cell tells its whole text.
    void cutTextsKeepWhatTellsCopiesApart() {
        TRecordingStyle style;
        TWindowFixture window;
        TResultsView* view = window.Form().ResultsView();
        // With 300 letters in the middle, the part that tells copies apart, copy-2, stands at the
        // far end, where eliding on the right would hide it.
        const std::string folder = "/home/user/" + std::string(300, 'x') + "/copy-2/";
        TResultRow item;
        item.Name = std::string(200, 'n') + ".txt";
        item.DateText = "2026-12-20 23:25";
        item.SizeText = "3";
        item.Identity.Size = 3;
        item.CrcText = "352441C2";
        item.Folder = folder;
        item.Group = 1;
        view->Items().SetItems({item, item});
        for (int column = 0; column < kResultColumnCount; ++column) {
            const QModelIndex cell = view->model()->index(0, column);
            QCOMPARE(cell.data(Qt::ToolTipRole), cell.data(Qt::DisplayRole));
        }
        // The loop above would also pass if tooltip and cell were shortened alike, so the folder
        // is compared with the original string.
        QCOMPARE(view->model()->index(0, 4).data(Qt::ToolTipRole).toString(),
                 QString::fromStdString(folder));
        view->setStyle(&style);
        view->grab();
        view->setStyle(nullptr);
        // Without a recorded cell the loop below would pass without checking anything.
        QVERIFY(!style.Cells.empty());
        for (const auto& cell : style.Cells)
            QCOMPARE(cell.elide, cell.column == 4 ? Qt::ElideMiddle : Qt::ElideRight);
    }

    void dateColumnFitsItsCaption() {
        TWindowFixture window;
        window.Folder().Write("Long.lng", "88=Datum und Uhrzeit der allerletzten Änderung\r\n");
        window.Reopen();
        TResultsView* view = window.Form().ResultsView();
        // The width must reach both the floor of 140 pixels and what the header asks for to show
        // the caption whole.
        auto fits = [view] {
            return view->columnWidth(1) >= 140 &&
                   view->columnWidth(1) >= view->header()->sectionSizeHint(1);
        };
        QVERIFY(fits());
        const int english = view->columnWidth(1);
        LanguageItem(window, "Long.lng")->trigger();
        QVERIFY(fits());
        // A column that was simply wide enough from the start would pass fits() twice; strict
        // growth shows that the width follows the caption. Back in English it must shrink to
        // exactly the first width.
        QVERIFY(view->columnWidth(1) > english);
        LanguageItem(window, "English")->trigger();
        QCOMPARE(view->columnWidth(1), english);
    }

    void groupCaptionKeepsOffTheWindowsEdge() {
        TWindowFixture window;
        auto* box = window.Find<QGroupBox>("gbFiles");
        // QGroupBox keeps its own initStyleOption protected, so the option is filled by hand from
        // the box's title and alignment.
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.textAlignment = box->alignment();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        option.lineWidth = 1;
        const QRect label = box->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                         QStyle::SC_GroupBoxLabel, box);
        // The label's rectangle is in the box's coordinates; mapTo turns it into the window's,
        // where at least 4 pixels must stay free on the left. On failure the message gives the
        // actual distance.
        QVERIFY2(box->mapTo(&window.Form(), label.topLeft()).x() >= 4,
                 qPrintable(QString::number(box->mapTo(&window.Form(), label.topLeft()).x())));
    }

    // nobody's home folder, /nonexistent, does not exist.
    void folderPickerOpensAtAnExistingFolder() {
        // The lambda returns a message instead of using QCOMPARE, which needs a function returning
        // void. An empty message means success.
        const std::string message = testing::AsOrdinaryUser([] {
            const std::string folder = GetDefaultDrive();
            struct stat info {};
            // The order matters: back() needs a non-empty string, and st_mode means something only
            // after stat has succeeded.
            if (folder.empty() || folder.back() != '/' || stat(folder.c_str(), &info) != 0 ||
                !S_ISDIR(info.st_mode))
                return "not an existing folder: " + folder;
            return std::string();
        });
        QCOMPARE(message, std::string());
    }
};

// Supplies main() with a QApplication. The moc file is included below because the Q_OBJECT class
// is defined in this source file.
QTEST_MAIN(WindowDetailsTest)
#include "window_details_test.moc"
