// SPDX-License-Identifier: MIT
// The file actions on a result through the real desktop shell: opening with the default
// application and with a chosen one (desktop entries of the test that record their arguments,
// in XDG folders of the test), the file's menu, and the file manager's views through a fake
// FileManager1 service on a private session bus (the test runs under dbus-run-session).
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <cstdlib>

#include "ui/common/display_text.h"
#include "ui/desktop/desktop_applications.h"
#include "ui/desktop/freedesktop_shell.h"
#include "ui/desktop/shell_helpers.h"
#include "ui/dialogs/properties_window.h"
#include "ui/results/results_view.h"
#include "window_helper.h"

using namespace twinfold;
using namespace twinfold::test;

namespace {

// Runs the real desktop shell against a desktop made by the test and checks what arrives on the
// other side. main builds that desktop before the application object, because it takes effect
// through environment variables. Started applications are a script that leaves a log, which
// WaitForOpened reads and deletes, so a later log means a later launch. File manager requests
// travel over the session bus to TFakeFileManager, whose service name PublishFileManager takes or
// gives up. ShowRows fills the results list without a search, and the tests that need files keep
// to their own subfolders of one shared tree.
const char kFileManager[] = "org.freedesktop.FileManager1";

// The desktop of the test: a MIME type with a default application and a second one that can
// open it, a type without any, and the folder type opened by the first application. The
// applications write their working folder and arguments (each ended by a zero byte) to the
// file that TWINFOLD_TEST_OPEN_LOG names.
struct TTestDesktop {
    TTempTree root;
    // The log exists only once a started application has finished writing, so its presence is the
    // signal the tests wait for.
    std::string log;

