// SPDX-License-Identifier: MIT
// Where the main window goes at start: the place it had when it closed, moved and shrunk onto
// the screens there are now (a screen may have gone or become smaller since).
#pragma once

#include <QList>
#include <QRect>

namespace twinfold {

// The stored rectangle (the window's client area) on the screen it overlaps most, or on the
// first screen when it overlaps none: no larger than that screen's area, and wholly on it.
// screens are the screens' available areas, the first the primary one; none: stored as it
// is. The frame is not known before the window is shown; the window manager fits it.
QRect FitToScreens(const QRect& stored, const QList<QRect>& screens);

}  // namespace twinfold
