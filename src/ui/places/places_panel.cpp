// SPDX-License-Identifier: MIT
// Drawing, scrolling, hit test, keyboard row and hover of the places panel.
#include "ui/places/places_panel.h"

#include <QAccessible>
#include <QApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionFocusRect>
#include <QUrl>
#include <unordered_set>

#include "ui/common/display_text.h"
#include "ui/common/pictures.h"
#include "ui/desktop/shell_helpers.h"
#include "ui/places/places_panel_accessible.h"

namespace twinfold {

namespace {
// Keeps an owned list of rows that ends with the command row from construction on, and turns it
// into pixels, hit tests and signals. ShowPlaces brings the rows in line with the place list, then
// Changed sets the scroll range and looks at the hover again. Painting, hit testing and scrolling
// share one vertical geometry, so a change to it has to be made in RowRect, RowAt, Changed and
// paintEvent together. Mouse, key and assistive requests move the current row where needed and
// leave as signals. Each insertion or removal also clears the index map and tells the
// accessibility functions.
constexpr int kGap = 2;

// The paths of a drag's local files, each byte as the file system names it: the URL's
// percent-encoded path, not Qt's decoding of it to text, which cannot hold every byte.
std::vector<std::string> LocalPaths(const QMimeData* data) {
    // A drag that mixes local files with web addresses still yields its local ones; an empty
    // result means there is nothing to accept.
    std::vector<std::string> paths;
    if (data == nullptr || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) continue;
        // The fully encoded path is plain ASCII, so toLatin1 loses nothing, and decoding gives the
        // raw bytes: "%FF" becomes the single byte 0xFF, which is no valid UTF-8.
        const QByteArray path =
            QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        if (!path.isEmpty()) paths.emplace_back(path.constData(), size_t(path.size()));
    }
    return paths;
}
// Space left around the column. With a row height of 20 the pitch is 20 + kGap = 22, so unscrolled
// rows start at 3, 25, 47 and so on.
constexpr int kMargin = 3;
// How far an inner row (a protected or excluded folder below a place) is drawn to the right.
constexpr int kInnerIndent = 16;
// The row colours below are those at rest: SetColor may replace them on a row, and RestColor tells
// which one to go back to.
const QColor kRegularButtonColor(247, 246, 238);
const QColor kPlaceColor(255, 255, 0);
const QColor kCommandRowColor(255, 234, 255);
const QColor kInnerRowColor(255, 255, 190);
}  // namespace

TPlacesPanel::TPlacesPanel(QWidget* parent) : QAbstractScrollArea(parent) {
    InstallPlacesPanelAccessibility();
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::StyledPanel);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events come only while a button is held, and the hover would not
    // follow the pointer.
    viewport()->setMouseTracking(true);
    // paintEvent covers the whole viewport itself.
    viewport()->setAutoFillBackground(false);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // The command row exists before any place does; SetCommandCaption writes to Last() unchecked
    // and relies on it. Its caption stays empty until then.
    rows_.push_back(std::make_unique<TPlaceRow>(TPlaceRow{{}, std::string(), kCommandRowColor}));
}

int TPlacesPanel::RowHeight() const { return fontMetrics().height() + 6; }

// The pointer is only looked up, not followed, so a row that is gone can be asked about and gives
// -1, as does null. The accessible rows rely on this to learn that they are no longer valid.
int TPlacesPanel::IndexOf(const TPlaceRow* category) const {
    if (indexes_.empty()) {
        indexes_.reserve(rows_.size());
        for (size_t i = 0; i < rows_.size(); ++i) indexes_.emplace(rows_[i].get(), int(i));
    }
    auto found = indexes_.find(category);
    return found == indexes_.end() ? -1 : found->second;
}

// The index is not checked, and the rectangle may lie above or below the visible part; callers
// compare it with the viewport.
QRect TPlacesPanel::RowRect(int index) const {
    const int top = kMargin + index * (RowHeight() + kGap) - verticalScrollBar()->value();
    return QRect(kMargin, top, viewport()->width() - 2 * kMargin, RowHeight());
}

