// SPDX-License-Identifier: MIT
// The search command over a real folder tree: rows, texts, groups, colours and status line;
// refusals; and closing the window while a search runs.
#include <fcntl.h>
#include <sys/stat.h>

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <new>

#include "engine/search_thread.h"
#include "support/size_and_time_texts.h"
#include "ui/dialogs/filters_dialog.h"
#include "ui/places/places_panel.h"
#include "ui/results/results_view.h"
#include "window_helper.h"

using namespace twinfold;
using namespace twinfold::test;

namespace {

constexpr time_t kFixedTime = 1268402759;  // 2010-03-12 14:05:59 UTC

// Three identical files, two identical files, two empty files and one unique file.
struct TTree {
    TTempTree root;
    TTree() {
        for (const auto& [name, content] :
             std::initializer_list<std::pair<const char*, const char*>>{{"one/b.txt", "abc"},
                                                                        {"one/a.txt", "abc"},
                                                                        {"two/c.txt", "abc"},
                                                                        {"two/e.txt", "hello!"},
                                                                        {"two/d.txt", "hello!"},
                                                                        {"z2.dat", ""},
                                                                        {"z1.dat", ""},
                                                                        {"u.txt", "unique"}}) {
            std::string path = root.Write(name, content);
            timespec times[2] = {{kFixedTime, 0}, {kFixedTime, 0}};
            utimensat(AT_FDCWD, path.c_str(), times, 0);
        }
    }
};

struct TExpectedRow {
    const char* name;
    const char* folder;
    const char* size;
    const char* crc;
    int data;
};

}  // namespace

class SearchTest : public QObject {
    Q_OBJECT

    static void AddPlace(TWindowFixture& window, const std::string& folder) {
        window.Dialogs().Folders.push_back(folder);
        window.Form().AddSearchPlace();
    }

private Q_SLOTS:
    void initTestCase() { InitWindowTests(); }

    void searchFillsTheListGroupByGroup() {
        TTree tree;
        TWindowFixture window;
        AddPlace(window, tree.root.Path());
        window.Find<QLineEdit>("edFileMask")->setText("*.*");
        window.Find<QAction>("mnuStartSearch")->trigger();
        QVERIFY(window.Form().SearchRunning());
        QVERIFY(window.WaitForSearch());

        const std::string root = tree.root.Path();
        const TExpectedRow expected[] = {{"a.txt", "one/", "3", "352441C2", 1},
                                         {"b.txt", "one/", "3", "352441C2", 1},
                                         {"c.txt", "two/", "3", "352441C2", 1},
                                         {"d.txt", "two/", "6", "", 2},
                                         {"e.txt", "two/", "6", "", 2},
                                         {"z1.dat", "", "0", "0", 3},
                                         {"z2.dat", "", "0", "0", 3}};
        TResultsView* view = window.Form().ResultsView();
        const TResultsModel& items = view->Items();
        QCOMPARE(items.Count(), 7);
        const std::string date = FileTimeToText(FileTimeFromUnix(kFixedTime, 0));
        for (int i = 0; i < 7; ++i) {
            const TResultRow& item = items.Item(i);
            QCOMPARE(item.Name, std::string(expected[i].name));
            QCOMPARE(item.DateText, date);
            QCOMPARE(item.SizeText, std::string(expected[i].size));
            if (*expected[i].crc) QCOMPARE(item.CrcText, std::string(expected[i].crc));
            QCOMPARE(item.Folder, root + expected[i].folder);
            QCOMPARE(item.Group, expected[i].data);
            QVERIFY(!item.Checked);
        }
        QCOMPARE(items.Item(3).CrcText, items.Item(4).CrcText);
        QCOMPARE(view->ItemIndex(), 0);
        const QColor green(0, 128, 0), lime(0, 255, 0), yellow(255, 255, 0);
        const QColor colours[] = {green, lime, lime, yellow, yellow, lime, lime};
        for (int i = 0; i < 7; ++i)
            QCOMPARE(view->model()->index(i, 2).data(Qt::BackgroundRole).value<QBrush>().color(),
                     colours[i]);
        // Copies beyond one per group: two of 3 bytes, one of 6, one empty. The group of
        // empty files says what it is, in the status line and on its rows.
        QCOMPARE(window.StatusText(),
                 QString(" Operation completed. 7 files were found! Groups: 3, in copies: 12 "
                         "bytes; Empty files: removing them frees nothing (2)"));
        const QString emptyNote("Empty files: removing them frees nothing");
        for (int i = 0; i < 7; ++i) {
            const QModelIndex size = view->model()->index(i, 2), name = view->model()->index(i, 0);
            const bool empty = i >= 5;
            QCOMPARE(size.data().toString(), empty ? QString("empty") : QString(expected[i].size));
            QCOMPARE(name.data(Qt::ToolTipRole).toString().startsWith(emptyNote + "\n"), empty);
            QCOMPARE(name.data(Qt::AccessibleDescriptionRole).toString(),
                     empty ? emptyNote : QString());
            QCOMPARE(name.data(Qt::FontRole).value<QFont>().italic(), empty);
        }
        QCOMPARE(window.Find<QLabel>("sbStatus")->palette().color(QPalette::WindowText),
                 window.Form().palette().color(QPalette::WindowText));

        // A new search keeps the old rows until it completes; a second start meanwhile is
        // ignored; a search without duplicates empties the list.
        window.Find<QLineEdit>("edFileMask")->setText("u.txt");
        window.Form().OnStartOrStopSearch();
        TSearchThread* running = window.Form().SearchThread();
        window.Form().OnStartOrStopSearch();
        QCOMPARE(window.Form().SearchThread(), running);
        QCOMPARE(items.Count(), 7);
        QVERIFY(window.WaitForSearch());
        QCOMPARE(items.Count(), 0);
        QCOMPARE(window.StatusText(), QString(" Operation completed. 0 files were found!"));
    }

