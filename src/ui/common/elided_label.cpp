// SPDX-License-Identifier: MIT
// The label's elided drawing and its tooltip.
#include "ui/common/elided_label.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace twinfold {

// Draws a label's text shortened to the room it has. Elided, ShownText and paintEvent all measure
// against TextRect, so the tooltip appears for just those texts that are drawn cut.
QRect TElidedLabel::TextRect() const {
    // An unset indent is -1 in QLabel and would widen the rectangle, so only a positive one
    // counts: margin 2 and indent 4 inset each side by 6.
    const int inset = margin() + (indent() > 0 ? indent() : 0);
    return contentsRect().adjusted(inset, 0, -inset, 0);
}

bool TElidedLabel::Elided() const {
    return fontMetrics().horizontalAdvance(text()) > TextRect().width();
}

QString TElidedLabel::ShownText() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, TextRect().width());
}

void TElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemText(&painter, TextRect(), int(alignment()), palette(), isEnabled(),
                          ShownText(), foregroundRole());
}

bool TElidedLabel::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        // The whole text, only when part of it is hidden.
        const auto* help = static_cast<QHelpEvent*>(event);
        if (Elided())
            QToolTip::showText(help->globalPos(), text(), this);
        else
            QToolTip::hideText();
        // Handled in both cases, so QLabel does not process the event again.
        return true;
    }
    return QLabel::event(event);
}

}  // namespace twinfold
