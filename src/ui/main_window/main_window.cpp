// SPDX-License-Identifier: MIT
// Construction, layout and closing of the main window.
#include "ui/main_window/main_window.h"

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

#include "engine/search_thread.h"
#include "i18n/translator.h"
#include "operations/operation_plan.h"
#include "operations/operation_worker.h"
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

TMainWindow::TMainWindow(std::unique_ptr<TDialogs> dialogs, std::unique_ptr<TDesktopShell> shell)
    : dialogs_(dialogs ? std::move(dialogs) : std::make_unique<TDesktopDialogs>()),
      shell_(shell ? std::move(shell) : std::make_unique<TFreedesktopShell>()) {
    setWindowTitle("Twinfold V2.0");
    setFont(WindowFont());
    CreateComponents();
    CreateMenus();
    CreateContents();
    aboutBox_ = new TAboutBox(this, DisplayText(FindShippedFile(kHelpPage)));
    connect(aboutBox_, &TAboutBox::OpenWebPage, this, &TMainWindow::OpenWebPage);
    reportWindow_ = new TReportWindow(this);
    PlaceWindow();
    RecoverKilledRuns();
}

void TMainWindow::PlaceWindow() {
    if (storedPlacement_.isValid()) {
        QList<QRect> screens;
        if (QScreen* primary = QGuiApplication::primaryScreen())
            screens << primary->availableGeometry();
        for (const QScreen* other : QGuiApplication::screens())
            if (other != QGuiApplication::primaryScreen()) screens << other->availableGeometry();
        setGeometry(FitToScreens(storedPlacement_, screens));
        if (storedMaximized_) setWindowState(windowState() | Qt::WindowMaximized);
        return;
    }
    // Wide enough for the fixed columns and a usual path in the last one, within the screen.
    const QHeaderView* header = resultsView_->header();
    int columns = resultsView_->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4 * kGroupInset;
    for (int i = 0; i + 1 < header->count(); ++i) columns += header->sectionSize(i);
    const int location =
        resultsView_->fontMetrics().horizontalAdvance(kUsualFolder) + 3 * kGroupInset;
    const QRect available = screen() ? screen()->availableGeometry() : QRect(0, 0, 1280, 800);
    const int width = std::clamp(columns + location, kClientWidth, available.width());
    resize(width, std::min(kClientHeight + menuBar()->sizeHint().height(), available.height()));
    QRect frame = frameGeometry();
    frame.moveCenter(available.center());
    move(frame.topLeft());
}

TMainWindow::~TMainWindow() {
    // Workers still running are stopped first; none of their handlers run any more, so the
    // window is never called back from inside its own destructor.
    operationWorker_.reset();
    planWorker_.reset();
    searchThread_.reset();
    recoveryThread_.reset();
    resultLoad_.reset();
}

bool TMainWindow::SearchRunning() const { return searchThread_ && !searchThread_->Finished(); }

bool TMainWindow::OperationRunning() const {
    return operationWorker_ && !operationWorker_->Finished();
}

