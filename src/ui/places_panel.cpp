// SPDX-License-Identifier: MIT
// Drawing, scrolling and hit test of the places panel.
#include "ui/places_panel.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "ui/shell_helpers.h"

namespace twinfold {

namespace {
// Paints a scrolling column of caption rows and reports presses, moves and leaves as signals in
// viewport coordinates, without acting on them itself. The panel owns the rows; callers get plain
// pointers that last until Delete. paintEvent and CategoryAt work from the same margin, row height
// and gap, so a change to the layout has to be made in both, and in Changed, which derives the
// scroll range from it.
constexpr int kGap = 2;
constexpr int kMargin = 3;
const QColor kRegularButtonColor(247, 246, 238);
}  // namespace

TPlacesPanel::TPlacesPanel(QWidget* parent) : QAbstractScrollArea(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::StyledPanel);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
}

int TPlacesPanel::RowHeight() const { return fontMetrics().height() + 6; }

int TPlacesPanel::IndexOf(const TButtonCategory* category) const {
    // Searches from the front, so the cost grows with the number of rows; a null or foreign
    // category gives -1.
    for (size_t i = 0; i < FCategories.size(); ++i)
        if (FCategories[i].get() == category) return int(i);
    return -1;
}

TButtonCategory* TPlacesPanel::CategoryAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= viewport()->width() || y >= viewport()->height()) return nullptr;
    // Turns the point into a distance from the top of row 0. With rows 20 high and a pitch of 22,
    // y 30 at scroll value 0 gives 27, which is row 1 with a remainder of 5.
    int content = y + verticalScrollBar()->value() - kMargin;
    // Division rounds toward zero, so without this a point in the top margin would count as row 0.
    if (content < 0) return nullptr;
    int pitch = RowHeight() + kGap;
    int index = content / pitch;
    // A remainder of 20 or 21 lies in the gap after the row, and an index of Count() or more lies
    // below the last one.
    if (content % pitch >= RowHeight() || index >= Count()) return nullptr;
    return Category(index);
}

TButtonCategory* TPlacesPanel::Insert(int index, const std::string& caption, const QColor& color) {
    // Any index is accepted: too large appends, negative goes to the front.
    index = std::clamp(index, 0, Count());
    auto category = std::make_unique<TButtonCategory>(TButtonCategory{caption, color});
    // Taken before the move, which leaves category empty.
    TButtonCategory* result = category.get();
    FCategories.insert(FCategories.begin() + index, std::move(category));
    Changed();
    return result;
}

void TPlacesPanel::Delete(int index) {
    if (index < 0 || index >= Count()) return;
    FCategories.erase(FCategories.begin() + index);
    Changed();
}

void TPlacesPanel::SetCaption(TButtonCategory* category, const std::string& caption) {
    if (category == nullptr) return;
    category->Caption = caption;
    viewport()->update();
}

void TPlacesPanel::SetColor(TButtonCategory* category, const QColor& color) {
    if (category == nullptr) return;
    category->Color = color;
    viewport()->update();
}

void TPlacesPanel::Changed() {
    // Five rows with a pitch of 22 take 6 + 110 = 116; in a viewport 100 high the range becomes 0
    // to 16, and with fewer rows than fill it, just 0.
    int content = kMargin * 2 + Count() * (RowHeight() + kGap);
    verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(RowHeight() + kGap);
    viewport()->update();
}

void TPlacesPanel::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The range depends on the viewport's height, so it is worked out again at each new size.
    Changed();
}

bool TPlacesPanel::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Leave) Q_EMIT MouseLeave();
    return QAbstractScrollArea::viewportEvent(event);
}

void TPlacesPanel::mousePressEvent(QMouseEvent* event) {
    QPoint at = event->position().toPoint();
    Q_EMIT MouseDown(event->button(), event->buttons(), at.x(), at.y());
}

void TPlacesPanel::mouseMoveEvent(QMouseEvent* event) {
    QPoint at = event->position().toPoint();
    Q_EMIT MouseMove(at.x(), at.y());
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
    // Skips the rows above the view: scroll value 70 gives 67 / 22 = 3, the row whose top is at
    // -1.
    const int first = std::max(0, (verticalScrollBar()->value() - kMargin) / (height + kGap));
    for (int i = first; i < Count(); ++i) {
        int top = kMargin + i * (height + kGap) - verticalScrollBar()->value();
        // Tops only grow with the index, so no later row can be visible either.
        if (top > area.bottom()) break;
        const TButtonCategory& category = *Category(i);
        QRect row(kMargin, top, area.width() - 2 * kMargin, height);
        QLinearGradient fill(row.topLeft(), row.bottomLeft());
        fill.setColorAt(0, category.Color);
        fill.setColorAt(1, category.Color.lighter(115));
        painter.fillRect(row, fill);
        painter.setPen(category.Color.darker(150));
        // The pen adds a pixel at the right and bottom, so the outline is drawn one smaller to
        // stay on the row.
        painter.drawRect(row.adjusted(0, 0, -1, -1));

        // The collapse sign of a caption row, as category panels draw it.
        QRect sign(row.left() + 5, row.center().y() - 4, 9, 9);
        painter.setPen(Qt::darkGray);
        painter.fillRect(sign, Qt::white);
        painter.drawRect(sign);
        painter.drawLine(sign.left() + 2, sign.center().y(), sign.right() - 2, sign.center().y());

        painter.setPen(palette().color(QPalette::WindowText));
        QRect text = row.adjusted(20, 0, -4, 0);
        // Shortened in the middle, which keeps both the start and the end of a long path readable;
        // measured in the bold font set above.
        QString caption = painter.fontMetrics().elidedText(PathToDisplay(category.Caption),
                                                           Qt::ElideMiddle, text.width());
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, caption);
    }
}

}  // namespace twinfold
