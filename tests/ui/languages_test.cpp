// SPDX-License-Identifier: MIT
// The Languages menu: the language files beside the program, switching every text at once,
// and the language remembered between runs.
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "i18n/translator.h"
#include "platform/program_folder.h"
#include "ui/dialogs/report_window.h"
#include "ui/places/places_panel.h"
#include "ui/results/results_view.h"
#include "window_helper.h"

using namespace twinfold;
using namespace twinfold::test;

namespace {

std::string g_shippedFolder;  // where the build puts the shipped language files

QStringList LanguageItems(TWindowFixture& window) {
    QStringList items;
    for (QAction* item : window.Find<QMenu>("mnuLanguages")->actions()) items << ShownText(item);
    return items;
}

struct TTexts {
    QString label, button, group, commandRow, column1, markMenu, languagesMenu;
    bool operator==(const TTexts&) const = default;
};

// Looks the widgets up at each call instead of keeping pointers, so it can be used again after
// Reopen.
TTexts Texts(TWindowFixture& window) {
    // Filled by position: the order must be that of the members in TTexts and of kEnglish. The
    // members are all QString, so a swapped pair would still compile.
    return {window.Find<QLabel>("lblFileMask")->text(),
            window.Find<QPushButton>("btnStartSearch")->text(),
            window.Find<QGroupBox>("gbFiles")->title(),
            QString::fromStdString(window.Form().Places()->Last()->Caption),
            window.Form().ResultsView()->model()->headerData(1, Qt::Horizontal).toString(),
            window.Find<QMenu>("mnuMark")->title(),
            window.Find<QMenu>("mnuLanguages")->title()};
}

// Shown until a language is chosen and again after choosing English. The "&" signs are part of
// what text() and title() return.
const TTexts kEnglish{"File Mask:",
                      "&Start search",
                      "Files with the same content",
                      "Add a place to search...",
                      "Date of last modification",
                      "&Mark",
                      "&Languages"};

}  // namespace

