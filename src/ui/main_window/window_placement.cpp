// SPDX-License-Identifier: MIT
// Clipping a stored window rectangle to the screens present.
#include "ui/main_window/window_placement.h"

#include <algorithm>

namespace twinfold {

// Brings a saved window rectangle onto the screen it overlaps most, or the first screen if it
// overlaps none.
QRect FitToScreens(const QRect& stored, const QList<QRect>& screens) {
    if (screens.isEmpty()) return stored;
    QRect screen = screens.first();
    qint64 overlap = 0;
    for (const QRect& candidate : screens) {
        const QRect common = candidate.intersected(stored);
        const qint64 area = qint64(common.width()) * common.height();
        // Strictly greater, so the earlier screen wins a tie.
        if (area > overlap) {
            overlap = area;
            screen = candidate;
        }
    }
    QRect fitted(stored.topLeft(), QSize(std::min(stored.width(), screen.width()),
                                         std::min(stored.height(), screen.height())));
    // Shrinking first keeps the upper limit from falling below the lower. With pixels 0 to 1919
    // and width 800, left is at most 1120.
    fitted.moveLeft(std::clamp(fitted.left(), screen.left(), screen.right() - fitted.width() + 1));
    fitted.moveTop(std::clamp(fitted.top(), screen.top(), screen.bottom() - fitted.height() + 1));
    return fitted;
}

}  // namespace twinfold