    // The filters window and the exclude box narrow the next search; the completion text says
    // what was left out and by which filters; both survive a restart.
    void filtersNarrowTheSearchAndAreKept() {
        TTree tree;
        TWindowFixture window;
        AddPlace(window, tree.root.Path());
        window.Find<QLineEdit>("edFileMask")->setText("*.*");
        window.Dialogs().FilterEdits.push_back([](TScanFilters& filters) {
            filters.SkipEmpty = true;
            filters.MinSize = 1;
        });
        window.Find<QAction>("mnuFilters")->trigger();
        window.Find<QLineEdit>("edExcludeMask")->setText("one");
        window.Form().OnStartOrStopSearch();
        QVERIFY(window.WaitForSearch());
        const TResultsModel& items = window.Form().ResultsView()->Items();
        QCOMPARE(items.Count(), 2);  // d.txt and e.txt; the folder "one" and the empty files left
        QCOMPARE(items.Item(0).Name, std::string("d.txt"));
        QCOMPARE(window.StatusText(),
                 QString(" Operation completed. 2 files were found! Groups: 1, in copies: 6 bytes "
                         "Left out by filters: 2 files, 1 folder (Filters: \u2265 1, no empty "
                         "files, excluding "
                         "one)"));

        // Cancelled: nothing changes.
        window.Find<QAction>("mnuFilters")->trigger();
        window.Reopen();
        QCOMPARE(window.Find<QLineEdit>("edExcludeMask")->text(), QString("one"));
        const std::string saved = ReadWholeFile(window.SettingsFile());
        QVERIFY(saved.find("MIN_SIZE=1\r\n") != std::string::npos);
        QVERIFY(saved.find("IGNORE_EMPTY=1\r\n") != std::string::npos);
        QVERIFY(saved.find("EXCLUDE_MASK=one\r\n") != std::string::npos);
        window.Dialogs().FilterEdits.push_back([](TScanFilters& filters) {
            QCOMPARE(filters.MinSize, int64_t(1));
            QVERIFY(filters.SkipEmpty);
            QVERIFY(!filters.SkipHidden);
        });
        window.Find<QAction>("mnuFilters")->trigger();
        QVERIFY(window.Dialogs().FilterEdits.empty());
    }

