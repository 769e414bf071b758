// SPDX-License-Identifier: MIT
// The window program: starts the event loop with the main window.
#include <QApplication>

#include "platform/memory_tuning.h"
#include "platform/open_file_limit.h"
#include "platform/thread.h"
#include "ui/main_form.h"
#include "ui/main_thread_wakeup.h"
#include "ui/program_icon.h"

int main(int argc, char* argv[]) {
    twinfold::MapLargeBlocksOnTheirOwn();
    twinfold::RaiseOpenFileLimit();
    QApplication application(argc, argv);
    // The desktop matches the window to Twinfold.desktop (its name and icon in task bars).
    QGuiApplication::setDesktopFileName("Twinfold");
    QApplication::setWindowIcon(twinfold::ProgramIcon());
    twinfold::InstallMainThreadWakeup();
    twinfold::TMainForm window;
    window.show();
    int result = application.exec();
    twinfold::SetMainThreadWakeup(nullptr);
    return result;
}
