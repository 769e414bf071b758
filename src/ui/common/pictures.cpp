// SPDX-License-Identifier: MIT
// Paints the window's small pictures with QPainter, so that no image files are needed.
#include "ui/common/pictures.h"

#include <QPainter>
#include <QPainterPath>

namespace twinfold {

namespace {

// A magnifying glass over a page: the search.
void PaintSearch(QPainter& p, const QColor& glass, const QColor& rim, QPointF offset) {
    // Painter state is saved and restored around the drawing, so the translation, pens and brush
    // don't carry over to the next call on the same painter; StartButtonStrip makes three in a
    // row, each with an offset counted from the strip's corner.
    p.save();
    p.translate(offset);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(rim.darker(130), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(1.5, 1.5, 8, 10));
    p.setPen(QPen(rim, 1.6));
    p.setBrush(glass);
    // Drawn after the page, so the glass covers the page's lower right part.
    p.drawEllipse(QPointF(9.5, 8.5), 3.6, 3.6);
    p.setPen(QPen(rim, 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12.2, 11.2), QPointF(14.6, 13.8));
    p.restore();
}

// A new pixmap's content is undefined until it is filled, so the transparent fill has to come
// before any painting.
QPixmap Blank() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

}  // namespace

// The cells start at x = 0, 16 and 32. The third picture is drawn at 33, 1, one pixel right and
// down within its cell, so that the button seems to sink when pressed.
QPixmap StartButtonStrip() {
    QPixmap strip(48, 16);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    PaintSearch(p, QColor(120, 190, 255), QColor(30, 70, 160), {0, 0});
    PaintSearch(p, QColor(210, 210, 210), QColor(140, 140, 140), {16, 0});
    PaintSearch(p, QColor(70, 140, 230), QColor(10, 40, 110), {33, 1});
    return strip;
}

QIcon StartSearchImage() {
    QPixmap pixmap = Blank();
    QPainter p(&pixmap);
    PaintSearch(p, QColor(120, 190, 255), QColor(30, 70, 160), {0, 0});
    // Painting ends before the icon takes the pixmap; otherwise the painter would still be active
    // on it until the function returns.
    p.end();
    return QIcon(pixmap);
}

QIcon DeleteFilesImage() {
    QPixmap pixmap = Blank();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // A waste bin with a red cross.
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(QRectF(3.5, 5.5, 9, 9));
    p.drawRect(QRectF(2.5, 3.5, 11, 2));
    // The cross comes last so that it lies over the bin.
    p.setPen(QPen(QColor(220, 0, 0), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(5.5, 7.5), QPointF(10.5, 12.5));
    p.drawLine(QPointF(10.5, 7.5), QPointF(5.5, 12.5));
    p.end();
    return QIcon(pixmap);
}

QIcon SaveToListImage() {
    QPixmap pixmap = Blank();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // A sheet with lines of text and a folded corner.
    QPainterPath sheet;
    sheet.moveTo(2.5, 1.5);
    sheet.lineTo(10.5, 1.5);
    sheet.lineTo(13.5, 4.5);
    sheet.lineTo(13.5, 14.5);
    sheet.lineTo(2.5, 14.5);
    // Closing the path adds the left edge, from 2.5, 14.5 back up to the start.
    sheet.closeSubpath();
    p.setPen(QPen(QColor(60, 60, 90), 1));
    p.setBrush(Qt::white);
    p.drawPath(sheet);
    p.setPen(QPen(QColor(40, 90, 200), 1));
    // Gives five lines, at y = 5.5, 7.5, 9.5, 11.5 and 13.5, the last one just above the sheet's
    // lower edge at 14.5.
    for (double y = 5.5; y < 14; y += 2) p.drawLine(QPointF(4.5, y), QPointF(11.5, y));
    p.end();
    return QIcon(pixmap);
}

QPixmap LockImage() {
    QPixmap pixmap = Blank();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 90, 90), 1.6));
    p.setBrush(Qt::NoBrush);
    // Angles count in sixteenths of a degree, anticlockwise from three o'clock, so 180 * 16 is the
    // upper half. Its ends lie at y = 6, the middle of the rectangle, where the two straight lines
    // continue down to the body's top at 7.5.
    p.drawArc(QRectF(4.5, 1.5, 7, 9), 0, 180 * 16);
    p.drawLine(QPointF(4.5, 6), QPointF(4.5, 7.5));
    p.drawLine(QPointF(11.5, 6), QPointF(11.5, 7.5));
    p.setPen(QPen(QColor(120, 80, 0), 1));
    p.setBrush(QColor(230, 170, 30));
    p.drawRoundedRect(QRectF(2.5, 7.5, 11, 7), 1.5, 1.5);
    p.setPen(QPen(QColor(90, 60, 0), 1.4));
    p.drawLine(QPointF(8, 10), QPointF(8, 12.5));
    p.end();
    return pixmap;
}

}  // namespace twinfold
