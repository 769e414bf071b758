// SPDX-License-Identifier: MIT
// The pictures of the window, drawn at start-up: the start button's three states and the
// small images of the buttons and menu items.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace twinfold {

// 48 x 16: normal, disabled and pressed images side by side.
QPixmap StartButtonStrip();
QIcon StartSearchImage();
QIcon DeleteFilesImage();
QIcon SaveToListImage();
// A padlock: what is protected.
QPixmap LockImage();

}  // namespace twinfold
