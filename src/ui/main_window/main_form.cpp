// SPDX-License-Identifier: MIT
// Construction, layout and closing of the main window.
#include "ui/main_window/main_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "engine/find_utility.h"
#include "i18n/translator.h"
#include "operations/removal_worker.h"
#include "operations/result_file_check.h"
#include "platform/ini_file.h"
#include "platform/program_folder.h"
#include "ui/common/anchored_panel.h"
#include "ui/common/display_text.h"
#include "ui/common/elided_label.h"
#include "ui/common/pictures.h"
#include "ui/desktop/freedesktop_shell.h"
#include "ui/desktop/shell_helpers.h"
#include "ui/dialogs/about_box.h"
#include "ui/dialogs/help_window.h"
#include "ui/dialogs/report_window.h"
#include "ui/main_window/focus_after_dialogs.h"
#include "ui/main_window/keypad_shortcuts.h"
#include "ui/main_window/settings_location.h"
#include "ui/main_window/window_placement.h"
#include "ui/places/places_panel.h"
#include "ui/results/results_view.h"

namespace twinfold {

namespace {

constexpr int kClientWidth = 640;  // the design's; the first run is wider where the screen allows
// A folder as deep and long as a user's photos often are.
constexpr char kUsualFolder[] = "/home/username/Pictures/2024/Summer holidays in Italy/";
constexpr int kClientHeight = 652;
constexpr int kGroupInset = 6;
constexpr int kRemovalBatchMs = 50;
// The search's counts are read this often.
constexpr int kProgressRefreshMs = 200;
constexpr int kProgressWidth = 120;
const QColor kCommandRowColor(255, 234, 255);

QFont WindowFont() {
    QFont font = TahomaFont();
    font.setPointSize(8);
    return font;
}

// A button whose picture shows the pressed state while it is held down.
void SetButtonPictures(QPushButton* button, const QPixmap& strip) {
    QIcon normal;
    normal.addPixmap(strip.copy(0, 0, 16, 16), QIcon::Normal);
    normal.addPixmap(strip.copy(16, 0, 16, 16), QIcon::Disabled);
    QIcon pressed(strip.copy(32, 0, 16, 16));
    button->setIcon(normal);
    QObject::connect(button, &QPushButton::pressed, button,
                     [button, pressed] { button->setIcon(pressed); });
    QObject::connect(button, &QPushButton::released, button,
                     [button, normal] { button->setIcon(normal); });
}

}  // namespace

TMainForm::TMainForm(std::unique_ptr<TDialogs> dialogs, std::unique_ptr<TDesktopShell> shell)
    : FDialogs(dialogs ? std::move(dialogs) : std::make_unique<TDesktopDialogs>()),
      FShell(shell ? std::move(shell) : std::make_unique<TFreedesktopShell>()) {
    setWindowTitle("Twinfold V2.0");
    setFont(WindowFont());
    CreateComponents();
    CreateMenus();
    FormCreate();
    frmAbout = new TfrmAbout(this, DisplayText(FindShippedFile(kHelpPage)));
    connect(frmAbout, &TfrmAbout::OpenWebPage, this, &TMainForm::OpenWebPage);
    frmInformation = new TfrmInformation(this);
    PlaceWindow();
    RecoverKilledRuns();
}

void TMainForm::PlaceWindow() {
    if (FStoredPlacement.isValid()) {
        QList<QRect> screens;
        if (QScreen* primary = QGuiApplication::primaryScreen())
            screens << primary->availableGeometry();
        for (const QScreen* other : QGuiApplication::screens())
            if (other != QGuiApplication::primaryScreen()) screens << other->availableGeometry();
        setGeometry(FitToScreens(FStoredPlacement, screens));
        if (FStoredMaximized) setWindowState(windowState() | Qt::WindowMaximized);
        return;
    }
    // Wide enough for the fixed columns and a usual path in the last one, within the screen.
    const QHeaderView* header = FResultsView->header();
    int columns = FResultsView->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4 * kGroupInset;
    for (int i = 0; i + 1 < header->count(); ++i) columns += header->sectionSize(i);
    const int location =
        FResultsView->fontMetrics().horizontalAdvance(kUsualFolder) + 3 * kGroupInset;
    const QRect available = screen() ? screen()->availableGeometry() : QRect(0, 0, 1280, 800);
    const int width = std::clamp(columns + location, kClientWidth, available.width());
    resize(width, std::min(kClientHeight + menuBar()->sizeHint().height(), available.height()));
    QRect frame = frameGeometry();
    frame.moveCenter(available.center());
    move(frame.topLeft());
}

TMainForm::~TMainForm() {
    // Workers still running are stopped first; none of their handlers run any more, so the
    // window is never called back from inside its own destructor.
    FDeleteThread.reset();
    FSearchThread.reset();
    FRecoveryThread.reset();
    FResultLoad.reset();
}

bool TMainForm::SearchRunning() const { return FSearchThread && !FSearchThread->FFinished; }

bool TMainForm::DeletionRunning() const { return FDeleteThread && !FDeleteThread->FFinished; }

void TMainForm::CreateComponents() {
    auto* client = new QWidget(this);
    auto* stack = new QVBoxLayout(client);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    setCentralWidget(client);

    gbFiles = new QGroupBox("Files with the same content", client);
    gbFiles->setObjectName("gbFiles");
    auto* filesLayout = new QVBoxLayout(gbFiles);
    filesLayout->setContentsMargins(2, 2, 2, 2);
    filesLayout->setSpacing(0);
    pnlMoving = new QFrame(gbFiles);
    pnlMoving->setObjectName("pnlMoving");
    pnlMoving->setFixedHeight(37);
    btnDeleteFiles = new QPushButton(DeleteFilesImage(), "Delete files", pnlMoving);
    btnDeleteFiles->setObjectName("btnDeleteFiles");
    btnDeleteFiles->setGeometry(6, 6, 163, 25);
    btnSaveToList = new QPushButton(SaveToListImage(), "Save to list", pnlMoving);
    btnSaveToList->setObjectName("btnSaveToList");
    btnSaveToList->setGeometry(175, 6, 163, 25);
    connect(btnDeleteFiles, &QPushButton::clicked, this, [this] {
        if (!ModalDialogOpen()) btnDeleteFilesClick();
    });
    connect(btnSaveToList, &QPushButton::clicked, this, [this] {
        if (!ModalDialogOpen()) btnSaveToListClick();
    });
    FRemovalTimer = new QTimer(this);
    FRemovalTimer->setSingleShot(true);
    FRemovalTimer->setInterval(kRemovalBatchMs);
    connect(FRemovalTimer, &QTimer::timeout, this, &TMainForm::FlushRemovedRows);

    cbFolders = new TPlacesPanel(client);
    cbFolders->setObjectName("cbFolders");
    cbFolders->setFixedHeight(119);
    cbFolders->Insert(0, "Add new place for search in..", kCommandRowColor);
    connect(cbFolders, &TPlacesPanel::MouseDown, this, &TMainForm::cbFoldersMouseDown);
    connect(cbFolders, &TPlacesPanel::MouseMove, this, &TMainForm::cbFoldersMouseMove);
    connect(cbFolders, &TPlacesPanel::MouseLeave, this, &TMainForm::cbFoldersMouseLeave);
    connect(cbFolders, &TPlacesPanel::RowActivated, this, &TMainForm::cbFoldersRowActivated);
    connect(cbFolders, &TPlacesPanel::RowRemovalRequested, this,
            &TMainForm::cbFoldersRowRemovalRequested);
    connect(cbFolders, &TPlacesPanel::RowProtectionRequested, this,
            &TMainForm::cbFoldersRowProtectionRequested);
    connect(cbFolders, &TPlacesPanel::PathsDropped, this, &TMainForm::AddDroppedPlaces);

    pnlBottom = new TAnchoredPanel(kClientWidth, client);
    pnlBottom->setObjectName("pnlBottom");
    pnlBottom->setFixedHeight(41);
    lblFileMask = new QLabel("File Mask:", pnlBottom);
    lblFileMask->setObjectName("lblFileMask");
    lblFileMask->move(8, 22);
    lblFileMask->adjustSize();
    edFileMask = new QLineEdit("*.txt", pnlBottom);
    edFileMask->setObjectName("edFileMask");
    edFileMask->setGeometry(61, 14, 188, 21);
    edFileMask->setMaxLength(std::numeric_limits<int>::max());
    lblExclude = new QLabel("Exclude:", pnlBottom);
    lblExclude->setObjectName("lblExclude");
    lblExclude->move(258, 22);
    lblExclude->adjustSize();
    edExcludeMask = new QLineEdit(pnlBottom);
    edExcludeMask->setObjectName("edExcludeMask");
    edExcludeMask->setGeometry(310, 14, 154, 21);
    edExcludeMask->setMaxLength(std::numeric_limits<int>::max());
    lblExclude->setBuddy(edExcludeMask);
    lblFileMask->setBuddy(edFileMask);
    btnStartSearch = new QPushButton("&Start search", pnlBottom);
    btnStartSearch->setObjectName("btnStartSearch");
    btnStartSearch->setGeometry(472, 10, 161, 25);
    pnlBottom->AnchorRight(btnStartSearch);
    connect(btnStartSearch, &QPushButton::clicked, this, [this] {
        if (ModalDialogOpen()) return;
        if (SearchRunning())
            mnuStopSearchClick();
        else
            btnStartSearchClick();
    });

    // A long completion text ends in "…" and shows whole as the tooltip.
    sbStatus = new TElidedLabel(client);
    sbStatus->setObjectName("sbStatus");
    sbStatus->setFixedHeight(19);
    sbStatus->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    sbStatus->setTextFormat(Qt::PlainText);
    sbStatus->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Long paths must not widen the window.
    sbStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    QFont bold = sbStatus->font();
    bold.setBold(true);
    sbStatus->setFont(bold);

    // Styles such as Fusion draw a group box's caption at its left edge; set in a little, it
    // does not touch the window's edge.
    auto* filesRow = new QHBoxLayout;
    filesRow->setContentsMargins(kGroupInset, kGroupInset, kGroupInset, 0);
    filesRow->addWidget(gbFiles);
    stack->addLayout(filesRow, 1);
    stack->addWidget(cbFolders);
    stack->addWidget(pnlBottom);
    // While a search runs: its counts beside the status line, and once the walk has ended
    // and the bytes to compare are known, how far the comparison is.
    sbCounts = new QLabel(client);
    sbCounts->setObjectName("sbCounts");
    sbCounts->setFixedHeight(19);
    sbCounts->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    sbCounts->setTextFormat(Qt::PlainText);
    sbCounts->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    sbCounts->hide();
    pbSearch = new QProgressBar(client);
    pbSearch->setObjectName("pbSearch");
    pbSearch->setFixedSize(kProgressWidth, 19);
    pbSearch->hide();
    FProgressTimer = new QTimer(this);
    FProgressTimer->setInterval(kProgressRefreshMs);
    connect(FProgressTimer, &QTimer::timeout, this, &TMainForm::ShowSearchCounts);
    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(2);
    statusRow->addWidget(sbStatus, 1);
    statusRow->addWidget(sbCounts);
    statusRow->addWidget(pbSearch);
    stack->addLayout(statusRow);
}

void TMainForm::FormCreate() {
    FSearchThread.reset();
    FDeleteThread.reset();
    FHotCategory = nullptr;
    // What saves of a killed run left beside the settings file.
    RemoveStaleTemporaries(IniFileName());
    LoadSettings();
    SetButtonPictures(btnStartSearch, StartButtonStrip());

    FResultsView = new TExtendedListView(gbFiles);
    FResultsView->setObjectName("FResultsView");
    auto* filesLayout = static_cast<QVBoxLayout*>(gbFiles->layout());
    // The file list with its filter, and beside it the folders view.
    tbResults = new QTabWidget(gbFiles);
    tbResults->setObjectName("tbResults");
    tbResults->setDocumentMode(true);
    auto* filesPage = new QWidget(tbResults);
    filesPage->setObjectName("pgFiles");
    auto* pageLayout = new QVBoxLayout(filesPage);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    CreateResultsFilter(pageLayout);
    pageLayout->addWidget(FResultsView, 1);
    tbResults->addTab(filesPage, QString());
    CreateFoldersView();
    filesLayout->addWidget(tbResults, 1);
    filesLayout->addWidget(pnlMoving);
    connect(FResultsView, &QAbstractItemView::doubleClicked, this, &TMainForm::mnuLaunchClick);
    connect(&FResultsView->Items(), &TResultsModel::MarksChanged, this,
            &TMainForm::ShowMarkedStatus);
    FResultsView->installEventFilter(this);
    new TFocusAfterDialogs(this, FResultsView);
    AttachListShortcuts();
    FResultsView->SetFileMenuHandlers(
        {[this](const std::string& path) { return FShell->ApplicationsFor(path); },
         [this](const TFileMenuChoice& choice, const std::string& folder, const std::string& name) {
             RunFileCommand(choice, folder, name);
         }});

    // Tab goes through the window from the top: the results and their buttons, the places,
    // the mask, the start button.
    setTabOrder(edResultsFilter, FResultsView);
    setTabOrder(FResultsView, btnDeleteFiles);
    setTabOrder(btnDeleteFiles, btnSaveToList);
    setTabOrder(btnSaveToList, cbFolders);
    setTabOrder(cbFolders, edFileMask);
    setTabOrder(edFileMask, btnStartSearch);

    InitLanguage();
    FLanguageFiles.clear();
    BuildLanguageMenu();
    UpdateCommands();  // the check items show the settings just read
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // A close that reaches the window past its open question (from assistive technology, a
    // signal) waits for the answer: the question may be the one about a running deletion.
    if (ModalDialogOpen() || !FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
    CloseOtherWindows();
}

bool TMainForm::ModalDialogOpen() const { return QApplication::activeModalWidget() != nullptr; }

void TMainForm::CloseOtherWindows() {
    // The help window has no parent (it may stay behind the main window while in use); the
    // others are child windows, which Qt leaves open when their parent closes.
    std::vector<QPointer<QWidget>> windows;
    if (FHelpWindow) windows.emplace_back(FHelpWindow.get());
    for (QWidget* child : findChildren<QWidget*>())
        if (child->isWindow() && child->isVisible()) windows.emplace_back(child);
    // Closing one may delete another (a window that deletes itself when closed).
    for (const QPointer<QWidget>& window : windows)
        if (window) window->close();
}

bool TMainForm::AskToStop(TThread& worker, TPhraseId question) {
    // The worker halts at its next stop check (a deletion between two files, after the file
    // in progress and its notification); nothing here waits for it meanwhile.
    worker.Pause();
    TMessageAnswer answer =
        FDialogs->MessageBox(this, Phrase(question), Caption(), TMessageKind::Question);
    worker.Continue();
    if (answer != TMessageAnswer::Yes) return false;
    worker.Terminate();
    worker.WaitFor();
    return true;
}

bool TMainForm::FormCloseQuery() {
    bool mayClose = true;
    if (FSearchThread) {
        if (!FSearchThread->FFinished) {
            mayClose = false;
            if (!AskToStop(*FSearchThread, TPhraseId::StopSearchQuestion)) return false;
        }
        FSearchThread.reset();
    }
    if (FDeleteThread) {
        if (!FDeleteThread->FFinished) {
            mayClose = false;
            // A deletion's question stays as it always was; the other operations have their own.
            const bool removes = FDeleteThread->FKind == TRemovalKind::Delete ||
                                 FDeleteThread->FKind == TRemovalKind::Trash;
            if (!AskToStop(*FDeleteThread, removes ? TPhraseId::StopDeletionQuestion
                                                   : TPhraseId::StopOperationQuestion))
                return false;
        }
        FDeleteThread.reset();
    }
    return mayClose;
}

void TMainForm::FormClose() {
    SaveSettings();
    KeepLastResult();
}

void TMainForm::mnuExitClick() { close(); }

void TMainForm::SetStatus(const std::string& text) {
    FStatusComposer = nullptr;
    sbStatus->setText(QString::fromUtf8(text.data(), qsizetype(text.size())));
}

void TMainForm::SetComposedStatus(std::function<std::string()> compose) {
    SetStatus(compose());
    FStatusComposer = std::move(compose);
}

void TMainForm::SetStatusAlarm(bool alarm) {
    QPalette colours = sbStatus->palette();
    colours.setColor(QPalette::WindowText,
                     alarm ? QColor(255, 0, 0) : palette().color(QPalette::WindowText));
    sbStatus->setPalette(colours);
}

}  // namespace twinfold
