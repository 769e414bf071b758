// SPDX-License-Identifier: MIT
// Loading and navigating the help page.
#include "ui/dialogs/help_window.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <QKeySequence>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBrowser>
#include <QTimer>
#include <cerrno>
#include <cstring>

#include "i18n/translator.h"
#include "ui/common/display_text.h"
#include "ui/common/program_icon.h"

namespace twinfold {

namespace {
// A help page larger than this is not ours.
constexpr off_t kLargestPage = 16 * 1024 * 1024;
}  // namespace

// The type is checked on the opened descriptor, so the file examined is the file read. O_NONBLOCK
// keeps open from waiting on a FIFO that has no writer, and O_NOCTTY keeps a terminal from
// becoming the controlling one. On false, error holds an errno value.
bool ReadRegularFile(const std::string& path, std::string& content, int& error) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = errno;
        return false;
    }
    struct stat status {};
    // The first check that fails sets the reason. A file of exactly 16 MiB still passes; one byte
    // more gives EFBIG.
    error = 0;
    if (fstat(fd, &status) != 0)
        error = errno;
    else if (S_ISDIR(status.st_mode))
        error = EISDIR;
    else if (!S_ISREG(status.st_mode))
        error = EINVAL;
    else if (status.st_size > kLargestPage)
        error = EFBIG;
    if (error != 0) {
        close(fd);
        return false;
    }
    content.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        // A signal can interrupt a read before any data arrives; the read is then repeated, not
        // reported.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = errno;
            close(fd);
            return false;
        }
        if (n == 0) break;
        content.append(buffer, size_t(n));
    }
    close(fd);
    return true;
}

THelpWindow::THelpWindow(std::function<void(const QUrl&)> openAddress)
    : openAddress_(std::move(openAddress)) {
    setObjectName("HelpWindow");
    setWindowIcon(ProgramIcon());
    resize(760, 640);
    browser_ = new QTextBrowser(this);
    browser_->setObjectName("HelpBrowser");
    // With its own navigation off, the browser still emits anchorClicked, and LinkClicked alone
    // decides where a link leads.
    browser_->setOpenLinks(false);
    setCentralWidget(browser_);
    connect(browser_, &QTextBrowser::anchorClicked, this, &THelpWindow::LinkClicked);
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
}

// The file is read before the browser is touched, so a failure leaves the shown page and pagePath_
// as they were.
bool THelpWindow::LoadPage(const std::string& path, QString& error) {
    std::string page;
    int code = 0;
    if (!ReadRegularFile(path, page, code)) {
        error = QString::fromLocal8Bit(strerror(code));
        return false;
    }
    // Pictures and other pages beside the help page are found from its folder.
    const QString folder = QFileInfo(QFile::decodeName(path.c_str())).absolutePath();
    browser_->setSearchPaths({folder});
    browser_->setHtml(QString::fromUtf8(page.data(), qsizetype(page.size())));
    pagePath_ = path;
    return true;
}

void THelpWindow::ApplyTitle() {
    setWindowTitle(Phrase(TPhraseId::HelpWindowTitle));
    browser_->setAccessibleName(windowTitle());
}

bool THelpWindow::ShowPage(const std::string& path, const QString& section, QString& error) {
    // A visible window keeps a page it already shows. A hidden one reads the file again even for
    // the same path, so that changes on disk appear.
    if ((path != pagePath_ || !isVisible()) && !LoadPage(path, error)) return false;
    ApplyTitle();
    show();
    raise();
    activateWindow();
    // The page is laid out for the window's width only once it is shown.
    QTimer::singleShot(0, this, [this, section] { ScrollTo(section); });
    // A page already laid out moves at once; the queued call repeats the scroll after layout.
    ScrollTo(section);
    return true;
}

void THelpWindow::SwitchLanguage(const std::string& path) {
    ApplyTitle();
    QString error;
    // The title changes even if the page does not. An empty path, the path already loaded or a
    // failed read keeps the present page and its scroll position.
    if (!path.empty() && path != pagePath_ && LoadPage(path, error)) ScrollTo({});
}

void THelpWindow::ScrollTo(const QString& section) {
    if (section.isEmpty())
        browser_->verticalScrollBar()->setValue(0);
    else
        browser_->scrollToAnchor(section);
}

// For links that stay here only the fragment counts: "other.html#top" scrolls to "top" in the
// present page, and a link without a fragment does nothing.
void THelpWindow::LinkClicked(const QUrl& link) {
    const QString scheme = link.scheme();
    if (scheme == "http" || scheme == "https" || scheme == "mailto") {
        openAddress_(link);
        return;
    }
    // Everything else is a place on this page.
    if (link.hasFragment()) ScrollTo(link.fragment());
}

}  // namespace twinfold
