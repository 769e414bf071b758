// SPDX-License-Identifier: MIT
// A one-line label that ends a text too long for it with "…" and shows the whole text as its
// tooltip; text() and what assistive technology reads stay the whole text.
#pragma once

#include <QLabel>

namespace twinfold {

class TElidedLabel : public QLabel {
public:
    using QLabel::QLabel;

    // Whether the text is wider than the label shows.
    bool Elided() const;
    // The text as it is drawn.
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QRect TextRect() const;
};

}  // namespace twinfold
