// SPDX-License-Identifier: MIT
// Keeps right-anchored children at their distance from the right edge.
#include "ui/common/anchored_panel.h"

#include <QResizeEvent>

namespace twinfold {

TAnchoredPanel::TAnchoredPanel(int designWidth, QWidget* parent)
    : QFrame(parent), FDesignWidth(designWidth) {
    setFrameShape(QFrame::NoFrame);
}

void TAnchoredPanel::AnchorRight(QWidget* child) {
    FAnchors.push_back({child, FDesignWidth - child->geometry().right() - 1});
}

void TAnchoredPanel::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    for (const Anchor& anchor : FAnchors)
        anchor.child->move(width() - anchor.rightMargin - anchor.child->width(), anchor.child->y());
}

}  // namespace twinfold