// The inverse of RowRect, except that the side margins count as part of the row.
TPlaceRow* TPlacesPanel::RowAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= viewport()->width() || y >= viewport()->height()) return nullptr;
    int content = y + verticalScrollBar()->value() - kMargin;
    // Tested before dividing: -2 / 22 is 0 in C++, so the top margin would otherwise hit the first
    // row.
    if (content < 0) return nullptr;
    int pitch = RowHeight() + kGap;
    int index = content / pitch;
    // The rest of the division tells a row from the gap below it. With height 20 and pitch 22, y =
    // 24 unscrolled gives content 21, rest 21, and so no row.
    if (content % pitch >= RowHeight() || index >= Count()) return nullptr;
    return Row(index);
}

void TPlacesPanel::InsertRows(int index, std::vector<std::unique_ptr<TPlaceRow>> rows) {
    if (rows.empty()) return;
    index = std::clamp(index, 0, Count());
    const int added = int(rows.size());
    rows_.insert(rows_.begin() + index, std::make_move_iterator(rows.begin()),
                 std::make_move_iterator(rows.end()));
    // Cleared before the announcements below, since a client may ask for indexes while it handles
    // them.
    indexes_.clear();
    // The keyboard stays on the same row: with the current row at 2, two rows inserted at 1 move
    // it to 4.
    if (current_ >= index) current_ += added;
    for (int i = index; i < index + added; ++i) PlaceInserted(this, i);
}

void TPlacesPanel::DeleteRow(int index) {
    // Must come before the erase: the announcement names the row by its old index, and the
    // accessible row kept under this address has to go before the memory is freed.
    PlaceRemoving(this, rows_[size_t(index)].get(), index);
    rows_.erase(rows_.begin() + index);
    indexes_.clear();
    // When the current row itself goes, the one that slides into its position becomes current;
    // only at the end of the list does the index step back.
    if (current_ > index || current_ >= Count()) --current_;
}

void TPlacesPanel::ShowState(TPlaceRow& category, const TPlaceListRow& row) {
    // Assistive technology hears of a new caption, and of a change of what it describes.
    TPlaceListRow before = category;
    // Taking these two fields from the new row keeps them out of the comparison below: a new
    // folder is announced as a rename, and a change of ForThisRun alone is not announced.
    before.Folder = row.Folder;
    before.ForThisRun = row.ForThisRun;
    const bool renamed = category.Caption != row.Folder;
    // Assigns the list's part of the row alone, so the colour, perhaps a hover colour, survives.
    // It precedes the announcements so that a client reading the row back finds the new state.
    static_cast<TPlaceListRow&>(category) = row;
    category.Caption = row.Folder;
    if (renamed) PlaceRenamed(this, IndexOf(&category));
    if (!(before == row)) PlaceStateChanged(this, IndexOf(&category));
}

// Works in three passes: drop inner rows and places no longer listed, merge in the new places,
// then put the inner rows at their positions. Rows of places that stay keep their address, and
// with it their accessible interface.
void TPlacesPanel::ShowPlaces(const std::vector<TPlaceListRow>& rows) {
    std::unordered_set<uint64_t> listed;
    for (const TPlaceListRow& row : rows)
        if (!row.Inner) listed.insert(row.PlaceId);
    bool moved = false;
    // From the bottom up, so that a deletion does not shift the rows still to be looked at;
    // starting at Count() - 2 spares the command row.
    for (int i = Count() - 2; i >= 0; --i)
        if (Row(i)->Inner || listed.count(Row(i)->PlaceId) == 0) {
            DeleteRow(i);
            moved = true;
        }
    // The list never reorders its places: a row stays where its place is, new ones go in
    // between, a run of them at once.
    auto made = [](const TPlaceListRow& row, const QColor& color) {
        return std::make_unique<TPlaceRow>(TPlaceRow{row, row.Folder, color});
    };
    int at = 0;
    std::vector<std::unique_ptr<TPlaceRow>> added;
    // Puts the collected run in front of the row at "at" and steps past it. The count is taken
    // first because the vector is moved away.
    auto insertAdded = [&] {
        const int count = int(added.size());
        moved = moved || count > 0;
        InsertRows(at, std::move(added));
        added.clear();
        at += count;
    };
    // For rows A, C and the list A, B, C: A matches at 0, B is collected, C matches the row at 1,
    // so B goes in at 1 and C is updated at 2.
    for (const TPlaceListRow& row : rows) {
        if (row.Inner) continue;
        // The bound keeps the command row from being taken for a place, whatever its PlaceId
        // holds.
        if (at + 1 < Count() && Row(at)->PlaceId == row.PlaceId) {
            insertAdded();
            ShowState(*Row(at++), row);
        } else {
            added.push_back(made(row, kPlaceColor));
        }
    }
    // New places at the end of the list go in just above the command row.
    insertAdded();
    // Going forward, all rows before i are already in place, so the list's index is also the
    // panel's. For place, inner, place the panel holds both places by now, and the inner row goes
    // in at 1.
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].Inner) continue;
        std::vector<std::unique_ptr<TPlaceRow>> inner;
        inner.push_back(made(rows[i], kInnerRowColor));
        InsertRows(int(i), std::move(inner));
        moved = true;
    }
    viewport()->update();
    // Without added or removed rows the layout is unchanged and the repaint is enough. The focus
    // is announced again because the current row may have a new index.
    if (moved) {
        Changed();
        AnnounceFocus();
    }
}