    TTestDesktop() {
        log = root.Path("opened.log");
        // The script writes to a .part file and renames it within the same folder. The rename
        // happens in one step, so a test that sees the log never reads half of it. Zero bytes end
        // the arguments because a path can contain blanks and line breaks but no zero byte.
        const std::string recorder =
            root.Write("record-open.sh",
                       "#!/bin/sh\n"
                       "{ pwd -P; printf '%s\\0' \"$@\"; } > \"$TWINFOLD_TEST_OPEN_LOG.part\"\n"
                       "mv \"$TWINFOLD_TEST_OPEN_LOG.part\" \"$TWINFOLD_TEST_OPEN_LOG\"\n");
        // The Exec lines below name the script itself, so it needs the execute permission.
        chmod(recorder.c_str(), 0755);
        // The types are told apart by the file name's ending alone, so the tests can put whatever
        // content they need into the files.
        root.Write("data/mime/packages/twinfold-test.xml",
                   "<?xml version=\"1.0\"?>\n"
                   "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                   "  <mime-type type=\"application/x-twinfold-test\">\n"
                   "    <comment>Twinfold test file</comment><glob pattern=\"*.twtest\"/>\n"
                   "  </mime-type>\n"
                   "  <mime-type type=\"application/x-twinfold-none\">\n"
                   "    <comment>File nobody opens</comment><glob pattern=\"*.twnone\"/>\n"
                   "  </mime-type>\n"
                   "  <mime-type type=\"application/x-twinfold-own\">\n"
                   "    <comment>File only Twinfold opens</comment><glob pattern=\"*.twown\"/>\n"
                   "  </mime-type>\n"
                   "</mime-info>\n");
        // The MIME library reads the generated tables, not this XML, so the database has to be
        // built before a type is looked up.
        const std::string update = "update-mime-database '" + root.Path("data/mime") + "'";
        if (std::system(update.c_str()) != 0) qFatal("update-mime-database failed");
        root.Write("data/applications/twinfold-test-opener.desktop",
                   "[Desktop Entry]\nType=Application\nName=Twinfold test opener\n"
                   "Exec=" +
                       recorder +
                       " %f\n"
                       "MimeType=application/x-twinfold-test;inode/directory;\n");
        // The extra --other comes before the path, so the log tells which of the two applications
        // was started.
        root.Write("data/applications/twinfold-test-other.desktop",
                   "[Desktop Entry]\nType=Application\nName=Twinfold other opener\n"
                   "Exec=" +
                       recorder +
                       " --other %f\n"
                       "MimeType=application/x-twinfold-test;\n");
        // Twinfold's own entry, set as the folders' default as an older package left it: it is
        // passed over, and where it is the only one, nothing is started.
        root.Write("data/applications/Twinfold.desktop",
                   "[Desktop Entry]\nType=Application\nName=Twinfold\nExec=" + recorder +
                       " --twinfold %F\nMimeType=inode/directory;application/x-twinfold-own;\n");
        // GIO learns which applications open a type from the folder's index, as installed
        // applications leave it.
        const std::string index =
            "update-desktop-database '" + root.Path("data/applications") + "'";
        if (std::system(index.c_str()) != 0) qFatal("update-desktop-database failed");
        // Naming the default keeps the choice between the two openers from depending on the order
        // in the index. GIO finds this list through XDG_CONFIG_HOME, set below.
        root.Write("config/mimeapps.list",
                   "[Default Applications]\n"
                   "application/x-twinfold-test=twinfold-test-opener.desktop\n"
                   "inode/directory=Twinfold.desktop\n"
                   "application/x-twinfold-own=Twinfold.desktop\n");
        // Before anything of GLib reads them: it keeps the folders it found first.
        setenv("XDG_DATA_HOME", root.Path("data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", root.Path("config").c_str(), 1);
        // The system's MIME database, but none of the system's applications: only the test's
        // own can open anything.
        root.MakeFolder("system");
        // Only the mime folder is linked. The script file run.sh can still get its usual type from
        // it, while the system's applications stay out of reach.
        if (symlink("/usr/share/mime", root.Path("system/mime").c_str()) != 0)
            qFatal("no link to the MIME database");
        // If this were unset, the standard system folders would be searched, and installed
        // applications would turn up in the menus.
        setenv("XDG_DATA_DIRS", root.Path("system").c_str(), 1);
        // This folder is never created, so no system-wide list of defaults is found. Leaving the
        // variable unset would bring in /etc/xdg.
        setenv("XDG_CONFIG_DIRS", root.Path("no-system-config").c_str(), 1);
        // GIO also consults default lists named after the current desktop, so the session running
        // the test must not name one.
        unsetenv("XDG_CURRENT_DESKTOP");
        // Started applications inherit the environment, which is how the script learns where to
        // write.
        setenv("TWINFOLD_TEST_OPEN_LOG", log.c_str(), 1);
    }
};

// Points to the object in main and is set before the tests run. The desktop has to outlive every
// use of the log.
TTestDesktop* g_desktop = nullptr;

// The working folder and the arguments the last started application received.
struct TOpened {
    // As pwd prints it, without a closing slash and with symbolic links resolved.
    std::string folder;
    std::vector<std::string> arguments;
};

// Waits up to ten seconds with the event loop running, then takes the log apart. On a timeout it
// returns false and leaves opened as it was. The log is deleted after reading, otherwise the next
// wait would succeed at once on the old launch.
bool WaitForOpened(TOpened& opened) {
    if (!QTest::qWaitFor([] { return access(g_desktop->log.c_str(), F_OK) == 0; }, 10000))
        return false;
    const std::string text = ReadWholeFile(g_desktop->log);
    ::unlink(g_desktop->log.c_str());
    // The first line break ends the folder, and later ones belong to the arguments. This holds as
    // long as the test's folders have no line break in their names.
    const size_t line = text.find('\n');
    opened.folder = text.substr(0, line);
    opened.arguments.clear();
    // For "/t", a line break, "--other", zero, "/t/a", zero, this gives the folder /t and the
    // arguments --other and /t/a. After the last zero, at equals the size and the loop ends.
    for (size_t at = line + 1; at < text.size();) {
        const size_t end = text.find('\0', at);
        opened.arguments.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return true;
}

// What a fake file manager on the bus was asked.
class TFakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    struct Call {
        QString Method;
        QStringList Uris;
    };
    // Calls in order of arrival. PublishFileManager empties the list, so a test counts from zero.
    std::vector<Call> Calls;

public Q_SLOTS:
    // The bus signature comes from the parameter types, a list of strings and a string. The second
    // one is unused here but must stay, or calls with two arguments would find no matching method.
    void ShowItems(const QStringList& uris, const QString&) {
        Calls.push_back({"ShowItems", uris});
    }
    void ShowItemProperties(const QStringList& uris, const QString&) {
        Calls.push_back({"ShowItemProperties", uris});
    }
    // Recorded as well, so that a request through this method would show up in the counts and the
    // order the test compares.
    void ShowFolders(const QStringList& uris, const QString&) {
        Calls.push_back({"ShowFolders", uris});
    }
};

// Handed to the fixture as a factory, so the window works with the real shell instead of the
// fixture's recording one.
std::unique_ptr<TDesktopShell> RealShell() { return std::make_unique<TFreedesktopShell>(); }

// The folder keeps its closing slash, so "/a/b.twtest" splits into "/a/" and "b.twtest", and both
// joined give the path again. Without a slash, rfind returns npos, adding 1 wraps to 0, and the
// folder is empty.
std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }
std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Puts one row per path into the results list, one group, and selects the first.
void ShowRows(TMainWindow& form, const std::vector<std::string>& paths) {
    // The texts are fixed and not read from disk, so a row can also stand for a file that has been
    // deleted.
    std::vector<TResultRow> items;
    for (const std::string& path : paths) {
        TResultRow item;
        item.Name = NameOf(path);
        item.DateText = "2010-03-12 14:05";
        item.SizeText = "5";
        item.CrcText = "00000000";
        item.Folder = FolderOf(path);
        item.Group = 1;
        items.push_back(item);
    }
    form.ResultsView()->Items().SetItems(items);
    form.ResultsView()->SetItemIndex(0);
}

// Runs open, then check on the file's menu once it is open, and closes the menu with the
// chosen action (or Escape when none). False when no menu opened within a second.
bool WhenMenuOpens(const std::function<void()>& open,
                   const std::function<QAction*(QMenu&)>& check) {
    // An open menu may run its own event loop inside open, which then returns only after the menu
    // is closed. The check therefore runs from a timer that is started beforehand.
    bool opened = false;
    QTimer poll;
    poll.setInterval(20);
    int rounds = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) {
            // Fifty rounds of 20 ms make the second after which the search for a menu ends.
            if (++rounds > 50) poll.stop();
            return;
        }
        // Stopped before the check, because a chosen action may run the event loop again and
        // another tick would call the check twice.
        poll.stop();
        opened = true;
        QAction* chosen = check(*menu);
        if (chosen != nullptr) {
            // Triggering an action from code does not close its menu, unlike a click, so the menu
            // is closed explicitly.
            chosen->trigger();
            menu->close();
        } else {
            QTest::keyClick(menu, Qt::Key_Escape);
        }
    });
    poll.start();
    open();
    // The timer also stops when it gives up, so opened is needed to tell the two endings apart.
    // The limit of 2000 ms lies above that one second.
    return QTest::qWaitFor([&] { return !poll.isActive(); }, 2000) && opened;
}