    // A place marked "Excluded" in its menu is not searched, also where it lies inside
    // another place; it is drawn crossed out, says so to assistive technology, and is kept.
    void excludedPlaceIsNotEnteredAndIsKept() {
        TTree tree;
        TWindowFixture window;
        AddPlace(window, tree.root.Path());
        AddPlace(window, tree.root.Path("two/"));
        window.Find<QLineEdit>("edFileMask")->setText("*.*");
        TPlacesPanel* places = window.Form().Places();
        window.Form().OnPlacesMouseDown(Qt::LeftButton, Qt::LeftButton, 10,
                                        places->RowRect(1).center().y());
        window.Find<QAction>("mnuExcludeDir")->trigger();
        window.Find<QMenu>("pmCategories")->close();
        QVERIFY(places->Row(1)->Excluded);
        QVERIFY(!places->Row(0)->Excluded);
        window.Form().OnStartOrStopSearch();
        QVERIFY(window.WaitForSearch());
        const TResultsModel& items = window.Form().ResultsView()->Items();
        for (int i = 0; i < items.Count(); ++i)
            QVERIFY(items.Item(i).Folder.find("/two/") == std::string::npos);
        QCOMPARE(items.Count(), 4);  // a.txt, b.txt and the empty pair
        QVERIFY(window.StatusText().contains("excluded places: 1"));
        window.Reopen();
        const std::string saved = ReadWholeFile(window.SettingsFile());
        QVERIFY(saved.find("[ExcludedFolders]\r\nEXCLUDED_0=" + tree.root.Path("two/")) !=
                std::string::npos);
        QVERIFY(window.Form().Places()->Row(1)->Excluded);
    }

    // The filters window refuses sizes it cannot read and a range upside down, and stays.
    void filtersWindowChecksItsSizes() {
        TScanFilters start;
        for (const auto& [min, max, accepted] :
             std::initializer_list<std::tuple<const char*, const char*, bool>>{
                 {"12Q", "", false}, {"5K", "1K", false}, {" 1.5 mb", "", true}, {"", "", true}}) {
            TfrmFilters dialog(start, nullptr);
            dialog.findChild<QLineEdit*>("edMinSize")->setText(min);
            dialog.findChild<QLineEdit*>("edMaxSize")->setText(max);
            dialog.accept();
            QCOMPARE(dialog.result() == QDialog::Accepted, accepted);
            QCOMPARE(!dialog.findChild<QLabel*>("lblError")->isHidden(), !accepted);
        }
        TfrmFilters dialog(start, nullptr);
        dialog.findChild<QLineEdit*>("edMinSize")->setText("1.5 mb");
        dialog.accept();
        QCOMPARE(dialog.Filters().MinSize, int64_t(1536 * 1024));
        QCOMPARE(dialog.Filters().MaxSize, std::numeric_limits<int64_t>::max());
    }

    // The window's handlers are wrapped before the worker starts, to see the status line
    // after every announcement.
    void statusFollowsTheWalkAndTheComparisons() {
        TTree tree;
        TWindowFixture window;
        AddPlace(window, tree.root.Path());
        QStringList seen;
        window.Form().SetOnSearchStarting([&](TSearchThread& search) {
            TSearchEvents events = search.Events();
            events.Folder = [&, folder = events.Folder](TSearchThread& sender,
                                                        const std::string& path) {
                folder(sender, path);
                seen << window.StatusText();
            };
            events.Compare = [&, compare = events.Compare](TSearchThread& sender,
                                                           const std::string& first,
                                                           const std::string& second) {
                compare(sender, first, second);
                seen << window.StatusText();
            };
            search.SetEvents(std::move(events));
        });
        window.Form().OnStartOrStopSearch();
        QVERIFY(window.WaitForSearch());
        const QString root = QString::fromStdString(tree.root.Path());
        QCOMPARE(seen.first(), " " + root);
        const QRegularExpression compared("^ " + QRegularExpression::escape(root) + "\\S+" +
                                          " compare with " + QRegularExpression::escape(root) +
                                          "\\S+$");
        QVERIFY2(!seen.filter(compared).isEmpty(), qPrintable(seen.join('|')));
    }

