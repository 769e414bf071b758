// SPDX-License-Identifier: MIT
// The places panel: a column of coloured caption rows, one per row of the place list
// (engine/place_list.h), and a last row that adds a place. It draws, scrolls, hit-tests, keeps
// a keyboard row and describes itself to assistive technology (places_panel_accessible.h);
// the window decides what clicks and keys mean, and the list what the rows are.
#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/place_list.h"

namespace twinfold {

// One row of the panel as drawn: a row of the place list, its caption the folder path (bytes),
// or the last row, whose caption is the command's text. Protected rows are drawn with a lock,
// excluded ones crossed out, inner rows indented without the collapse sign.
struct TPlaceRow : TPlaceListRow {
    std::string Caption;
    QColor Color;
};

class TPlacesPanel : public QAbstractScrollArea {
    Q_OBJECT

public:
    // With the last row alone.
    explicit TPlacesPanel(QWidget* parent = nullptr);

    int Count() const { return int(rows_.size()); }
    TPlaceRow* Row(int index) const { return rows_[size_t(index)].get(); }
    int IndexOf(const TPlaceRow* category) const;
    // Whether the row is a search place (not the last row, not an inner row).
    bool IsPlace(int index) const {
        return index >= 0 && index + 1 < Count() && !Row(index)->Inner;
    }
    TPlaceRow* Last() const { return rows_.empty() ? nullptr : rows_.back().get(); }

    // The row under a point of the viewport, or none.
    TPlaceRow* RowAt(int x, int y) const;
    // A row's rectangle in the viewport's coordinates.
    QRect RowRect(int index) const;

    // The rows above the last one made to show the list's rows: a place row stays (with its
    // colour) while its place is listed, inner rows are made afresh. One layout and one look
    // at the hover for all of them, however many.
    void ShowPlaces(const std::vector<TPlaceListRow>& rows);
    void SetCommandCaption(const std::string& caption);
    void SetColor(TPlaceRow* category, const QColor& color);
    // The colour of a row the pointer is not on.
    QColor RestColor(const TPlaceRow* category) const;

    // The row the keyboard is on (drawn with a focus frame while the panel has the focus).
    int CurrentIndex() const { return current_; }
    // The caption of the place row that was current last (the last row is no place); empty
    // before any was.
    const std::string& LastCurrentPlace() const { return lastCurrentPlace_; }
    void SetCurrentIndex(int index);
    // What a key or an assistive technology asks of a row: its action (the place's menu, or
    // adding a place), or the removal of a place.
    void ActivateRow(int index);
    void RequestRowRemoval(int index);
    void RequestRowProtection(int index);

    // Hover follows the pointer also when the rows move under it (scrolling, rows added or
    // removed) or a dialog or menu took the pointer away and gave it back: the pointer's
    // place is looked at again and a move or a leave is announced.
    void RecheckHover();

    int RowHeight() const;

Q_SIGNALS:
    // Coordinates are the viewport's; buttons are those held at the moment of the press.
    void MouseDown(Qt::MouseButton button, Qt::MouseButtons buttons, int x, int y);
    void MouseMove(int x, int y);
    void MouseLeave();
    // Enter, Space or the menu key on a row, or an assistive technology's press.
    void RowActivated(int index);
    // Delete on a row, or an assistive technology's removal.
    void RowRemovalRequested(int index);
    // An assistive technology's toggle of a place's protection.
    void RowProtectionRequested(int index);
    // Local files or folders dropped on the panel (their paths' bytes, in the drop's order).
    void PathsDropped(const std::vector<std::string>& paths);

protected:
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Without the layout and the hover (Changed), which the caller does once.
    void InsertRows(int index, std::vector<std::unique_ptr<TPlaceRow>> rows);
    void DeleteRow(int index);
    void ShowState(TPlaceRow& category, const TPlaceListRow& row);
    void Changed();
    void EnsureVisible(int index);
    void AnnounceFocus();

    std::vector<std::unique_ptr<TPlaceRow>> rows_;
    // Each row's index, made on the first IndexOf after rows were added or removed: an
    // assistive technology asks for the index of every row it hears of.
    mutable std::unordered_map<const TPlaceRow*, int> indexes_;
    int current_ = -1;
    std::string lastCurrentPlace_;
    QWidget* watchedWindow_ = nullptr;
    bool blocked_ = false;  // a modal dialog holds the pointer
};

}  // namespace twinfold