// The same for a press on the list's first row with the given buttons held.
bool WithFileMenu(TResultsView* view, Qt::MouseButtons held,
                  const std::function<QAction*(QMenu&)>& check) {
    return WhenMenuOpens(
        [&] {
            // With an empty list the index is invalid and the rectangle empty. The press is sent
            // all the same, and the view has to cope with it.
            const QPoint row = view->visualRect(view->model()->index(0, 0)).center();
            view->ListMouseDown(held, row.x(), row.y());
        },
        check);
}

// The search goes into submenus too, which is how an entry under "Open with" is found. An unknown
// name gives null, which WhenMenuOpens answers with Escape, so the mistake shows only in the
// checks that follow.
QAction* ActionNamed(QMenu& menu, const char* name) { return menu.findChild<QAction*>(name); }

}  // namespace

class ShellTest : public QObject {
    Q_OBJECT

    TTempTree files;
    TFakeFileManager fileManager;
    // QDBusConnection has no default constructor, so this holds an unconnected one until
    // initTestCase assigns the real connection.
    QDBusConnection fileManagerBus{QString()};

    // Makes the file manager appear on the bus or vanish from it by its service name alone, while
    // the object stays registered. A failed check in here ends this helper, not the test that
    // called it.
    void PublishFileManager(bool present) {
        if (present)
            QVERIFY(fileManagerBus.registerService(kFileManager));
        else
            fileManagerBus.unregisterService(kFileManager);
        // The change is awaited on the default session connection, a different one from the
        // connection that owns the name. Without the wait a test could ask before the bus shows
        // the new state there.
        QVERIFY(QTest::qWaitFor(
            [present] {
                return QDBusConnection::sessionBus().interface()->isServiceRegistered(
                           kFileManager) == present;
            },
            5000));
        fileManager.Calls.clear();
    }

private Q_SLOTS:
    void initTestCase() {
        InitWindowTests();
        // Skipping in initTestCase skips the remaining tests of the class as well.
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("needs a session bus: run under dbus-run-session");
        // A second connection with a name of its own lets the fake appear on the bus as a separate
        // peer, as a file manager in another process would.
        fileManagerBus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-file-manager");
        QVERIFY(fileManagerBus.registerObject("/org/freedesktop/FileManager1", &fileManager,
                                              QDBusConnection::ExportAllSlots));
    }