void TMainWindow::CreateComponents() {
    auto* client = new QWidget(this);
    auto* stack = new QVBoxLayout(client);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    setCentralWidget(client);

    resultsBox_ = new QGroupBox("Files with the same content", client);
    resultsBox_->setObjectName("gbFiles");
    auto* filesLayout = new QVBoxLayout(resultsBox_);
    filesLayout->setContentsMargins(2, 2, 2, 2);
    filesLayout->setSpacing(0);
    movingPanel_ = new QFrame(resultsBox_);
    movingPanel_->setObjectName("pnlMoving");
    movingPanel_->setFixedHeight(37);
    deleteButton_ = new QPushButton(DeleteFilesImage(), "Delete files", movingPanel_);
    deleteButton_->setObjectName("btnDeleteFiles");
    deleteButton_->setGeometry(6, 6, 163, 25);
    saveListButton_ = new QPushButton(SaveToListImage(), "Save to list", movingPanel_);
    saveListButton_->setObjectName("btnSaveToList");
    saveListButton_->setGeometry(175, 6, 163, 25);
    connect(deleteButton_, &QPushButton::clicked, this, [this] {
        if (!ModalDialogOpen()) ActOnMarked(TOperation::Delete);
    });
    connect(saveListButton_, &QPushButton::clicked, this, [this] {
        if (!ModalDialogOpen()) OnSaveList();
    });
    removalTimer_ = new QTimer(this);
    removalTimer_->setSingleShot(true);
    removalTimer_->setInterval(kRemovalBatchMs);
    connect(removalTimer_, &QTimer::timeout, this, &TMainWindow::FlushRemovedRows);

    placesPanel_ = new TPlacesPanel(client);
    placesPanel_->setObjectName("cbFolders");
    placesPanel_->setFixedHeight(119);
    placesPanel_->SetCommandCaption("Add new place for search in..");
    placeList_.SetOnChange([this] { ShowPlaces(); });
    connect(placesPanel_, &TPlacesPanel::MouseDown, this, &TMainWindow::OnPlacesMouseDown);
    connect(placesPanel_, &TPlacesPanel::MouseMove, this, &TMainWindow::OnPlacesMouseMove);
    connect(placesPanel_, &TPlacesPanel::MouseLeave, this, &TMainWindow::OnPlacesMouseLeave);
    connect(placesPanel_, &TPlacesPanel::RowActivated, this, &TMainWindow::OnPlaceRowActivated);
    connect(placesPanel_, &TPlacesPanel::RowRemovalRequested, this,
            &TMainWindow::OnPlaceRowRemovalRequested);
    connect(placesPanel_, &TPlacesPanel::RowProtectionRequested, this,
            &TMainWindow::OnPlaceRowProtectionRequested);
    connect(placesPanel_, &TPlacesPanel::PathsDropped, this, &TMainWindow::AddDroppedPlaces);

    bottomPanel_ = new TAnchoredPanel(kClientWidth, client);
    bottomPanel_->setObjectName("pnlBottom");
    bottomPanel_->setFixedHeight(41);
    fileMaskLabel_ = new QLabel("File Mask:", bottomPanel_);
    fileMaskLabel_->setObjectName("lblFileMask");
    fileMaskLabel_->move(8, 22);
    fileMaskLabel_->adjustSize();
    fileMaskEdit_ = new QLineEdit("*.txt", bottomPanel_);
    fileMaskEdit_->setObjectName("edFileMask");
    fileMaskEdit_->setGeometry(61, 14, 188, 21);
    fileMaskEdit_->setMaxLength(std::numeric_limits<int>::max());
    excludeLabel_ = new QLabel("Exclude:", bottomPanel_);
    excludeLabel_->setObjectName("lblExclude");
    excludeLabel_->move(258, 22);
    excludeLabel_->adjustSize();
    excludeMaskEdit_ = new QLineEdit(bottomPanel_);
    excludeMaskEdit_->setObjectName("edExcludeMask");
    excludeMaskEdit_->setGeometry(310, 14, 154, 21);
    excludeMaskEdit_->setMaxLength(std::numeric_limits<int>::max());
    excludeLabel_->setBuddy(excludeMaskEdit_);
    fileMaskLabel_->setBuddy(fileMaskEdit_);
    searchButton_ = new QPushButton("&Start search", bottomPanel_);
    searchButton_->setObjectName("btnStartSearch");
    searchButton_->setGeometry(472, 10, 161, 25);
    bottomPanel_->AnchorRight(searchButton_);
    connect(searchButton_, &QPushButton::clicked, this, [this] {
        if (ModalDialogOpen()) return;
        if (SearchRunning())
            OnStopSearch();
        else
            OnStartOrStopSearch();
    });

    // A long completion text ends in "…" and shows whole as the tooltip.
    statusLabel_ = new TElidedLabel(client);
    statusLabel_->setObjectName("sbStatus");
    statusLabel_->setFixedHeight(19);
    statusLabel_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    statusLabel_->setTextFormat(Qt::PlainText);
    statusLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Long paths must not widen the window.
    statusLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    QFont bold = statusLabel_->font();
    bold.setBold(true);
    statusLabel_->setFont(bold);

    // Styles such as Fusion draw a group box's caption at its left edge; set in a little, it
    // does not touch the window's edge.
    auto* filesRow = new QHBoxLayout;
    filesRow->setContentsMargins(kGroupInset, kGroupInset, kGroupInset, 0);
    filesRow->addWidget(resultsBox_);
    stack->addLayout(filesRow, 1);
    stack->addWidget(placesPanel_);
    stack->addWidget(bottomPanel_);
    // While a search runs: its counts beside the status line, and once the walk has ended
    // and the bytes to compare are known, how far the comparison is.
    countsLabel_ = new QLabel(client);
    countsLabel_->setObjectName("sbCounts");
    countsLabel_->setFixedHeight(19);
    countsLabel_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    countsLabel_->setTextFormat(Qt::PlainText);
    countsLabel_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    countsLabel_->hide();
    searchProgress_ = new QProgressBar(client);
    searchProgress_->setObjectName("pbSearch");
    searchProgress_->setFixedSize(kProgressWidth, 19);
    searchProgress_->hide();
    progressTimer_ = new QTimer(this);
    progressTimer_->setInterval(kProgressRefreshMs);
    connect(progressTimer_, &QTimer::timeout, this, &TMainWindow::ShowSearchCounts);
    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(2);
    statusRow->addWidget(statusLabel_, 1);
    statusRow->addWidget(countsLabel_);
    statusRow->addWidget(searchProgress_);
    stack->addLayout(statusRow);
}