void TPlacesPanel::SetCommandCaption(const std::string& caption) {
    // Set before the announcement, so that a client asking for the name gets the new one.
    Last()->Caption = caption;
    viewport()->update();
    PlaceRenamed(this, Count() - 1);
}

void TPlacesPanel::SetColor(TPlaceRow* category, const QColor& color) {
    if (category == nullptr) return;
    category->Color = color;
    viewport()->update();
}

QColor TPlacesPanel::RestColor(const TPlaceRow* category) const {
    if (category == Last()) return kCommandRowColor;
    return category->Inner ? kInnerRowColor : kPlaceColor;
}

// Out-of-range indexes are clamped, which lets the keys step past either end without checks of
// their own. An unchanged index causes no scrolling and no announcement.
void TPlacesPanel::SetCurrentIndex(int index) {
    if (Count() == 0) return;
    index = std::clamp(index, 0, Count() - 1);
    if (index == current_) return;
    current_ = index;
    // Moving to the last row leaves the remembered caption as it was.
    if (index + 1 < Count()) lastCurrentPlace_ = Row(index)->Caption;
    EnsureVisible(index);
    viewport()->update();
    AnnounceFocus();
}

// Here a bad index is ignored rather than clamped, so that no other row gets activated. The row
// becomes current before the signal, and receivers can rely on CurrentIndex().
void TPlacesPanel::ActivateRow(int index) {
    if (index < 0 || index >= Count()) return;
    SetCurrentIndex(index);
    Q_EMIT RowActivated(index);
}

// The last row's index passes this check, since Delete sends whichever row is current; a receiver
// can tell with IsPlace.
void TPlacesPanel::RequestRowRemoval(int index) {
    if (index < 0 || index >= Count()) return;
    SetCurrentIndex(index);
    Q_EMIT RowRemovalRequested(index);
}

void TPlacesPanel::RequestRowProtection(int index) {
    // Stricter than removal: the last row is refused as well.
    if (index < 0 || index + 1 >= Count()) return;
    SetCurrentIndex(index);
    Q_EMIT RowProtectionRequested(index);
}

// Scrolls by the least amount that shows the row with its margin. In a viewport 100 high, a row
// with top 91 and bottom 110 scrolls by 110 - 100 + 1 + 3 = 14 and then ends at 96. Setting the
// bar leads to scrollContentsBy and thus to a hover signal.
void TPlacesPanel::EnsureVisible(int index) {
    const QRect row = RowRect(index);
    QScrollBar* bar = verticalScrollBar();
    if (row.top() < 0)
        bar->setValue(bar->value() + row.top() - kMargin);
    else if (row.bottom() >= viewport()->height())
        bar->setValue(bar->value() + row.bottom() - viewport()->height() + 1 + kMargin);
}

