// SPDX-License-Identifier: MIT
// Colours, clicks and keys of a link label.
#include "ui/dialogs/link_label.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

namespace twinfold {

// Turns a plain-text label into something clickable by mouse and keyboard, both ending in Clicked
// with the tag given at construction. The palette's text colour is the only record of the current
// state: the enter and leave events set it through SetColour, and Colour reads it back.
const QColor TLinkLabel::kRestColour(0, 0, 255);
const QColor TLinkLabel::kHoverColour(0, 255, 255);

TLinkLabel::TLinkLabel(int tag, const QString& caption, QWidget* parent)
    : QLabel(caption, parent), tag_(tag) {
    // A caption that contains markup is shown literally.
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    SetColour(kRestColour);
}

QColor TLinkLabel::Colour() const { return palette().color(QPalette::WindowText); }

void TLinkLabel::SetColour(const QColor& colour) {
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, colour);
    setPalette(colours);
}

void TLinkLabel::enterEvent(QEnterEvent* event) {
    SetColour(kHoverColour);
    QLabel::enterEvent(event);
}

void TLinkLabel::leaveEvent(QEvent* event) {
    SetColour(kRestColour);
    QLabel::leaveEvent(event);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    // A press that is dragged off the label and released outside it does not count as a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT Clicked(tag_);
    QLabel::mouseReleaseEvent(event);
}

void TLinkLabel::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // Handled here and not passed to the base class, unlike other keys.
            Q_EMIT Clicked(tag_);
            return;
        default:
            QLabel::keyPressEvent(event);
    }
}

void TLinkLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    // The focus frame is drawn after the base class, so it lies over the text.
    if (!hasFocus()) return;
    QPainter painter(this);
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
}

}  // namespace twinfold
