// SPDX-License-Identifier: MIT
// A request to end the program from outside (SIGTERM from a session's end or `kill`, SIGINT
// from Ctrl+C in a terminal, SIGHUP when its terminal goes) closes the main window as its
// close button does: the settings are saved, and a running search or deletion is asked about.
#pragma once

class QWidget;

namespace twinfold {

// Call first thing in main(): from then on the signals are noted rather than ending the
// process at once.
void CatchTerminationSignals();

// A signal noted before or after this call closes window. Main thread,
// after the QApplication exists.
void CloseOnTerminationSignals(QWidget* window);

}  // namespace twinfold