void TPlacesPanel::AnnounceFocus() {
    if (!hasFocus() || current_ < 0 || !QAccessible::isActive()) return;
    QAccessibleEvent focus(this, QAccessible::Focus);
    focus.setChild(current_);
    QAccessible::updateAccessibility(&focus);
}

// Needed after the number of rows or the viewport's size changes. Five rows at pitch 22 take 6 +
// 110 = 116 pixels, so a viewport of 100 scrolls from 0 to 16.
void TPlacesPanel::Changed() {
    int content = kMargin * 2 + Count() * (RowHeight() + kGap);
    verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(RowHeight() + kGap);
    viewport()->update();
    RecheckHover();
}

// Asks for the pointer's real position instead of waiting for an event, because a still pointer
// sends none when the rows move under it.
void TPlacesPanel::RecheckHover() {
    const QPoint at = viewport()->mapFromGlobal(QCursor::pos());
    const bool pointerHere = isVisible() && !blocked_ &&
                             QApplication::activePopupWidget() == nullptr &&
                             viewport()->rect().contains(at);
    if (pointerHere)
        Q_EMIT MouseMove(at.x(), at.y());
    else
        Q_EMIT MouseLeave();
}

void TPlacesPanel::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    Changed();
}

void TPlacesPanel::scrollContentsBy(int dx, int dy) {
    // The base class repaints the viewport.
    QAbstractScrollArea::scrollContentsBy(dx, dy);
    RecheckHover();
}

void TPlacesPanel::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    // The window a dialog blocks is the panel's own top-level window, known once shown.
    if (watchedWindow_ != window()) {
        if (watchedWindow_ != nullptr) watchedWindow_->removeEventFilter(this);
        watchedWindow_ = window();
        watchedWindow_->installEventFilter(this);
    }
}

