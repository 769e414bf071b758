// SPDX-License-Identifier: MIT
// The window program: starts the event loop with the main window, the folders it was given
// as places for this run.
#include <QApplication>

#include "platform/address_space_limit.h"
#include "platform/memory_tuning.h"
#include "platform/open_file_limit.h"
#include "platform/thread.h"
#include "ui/common/program_icon.h"
#include "ui/main_window/main_thread_wakeup.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/outside_places.h"
#include "ui/main_window/termination_signals.h"

int main(int argc, char* argv[]) {
    twinfold::CatchTerminationSignals();
    twinfold::MapLargeBlocksOnTheirOwn();
    twinfold::RaiseOpenFileLimit();
    twinfold::FitHeapsToAddressSpaceLimit();
    QApplication application(argc, argv);
    // The desktop matches the window to Twinfold.desktop (its name and icon in task bars).
    QGuiApplication::setDesktopFileName("Twinfold");
    QApplication::setWindowIcon(twinfold::ProgramIcon());
    twinfold::InstallMainThreadWakeup();
    twinfold::TMainWindow window;
    // QApplication has taken its own options out of argv.
    const twinfold::TWindowArguments arguments = twinfold::WindowArguments(argc, argv);
    window.AddPlacesForThisRun(arguments.Places);
    twinfold::CloseOnTerminationSignals(&window);
    window.show();
    // Folders or a file given ask for a new look; otherwise the last result is offered, once
    // the window is shown.
    if (!arguments.ResultFile.empty())
        window.OpenResultFile(arguments.ResultFile);
    else if (arguments.Places.empty())
        QMetaObject::invokeMethod(
            &window, [&window] { window.OfferLastResult(); }, Qt::QueuedConnection);
    int result = application.exec();
    twinfold::SetMainThreadWakeup(nullptr);
    return result;
}
