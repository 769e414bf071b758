// SPDX-License-Identifier: MIT
// Places, mask and language survive a restart through the settings file, whatever it held.
#include <sys/stat.h>

#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>

#include "platform/path_text.h"
#include "platform/program_folder.h"
#include "platform/user_folders.h"
#include "ui/main_window/settings_location.h"
#include "ui/places/places_panel.h"
#include "window_helper.h"

using namespace twinfold;
using namespace twinfold::test;

namespace {

// Opens main windows on settings files written by the tests, then reads both the window and the
// saved text. The usual path is to seed a TWindowFixture, check the form, change something, call
// Reopen and check the file and the new form, which is fetched from the fixture again. Some tests
// also replace process-wide state (settings file name, program folder, XDG_CONFIG_HOME) and put it
// back at their end, because later tests run in the same process. Places gathers the captions to
// compare: it leaves out the last row, which is there even when the list holds no place, and rows
// that IsPlace rejects.
std::vector<std::string> Places(TMainWindow& form) {
    std::vector<std::string> places;
    for (int i = 0; i + 1 < form.Places()->Count(); ++i)
        if (form.Places()->IsPlace(i)) places.push_back(form.Places()->Row(i)->Caption);
    return places;
}

}  // namespace

class SettingsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { InitWindowTests(); }

    void firstStartHasDefaults() {
        TWindowFixture window;
        // The one row is the closing row that Places skips, so a count of 1 means no places.
        QCOMPARE(window.Form().Places()->Count(), 1);
        QCOMPARE(window.Find<QLineEdit>("edFileMask")->text(), QString("*.*"));
        QVERIFY(window.Form().LanguageFile().empty());
    }

    void handEditedFileIsReadAndRewritten() {
        // The section name is in lower case, the keys under it have arbitrary names, one has no
        // value and two share a path. The window must read the places in file order, whatever
        // their keys are called.
        TWindowFixture window(
            "; kept\r\n[Other]\r\nx=1\r\n[folders]\r\nWork=/home/u/work/\r\nEmpty=\r\n"
            "SEARCH_IN_7=/srv/twice/\r\nzz=/srv/twice/\r\n[Parameters]\r\nFILE_MASK=\r\n"
            "DefaultLanguage=/nowhere/Gone.lng\r\nOwnKey=kept\r\n",
            true);
        TMainWindow& form = window.Form();
        // Four entries give three places: the one without a value is dropped, but the repeated
        // path stays twice.
        QCOMPARE(Places(form),
                 (std::vector<std::string>{"/home/u/work/", "/srv/twice/", "/srv/twice/"}));
        // A mask key that is present but empty stays empty. The default *.* is for a file that
        // lacks the key.
        QCOMPARE(window.Find<QLineEdit>("edFileMask")->text(), QString(""));
        // The language file does not exist, yet its path is kept, so the save below can write it
        // back.
        QCOMPARE(form.LanguageFile(), std::string("/nowhere/Gone.lng"));

        window.Reopen();
        const std::string saved = ReadWholeFile(window.SettingsFile());
        // The save numbers the places afresh from 0 in list order: Work becomes SEARCH_IN_0,
        // SEARCH_IN_7 becomes SEARCH_IN_1 and zz becomes SEARCH_IN_2.
        QVERIFY(saved.find("SEARCH_IN_0=/home/u/work/\r\n") != std::string::npos);
        QVERIFY(saved.find("SEARCH_IN_1=/srv/twice/\r\n") != std::string::npos);
        QVERIFY(saved.find("SEARCH_IN_2=/srv/twice/\r\n") != std::string::npos);
        // Since a key of another name also counts as a place, an old key left behind would add its
        // place a second time at the next start.
        QVERIFY(saved.find("Work=") == std::string::npos);
        QVERIFY(saved.find("FILE_MASK=\r\n") != std::string::npos);
        QVERIFY(saved.find("DefaultLanguage=/nowhere/Gone.lng\r\n") != std::string::npos);
        // Keys and sections that the program does not know pass through the rewrite unchanged.
        QVERIFY(saved.find("OwnKey=kept") != std::string::npos);
        QVERIFY(saved.find("[Other]\r\nx=1") != std::string::npos);
        QCOMPARE(Places(window.Form()).size(), size_t(3));
        QCOMPARE(window.Find<QLineEdit>("edFileMask")->text(), QString(""));
    }

    void removingEveryPlaceLeavesNoFoldersSection() {
        // This file ends its lines with a bare line feed, unlike the one above, and the save has
        // to follow it.
        TWindowFixture window("[Folders]\nSEARCH_IN_0=/a/\n[Parameters]\nFILE_MASK=*.txt\n", true);
        window.Form().PlaceList().Remove(0);
        // Choosing English stores an empty DefaultLanguage, which is different from having no such
        // key.
        window.Form().OnLanguageChosen(window.Find<QAction>("English1"));
        window.Reopen();
        const std::string saved = ReadWholeFile(window.SettingsFile());
        // The bare word is searched for, so neither a [Folders] header nor a [ProtectedFolders]
        // one may remain.
        QVERIFY(saved.find("Folders") == std::string::npos);
        // A match needs the line feed directly after the equals sign, so it proves both the empty
        // value and the kept line ending.
        QVERIFY(saved.find("DefaultLanguage=\n") != std::string::npos);
        QCOMPARE(window.Find<QLineEdit>("edFileMask")->text(), QString("*.txt"));
    }

    void longMaskAndManyPlacesRoundTrip() {
        TWindowFixture window;
        const QString mask = QString("*.abc;").repeated(1700);  // 10,200 characters
        window.Find<QLineEdit>("edFileMask")->setText(mask);
        // The answers are queued first, because each AddSearchPlace below takes the next folder
        // from this list instead of asking the user.
        for (int i = 0; i < 1000; ++i)
            window.Dialogs().Folders.push_back("/p/" + std::to_string(i) + "/");
        for (int i = 0; i < 1000; ++i) window.Form().AddSearchPlace();
        window.Reopen();
        QCOMPARE(window.Find<QLineEdit>("edFileMask")->text(), mask);
        QCOMPARE(Places(window.Form()).size(), size_t(1000));
        // Entry 999 being folder 999 shows that the last answer survived the restart at its own
        // position.
        QCOMPARE(Places(window.Form())[999], std::string("/p/999/"));
    }

    // Protection lives in a section of its own, by path: a protected folder that is no place
    // is kept (and shown as an inner row), one given twice is written once; keep rules that are not
    // a list of criteria read as the default order; copy marks and the question keep their values,
    // also an empty list of marks.
    void protectionKeepRulesAndTheQuestionSurviveARestart() {
        TWindowFixture window(
            "[Folders]\r\nSEARCH_IN_0=/a/\r\nSEARCH_IN_1=/b/\r\nSEARCH_IN_2=/a/\r\n"
            "[ProtectedFolders]\r\nmine=/a/\r\nPROTECTED_1=/gone/\r\n"
            "[Parameters]\r\nKeepRules=oldest,,bogus\r\nCopyMarks=\r\nConfirmDelete=0\r\n",
            true);
        TMainWindow& form = window.Form();
        // As with places, the key names do not matter: "mine" is read just like PROTECTED_1, in
        // file order.
        QCOMPARE(form.ProtectedPlaces(), (std::vector<std::string>{"/a/", "/gone/"}));
        QCOMPARE(Places(form), (std::vector<std::string>{"/a/", "/b/", "/a/"}));
        // Rows 0 and 2 are both /a/, and one protected path marks them both.
        QVERIFY(form.Places()->Row(0)->Protected && form.Places()->Row(2)->Protected);
        // /gone/ gets row 3, after the three places. It is an inner row, so Places does not report
        // it.
        QVERIFY(form.Places()->Row(3)->Inner && form.Places()->Row(3)->Protected);
        QCOMPARE(form.Places()->Row(3)->Caption, std::string("/gone/"));
        QCOMPARE(form.KeepRules().Order, DefaultKeepRules().Order);
        // An empty CopyMarks means no marks, while a missing key gives the default marks, as the
        // plain window below shows.
        QVERIFY(form.KeepRules().CopyMarks.empty());
        QVERIFY(!form.ConfirmDelete());
        QVERIFY(!window.Find<QAction>("mnuConfirmDelete")->isChecked());

        window.Find<QAction>("mnuConfirmDelete")->trigger();
        QVERIFY(form.ConfirmDelete());
        // Row 1 is /b/. Its path joins the end of the protected list and is therefore saved as
        // PROTECTED_2.
        form.OnPlaceRowProtectionRequested(1);
        // This is the answer OnMarkKeeping will get from its dialog, so it has to be queued before
        // that call.
        window.Dialogs().KeepRulesAnswers = {TKeepRules{
            {TKeepCriterion::Newest, TKeepCriterion::InChosenPlace}, {"* (#)", "~"}, "/b/"}};
        form.OnMarkKeeping();
        window.Reopen();
        const std::string saved = ReadWholeFile(window.SettingsFile());
        QVERIFY(
            saved.find("[Folders]\r\nSEARCH_IN_0=/a/\r\nSEARCH_IN_1=/b/\r\nSEARCH_IN_2=/a/\r\n") !=
            std::string::npos);
        // /a/ stands twice under [Folders] but once here, and the hand-written key "mine" has
        // become PROTECTED_0.
        QVERIFY(saved.find("[ProtectedFolders]\r\nPROTECTED_0=/a/\r\nPROTECTED_1=/gone/\r\n"
                           "PROTECTED_2=/b/\r\n") != std::string::npos);
        QVERIFY(saved.find("KeepRules=newest,in-place\r\n") != std::string::npos);
        // The marks are joined by a vertical bar, so "* (#)" and "~" become one value and are
        // split again on reading.
        QVERIFY(saved.find("CopyMarks=* (#)|~\r\n") != std::string::npos);
        QVERIFY(saved.find("KeepPlace=/b/\r\n") != std::string::npos);
        QVERIFY(saved.find("ConfirmDelete=1\r\n") != std::string::npos);
        QCOMPARE(window.Form().ProtectedPlaces(),
                 (std::vector<std::string>{"/a/", "/gone/", "/b/"}));
        QCOMPARE(window.Form().KeepRules().CopyMarks, (std::vector<std::string>{"* (#)", "~"}));

        // Without the new section and keys: nothing protected, the default rules, the question.
        TWindowFixture plain("[Folders]\r\nSEARCH_IN_0=/a/\r\n", true);
        QVERIFY(plain.Form().ProtectedPlaces().empty());
        QCOMPARE(plain.Form().KeepRules().Order, DefaultKeepRules().Order);
        QCOMPARE(plain.Form().KeepRules().CopyMarks, DefaultKeepRules().CopyMarks);
        QVERIFY(plain.Form().ConfirmDelete());
    }

    // Jobs= under Parameters: read when it is a number in range, set through the Parameters
    // menu, written once it was set.
    void requestsInFlightSurviveARestart() {
        // A value that is negative, too large or no number reads as 0, the same as a file without
        // the key.
        for (const auto& [stored, expected] : std::vector<std::pair<const char*, int>>{
                 {"Jobs=48", 48}, {"Jobs=0", 0}, {"Jobs=-3", 0}, {"Jobs=5000", 0}, {"Jobs=x", 0}}) {
            TWindowFixture window(std::string("[Parameters]\r\n") + stored + "\r\n", true);
            QCOMPARE(window.Form().Jobs(), expected);
        }
        TWindowFixture window("[Parameters]\r\nFILE_MASK=*.*\r\n", true);
        QCOMPARE(window.Form().Jobs(), 0);
        // One answer is queued for two uses of the menu, so the second finds none left and counts
        // as cancelled.
        window.Dialogs().JobsAnswers = {32};
        window.Find<QAction>("mnuJobs")->trigger();
        window.Find<QAction>("mnuJobs")->trigger();  // cancelled: stays
        // The dialog is offered the current value: 0 at first, then the 32 just accepted.
        QCOMPARE(window.Dialogs().JobsAsked, (std::vector<int>{0, 32}));
        QCOMPARE(window.Form().Jobs(), 32);
        window.Reopen();
        QVERIFY(ReadWholeFile(window.SettingsFile()).find("Jobs=32\r\n") != std::string::npos);
        QCOMPARE(window.Form().Jobs(), 32);

        TWindowFixture untouched("[Parameters]\r\nFILE_MASK=*.*\r\n", true);
        untouched.Reopen();
        // A value that was never set must not appear in the file, not even as Jobs=0.
        QVERIFY(ReadWholeFile(untouched.SettingsFile()).find("Jobs") == std::string::npos);
    }

    // Beside the program only in a build or unpacked folder that may be written; an installed
    // program (its files in ../share/twinfold/) keeps them in $XDG_CONFIG_HOME even where it
    // could write beside itself.
    void settingsLieBesideTheProgramOnlyOutsideAnInstallation() {
        TWindowFixture window;
        QCOMPARE(ChooseIniFileName(), window.Folder().Path() + "Twinfold.ini");
        TTempTree config;
        const char* old = std::getenv("XDG_CONFIG_HOME");
        // The value is copied before setenv, which may invalidate the pointer from getenv. Later
        // the pointer is only tested for null.
        const std::string oldConfig = old ? old : "";
        setenv("XDG_CONFIG_HOME", config.Path("xdg").c_str(), 1);
        // Nothing can be written in a folder that does not exist, so the choice falls to the
        // configuration folder.
        SetProgramFolderForTesting(window.Folder().Path() + "missing/");
        QCOMPARE(ChooseIniFileName(), config.Path("xdg/Twinfold/Twinfold.ini"));
        TTempTree installed;
        installed.MakeFolder("bin");
        installed.MakeFolder("share/twinfold");
        // bin/ with share/twinfold beside it is the layout of an installation. The test made bin/
        // itself and can write there, yet the configuration folder must win.
        SetProgramFolderForTesting(installed.Path("bin/"));
        QCOMPARE(ChooseIniFileName(), config.Path("xdg/Twinfold/Twinfold.ini"));
        // XDG folders have to be absolute. A relative value is ignored and .config in the home
        // folder is used.
        setenv("XDG_CONFIG_HOME", "relative", 1);
        QCOMPARE(ChooseIniFileName(), WithSlash(HomeFolder()) + ".config/Twinfold/Twinfold.ini");
        // A variable that was unset is removed again rather than set to empty text.
        if (old)
            setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        SetProgramFolderForTesting(window.Folder().Path());
    }

    // The window's place comes back at the next start, maximized or not; one stored on
    // screens larger than this one (1280 x 800) is moved and shrunk onto it.
    void windowPlaceIsKeptAndFittedToTheScreens() {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        {
            TWindowFixture window;
            window.Form().setGeometry(100, 80, 900, 600);
            window.Reopen();
            QCOMPARE(window.Form().geometry(), QRect(100, 80, 900, 600));
            QVERIFY(!window.Form().isMaximized());
            window.Form().showMaximized();
            window.Reopen();
            QVERIFY(window.Form().isMaximized());
            // While maximized, the window still remembers its normal place, and that is what the
            // file must hold beside Maximized=1.
            QCOMPARE(window.Form().normalGeometry(), QRect(100, 80, 900, 600));
            const std::string saved = ReadWholeFile(window.SettingsFile());
            QVERIFY2(saved.find("[Window]\r\nLeft=100\r\nTop=80\r\nWidth=900\r\nHeight=600\r\n"
                                "Maximized=1\r\n") != std::string::npos,
                     saved.c_str());
        }
        struct Case {
            const char* stored;
            QRect expected;
        };
        // In the first case 1500 + 900 passes the right edge at 1280, so Left becomes 1280 - 900 =
        // 380, while Top stays since 100 + 600 fits into 800. The second is cut to 1280 x 800. The
        // third keeps its size and has both negative offsets raised to 0.
        const Case cases[] = {
            // right of this screen, where a second one was
            {"Left=1500\nTop=100\nWidth=900\nHeight=600\n", QRect(380, 100, 900, 600)},
            // a 1920 x 1200 screen's full size
            {"Left=0\nTop=0\nWidth=1920\nHeight=1170\n", QRect(0, 0, 1280, 800)},
            {"Left=-3000\nTop=-50\nWidth=500\nHeight=400\n", QRect(0, 0, 500, 400)},
        };
        for (const Case& c : cases) {
            TWindowFixture window(std::string("[Window]\n") + c.stored + "Maximized=0\n", true);
            QCOMPARE(window.Form().geometry(), c.expected);
            QVERIFY(screen.contains(window.Form().frameGeometry()));
        }
        // Damaged values: the first run's place.
        TWindowFixture window("[Window]\nLeft=x\nTop=0\nWidth=0\nHeight=600\n", true);
        // Left is no number and Width is 0, so the usable Top and Height are not applied on their
        // own either.
        QVERIFY(screen.contains(window.Form().frameGeometry()));
        QVERIFY(window.Form().width() > 640);
    }

    void damagedOrUnwritableFileKeepsTheWindowWorking() {
        const char damaged[] = "\0\xff[Fol\r\n=\n[Folders\nSEARCH_IN_0\n\x01=\x02";
        // The length is passed because the text begins with a zero byte, at which a plain C string
        // would end. The subtracted 1 drops just the closing zero.
        TWindowFixture window(std::string(damaged, sizeof damaged - 1), true);
        QCOMPARE(window.Find<QLineEdit>("edFileMask")->text(), QString("*.*"));

        // Settings whose folder cannot be made: the close goes through silently.
        TTempTree blocker;
        // A regular file stands where the path needs a folder, so creating "sub" below it fails
        // whatever the user's rights are.
        const std::string file = blocker.Write("file", "x");
        SetIniFileNameForTesting(file + "/sub/Twinfold.ini");
        window.Dialogs().Folders = {"/a/"};
        window.Form().AddSearchPlace();
        window.Reopen();
        // The added place could not be saved, so the reopened window is back to its closing row
        // alone.
        QCOMPARE(window.Form().Places()->Count(), 1);
        SetIniFileNameForTesting(window.SettingsFile());

        // A settings folder that does not exist yet is created by the save.
        TTempTree home;
        SetIniFileNameForTesting(home.Path() + ".config/Twinfold/Twinfold.ini");
        window.Dialogs().Folders = {"/b/"};
        window.Form().AddSearchPlace();
        window.Reopen();
        // Reading the place back proves that the save made the missing folders as well as the
        // file.
        QCOMPARE(Places(window.Form()), std::vector<std::string>{"/b/"});
        SetIniFileNameForTesting(window.SettingsFile());
    }
};

// The class with Q_OBJECT is defined in this source file, so the moc output must be included after
// it, or its meta-object would be missing when linking.
QTEST_MAIN(SettingsTest)
#include "settings_test.moc"
