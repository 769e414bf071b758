// SPDX-License-Identifier: MIT
// The folders view after a search in the window: its rows and their order, the share bar's
// texts, and the commands on a folder row (marking the copies in it, showing its files).
#include "ui/results/folders_view.h"

#include <unistd.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include "ui/results/results_view.h"
#include "window_helper.h"

using namespace twinfold;
using namespace twinfold::test;

namespace {

// photos/ and mirror/ hold the same two files; part/ holds a copy of docs/c.txt and a file of
// its own; lone/ nothing with a copy.
struct TTree {
    TTempTree root;
    TTree() {
        const std::string a(300, 'a'), b(200, 'b'), c(50, 'c'), d(20, 'd'), e(10, 'e');
        root.Write("photos/a.jpg", a);
        root.Write("photos/b.jpg", b);
        root.Write("mirror/a.jpg", a);
        root.Write("mirror/b.jpg", b);
        root.Write("part/c.txt", c);
        root.Write("part/own.txt", d);
        root.Write("docs/c.txt", c);
        root.Write("lone/e.txt", e);
    }
};

// The folder column of the table, top to bottom, relative to root.
QStringList ShownFolders(TFoldersView* view, const TTempTree& root) {
    QStringList folders;
    const QAbstractItemModel* model = view->Table()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        folders << model->index(row, kFolderColumn).data().toString().mid(int(root.Path().size()));
    return folders;
}

const TFolderRow* RowOf(TFoldersView* view, const std::string& path) {
    for (const TFolderRow& row : view->Rows())
        if (row.Path == path) return &row;
    return nullptr;
}

// Makes the row of path current in the folders view, shown.
void Choose(TWindowFixture& window, const std::string& path) {
    TFoldersView* view = window.Form().FoldersView();
    window.Find<QAction>("mnuFoldersView")->trigger();
    for (size_t i = 0; i < view->Rows().size(); ++i)
        if (view->Rows()[i].Path == path) view->SetCurrentRow(int(i));
    QCOMPARE(view->CurrentFolder(), path);
}

// Each row as "folder+name" with "x" when marked.
QStringList Marked(const TResultsModel& items, const TTempTree& root) {
    QStringList marked;
    for (int i = 0; i < items.Count(); ++i)
        if (items.Item(i).Checked)
            marked << QString::fromStdString(items.Item(i).FullPath().substr(root.Path().size()));
    marked.sort();
    return marked;
}

}  // namespace

class FoldersViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { InitWindowTests(); }

    void rowsKindsAndOrder() {
        TTree tree;
        TWindowFixture window;
        Search(window, tree.root.Path());
        TFoldersView* view = window.Form().FoldersView();
        const std::string root = tree.root.Path();

        const TFolderRow* photos = RowOf(view, root + "photos/");
        QVERIFY(photos != nullptr);
        QCOMPARE(photos->Kind, TFolderKind::Identical);
        QCOMPARE(photos->Files, uint64_t(2));
        QCOMPARE(photos->Bytes, uint64_t(500));
        QCOMPARE(photos->CopiesIn, std::vector<std::string>{root + "mirror/"});
        const TFolderRow* part = RowOf(view, root + "part/");
        QVERIFY(part != nullptr);
        QCOMPARE(part->Kind, TFolderKind::PartlyElsewhere);
        QCOMPARE(part->BytesElsewhere, uint64_t(50));
        QCOMPARE(part->CopiesIn, std::vector<std::string>{root + "docs/"});
        QVERIFY(RowOf(view, root + "lone/") == nullptr);
        QVERIFY(RowOf(view, root) == nullptr);  // nothing of the place has a copy outside it

        // Largest first; then by any column, both ways.
        QStringList folders = ShownFolders(view, tree.root);
        QCOMPARE(folders.size(), int(view->Rows().size()));
        QCOMPARE(folders.mid(2), (QStringList{"part/", "docs/"}));
        QVERIFY(folders.mid(0, 2).contains("photos/") && folders.mid(0, 2).contains("mirror/"));
        view->Table()->sortByColumn(kFolderColumn, Qt::AscendingOrder);
        QCOMPARE(ShownFolders(view, tree.root),
                 (QStringList{"docs/", "mirror/", "part/", "photos/"}));
        view->Table()->sortByColumn(kShareColumn, Qt::AscendingOrder);
        QCOMPARE(ShownFolders(view, tree.root).first(), QString("part/"));
        view->Table()->sortByColumn(kFilesColumn, Qt::DescendingOrder);
        QCOMPARE(ShownFolders(view, tree.root).last(), QString("docs/"));

        // The share as a number on the bar, and in words for assistive technology.
        Choose(window, root + "part/");
        const QModelIndex share = view->Table()->currentIndex().siblingAtColumn(kShareColumn);
        QCOMPARE(share.data().toString(), QString("71 %"));
        QVERIFY(share.data(Qt::AccessibleTextRole).toString().contains("71 %"));
        QCOMPARE(view->Table()->currentIndex().siblingAtColumn(kKindColumn).data().toString(),
                 QString("Partly kept elsewhere"));

        // Ctrl+1 and Ctrl+2 switch.
        auto* tabs = window.Form().ResultsTabs();
        QCOMPARE(tabs->currentWidget(), view);
        window.Find<QAction>("mnuFilesView")->trigger();
        QCOMPARE(tabs->currentIndex(), 0);
        QVERIFY(!window.Find<QAction>("mnuMarkCopiesInFolder")->isEnabled());
    }

    // In both folders of an identical pair, one copy of each file stays unmarked; a protected
    // file stays unmarked; the files of a folder alone in the list.
    void commandsOnAFolderRow() {
        TTree tree;
        TWindowFixture window;
        Search(window, tree.root.Path());
        TResultsModel& items = window.Form().ResultsView()->Items();
        const std::string root = tree.root.Path();

        Choose(window, root + "photos/");
        QVERIFY(window.Find<QAction>("mnuMarkCopiesInFolder")->isEnabled());
        window.Find<QAction>("mnuMarkCopiesInFolder")->trigger();
        QCOMPARE(Marked(items, tree.root), (QStringList{"photos/a.jpg", "photos/b.jpg"}));
        Choose(window, root + "mirror/");
        window.Find<QAction>("pmMarkCopiesInFolder")->trigger();
        QCOMPARE(Marked(items, tree.root), (QStringList{"photos/a.jpg", "photos/b.jpg"}));

        // docs/c.txt protected: marking in docs/ leaves it.
        std::vector<bool> protection(size_t(items.Count()));
        for (int i = 0; i < items.Count(); ++i)
            protection[size_t(i)] = items.Item(i).Folder == root + "docs/";
        items.SetProtection(protection);
        Choose(window, root + "docs/");
        window.Find<QAction>("mnuMarkCopiesInFolder")->trigger();
        QCOMPARE(Marked(items, tree.root), (QStringList{"photos/a.jpg", "photos/b.jpg"}));
        Choose(window, root + "part/");
        window.Find<QAction>("mnuMarkCopiesInFolder")->trigger();
        QCOMPARE(Marked(items, tree.root),
                 (QStringList{"part/c.txt", "photos/a.jpg", "photos/b.jpg"}));

        // Show its files: the list holds the subtree alone, until the box is cleared.
        Choose(window, root + "photos/");
        window.Find<QAction>("mnuShowFolderFiles")->trigger();
        QCOMPARE(window.Form().ResultsTabs()->currentIndex(), 0);
        TResultsView* list = window.Form().ResultsView();
        QCOMPARE(list->model()->rowCount(), 2);
        QCOMPARE(items.FolderFilter(), root + "photos/");
        auto* box = window.Find<QLineEdit>("edResultsFilter");
        QCOMPARE(box->text(), QString::fromStdString(root + "photos/"));
        box->clear();
        window.Form().ApplyResultsFilter();
        QCOMPARE(list->model()->rowCount(), items.Count());
        QVERIFY(items.FolderFilter().empty());
        // The copies outside count while "Show its files" hides them.
        window.Find<QAction>("mnuUnselectAll")->trigger();
        Choose(window, root + "mirror/");
        window.Find<QAction>("mnuShowFolderFiles")->trigger();
        window.Find<QAction>("mnuFoldersView")->trigger();
        window.Find<QAction>("mnuMarkCopiesInFolder")->trigger();
        QCOMPARE(Marked(items, tree.root), (QStringList{"mirror/a.jpg", "mirror/b.jpg"}));
    }

    // Deleting the copies marked in photos/ keeps mirror/ whole; the view then says it shows
    // the search.
    void anOperationLeavesTheViewOutOfDate() {
        TTree tree;
        TWindowFixture window;
        Search(window, tree.root.Path());
        const std::string root = tree.root.Path();
        Choose(window, root + "photos/");
        window.Find<QAction>("mnuMarkCopiesInFolder")->trigger();
        window.Dialogs().Answers = {TMessageAnswer::Yes, TMessageAnswer::Yes};
        window.Find<QAction>("mnuDeleteFiles")->trigger();
        QVERIFY(window.WaitForDeletion());
        QCOMPARE(window.Dialogs().Messages.back().Text,
                 QString("Delete 2 files (500 bytes) for good? They cannot be restored. Each of "
                         "them keeps an unmarked copy in the list."));
        QVERIFY(access((root + "photos/a.jpg").c_str(), F_OK) != 0);
        QVERIFY(access((root + "mirror/a.jpg").c_str(), F_OK) == 0);
        QVERIFY(access((root + "mirror/b.jpg").c_str(), F_OK) == 0);
        TFoldersView* view = window.Form().FoldersView();
        QVERIFY(view->Stale());
        QVERIFY(view->Note()->text().contains("search again to update it"));
        QVERIFY(view->Note()->isVisibleTo(&window.Form()));
        QVERIFY(view->Table()->isVisibleTo(&window.Form()));
        // The next search has it up to date again.
        window.Form().OnStartOrStopSearch();
        QVERIFY(window.WaitForSearch());
        QVERIFY(!view->Stale());
    }

    void aSearchWithoutFoldersSaysSo() {
        TTempTree root;
        root.Write("one.txt", "one");
        root.Write("two.txt", "two");
        TWindowFixture window;
        auto* note = window.Find<QLabel>("lblFoldersNote");
        QVERIFY(!note->text().isEmpty());
        Search(window, root.Path());
        window.Find<QAction>("mnuFoldersView")->trigger();
        QVERIFY(window.Form().FoldersView()->Rows().empty());
        QCOMPARE(note->text(),
                 QString("No folder to show: the folders view lists the folders of a search "
                         "that hold files with a copy elsewhere."));
        QVERIFY(note->isVisibleTo(&window.Form()));
        QVERIFY(!window.Form().FoldersView()->Table()->isVisibleTo(&window.Form()));
    }
};

QTEST_MAIN(FoldersViewTest)
#include "folders_view_test.moc"
