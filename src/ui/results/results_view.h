// SPDX-License-Identifier: MIT
// The results list: rows of files grouped by content, with check boxes and group colours;
// folders elided in the middle, the date column as wide as its caption. Owns its model and
// what it shows of it (shown_results.h: the filter, the group order); a row number here is
// always the model's, never the shown position. Only the main thread touches it.
#pragma once

#include <QTreeView>
#include <string>
#include <vector>

#include "operations/file_request.h"
#include "operations/operation_request.h"
#include "ui/results/file_menu.h"
#include "ui/results/results_model.h"
#include "ui/results/shown_results.h"

namespace twinfold {

class TGroupListWriter;

class TResultsView : public QTreeView {
    Q_OBJECT

public:
    explicit TResultsView(QWidget* owner);

    TResultsModel& Items() { return *items_; }
    const TResultsModel& Items() const { return *items_; }
    TShownResults& Shown() { return *shown_; }

    // The group order, also as the header's sort indicator; a click on a column's caption
    // orders the groups by it, a second click the other way, a third in the list's order.
    void SetGroupOrder(TGroupOrder order, bool descending);
    void ColumnCaptionClicked(int column);

    // The selected row of the model, or -1.
    int ItemIndex() const;
    void SetItemIndex(int index);
    // The row at the top of what is shown, if any.
    void SelectFirstShownRow();

    // Folder and name of the selected row; false (and both empty) when none is selected.
    bool GetSelectedFile(std::string& folder, std::string& name) const;

    // While the filter is on, what follows takes only the rows it shows: a group counts as
    // marked whole only when all its rows are shown and marked, and hidden rows count as the
    // group's unmarked copies.
    //
    // The full paths of the first group, in list order, whose rows are all marked (a group
    // is a run of rows with equal Group); false when no group is marked completely.
    bool GetFullyMarkedGroup(std::vector<std::string>& paths);
    // How many groups are marked completely.
    int CountFullyMarkedGroups();
    // For every marked row in list order: its full path, its information text (four
    // blanks, date, two blanks, size, two blanks, CRC) and what the search saw of it. False
    // when nothing is marked. Rows of removed files still waiting to leave are taken out first.
    bool GetMarkedFiles(std::vector<TFileRequest>& requests);
    // The request's files for its kind, each with its group in its kept copies: the group's
    // unmarked rows (protected ones too) (TakeMarkedRows). False when no file is left.
    bool GetRemovalRequests(TOperationRequest& request, bool skipWholeGroups);
    // The list saved takes the shown rows too (in the list's order, not the one shown).
    //
    // The marked rows' paths in list order, with a group separator in front of a marked row
    // when a group border (a change of the group ordinal's parity) lies between it and the
    // previous marked row, or the top of the list. False when nothing is marked.
    bool WriteMarkedFiles(TGroupListWriter& writer);
    // Every row in list order, group by group, with its size, time, CRC and mark.
    void WriteRows(TGroupListWriter& writer);

    // The file's menu: opened by a press while the right button is held, on the selected
    // row's file when it still exists; the handlers carry out the choice.
    void SetFileMenuHandlers(TFileMenuHandlers handlers) {
        fileMenuHandlers_ = std::move(handlers);
    }
    void ListMouseDown(Qt::MouseButtons buttons, int x, int y);
    // (x, y) in the viewport's coordinates.
    void ShowShellMenu(const std::string& folder, const std::string& name, int x, int y);
    // The menu that is open, or none: held only while it is shown.
    TFileMenu* ShellMenu() const { return shellMenu_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // The menu key and Shift+F10 open the file's menu beside the selected row.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void UpdateHighlight();
    void FitDateCaption();
    void ShowShellMenuAtSelection();

    bool Taken(size_t row) const;

    TResultsModel* items_;
    TShownResults* shown_;
    TFileMenuHandlers fileMenuHandlers_;
    TFileMenu* shellMenu_ = nullptr;
};

}  // namespace twinfold