    void launchHandsTheExactPathToTheDefaultApplication_data() {
        // Bytes and not QString, because the row with invalid UTF-8 would not survive the
        // conversion to text.
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("plain") << QByteArray("plain.twtest");
        QTest::newRow("blanks") << QByteArray("two  blanks .twtest");
        // The name starts with a dash and contains an option, but the application gets the full
        // path, which starts with a slash.
        QTest::newRow("leading dash") << QByteArray("-n --help.twtest");
        QTest::newRow("invalid UTF-8") << QByteArray("bad \xff\xfe name.twtest");
        QTest::newRow("line break") << QByteArray("line\nbreak.twtest");
    }

    void launchHandsTheExactPathToTheDefaultApplication() {
        QFETCH(QByteArray, name);
        const std::string path = files.Write("launch/" + name.toStdString(), "hello");
        TWindowFixture window({}, false, RealShell);
        ShowRows(window.Form(), {path});
        window.Form().ResultsView()->setFocus();
        QTest::keyClick(window.Form().ResultsView(), Qt::Key_Return);
        TOpened opened;
        QVERIFY(WaitForOpened(opened));
        // Exactly one argument is expected. If the path went through a shell unquoted, blanks or
        // the line break would split it into several.
        QCOMPARE(opened.arguments, std::vector<std::string>{path});
        // The application is started in the file's own folder. pwd gives no closing slash, so one
        // is added for the comparison.
        QCOMPARE(opened.folder + "/", FolderOf(path));
        QVERIFY(window.Dialogs().Messages.empty());
    }

