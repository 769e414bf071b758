// SPDX-License-Identifier: MIT
// The icon's pictures live in the program's resources (resources/icons/icons.qrc).
#include "ui/common/program_icon.h"

// The resources are linked from a static library, so they are registered by name.
static void RegisterIconResources() { Q_INIT_RESOURCE(icons); }

namespace twinfold {

QIcon ProgramIcon() {
    RegisterIconResources();
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QString(":/twinfold/twinfold-%1.png").arg(size), QSize(size, size));
    return icon;
}

}  // namespace twinfold
