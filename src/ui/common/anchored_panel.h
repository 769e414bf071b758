// SPDX-License-Identifier: MIT
// A plain panel whose children sit at fixed positions; children marked as right-anchored
// keep their distance to the right edge when the panel's width changes.
#pragma once

#include <QFrame>
#include <vector>

namespace twinfold {

class TAnchoredPanel : public QFrame {
    Q_OBJECT

public:
    // designWidth is the panel's width for which the children's positions are given.
    TAnchoredPanel(int designWidth, QWidget* parent = nullptr);

    void AnchorRight(QWidget* child);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Anchor {
        QWidget* child;
        int rightMargin;
    };
    int designWidth_;
    std::vector<Anchor> anchors_;
};

}  // namespace twinfold