// Tests that need menu items write language files into the fixture's folder and call Reopen before
// they look at the menu. A file holds lines of the form number=text; used here are 50 for the mask
// label, 52 for the command row, 53 for the group box, 87 for the first column and 410 for the
// language's own name.
class LanguagesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        InitWindowTests();
        g_shippedFolder = ProgramFolder();
    }

    // Choosing a file replaces only the texts it has numbers for; the others stay as the file
    // before left them, and choosing English puts the built-in ones back.
    void filesAreLaidOverEachOtherUntilEnglish() {
        TWindowFixture window;
        window.Folder().Write("B.lng", "50=Bee-Maske:\r\n");
        // "&nbsp;" in a file stands for a space, which keeps the blank at the end of a text:
        // "A-neu&nbsp;" is shown as "A-neu ".
        window.Folder().Write("A.lng", "50=A-Maske:\r\n53=A-Gruppe\r\n52=A-neu&nbsp;\r\n");
        window.Folder().MakeFolder("old.lng");
        window.Folder().Write("notes.txt", "50=no\r\n");
        window.Dialogs().Folders = {"/srv/a/"};
        window.Form().AddSearchPlace();
        window.Reopen();
        QCOMPARE(LanguageItems(window), (QStringList{"English", "A.lng", "B.lng", "old.lng"}));
        QCOMPARE(Texts(window), kEnglish);

        LanguageItem(window, "A.lng")->trigger();
        QCOMPARE(window.Find<QLabel>("lblFileMask")->text(), QString("A-Maske:"));
        QCOMPARE(window.Find<QGroupBox>("gbFiles")->title(), QString("A-Gruppe"));
        QCOMPARE(window.Form().Places()->Last()->Caption, std::string("A-neu "));
        QCOMPARE(window.Form().Places()->Row(0)->Caption, std::string("/srv/a/"));
        QCOMPARE(window.Form().LanguageFile(), window.Folder().Path() + "A.lng");

        LanguageItem(window, "B.lng")->trigger();
        QCOMPARE(window.Find<QLabel>("lblFileMask")->text(), QString("Bee-Maske:"));
        QCOMPARE(window.Find<QGroupBox>("gbFiles")->title(), QString("A-Gruppe"));
        QCOMPARE(LanguageItems(window), (QStringList{"English", "A.lng", "B.lng", "old.lng"}));

        // A folder named like a language file changes nothing but is remembered.
        LanguageItem(window, "old.lng")->trigger();
        QCOMPARE(window.Find<QLabel>("lblFileMask")->text(), QString("Bee-Maske:"));
        QCOMPARE(window.Form().LanguageFile(), window.Folder().Path() + "old.lng");

        LanguageItem(window, "English")->trigger();
        QCOMPARE(Texts(window), kEnglish);
        QVERIFY(window.Form().LanguageFile().empty());

        // The chosen language comes back at the next start.
        LanguageItem(window, "A.lng")->trigger();
        window.Reopen();
        QCOMPARE(window.Find<QLabel>("lblFileMask")->text(), QString("A-Maske:"));
    }

    // A file that names its language shows that name, in the order of the names shown.
    void languagesShowTheirOwnNames() {
        TWindowFixture window;
        window.Folder().Write("a.lng", "410=Zulu\r\n50=Z:\r\n");
        // The blank in front is dropped from the name in the menu.
        window.Folder().Write("b.lng", "410=&nbsp;Bravo & Co\r\n");
        // A name that is only a blank counts as none, so the item falls back to the file name.
        window.Folder().Write("C.lng", "410=&nbsp;\r\n");
        window.Reopen();
        // Sorted by file name, Zulu would come first, as it is the name in a.lng. English keeps
        // the top place and is not sorted in: by its name it would stand after C.lng.
        QCOMPARE(LanguageItems(window), (QStringList{"English", "Bravo & Co", "C.lng", "Zulu"}));
        LanguageItem(window, "Zulu")->trigger();
        QCOMPARE(window.Find<QLabel>("lblFileMask")->text(), QString("Z:"));
        QCOMPARE(window.Form().LanguageFile(), window.Folder().Path() + "a.lng");
    }

    // Counts take the language's plural forms, and the status line and the open windows
    // change with the language at once.
    void countsAndOpenWindowsFollowTheLanguage() {
        TWindowFixture window;
        window.Folder().Write("Russian.lng", ReadWholeFile(g_shippedFolder + "Russian.lng"));
        window.Folder().Write("Deutsch.lng", ReadWholeFile(g_shippedFolder + "Deutsch.lng"));
        window.Reopen();
        TTempTree files;
        window.Dialogs().Folders = {files.Path()};
        window.Form().AddSearchPlace();
        window.Find<QLineEdit>("edFileMask")->setText("*.*");
        // Russian picks the form by the number: 2 takes "файла", 5 takes "файлов", and 21 the
        // singular "файл", because it ends in 1 but not in 11. The counts must rise from row to
        // row, as files are only added: 2, then 3 more, then 16 more.
        const struct {
            int files;
            const char* russian;
            const char* german;
            const char* english;
        } cases[] = {
            {2, " 2 файла найдено!", " 2 Dateien wurden gefunden!", " 2 files were found!"},
            {5, " 5 файлов найдено!", " 5 Dateien wurden gefunden!", " 5 files were found!"},
            {21, " 21 файл найден!", " 21 Dateien wurden gefunden!", " 21 files were found!"}};
        int written = 0;
        for (const auto& c : cases) {
            // Copies of one text: one group of them all.
            while (written < c.files) {
                files.Write("f" + std::to_string(written) + ".txt", "same");
                ++written;
            }
            window.Find<QAction>("mnuStartSearch")->trigger();
            QVERIFY(window.WaitForSearch());
            QCOMPARE(window.Form().ResultsView()->Items().Count(), c.files);
            LanguageItem(window, "Русский")->trigger();
            QVERIFY2(window.StatusText().contains(c.russian), qPrintable(window.StatusText()));
            LanguageItem(window, "Deutsch")->trigger();
            QVERIFY2(window.StatusText().contains(c.german), qPrintable(window.StatusText()));
            LanguageItem(window, "English")->trigger();
            QVERIFY2(window.StatusText().contains(c.english), qPrintable(window.StatusText()));
        }

        // The marked count too, in the genitive after "из".
        window.Find<QAction>("mnuSelectAll")->trigger();
        LanguageItem(window, "Русский")->trigger();
        // After "из" the 21 still takes a singular, but "файла", where the plain count above had
        // "файл".
        QVERIFY2(window.StatusText().startsWith(" Отмечено 21 из 21 файла, "),
                 qPrintable(window.StatusText()));
        LanguageItem(window, "English")->trigger();
        QVERIFY2(window.StatusText().startsWith(" 21 of 21 files marked, "),
                 qPrintable(window.StatusText()));

        // An open report window takes the new texts too.
        window.Form().ReportWindow()->ShowReport(TPhraseId::SkippedFoldersHeading, {"/x/"});
        // Read from the window rather than written out here, so the checks hold for any wording:
        // German must differ from it and English must bring it back.
        const QString english = window.Form().ReportWindow()->Heading();
        LanguageItem(window, "Deutsch")->trigger();
        QVERIFY(window.Form().ReportWindow()->Heading() != english);
        QCOMPARE(window.Form().ReportWindow()->windowTitle(),
                 QString::fromStdString(Translator.GetPhrase(TPhraseId::InformationTitle)));
        LanguageItem(window, "English")->trigger();
        QCOMPARE(window.Form().ReportWindow()->Heading(), english);
    }

    // A file that is gone or holds no usable line changes no text; the path of the one that is
    // gone is remembered all the same.
    void vanishedOrDamagedFilesLeaveTheTexts() {
        TWindowFixture window;
        window.Folder().Write("Gone.lng", "50=Weg:\r\n");
        // There is a zero byte inside, and the second line has a number too big for 64 bits.
        const char junk[] = "\xff\xfe\0\x01\x02=\r\n99999999999999999999=";
        // The length is passed because a plain char pointer would end the string at the zero byte;
        // the -1 leaves out only the terminator.
        window.Folder().Write("Junk.lng", std::string(junk, sizeof junk - 1));
        // The menu is filled while Gone.lng still exists and the file is removed afterwards, so
        // its item can be chosen with no file behind it.
        window.Reopen();
        ::remove((window.Folder().Path() + "Gone.lng").c_str());
        LanguageItem(window, "Gone.lng")->trigger();
        QCOMPARE(Texts(window), kEnglish);
        QCOMPARE(window.Form().LanguageFile(), window.Folder().Path() + "Gone.lng");
        LanguageItem(window, "Junk.lng")->trigger();
        QCOMPARE(window.Find<QLabel>("lblFileMask")->text(), kEnglish.label);

        // A remembered file that is gone at start: English, and the path is kept.
        LanguageItem(window, "Gone.lng")->trigger();
        window.Reopen();
        QCOMPARE(Texts(window), kEnglish);
        QCOMPARE(window.Form().LanguageFile(), window.Folder().Path() + "Gone.lng");
    }

    void rememberedFileOutsideTheProgramFolderIsLoaded() {
        // Declared before the window, so it is destroyed after it and the file stays in place
        // while the window lives.
        TTempTree elsewhere;
        const std::string file = elsewhere.Write("Mine.lng", "87=Nom\r\n");
        TWindowFixture window("[Parameters]\r\nDefaultLanguage=" + file + "\r\n", true);
        QCOMPARE(window.Form().ResultsView()->model()->headerData(0, Qt::Horizontal).toString(),
                 QString("Nom"));
        // The menu lists the files of the program folder, so the language in use has no item here.
        QCOMPARE(LanguageItems(window), QStringList{"English"});
    }

    void shippedLanguagesSwitchEveryText() {
        TWindowFixture window;
        for (const char* name : {"Deutsch.lng", "Russian.lng"})
            window.Folder().Write(name, ReadWholeFile(g_shippedFolder + name));
        window.Reopen();
        QCOMPARE(LanguageItems(window), (QStringList{"English", "Deutsch", "Русский"}));
        // Each language is compared with the one before it, not with English. As files are laid
        // over each other, a line missing from the Russian file would leave the German text
        // standing, and the comparison would catch it.
        TTexts previous = kEnglish;
        for (const char* name : {"Deutsch", "Русский"}) {
            LanguageItem(window, name)->trigger();
            TTexts texts = Texts(window);
            QVERIFY(texts.label != previous.label && !texts.label.isEmpty());
            QVERIFY(texts.group != previous.group && !texts.group.isEmpty());
            QVERIFY(texts.commandRow != previous.commandRow);
            QVERIFY(texts.column1 != previous.column1);
            QVERIFY(texts.markMenu != previous.markMenu);
            QVERIFY(texts.languagesMenu != previous.languagesMenu);
            previous = texts;
        }
        LanguageItem(window, "English")->trigger();
        QCOMPARE(Texts(window), kEnglish);
    }
};

QTEST_MAIN(LanguagesTest)
#include "languages_test.moc"
