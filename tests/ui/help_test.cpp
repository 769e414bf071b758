// SPDX-License-Identifier: MIT
// The help window, the web-page commands without and with a web site, the about box, and the
// shipped files found beside the program or in ../share/twinfold/.
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>

#include "common/ordinary_user.h"
#include "i18n/phrases.h"
#include "platform/program_folder.h"
#include "ui/common/display_text.h"
#include "ui/desktop/shell_helpers.h"
#include "ui/dialogs/about_box.h"
#include "ui/dialogs/help_window.h"
#include "ui/dialogs/link_label.h"
#include "ui/main_window/main_window_commands.h"
#include "ui/results/results_view.h"
#include "window_helper.h"

using namespace twinfold;
using namespace twinfold::test;

namespace {

// Used as a bare prefix in front of file names, so it has to end with a slash. It stays empty
// until initTestCase fills it.
std::string g_shippedFolder;  // where the build puts the help page and the language files

// A window whose program folder holds the shipped help page.
struct THelpFixture {
    TWindowFixture window;
    // The page is written only after the window exists, which is soon enough because it is looked
    // up when help opens. Language files written this late need a Reopen() before the menu lists
    // them.
    THelpFixture() {
        window.Folder().Write("Twinfold.html", ReadWholeFile(g_shippedFolder + "Twinfold.html"));
    }
    TMainWindow& Form() { return window.Form(); }
    // Can be null until help has been opened once. Scroll() and Shows() use the result unchecked,
    // so a test has to open the help window before calling them.
    THelpWindow* Help() { return window.Form().HelpWindow(); }
    int Scroll() { return Help()->Browser()->verticalScrollBar()->value(); }
    // Whether the section's heading (its last use on the page) is in view.
    bool Shows(const QString& heading) {
        QTextBrowser* browser = Help()->Browser();
        QTextDocument* page = browser->document();
        // The search runs backward from the end of the page, so an earlier use of the same words,
        // such as an entry in the contents list, is not taken for the heading. characterCount()
        // includes the final paragraph separator, hence the minus one for the last valid position.
        const QTextCursor found =
            page->find(heading, page->characterCount() - 1,
                       QTextDocument::FindBackward | QTextDocument::FindCaseSensitively);
        // cursorRect() is in viewport coordinates, so it can be compared with the viewport's
        // rectangle directly. Testing the centre lets a heading cut slightly by the edge still
        // count as shown.
        return !found.isNull() &&
               browser->viewport()->rect().contains(browser->cursorRect(found).center());
    }
};

}  // namespace

