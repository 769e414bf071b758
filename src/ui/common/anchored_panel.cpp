// SPDX-License-Identifier: MIT
// Keeps right-anchored children at their distance from the right edge.
#include "ui/common/anchored_panel.h"

#include <QResizeEvent>

namespace twinfold {

TAnchoredPanel::TAnchoredPanel(int designWidth, QWidget* parent)
    : QFrame(parent), designWidth_(designWidth) {
    setFrameShape(QFrame::NoFrame);
}

void TAnchoredPanel::AnchorRight(QWidget* child) {
    anchors_.push_back({child, designWidth_ - child->geometry().right() - 1});
}

void TAnchoredPanel::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    for (const Anchor& anchor : anchors_)
        anchor.child->move(width() - anchor.rightMargin - anchor.child->width(), anchor.child->y());
}

}  // namespace twinfold
