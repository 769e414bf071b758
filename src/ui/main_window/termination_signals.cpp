// SPDX-License-Identifier: MIT
// The signal handler only writes a byte to a socket; the event loop reads it and closes the
// window, since almost nothing else may be done inside a handler.
#include "ui/main_window/termination_signals.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <cerrno>
#include <csignal>

namespace twinfold {
namespace {

int g_sockets[2] = {-1, -1};  // the handler writes to [1], the event loop reads [0]
constexpr int kRetryMs = 300;

void NoteSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] ssize_t written = write(g_sockets[1], &byte, 1);
    errno = saved;
}

}  // namespace

void CatchTerminationSignals() {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_sockets) != 0) return;
    struct sigaction action {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

void CloseOnTerminationSignals(QWidget* window) {
    if (g_sockets[0] < 0) return;
    auto* notifier = new QSocketNotifier(g_sockets[0], QSocketNotifier::Read, window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [window, notifier] {
        // While a question is open the window refuses to close; the request waits unread
        // until the question is answered.
        if (QApplication::activeModalWidget() != nullptr) {
            notifier->setEnabled(false);
            QTimer::singleShot(kRetryMs, notifier, [notifier] { notifier->setEnabled(true); });
            return;
        }
        // Signals that came together are one request.
        char bytes[64];
        if (read(g_sockets[0], bytes, sizeof bytes) > 0) window->close();
    });
}

}  // namespace twinfold