    // While the search runs, its counts stand beside the status line, read by a timer; once
    // the walk has ended the bytes to compare are known and the progress bar shows. Both go
    // at the end.
    void countsAndProgressWhileTheSearchRuns() {
        TTree tree;
        TWindowFixture window;
        AddPlace(window, tree.root.Path());
        QLabel* counts = window.Find<QLabel>("sbCounts");
        QWidget* progress = window.Find<QWidget>("pbSearch");
        QVERIFY(counts && progress);
        QString seen;
        bool barShown = false;
        window.Form().SetOnSearchStarting([&](TSearchThread& search) {
            TSearchEvents events = search.Events();
            events.Compare = [&, compare = events.Compare](TSearchThread& sender,
                                                           const std::string& first,
                                                           const std::string& second) {
                compare(sender, first, second);
                if (!seen.isEmpty()) return;
                QTest::qWait(450);  // the worker waits; the window's timer reads the counts
                seen = counts->isVisible() ? counts->text() : "hidden";
                barShown = progress->isVisible();
            };
            search.SetEvents(std::move(events));
        });
        window.Form().OnStartOrStopSearch();
        QVERIFY(window.WaitForSearch());
        const QRegularExpression shown(
            "^ Folders: 3, files: 8, candidates: 8, compared: \\d+ bytes of 27 bytes $");
        QVERIFY2(shown.match(seen).hasMatch(), qPrintable(seen));
        QVERIFY(barShown);
        QCOMPARE(QAccessible::queryAccessibleInterface(progress)->text(QAccessible::Name),
                 QString("Search progress"));
        QVERIFY(!counts->isVisible());
        QVERIFY(!progress->isVisible());
    }

    // An error in the worker (here out of memory in an announcement) ends the search as
    // stopped, keeps the earlier results and tells the reason.
    void errorInTheSearchEndsItAsAborted() {
        TTree tree;
        TWindowFixture window;
        AddPlace(window, tree.root.Path());
        window.Form().OnStartOrStopSearch();
        QVERIFY(window.WaitForSearch());
        QCOMPARE(window.Form().ResultsView()->Items().Count(), 7);

        window.Form().SetOnSearchStarting([](TSearchThread& search) {
            TSearchEvents events = search.Events();
            events.Folder = [](TSearchThread&, const std::string&) { throw std::bad_alloc(); };
            search.SetEvents(std::move(events));
        });
        window.Form().OnStartOrStopSearch();
        QVERIFY(window.WaitForSearch());
        QCOMPARE(window.StatusText(),
                 QString(" Operation aborted! The results shown before stay in the list."));
        QCOMPARE(window.Find<QLabel>("sbStatus")->palette().color(QPalette::WindowText),
                 QColor(255, 0, 0));
        QCOMPARE(window.Form().ResultsView()->Items().Count(), 7);
        QTRY_COMPARE(window.Dialogs().Messages.size(), size_t(1));
        QCOMPARE(window.Dialogs().Messages[0].Text,
                 QString("The search was stopped by an error:\nCannot allocate memory"));
        QCOMPARE(window.Dialogs().Messages[0].Kind, TMessageKind::Warning);
        QCOMPARE(window.Dialogs().Messages[0].Title, QString("Twinfold V2.0"));
    }

    // The completed text takes at most 255 characters of phrase 3, but the whole phrase 7.
    void longPhrasesInTheCompletedText() {
        TTree tree;
        TWindowFixture window;
        const std::string three(300, '3'), seven(300, '7');
        window.Folder().Write("Long.lng", "3=" + three + "\r\n7=" + seven + "\r\n");
        window.Reopen();
        window.Form().OnLanguageChosen(window.Find<QMenu>("mnuLanguages")->actions().at(1));
        AddPlace(window, tree.root.Path() + "one/");
        window.Form().OnStartOrStopSearch();
        QVERIFY(window.WaitForSearch());
        QCOMPARE(window.StatusText(),
                 QString::fromStdString(" " + three.substr(0, 255) + "2" + seven +
                                        " Groups: 1, in copies: 3 bytes"));
    }

    // While a search runs, the search button reads "Stop search" and stops it, as Escape does
    // (the worker waits in its first announcement, so it surely runs until then): the earlier
    // results stay, the window goes on, and the button starts the next search.
    void buttonAndEscapeStopTheSearch() {
        TTree tree;
        TWindowFixture window;
        TMainWindow& form = window.Form();
        AddPlace(window, tree.root.Path());
        auto* button = window.Find<QPushButton>("btnStartSearch");
        QAction* stop = window.Find<QAction>("mnuStopSearch");
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QVERIFY(!stop->isEnabled());
        for (const char* way : {"button", "Escape"}) {
            button->click();
            QVERIFY2(form.SearchRunning(), way);
            QCOMPARE(button->text(), QString("&Stop search"));
            QVERIFY(stop->isEnabled());
            if (QString(way) == "button")
                button->click();
            else
                QTest::keyClick(&form, Qt::Key_Escape);
            QVERIFY2(!form.SearchRunning(), way);
            QCOMPARE(window.StatusText(), QString(" Operation aborted!"));
            QCOMPARE(button->text(), QString("&Start search"));
            QVERIFY(!stop->isEnabled());
        }
        QVERIFY(form.isVisible());
        QVERIFY(window.Dialogs().Messages.empty());
        button->click();
        QVERIFY(window.WaitForSearch());
        QCOMPARE(form.ResultsView()->Items().Count(), 7);
    }