// Qt Test runs each private slot as a test, apart from initTestCase, which runs once before them,
// and the slots ending in _data, which supply rows to the test of the same name.
class HelpTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        InitWindowTests();
        // Kept in a variable because shippedFilesAreFoundBesideTheProgramOrInShare later changes
        // the program folder, while the tests after it still need the pages and language files the
        // build supplied.
        g_shippedFolder = ProgramFolder();
    }

    void f1OpensTheHelpPageWhereverTheFocusIs() {
        THelpFixture fixture;
        TMainWindow& form = fixture.Form();
        QApplication::setActiveWindow(&form);
        // Key focus and shortcuts depend on an active window, so the key presses below wait for
        // the activation to take effect.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        for (const char* focus : {"edFileMask", "FResultsView", "cbFolders"}) {
            QWidget* widget = fixture.window.Find<QWidget>(focus);
            widget->setFocus();
            // Closed before each key press, so that a visible window afterwards proves that this
            // press opened it. In the first round there may be no help window yet.
            if (fixture.Help()) fixture.Help()->close();
            QTest::keyClick(widget, Qt::Key_F1);
            QVERIFY2(fixture.Help() && fixture.Help()->isVisible(), focus);
            QApplication::setActiveWindow(&form);
        }
        // Fetched once and kept, so that the check after Help > Contents can compare pointers and
        // show that the window is reused, not created anew.
        THelpWindow* help = fixture.Help();
        QCOMPARE(help->windowTitle(), QString("Twinfold Help"));
        QCOMPARE(help->PagePath(), fixture.window.Folder().Path("Twinfold.html"));
        const QString text = help->Browser()->toPlainText();
        for (const char* topic :
             {"Places for search in", "File masks", "Searching", "Reading the results", "Marking",
              "Saving the list", "Deleting and the trash", "Languages", "Twinfold.ini",
              "files_have_been_deleted.txt", "~/.config/Twinfold/", "$XDG_DATA_HOME/Twinfold/",
              "twinfold-cli [--mask MASK] [--lf] PLACE..."})
            QVERIFY2(text.contains(topic), topic);
        QVERIFY(fixture.window.Dialogs().Messages.empty());

        // Help > Contents shows the same window again, at the top.
        help->Browser()->verticalScrollBar()->setValue(200);
        fixture.window.Find<QAction>("mnuContents")->trigger();
        QCOMPARE(fixture.Help(), help);
        // The scroll position may settle only after further events, so the check polls instead of
        // reading it once.
        QTRY_COMPARE(fixture.Scroll(), 0);
    }

    // The help page is the one of the texts' language, English where there is none; switching
    // the language retitles an open help window, shows the new language's page, and rewrites
    // the status line.
    void helpAndStatusFollowTheLanguage() {
        THelpFixture fixture;
        // Twinfold.ru.html is deliberately absent from this list: the Russian step below relies on
        // that to get the English page under Russian texts.
        for (const char* name : {"Deutsch.lng", "Russian.lng", "Twinfold.de.html"})
            fixture.window.Folder().Write(name, ReadWholeFile(g_shippedFolder + name));
        // Lets the window find the language files just written to its folder; the loop below picks
        // them from the menu.
        fixture.window.Reopen();
        // A search in an empty place ends with a count of 0, which gives a status line that can be
        // compared word for word in each language.
        TTempTree empty;
        // Prepares the answer for the folder dialog, so it has to be set before AddSearchPlace()
        // asks for a folder.
        fixture.window.Dialogs().Folders = {empty.Path()};
        fixture.Form().AddSearchPlace();
        fixture.Form().OnStartOrStopSearch();
        QVERIFY(fixture.window.WaitForSearch());
        fixture.window.Find<QAction>("mnuContents")->trigger();
        THelpWindow* help = fixture.Help();
        QCOMPARE(help->PagePath(), fixture.window.Folder().Path("Twinfold.html"));

        struct Step {
            const char* language;
            const char* page;
            QString title, status, heading;
        };
        // The steps run in this order in one window. German has its own page; Russian follows it
        // and must go back to Twinfold.html, not stay on the German page, while the title and
        // status line turn Russian; English comes last to show that the built-in texts return.
        const Step steps[] = {
            {"Deutsch", "Twinfold.de.html", "Twinfold-Hilfe",
             " Vorgang abgeschlossen. 0 Dateien wurden gefunden!", "Suchorte"},
            {"Русский", "Twinfold.html", "Справка Twinfold",
             " Операция завершена. 0 файлов найдено!", "Places for search in"},
            {"English", "Twinfold.html", "Twinfold Help",
             " Operation completed. 0 files were found!", "Places for search in"},
        };
        for (const Step& step : steps) {
            for (QAction* item : fixture.window.Find<QMenu>("mnuLanguages")->actions())
                if (ShownText(item) == step.language) item->trigger();
            // The pointer was taken before the first switch, so this checks that the same window
            // stayed open through the change of language.
            QVERIFY(help->isVisible());
            QCOMPARE(help->windowTitle(), step.title);
            QCOMPARE(help->PagePath(), fixture.window.Folder().Path(step.page));
            QVERIFY(help->Browser()->toPlainText().contains(step.heading));
            QCOMPARE(fixture.window.StatusText(), step.status);
        }
        // Help > Contents in German opens the German page.
        help->close();
        for (QAction* item : fixture.window.Find<QMenu>("mnuLanguages")->actions())
            if (ShownText(item) == "Deutsch") item->trigger();
        fixture.window.Find<QAction>("mnuContents")->trigger();
        // The language was switched while the window was closed, so this covers choosing the page
        // on opening, where the loop above covered changing it in an open window.
        QCOMPARE(help->PagePath(), fixture.window.Folder().Path("Twinfold.de.html"));
    }

    // Every translated page has the sections the program opens and the contents list links
    // to: the same anchors as the English page.
    void translatedPagesKeepTheSections() {
        // Returns the values of the name attributes in page order, found by plain text search. For
        // name="support" at position 0, the value starts at 6, past the six characters of name=",
        // the closing quote is at 13, and substr(6, 7) gives "support".
        const auto anchors = [](const std::string& page) {
            std::vector<std::string> names;
            for (size_t at = page.find("name=\""); at != std::string::npos;
                 at = page.find("name=\"", at + 1)) {
                const size_t end = page.find('"', at + 6);
                names.push_back(page.substr(at + 6, end - at - 6));
            }
            return names;
        };
        const std::vector<std::string> english =
            anchors(ReadWholeFile(g_shippedFolder + "Twinfold.html"));
        // Without these two checks the comparison below would also pass if no page had any anchor.
        // The names are the sections WebPage() returns for numbers 20 and 24 when there is no web
        // site.
        QVERIFY(std::find(english.begin(), english.end(), "support") != english.end());
        QVERIFY(std::find(english.begin(), english.end(), "contact") != english.end());
        for (const char* page : {"Twinfold.de.html", "Twinfold.ru.html"})
            QCOMPARE(anchors(ReadWholeFile(g_shippedFolder + page)), english);
    }

    // The kind tells the test what to put in place of the page: nothing, a folder, or a named
    // pipe. The last two exist under the right name, so they must be reported as unreadable and
    // not as missing.
    void missingOrUnreadablePageGivesAMessage_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << "missing"
                                 << "The help page was found in none of these places:";
        QTest::newRow("a folder") << "folder"
                                  << "The help page could not be read:";
        QTest::newRow("a pipe") << "fifo"
                                << "The help page could not be read:";
    }

    void missingOrUnreadablePageGivesAMessage() {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        TWindowFixture window;
        const std::string page = window.Folder().Path("Twinfold.html");
        if (kind == "folder") window.Folder().MakeFolder("Twinfold.html");
        // Opening a pipe for reading in the ordinary way waits until something opens it for
        // writing, and nothing here does. A reader that did not guard against that would hang the
        // test instead of failing it.
        if (kind == "fifo") QCOMPARE(mkfifo(page.c_str(), 0644), 0);
        window.Find<QAction>("mnuContents")->trigger();
        QCOMPARE(window.Dialogs().Messages.size(), size_t(1));
        const auto& shown = window.Dialogs().Messages[0];
        // The added line break checks that the first line is exactly this message and that the
        // details start on a line of their own.
        QVERIFY2(shown.Text.startsWith(message + "\n"), qPrintable(shown.Text));
        QVERIFY(shown.Text.contains(DisplayText(page)));
        if (kind == "missing") {
            // The message for a missing page has to name every place that was tried, not just the
            // program folder.
            for (const std::string& folder : ShippedFolders())
                QVERIFY(shown.Text.contains(DisplayText(folder + "Twinfold.html")));
        }
        QCOMPARE(shown.Kind, TMessageKind::Warning);
        // Both outcomes are accepted: no help window was created, or one exists but was not shown.
        QVERIFY(window.Form().HelpWindow() == nullptr || !window.Form().HelpWindow()->isVisible());
    }

    void pageWithoutReadPermissionIsNotRead() {
        TTempTree folder;
        const std::string page = folder.Write("Twinfold.html", "<p>private</p>");
        chmod(page.c_str(), 0600);
        // Permission bits do not hold back root, so a direct read would succeed when the tests run
        // as root. The function given to AsOrdinaryUser returns an empty string for the expected
        // EACCES and otherwise a text that says what happened, which becomes the failure message.
        const std::string failure = testing::AsOrdinaryUser([&page]() -> std::string {
            std::string content;
            int error = 0;
            if (ReadRegularFile(page, content, error)) return "read a file it may not read";
            return error == EACCES ? "" : "error " + std::to_string(error);
        });
        QVERIFY2(failure.empty(), failure.c_str());
    }

    void shippedFilesAreFoundBesideTheProgramOrInShare() {
        TWindowFixture window;
        TTempTree installed;
        installed.MakeFolder("bin");
        installed.Write("share/twinfold/Twinfold.html", "<h1>Installed help</h1>");
        installed.Write("share/twinfold/Deutsch.lng", "50=Maske:\r\n");
        installed.Write("bin/Deutsch.lng", "50=Beside:\r\n");
        installed.Write("share/twinfold/Russian.lng", "50=Маска:\r\n");
        // Has to come before Reopen(), so that the reopened window looks for its files in this
        // tree. The trailing slash is part of the path, as file names are appended to it directly.
        SetProgramFolderForTesting(installed.Path("bin/"));
        // The order is the order of preference: the program's own folder first, then the share
        // folder next to it.
        QCOMPARE(ShippedFolders(), (std::vector<std::string>{installed.Path("bin/"),
                                                             installed.Path("share/twinfold/")}));
        window.Reopen();

        window.Find<QAction>("mnuContents")->trigger();
        QVERIFY(window.Form().HelpWindow()->isVisible());
        // The page exists only under share, so finding it there shows that the second folder is
        // used when the first has no such file.
        QCOMPARE(window.Form().HelpWindow()->PagePath(),
                 installed.Path("share/twinfold/Twinfold.html"));
        // A language file beside the program hides the one of the same name in share.
        QStringList items;
        for (QAction* item : window.Find<QMenu>("mnuLanguages")->actions()) {
            items << ShownText(item);
            if (ShownText(item) == "Russian.lng") item->trigger();
        }
        // Three entries for three language files plus the built-in English: the two files named
        // Deutsch.lng share one entry. These small files are listed by file name, unlike the
        // shipped German file, which the other tests find as "Deutsch".
        QCOMPARE(items, (QStringList{"English", "Deutsch.lng", "Russian.lng"}));
        QCOMPARE(window.Form().LanguageFile(), installed.Path("share/twinfold/Russian.lng"));
        // The label takes its text from phrase 50, the one line in the file written above, so this
        // proves that the file was loaded and not just chosen.
        QCOMPARE(window.Find<QLabel>("lblFileMask")->text(), QString("Маска:"));
        for (QAction* item : window.Find<QMenu>("mnuLanguages")->actions())
            if (ShownText(item) == "Deutsch.lng") item->trigger();
        QCOMPARE(window.Form().LanguageFile(), installed.Path("bin/Deutsch.lng"));

        // The root folder has no parent to hold a share folder, so only the folder itself is
        // returned.
        SetProgramFolderForTesting("/");
        QCOMPARE(ShippedFolders(), std::vector<std::string>{"/"});
        SetProgramFolderForTesting("/usr/bin/");
        // The last part of the path is replaced: /usr/bin/ goes up to /usr/, which gives
        // /usr/share/twinfold/. The test expects this entry without creating the folder.
        QCOMPARE(ShippedFolders(), (std::vector<std::string>{"/usr/bin/", "/usr/share/twinfold/"}));
    }

    void webPagesWithoutASiteOpenHelpSections() {
        THelpFixture fixture;
        fixture.window.Find<QAction>("mnuFeedback")->trigger();
        QVERIFY(fixture.Help()->isVisible());
        // Both conditions are polled together, since the page may scroll only after the window is
        // shown. A position above 0 rules out a page short enough to show the section without
        // moving.
        QTRY_VERIFY(fixture.Scroll() > 0 && fixture.Shows("Feedback and support"));
        QVERIFY(!fixture.Shows("Places for search in"));
        // 24 is the number of the contact page, as listed in webPageAddressesWithASite_data.
        fixture.Form().OpenWebPage(24);
        QTRY_VERIFY(fixture.Shows("Contact"));
        fixture.window.Find<QAction>("mnuHomePage")->trigger();
        QTRY_COMPARE(fixture.Scroll(), 0);
        // Closed first, so that an unknown number that opened help would be noticed below.
        fixture.Help()->close();
        // One number below the known range of 20 to 25, the gap inside it, and one just above it.
        for (uint32_t unknown : {0u, 23u, 26u}) fixture.Form().OpenWebPage(unknown);
        QVERIFY(!fixture.Help()->isVisible());
        QVERIFY(fixture.window.Shell()->Calls.empty());
        QVERIFY(fixture.window.Dialogs().Messages.empty());
    }

    // The section column holds the result without a web site. It is empty both for unknown numbers
    // and for known pages with no section of their own, so the known column is needed to tell
    // these apart.
    void webPageAddressesWithASite_data() {
        QTest::addColumn<uint>("number");
        QTest::addColumn<bool>("known");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("section");
        QTest::newRow("support") << 20u << true << "https://example.org/tsupport.html"
                                 << "support";
        QTest::newRow("home") << 21u << true << "https://example.org"
                              << "";
        QTest::newRow("plug-ins") << 22u << true << "https://example.org/plugins.html"
                                  << "";
        QTest::newRow("23") << 23u << false << ""
                            << "";
        QTest::newRow("contact") << 24u << true << "https://example.org/contact.html"
                                 << "contact";
        QTest::newRow("tutorials") << 25u << true << "https://example.org/tutorials/index.html"
                                   << "";
        QTest::newRow("26") << 26u << false << ""
                            << "";
    }

    void webPageAddressesWithASite() {
        QFETCH(uint, number);
        QFETCH(bool, known);
        QFETCH(QString, address);
        QFETCH(QString, section);
        const TWebPage withSite = WebPage(number, "https://example.org");
        QCOMPARE(withSite.Known, known);
        QCOMPARE(withSite.Address, address);
        QVERIFY(withSite.HelpSection.isEmpty());
        const TWebPage withoutSite = WebPage(number, "");
        // Whether a number is known does not depend on the site. Without one, 21 and 23 both have
        // an empty address and section, and this field is the only difference checked here.
        QCOMPARE(withoutSite.Known, known);
        QVERIFY(withoutSite.Address.isEmpty());
        QCOMPARE(withoutSite.HelpSection, section);
    }

    void linksLeavingThePageGoToTheDesktop() {
        THelpFixture fixture;
        fixture.window.Find<QAction>("mnuContents")->trigger();
        QTextBrowser* browser = fixture.Help()->Browser();
        Q_EMIT browser->anchorClicked(QUrl("https://example.org/page"));
        // The shell of the fixture records the calls, so the test can check which address was
        // handed over.
        QCOMPARE(fixture.window.Shell()->Calls.size(), size_t(1));
        QCOMPARE(fixture.window.Shell()->Calls[0].What, std::string("OpenAddress"));
        QCOMPARE(fixture.window.Shell()->Calls[0].Path, std::string("https://example.org/page"));
        // A browser that cannot be started is reported.
        fixture.window.Shell()->OpenAnswer = {TOpenResult::Failed, "no browser", {}};
        Q_EMIT browser->anchorClicked(QUrl("mailto:someone@example.org"));
        QCOMPARE(fixture.window.Dialogs().Messages.size(), size_t(1));
        QCOMPARE(fixture.window.Dialogs().Messages[0].Text,
                 QString("The web page could not be opened:\nmailto:someone@example.org\n"
                         "no browser"));
        // A link inside the page moves within it.
        Q_EMIT browser->anchorClicked(QUrl("#contact"));
        QTRY_VERIFY(fixture.Scroll() > 0);
        // The two calls are the https address and the mailto address, whose failed attempt is
        // recorded as well. The link to #contact must not have added a third.
        QCOMPARE(fixture.window.Shell()->Calls.size(), size_t(2));
    }

    void aboutBoxShowsTheBuildAndOpensItsLinks() {
        THelpFixture fixture;
        TMainWindow& form = fixture.Form();
        // Values are collected while the box is open and checked after it has closed. A failing
        // QVERIFY inside the timer's function would leave only that function, before the click on
        // OK, and the box would stay open. The starting values make the checks fail if the
        // function never runs.
        struct TSeen {
            bool shown = false, modal = false, noCloseButton = false, boxStayedOpen = false;
            QString title, name, version, site, support, contact, ok;
            QSize size, icon;
            QColor rest, hover, afterLeave, afterClick;
            int helpScroll = -1;
        } seen;
        // Queued before the command is triggered, because trigger() does not return while the box
        // is open. The function then runs in the event loop of the open box.
        QTimer::singleShot(0, [&] {
            TAboutBox* box = form.AboutBox();
            seen.shown = box->isVisible();
            // It blocks the main window only, so the help page it opens can be read.
            seen.modal = box->windowModality() == Qt::WindowModal &&
                         QApplication::activeModalWidget() == box;
            seen.noCloseButton = !(box->windowFlags() & Qt::WindowCloseButtonHint);
            seen.title = box->windowTitle();
            seen.size = box->size();
            seen.icon = box->findChild<QLabel*>("BrandIcon")->pixmap().size();
            seen.name = box->findChild<QLabel*>("Label1")->text();
            seen.version = box->findChild<QLabel*>("Label2")->text();
            seen.site = box->findChild<QLabel*>("lblWebSite")->text();
            seen.support = box->SupportLink()->text();
            seen.contact = box->ContactLink()->text();
            seen.ok = box->findChild<QPushButton*>("btnOk")->text();
            TLinkLabel* link = box->SupportLink();
            seen.rest = link->Colour();
            // The pointer's entering and leaving are sent as events, so the result does not depend
            // on where the real pointer is. The order of enter, click and leave matters, as a
            // colour is read after each.
            QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), link->mapToGlobal(QPointF(2, 2)));
            QCoreApplication::sendEvent(link, &enter);
            seen.hover = link->Colour();
            QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(2, 2));
            seen.afterClick = link->Colour();
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(link, &leave);
            seen.afterLeave = link->Colour();
            seen.boxStayedOpen = box->isVisible();
            // If help did not open, helpScroll keeps its -1 and the check at the end fails,
            // instead of a null pointer being used here.
            if (form.HelpWindow() && form.HelpWindow()->isVisible()) {
                // A fixed wait gives the page time to scroll. A QTRY macro would return on failure
                // and skip the click on OK below.
                QTest::qWait(50);
                seen.helpScroll = form.HelpWindow()->Browser()->verticalScrollBar()->value();
            }
            // This click ends the box and lets trigger() return, so every path through the
            // function has to reach it.
            QTest::mouseClick(box->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
        });
        fixture.window.Find<QAction>("mnuAbout")->trigger();  // returns when the box closed
        QVERIFY(seen.shown && seen.modal && seen.noCloseButton);
        QVERIFY(!form.AboutBox()->isVisible());
        QCOMPARE(seen.title, QString("About Twinfold"));
        QCOMPARE(seen.size, QSize(289, 177));
        QCOMPARE(seen.icon, QSize(32, 32));
        QCOMPARE(seen.name, QString("Twinfold"));
        QCOMPARE(seen.version, QString("Version 2.0"));
        // Without a web site the links open parts of the help page, and read so.
        QCOMPARE(seen.site, QString("Twinfold Help"));
        QCOMPARE(seen.support, QString("Help: support"));
        QCOMPARE(seen.contact, QString("Help: contact"));
        QCOMPARE(seen.ok, QString("&OK"));
        // Each link's hint names what it opens.
        const QString page = form.AboutBox()->findChild<QLabel*>("lblWebSite")->toolTip();
        QVERIFY(page.endsWith("Twinfold.html"));
        QCOMPARE(form.AboutBox()->SupportLink()->toolTip(), page + "#support");
        QCOMPARE(form.AboutBox()->ContactLink()->toolTip(), page + "#contact");
        QCOMPARE(seen.rest, QColor(0, 0, 255));
        QCOMPARE(seen.hover, QColor(0, 255, 255));
        // A click does not reset the colour: the link keeps its hover colour until the pointer
        // leaves.
        QCOMPARE(seen.afterClick, QColor(0, 255, 255));
        QCOMPARE(seen.afterLeave, QColor(0, 0, 255));
        // Without a web site the support link opens the help page's support section, and the
        // box stays open until OK.
        QVERIFY(seen.boxStayedOpen);
        QVERIFY(seen.helpScroll > 0);
    }

    // Every command of the menus is told of in the help page of each language, by the words
    // its menu item shows in that language.
    void helpPagesNameEveryCommand() {
        const struct {
            const char* languageFile;  // empty: the built-in English
            const char* page;
        } languages[] = {{"", "Twinfold.html"},
                         {"Deutsch.lng", "Twinfold.de.html"},
                         {"Russian.lng", "Twinfold.ru.html"}};
        // Gaps are gathered over all languages and printed together before the one check that
        // fails, so a single run lists everything that is missing.
        QStringList unmentioned;
        for (const auto& language : languages) {
            TPhraseTable texts(9500, 3000);
            LoadDefaultPhrases(texts);
            if (*language.languageFile)
                QVERIFY(texts.LoadFromFile(g_shippedFolder + language.languageFile));
            QTextDocument page;
            page.setHtml(QString::fromStdString(ReadWholeFile(g_shippedFolder + language.page)));
            // Line breaks and runs of spaces become single spaces, so a caption of several words
            // is still found where the page's text breaks inside it.
            const QString text = page.toPlainText().simplified();
            QStringList missing;
            for (const TCommand& command : MainWindowCommands()) {
                if (command.Hidden) continue;
                QString caption =
                    DisplayText(WithoutAccessMark(texts.GetPhrase(command.Caption))).trimmed();
                // "Save to list..." is told of as "Save to list"; a composed caption by its
                // first words.
                while (caption.endsWith('.') || caption.endsWith(QChar(0x2026))) caption.chop(1);
                // Done after the dots are gone, so a caption ending in ",..." loses the dots one
                // by one and then the comma.
                if (caption.endsWith(',') || caption.endsWith(':')) caption.chop(1);
                // Case is ignored because a command may be mentioned in the middle of a sentence,
                // where its first letter can be small.
                if (!text.contains(caption, Qt::CaseInsensitive))
                    missing << QString("%1 \"%2\"").arg(command.Name, caption);
            }
            if (!missing.isEmpty())
                unmentioned << QString(language.page) + ": " + missing.join(", ");
        }
        // noquote() prints the line as it is; otherwise the quotation marks around the captions
        // would be escaped.
        for (const QString& line : unmentioned) qWarning().noquote() << line;
        QVERIFY(unmentioned.isEmpty());
    }

    void aboutBoxFollowsTheLanguage() {
        THelpFixture fixture;
        fixture.window.Folder().Write("Deutsch.lng",
                                      ReadWholeFile(g_shippedFolder + "Deutsch.lng"));
        fixture.window.Reopen();
        for (QAction* item : fixture.window.Find<QMenu>("mnuLanguages")->actions())
            if (ShownText(item) == "Deutsch") item->trigger();
        // The box can be fetched before it is first shown, and the pointer stays valid for the
        // timer's function below.
        TAboutBox* box = fixture.Form().AboutBox();
        QStringList texts;
        QTimer::singleShot(0, [&] {
            texts << box->windowTitle() << box->SupportLink()->text() << box->ContactLink()->text()
                  << box->findChild<QPushButton*>("btnOk")->text()
                  << box->findChild<QLabel*>("Label2")->text()
                  << box->findChild<QLabel*>("lblWebSite")->text();
            // Closes the box from inside its own event loop; without it the trigger() below would
            // not return.
            box->accept();
        });
        fixture.window.Find<QAction>("mnuAbout")->trigger();
        QCOMPARE(texts, (QStringList{"Über Twinfold", "Hilfe: Support", "Hilfe: Kontakt", "&OK",
                                     "Version 2.0", "Twinfold-Hilfe"}));
    }
};

// Supplies main() with the application object that widgets need. The .moc file has to be included
// here because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(HelpTest)
#include "help_test.moc"