    void menuItemAndDoubleClickLaunchToo() {
        const std::string path = files.Write("ways/a.twtest", "hello");
        TWindowFixture window({}, false, RealShell);
        ShowRows(window.Form(), {path});
        TOpened opened;
        window.Find<QAction>("mnuLaunch")->trigger();
        // This also removes the log, so the wait after the double click cannot be satisfied by the
        // menu's launch.
        QVERIFY(WaitForOpened(opened));
        QCOMPARE(opened.arguments, std::vector<std::string>{path});
        TResultsView* view = window.Form().ResultsView();
        // Row 0, column 1: the double click lands on the second column, which has to open the
        // row's file too.
        const QPoint row = view->visualRect(view->model()->index(0, 1)).center();
        // A real double click: a click, then the second press that arrives as a double click.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, row);
        QVERIFY(WaitForOpened(opened));
        QCOMPARE(opened.arguments, std::vector<std::string>{path});
    }

    void launchSaysWhyNothingOpened_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("remove");
        // Just the beginning of the message. The path that follows it differs from run to run and
        // is checked separately.
        QTest::addColumn<QString>("message");
        QTest::newRow("gone since the search")
            << "gone.twtest" << true << "The file no longer exists:";
        QTest::newRow("no application")
            << "nobody.twnone" << false << "No application is registered to open this file:";
        // A program is opened as its type says, never run.
        QTest::newRow("a program")
            << "run.sh" << false << "No application is registered to open this file:";
        // Twinfold is never started on a file (or folder) of its own: a second window.
        QTest::newRow("only Twinfold")
            << "own.twown" << false << "Only Twinfold itself is set to open this, which would";
    }

    void launchSaysWhyNothingOpened() {
        QFETCH(QString, file);
        QFETCH(bool, remove);
        QFETCH(QString, message);
        const std::string marker = files.Path("why/ran");
        // Each file is a script that would create the marker if it were run. Being executable as
        // well, it gives a wrong start every chance to show.
        const std::string path =
            files.Write("why/" + file.toStdString(), "#!/bin/sh\ntouch '" + marker + "'\n");
        chmod(path.c_str(), 0755);
        if (remove) ::unlink(path.c_str());
        TWindowFixture window({}, false, RealShell);
        ShowRows(window.Form(), {path});
        window.Find<QAction>("mnuLaunch")->trigger();
        QCOMPARE(window.Dialogs().Messages.size(), size_t(1));
        const auto& shown = window.Dialogs().Messages[0];
        QVERIFY2(shown.Text.startsWith(message), qPrintable(shown.Text));
        QVERIFY2(shown.Text.contains("\n" + DisplayText(path)), qPrintable(shown.Text));
        QCOMPARE(shown.Kind, TMessageKind::Warning);
        QCOMPARE(shown.Title, QString("Twinfold V2.0"));
        // A program started by mistake needs a moment to leave its trace, so the checks for
        // missing files come after a pause.
        QTest::qWait(200);
        // No log means that no desktop entry was started, including Twinfold's own, which would
        // have recorded --twinfold. No marker means that the file itself was not run.
        QVERIFY(access(g_desktop->log.c_str(), F_OK) != 0);
        QVERIFY(access(marker.c_str(), F_OK) != 0);
    }

    void fileMenuOffersTheTypesApplications() {
        const std::string path = files.Write("menu/b.twtest", "hello");
        TWindowFixture window({}, false, RealShell);
        ShowRows(window.Form(), {path});
        TResultsView* view = window.Form().ResultsView();
        QStringList captions, applications;
        bool heldWhileOpen = false;
        // Captions and applications are copied while the menu is open, since nothing may be read
        // from it once it has closed.
        QVERIFY(WithFileMenu(view, Qt::RightButton, [&](QMenu& menu) -> QAction* {
            for (QAction* item : menu.actions())
                if (!item->isSeparator()) captions << ShownText(item);
            auto* openWith = menu.findChild<QMenu*>("mnuOpenWith");
            for (QAction* item : openWith->actions()) applications << item->text();
            // The view refers to the menu while it is open and must let go of it afterwards, which
            // is checked below.
            heldWhileOpen = view->ShellMenu() == &menu;
            // Picks the application that is not the default, so the --other in the log proves that
            // the choice was followed.
            return ActionNamed(menu, "twinfold-test-other.desktop");
        }));
        QVERIFY(heldWhileOpen);
        QCOMPARE(captions,
                 (QStringList{"Open", "Open with", "Show in folder", "Copy path", "Properties"}));
        // The default comes first, and Twinfold's own entry is not offered.
        QCOMPARE(applications, (QStringList{"Twinfold test opener", "Twinfold other opener"}));
        TOpened opened;
        QVERIFY(WaitForOpened(opened));
        QCOMPARE(opened.arguments, (std::vector<std::string>{"--other", path}));
        QCOMPARE(view->ShellMenu(), nullptr);
        QCOMPARE(view->Items().Count(), 1);
    }

    void fileMenuOpensOnlyOnAnExistingSelectedFileAndEscapeClosesIt() {
        const std::string path = files.Write("rules/c.twtest", "hello");
        const std::string gone = files.Write("rules/gone.twtest", "hello");
        TWindowFixture window({}, false, RealShell);
        TResultsView* view = window.Form().ResultsView();
        // Returning no action makes WhenMenuOpens press Escape, so the menu closes without doing
        // anything.
        auto escape = [](QMenu&) -> QAction* { return nullptr; };

        // Each case in which no menu may open lasts about a second, until the timer gives up.
        QVERIFY(!WithFileMenu(view, Qt::RightButton, escape));  // empty list
        ShowRows(window.Form(), {path, gone});
        ::unlink(gone.c_str());
        view->SetItemIndex(1);
        QVERIFY(!WithFileMenu(view, Qt::RightButton, escape));  // file gone
        view->SetItemIndex(0);
        QVERIFY(!WithFileMenu(view, Qt::LeftButton, escape));  // right button not held
        // Further buttons held along with the right one do not prevent the menu.
        QVERIFY(WithFileMenu(view, Qt::LeftButton | Qt::RightButton, escape));
        QCOMPARE(view->ShellMenu(), nullptr);
        // The keyboard opens it too: the menu key and Shift+F10.
        view->setFocus();
        QVERIFY(WhenMenuOpens([view] { QTest::keyClick(view, Qt::Key_Menu); }, escape));
        QVERIFY(WhenMenuOpens([view] { QTest::keyClick(view, Qt::Key_F10, Qt::ShiftModifier); },
                              escape));
        QVERIFY(window.Dialogs().Messages.empty());
        QVERIFY(access(g_desktop->log.c_str(), F_OK) != 0);
        // The row of the deleted file stays too: asking for a menu does not tidy the list.
        QCOMPARE(view->Items().Count(), 2);
    }

    void copyPathKeepsEveryByte() {
        const std::string path = files.Write("copy/bad \xff name.twtest", "hello");
        TWindowFixture window({}, false, RealShell);
        ShowRows(window.Form(), {path});
        QVERIFY(WithFileMenu(window.Form().ResultsView(), Qt::RightButton,
                             [](QMenu& menu) { return ActionNamed(menu, "mnuCopyPath"); }));
        const QMimeData* copied = QApplication::clipboard()->mimeData();
        // The plain text is the form made for display, which cannot carry the byte 0xFF. The exact
        // path is in the URI list checked next.
        QCOMPARE(copied->text(), DisplayText(path));
        // GLib builds the expected URI independently of the code under test and writes the raw
        // byte as %FF.
        gchar* expected = g_filename_to_uri(path.c_str(), nullptr, nullptr);
        // Lines of a text/uri-list end with carriage return and line feed, also when there is just
        // one.
        QCOMPARE(copied->data("text/uri-list"), QByteArray(expected) + "\r\n");
        QVERIFY(copied->data("text/uri-list").contains("%FF"));
        // The string was allocated by GLib and has to be released with its own function.
        g_free(expected);
    }

    void fileManagerShowsPropertiesAndTheFileInItsFolder() {
        PublishFileManager(true);
        const std::string path = files.Write("manager/odd \xfe.twtest", "hello");
        const std::string gone = files.Write("manager/gone.twtest", "hello");
        ::unlink(gone.c_str());
        TWindowFixture window({}, false, RealShell);
        ShowRows(window.Form(), {path, gone});
        TResultsView* view = window.Form().ResultsView();
        view->setFocus();
        // Alt+Return asks for the properties and is the first of the four requests compared below.
        QTest::keyClick(view, Qt::Key_Return, Qt::AltModifier);
        QVERIFY(WithFileMenu(view, Qt::RightButton,
                             [](QMenu& menu) { return ActionNamed(menu, "mnuShowInFolder"); }));
        QVERIFY(WithFileMenu(view, Qt::RightButton,
                             [](QMenu& menu) { return ActionNamed(menu, "mnuFileProperties"); }));
        // A file gone since the search is passed on all the same.
        view->SetItemIndex(1);
        window.Find<QAction>("mnuProperties")->trigger();
        // The requests arrive through the event loop some time after the actions, so they are
        // counted with a wait.
        QVERIFY(QTest::qWaitFor([this] { return fileManager.Calls.size() == 4; }, 5000));

        const QString uri = FileUri(path);
        QVERIFY(uri.contains("%FE"));
        QCOMPARE(fileManager.Calls[0].Method, QString("ShowItemProperties"));
        QCOMPARE(fileManager.Calls[0].Uris, QStringList{uri});
        QCOMPARE(fileManager.Calls[1].Method, QString("ShowItems"));
        QCOMPARE(fileManager.Calls[1].Uris, QStringList{uri});
        QCOMPARE(fileManager.Calls[2].Method, QString("ShowItemProperties"));
        QCOMPARE(fileManager.Calls[3].Uris, QStringList{FileUri(gone)});
        // Gives a fallback dialog time to appear, so that finding none means something.
        QTest::qWait(100);
        QCOMPARE(window.Form().findChild<TPropertiesWindow*>(), nullptr);
        QVERIFY(window.Dialogs().Messages.empty());
        // The next test depends on there being no file manager, so the name is given up here.
        PublishFileManager(false);
    }

    void withoutFileManagerOwnDialogAndTheFolderOpened() {
        const std::string path = files.Write("own/d.twtest", "hello");
        // Sets the exact mode, which the umask could otherwise have changed, for the comparison
        // with -rw-r----- (0640).
        chmod(path.c_str(), 0640);
        // A second hard link makes the link count 2, which an ordinary file would not have.
        files.HardLink(path, "own/second-link.twtest");
        const std::string gone = files.Write("own/gone.twtest", "hello");
        ::unlink(gone.c_str());
        TWindowFixture window({}, false, RealShell);
        ShowRows(window.Form(), {path, gone});
        window.Find<QAction>("mnuProperties")->trigger();
        TPropertiesWindow* dialog = nullptr;
        // The dialog is the fallback when the file manager cannot be reached and may come later
        // than the action, so it is awaited. The condition also stores the pointer that the checks
        // use.
        QVERIFY(QTest::qWaitFor(
            [&] { return (dialog = window.Form().findChild<TPropertiesWindow*>()) != nullptr; },
            10000));
        struct stat status {};
        stat(path.c_str(), &status);
        QCOMPARE(dialog->windowTitle(), QString("Properties of d.twtest"));
        QCOMPARE(dialog->ValueOf(104), QString("d.twtest"));
        QCOMPARE(dialog->ValueOf(105), DisplayText(FolderOf(path)));
        // The file holds "hello", which is 5 bytes.
        QCOMPARE(dialog->ValueOf(106), QString("5 bytes (5)"));
        QVERIFY(dialog->ValueOf(108).endsWith("(application/x-twinfold-test)"));
        QCOMPARE(dialog->ValueOf(113), QString("-rw-r----- (0640)"));
        QCOMPARE(dialog->ValueOf(114), QString("2"));
        QCOMPARE(dialog->ValueOf(116), QString::number(status.st_ino));
        QVERIFY(!dialog->ValueOf(109).isEmpty() && !dialog->ValueOf(111).isEmpty());
        QCOMPARE(dialog->findChild<QLabel*>("lblGone"), nullptr);
        dialog->close();
        // Lets the event loop finish a deferred deletion of the closed dialog. Otherwise findChild
        // below could return the old one.
        QTest::qWait(0);

        // The file gone since the search: the dialog says so.
        window.Form().ResultsView()->SetItemIndex(1);
        window.Find<QAction>("mnuProperties")->trigger();
        QVERIFY(QTest::qWaitFor(
            [&] { return (dialog = window.Form().findChild<TPropertiesWindow*>()) != nullptr; },
            10000));
        auto* goneText = dialog->findChild<QLabel*>("lblGone");
        QVERIFY(goneText != nullptr);
        QCOMPARE(goneText->text(), QString("This file no longer exists."));
        // There is no file left to measure, so the size stays empty. The 5 shown in the results
        // row is not used in its place.
        QCOMPARE(dialog->ValueOf(106), QString());
        dialog->close();

        // Show in folder opens the folder in the folder type's application other than Twinfold.
        window.Form().ResultsView()->SetItemIndex(0);
        QVERIFY(WithFileMenu(window.Form().ResultsView(), Qt::RightButton,
                             [](QMenu& menu) { return ActionNamed(menu, "mnuShowInFolder"); }));
        TOpened opened;
        QVERIFY(WaitForOpened(opened));
        std::string folder = FolderOf(path);
        folder.pop_back();  // a path of GIO's has no trailing "/"
        // The folder is the only argument. Twinfold's entry, although set as the default for
        // folders, would have added --twinfold before it.
        QCOMPARE(opened.arguments, std::vector<std::string>{folder});
        QVERIFY(window.Dialogs().Messages.empty());
    }

    void withoutSessionBusOwnDialogAtOnce() {
        const std::string path = files.Write("nobus/e.twtest", "hello");
        TWindowFixture window({}, false, [] {
            // No connection was ever opened under this name, so the shell gets one that is not
            // connected.
            return std::make_unique<TFreedesktopShell>(QDBusConnection(QString("no bus")));
        });
        ShowRows(window.Form(), {path});
        window.Find<QAction>("mnuProperties")->trigger();
        // There is no wait here: without a bus there is no answer to wait for, and the dialog must
        // exist when the action returns.
        auto* dialog = window.Form().findChild<TPropertiesWindow*>();
        QVERIFY(dialog != nullptr);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->ValueOf(104), QString("e.twtest"));
    }

    void withoutSelectionBothAskForOne() {
        // This window uses the fixture's recording shell, whose call list is checked at the end.
        TWindowFixture window;
        for (const char* item : {"mnuLaunch", "mnuProperties"}) {
            window.Find<QAction>(item)->trigger();
            QCOMPARE(window.Dialogs().Messages.back().Text,
                     QString("First of all you need to select a file!"));
            QCOMPARE(window.Dialogs().Messages.back().Kind, TMessageKind::Information);
        }
        // Enter in another control opens nothing.
        QTest::keyClick(window.Find<QWidget>("edFileMask"), Qt::Key_Return);
        // Still two, one from each menu item, so the key in the mask field brought up no message
        // either.
        QCOMPARE(window.Dialogs().Messages.size(), size_t(2));
        QVERIFY(window.Shell()->Calls.empty());
    }
};

// Written out instead of using a QtTest macro, because the test desktop must have set its
// environment before QApplication exists and GLib may read it. Being declared first, it is also
// destroyed last, so its folders outlast the application and the tests.
int main(int argc, char** argv) {
    TTestDesktop desktop;
    g_desktop = &desktop;
    QApplication application(argc, argv);
    ShellTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "shell_test.moc"