    void noPlacesIsAnswered() {
        TWindowFixture window;
        window.Find<QAction>("mnuStartSearch")->trigger();
        QCOMPARE(window.Dialogs().Messages.size(), size_t(1));
        const auto& message = window.Dialogs().Messages[0];
        QCOMPARE(message.Text, QString("Please specify places for search in!"));
        QCOMPARE(message.Title, QString("Twinfold V2.0"));
        QCOMPARE(message.Kind, TMessageKind::Information);
        QCOMPARE(window.Form().SearchThread(), nullptr);
    }

    void vanishedPlaceAndLongMask() {
        TTree tree;
        TWindowFixture window;
        AddPlace(window, tree.root.Path() + "gone/");
        AddPlace(window, tree.root.Path() + "one/");
        window.Find<QLineEdit>("edFileMask")->setText(QString("*.abc;").repeated(1700) + "*.txt");
        window.Form().OnStartOrStopSearch();
        QVERIFY(window.WaitForSearch());
        QCOMPARE(window.Form().ResultsView()->Items().Count(), 2);
    }

    // The worker waits in its first announcement, so the window is destroyed mid-search; its
    // completion handler must not run from inside the window's destructor.
    void destroyingTheWindowDuringASearch() {
        TTree tree;
        {
            TWindowFixture window;
            AddPlace(window, tree.root.Path());
            window.Form().OnStartOrStopSearch();
            QVERIFY(window.Form().SearchRunning());
        }
        TWindowFixture next;
        QVERIFY(!next.Form().SearchRunning());
    }

    // The worker waits in its first announcement until the window runs its calls, so the
    // search is surely running when the close request comes.
    void closeDuringSearchAsksFirst() {
        TTree tree;
        TWindowFixture window;
        TMainWindow& form = window.Form();
        AddPlace(window, tree.root.Path());
        window.Find<QLineEdit>("edFileMask")->setText("*.txt");
        form.OnStartOrStopSearch();
        QVERIFY(window.WaitForSearch());
        QCOMPARE(form.ResultsView()->Items().Count(), 5);

        // No: the search goes on and completes.
        form.OnStartOrStopSearch();
        window.Dialogs().Answers = {TMessageAnswer::No};
        QVERIFY(!form.close());
        QCOMPARE(window.Dialogs().Messages.back().Text,
                 QString("Do you really want to terminate search process?"));
        QCOMPARE(window.Dialogs().Messages.back().Kind, TMessageKind::Question);
        QCOMPARE(window.Dialogs().Messages.back().Title, QString("Twinfold V2.0"));
        QVERIFY(window.WaitForSearch());
        QCOMPARE(
            window.StatusText(),
            QString(" Operation completed. 5 files were found! Groups: 2, in copies: 12 bytes"));

        // Yes: stopped, reported in red, earlier results kept, the window stays open.
        form.OnStartOrStopSearch();
        window.Dialogs().Answers = {TMessageAnswer::Yes};
        QVERIFY(!form.close());
        QVERIFY(form.isVisible());
        QCOMPARE(form.SearchThread(), nullptr);
        QCOMPARE(window.StatusText(),
                 QString(" Operation aborted! The results shown before stay in the list."));
        QCOMPARE(window.Find<QLabel>("sbStatus")->palette().color(QPalette::WindowText),
                 QColor(255, 0, 0));
        QCOMPARE(form.ResultsView()->Items().Count(), 5);

        // The next close closes; the next start turns the status colour back.
        size_t questions = window.Dialogs().Messages.size();
        QVERIFY(form.close());
        QCOMPARE(window.Dialogs().Messages.size(), questions);
        form.OnStartOrStopSearch();
        QCOMPARE(window.Find<QLabel>("sbStatus")->palette().color(QPalette::WindowText),
                 form.palette().color(QPalette::WindowText));
        QVERIFY(window.WaitForSearch());
    }
};

QTEST_MAIN(SearchTest)
#include "search_test.moc"