void TMainWindow::CreateContents() {
    searchThread_.reset();
    operationWorker_.reset();
    hotRow_ = nullptr;
    // What saves of a killed run left beside the settings file.
    RemoveStaleTemporaries(IniFileName());
    LoadSettings();
    SetButtonPictures(searchButton_, StartButtonStrip());

    resultsView_ = new TResultsView(resultsBox_);
    resultsView_->setObjectName("FResultsView");
    auto* filesLayout = static_cast<QVBoxLayout*>(resultsBox_->layout());
    // The file list with its filter, and beside it the folders view.
    resultsTabs_ = new QTabWidget(resultsBox_);
    resultsTabs_->setObjectName("tbResults");
    resultsTabs_->setDocumentMode(true);
    auto* filesPage = new QWidget(resultsTabs_);
    filesPage->setObjectName("pgFiles");
    auto* pageLayout = new QVBoxLayout(filesPage);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    CreateResultsFilter(pageLayout);
    pageLayout->addWidget(resultsView_, 1);
    resultsTabs_->addTab(filesPage, QString());
    CreateFoldersView();
    filesLayout->addWidget(resultsTabs_, 1);
    filesLayout->addWidget(movingPanel_);
    connect(resultsView_, &QAbstractItemView::doubleClicked, this, &TMainWindow::OnOpenFile);
    connect(&resultsView_->Items(), &TResultsModel::MarksChanged, this,
            &TMainWindow::ShowMarkedStatus);
    resultsView_->installEventFilter(this);
    new TFocusAfterDialogs(this, resultsView_);
    AttachListShortcuts();
    resultsView_->SetFileMenuHandlers(
        {[this](const std::string& path) { return shell_->ApplicationsFor(path); },
         [this](const TFileMenuChoice& choice, const std::string& folder, const std::string& name) {
             RunFileCommand(choice, folder, name);
         }});

    // Tab goes through the window from the top: the results and their buttons, the places,
    // the mask, the start button.
    setTabOrder(resultsFilterEdit_, resultsView_);
    setTabOrder(resultsView_, deleteButton_);
    setTabOrder(deleteButton_, saveListButton_);
    setTabOrder(saveListButton_, placesPanel_);
    setTabOrder(placesPanel_, fileMaskEdit_);
    setTabOrder(fileMaskEdit_, searchButton_);

    InitLanguage();
    languageFiles_.clear();
    BuildLanguageMenu();
    UpdateCommands();  // the check items show the settings just read
}

void TMainWindow::closeEvent(QCloseEvent* event) {
    // A close that reaches the window past its open question (from assistive technology, a
    // signal) waits for the answer: the question may be the one about a running deletion.
    if (ModalDialogOpen() || !MayClose()) {
        event->ignore();
        return;
    }
    SaveAndCloseOthers();
    event->accept();
    CloseOtherWindows();
}

bool TMainWindow::ModalDialogOpen() const { return QApplication::activeModalWidget() != nullptr; }

void TMainWindow::CloseOtherWindows() {
    // The help window has no parent (it may stay behind the main window while in use); the
    // others are child windows, which Qt leaves open when their parent closes.
    std::vector<QPointer<QWidget>> windows;
    if (helpWindow_) windows.emplace_back(helpWindow_.get());
    for (QWidget* child : findChildren<QWidget*>())
        if (child->isWindow() && child->isVisible()) windows.emplace_back(child);
    // Closing one may delete another (a window that deletes itself when closed).
    for (const QPointer<QWidget>& window : windows)
        if (window) window->close();
}

bool TMainWindow::AskToStop(TThread& worker, TPhraseId question) {
    // The worker halts at its next stop check (a deletion between two files, after the file
    // in progress and its notification); nothing here waits for it meanwhile.
    worker.Pause();
    TMessageAnswer answer =
        dialogs_->MessageBox(this, Phrase(question), Caption(), TMessageKind::Question);
    worker.Continue();
    if (answer != TMessageAnswer::Yes) return false;
    worker.Terminate();
    worker.WaitFor();
    return true;
}

bool TMainWindow::MayClose() {
    bool mayClose = true;
    if (searchThread_) {
        if (!searchThread_->Finished()) {
            mayClose = false;
            if (!AskToStop(*searchThread_, TPhraseId::StopSearchQuestion)) return false;
        }
        searchThread_.reset();
    }
    if (operationWorker_) {
        if (!operationWorker_->Finished()) {
            mayClose = false;
            // A deletion's question stays as it always was; the other operations have their own.
            if (!AskToStop(*operationWorker_, operationWorker_->Kind().StopQuestion)) return false;
        }
        operationWorker_.reset();
    }
    return mayClose;
}

void TMainWindow::SaveAndCloseOthers() {
    SaveSettings();
    KeepLastResult();
}

void TMainWindow::OnExit() { close(); }

void TMainWindow::SetStatus(const std::string& text) {
    statusComposer_ = nullptr;
    statusLabel_->setText(QString::fromUtf8(text.data(), qsizetype(text.size())));
}

void TMainWindow::SetComposedStatus(std::function<std::string()> compose) {
    SetStatus(compose());
    statusComposer_ = std::move(compose);
}

void TMainWindow::SetStatusAlarm(bool alarm) {
    QPalette colours = statusLabel_->palette();
    colours.setColor(QPalette::WindowText,
                     alarm ? QColor(255, 0, 0) : palette().color(QPalette::WindowText));
    statusLabel_->setPalette(colours);
}

}  // namespace twinfold
