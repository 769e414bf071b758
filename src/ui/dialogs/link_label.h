// SPDX-License-Identifier: MIT
// A text that acts as a link: blue and underlined, aqua while the mouse is over it, a hand
// cursor, and reachable from the keyboard (Tab, then Enter or Space).
#pragma once

#include <QLabel>

namespace twinfold {

class TLinkLabel : public QLabel {
    Q_OBJECT

public:
    TLinkLabel(int tag, const QString& caption, QWidget* parent);

    int Tag() const { return tag_; }
    QColor Colour() const;

    static const QColor kRestColour;
    static const QColor kHoverColour;

Q_SIGNALS:
    void Clicked(int tag);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void SetColour(const QColor& colour);

    int tag_;
};

}  // namespace twinfold
