// SPDX-License-Identifier: MIT
// Lets worker threads' calls into the main thread run from the Qt event loop.
#pragma once

namespace twinfold {

// Call once on the main thread after the QApplication exists.
void InstallMainThreadWakeup();

}  // namespace twinfold
