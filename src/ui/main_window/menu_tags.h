// SPDX-License-Identifier: MIT
// Menu items that share one handler are told apart by a number, their tag.
#pragma once

#include <QAction>

namespace twinfold {

inline int Tag(const QAction* item) { return item->data().toInt(); }
inline void SetTag(QAction* item, int tag) { item->setData(tag); }

}  // namespace twinfold