// Only watches: the events go on to the window.
bool TPlacesPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedWindow_) {
        switch (event->type()) {
            case QEvent::WindowBlocked:
                blocked_ = true;
                RecheckHover();
                break;
            case QEvent::WindowUnblocked:
                blocked_ = false;
                RecheckHover();
                break;
            default:
                break;
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void TPlacesPanel::dragEnterEvent(QDragEnterEvent* event) {
    // Without acceptance here Qt delivers no drop; a drag without local paths is left unaccepted.
    if (!LocalPaths(event->mimeData()).empty()) event->acceptProposedAction();
}

void TPlacesPanel::dragMoveEvent(QDragMoveEvent* event) {
    if (!LocalPaths(event->mimeData()).empty()) event->acceptProposedAction();
}

void TPlacesPanel::dropEvent(QDropEvent* event) {
    std::vector<std::string> paths = LocalPaths(event->mimeData());
    if (paths.empty()) return;
    event->acceptProposedAction();
    Q_EMIT PathsDropped(paths);
}

bool TPlacesPanel::viewportEvent(QEvent* event) {
    // This is the viewport's leave, so moving onto the scroll bar ends the hover too.
    if (event->type() == QEvent::Leave) Q_EMIT MouseLeave();
    return QAbstractScrollArea::viewportEvent(event);
}

void TPlacesPanel::mousePressEvent(QMouseEvent* event) {
    QPoint at = event->position().toPoint();
    // A press in a gap keeps the current row. The row is made current before MouseDown goes out.
    if (TPlaceRow* pressed = RowAt(at.x(), at.y())) SetCurrentIndex(IndexOf(pressed));
    Q_EMIT MouseDown(event->button(), event->buttons(), at.x(), at.y());
}

void TPlacesPanel::mouseMoveEvent(QMouseEvent* event) {
    QPoint at = event->position().toPoint();
    Q_EMIT MouseMove(at.x(), at.y());
}

void TPlacesPanel::keyPressEvent(QKeyEvent* event) {
    // At least one row, so that the page keys still move in a very low panel; a height of 100 at
    // pitch 22 gives 4.
    const int rowsPerPage = std::max(1, viewport()->height() / (RowHeight() + kGap));
    const int current = std::max(current_, 0);
    switch (event->key()) {
        case Qt::Key_Up:
            SetCurrentIndex(current - 1);
            return;
        case Qt::Key_Down:
            // With no current row yet, Down goes to the first row rather than the second.
            SetCurrentIndex(current_ < 0 ? 0 : current + 1);
            return;
        case Qt::Key_PageUp:
            SetCurrentIndex(current - rowsPerPage);
            return;
        case Qt::Key_PageDown:
            SetCurrentIndex(current + rowsPerPage);
            return;
        case Qt::Key_Home:
            SetCurrentIndex(0);
            return;
        case Qt::Key_End:
            SetCurrentIndex(Count() - 1);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
        case Qt::Key_Menu:
            ActivateRow(current);
            return;
        // Shift+F10 acts as the menu key; F10 alone goes to the base class.
        case Qt::Key_F10:
            if (event->modifiers() & Qt::ShiftModifier) {
                ActivateRow(current);
                return;
            }
            break;
        case Qt::Key_Delete:
            RequestRowRemoval(current);
            return;
        default:
            break;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void TPlacesPanel::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // Gives the focus frame a row to be drawn on. Set directly, so that the focus is announced
    // once, below.
    if (current_ < 0 && Count() > 0) current_ = 0;
    viewport()->update();
    AnnounceFocus();
}

void TPlacesPanel::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void TPlacesPanel::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const QRect area = viewport()->rect();
    QLinearGradient background(area.topLeft(), area.bottomLeft());
    background.setColorAt(0, kRegularButtonColor);
    background.setColorAt(1, Qt::white);
    painter.fillRect(area, background);

    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    const int height = RowHeight();
    // The first row that can be visible: scrolled by 50 at pitch 22, (50 - 3) / 22 = 2, while row
    // 1 ends above the top edge. The loop stops at the first row below the viewport, so long lists
    // cost no more to paint.
    const int first = std::max(0, (verticalScrollBar()->value() - kMargin) / (height + kGap));
    for (int i = first; i < Count(); ++i) {
        QRect row = RowRect(i);
        if (row.top() > area.bottom()) break;
        const TPlaceRow& category = *Row(i);
        if (category.Inner) row.adjust(kInnerIndent, 0, 0, 0);
        QLinearGradient fill(row.topLeft(), row.bottomLeft());
        fill.setColorAt(0, category.Color);
        fill.setColorAt(1, category.Color.lighter(115));
        painter.fillRect(row, fill);
        painter.setPen(category.Color.darker(150));
        // drawRect's outline reaches one pixel beyond the given width and height, hence the
        // smaller rectangle.
        painter.drawRect(row.adjusted(0, 0, -1, -1));

        // The collapse sign of a caption row, as category panels draw it.
        if (!category.Inner) {
            QRect sign(row.left() + 5, row.center().y() - 4, 9, 9);
            painter.setPen(Qt::darkGray);
            painter.fillRect(sign, Qt::white);
            painter.drawRect(sign);
            painter.drawLine(sign.left() + 2, sign.center().y(), sign.right() - 2,
                             sign.center().y());
        }

        painter.setPen(palette().color(QPalette::WindowText));
        // A place's caption starts right of the sign; an inner row has no sign and needs less
        // room.
        QRect text = row.adjusted(category.Inner ? 6 : 20, 0, -4, 0);
        if (category.ShownProtected()) {
            // Made at the first protected row drawn and then kept, so painting does not build it
            // again.
            static const QPixmap lock = LockImage();
            painter.drawPixmap(text.left(), row.center().y() - lock.height() / 2, lock);
            text.adjust(lock.width() + 3, 0, 0, 0);
        }
        // Measured with the bold font set above and after the lock has taken its width; otherwise
        // the caption could run out of the row.
        const QString caption =
            ElidedInTheMiddle(painter.fontMetrics(), category.Caption, text.width());
        if (category.Excluded) {
            QFont crossedOut = painter.font();
            crossedOut.setStrikeOut(true);
            // The save and restore keep the strike-out from carrying over to the rows painted
            // after this one.
            painter.save();
            painter.setFont(crossedOut);
            painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, caption);
            painter.restore();
        } else {
            painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, caption);
        }

        if (i == current_ && hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = row.adjusted(2, 2, -2, -2);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
        }
    }
}

}  // namespace twinfold
