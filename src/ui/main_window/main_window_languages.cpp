// SPDX-License-Identifier: MIT
// The interface texts: applying the phrase table to the window, and the Languages menu that
// switches between the built-in English and the language files beside the program.
#include <sys/stat.h>

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <cctype>

#include "i18n/phrases.h"
#include "i18n/plural_text.h"
#include "i18n/translator.h"
#include "platform/directory_listing.h"
#include "platform/program_folder.h"
#include "ui/common/display_text.h"
#include "ui/desktop/qt_translations.h"
#include "ui/dialogs/help_window.h"
#include "ui/dialogs/properties_window.h"
#include "ui/dialogs/report_window.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/menu_tags.h"
#include "ui/places/places_panel.h"
#include "ui/results/results_view.h"

namespace twinfold {

namespace {

bool FileExists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool HasLanguageExtension(const std::string& name) {
    static const std::string kExtension = ".lng";
    if (name.size() < kExtension.size()) return false;
    return std::equal(kExtension.begin(), kExtension.end(), name.end() - kExtension.size(),
                      [](char a, char b) { return a == std::tolower((unsigned char)b); });
}

// The language's name in its own words, as its file gives it; else the file's name.
std::string OwnName(const std::string& path, const std::string& fileName) {
    TPhraseTable file(2048, 3000);
    file.SetReplaceNbsp();
    if (!file.LoadFromFile(path)) return fileName;
    const std::string name = file.GetPhrase(TPhraseId::LanguageName);
    const size_t first = name.find_first_not_of(' ');
    if (first == std::string::npos) return fileName;
    return name.substr(first, name.find_last_not_of(' ') + 1 - first);
}

}  // namespace

void TMainWindow::ApplyPhrases() {
    fileMaskLabel_->setText(Phrase(TPhraseId::FileMaskLabel));
    fileMaskLabel_->adjustSize();
    excludeLabel_->setText(Phrase(TPhraseId::ExcludeLabel));
    excludeLabel_->adjustSize();
    // A longer translation of the label moves its box to the right; the box keeps at least
    // room for a few names.
    const int excludeLeft = std::min(std::max(310, excludeLabel_->geometry().right() + 5), 384);
    excludeMaskEdit_->setGeometry(excludeLeft, 14, 464 - excludeLeft, 21);
    // Controls without a caption of their own are named for assistive technology.
    fileMaskEdit_->setAccessibleName(PlainPhrase(TPhraseId::FileMaskMenu));
    resultsView_->setAccessibleName(Phrase(TPhraseId::ResultsTitle));
    resultsFilterEdit_->setPlaceholderText(PlainPhrase(TPhraseId::ResultsFilterPlaceholder));
    resultsFilterEdit_->setAccessibleName(PlainPhrase(TPhraseId::ResultsFilterName));
    ShowShownFiles();
    UpdateSearchButton();
    placesPanel_->SetCommandCaption(WithoutAccessMark(Translator.GetPhrase(TPhraseId::AddPlace)));
    placesPanel_->setAccessibleName(Phrase(TPhraseId::PlacesPanelName));
    searchProgress_->setAccessibleName(Phrase(TPhraseId::SearchProgressName));
    if (countsLabel_->isVisible()) ShowSearchCounts();
    resultsBox_->setTitle(Phrase(TPhraseId::ResultsTitle));
    ApplyFoldersPhrases();
    saveListButton_->setText(Phrase(TPhraseId::SaveToListButton));
    deleteButton_->setText(Phrase(TPhraseId::DeleteFilesButton));

    ApplyCommandTexts();
    resultsView_->Items().CaptionsChanged();
    if (statusComposer_) statusLabel_->setText(DisplayText(statusComposer_()));
    if (helpWindow_ && helpWindow_->isVisible()) helpWindow_->SwitchLanguage(HelpPage());
    // The other windows that may be open beside this one follow at once.
    if (reportWindow_) reportWindow_->ApplyPhrases();
    for (TPropertiesWindow* properties : findChildren<TPropertiesWindow*>())
        properties->ApplyPhrases();
}

void TMainWindow::InitLanguage() {
    LoadDefaultPhrases();
    const bool chosen = FileExists(languageFile_);
    if (chosen) Translator.LoadFromFile(languageFile_);
    UseTextsLocale(chosen ? LocaleOfLanguageFile(languageFile_) : QLocale(QLocale::English));
    ApplyPhrases();
}

void TMainWindow::BuildLanguageMenu() {
    // Listing order is arbitrary on Linux file systems; the menu reads best in name order. A
    // name found in an earlier shipped folder hides the same name in a later one.
    std::vector<std::pair<std::string, std::string>> found;  // name, folder
    for (const std::string& folder : ShippedFolders()) {
        TDirectoryListing listing;
        if (!listing.Open(folder)) continue;
        const char* name = nullptr;
        TEntryKind kind;
        while (listing.Next(name, kind)) {
            if (!HasLanguageExtension(name)) continue;
            if (std::none_of(found.begin(), found.end(),
                             [&](const auto& known) { return known.first == name; }))
                found.emplace_back(name, folder);
        }
    }
    std::sort(found.begin(), found.end());
    // Each language by its own name ("Deutsch", "Русский"), in the order of those names.
    std::vector<std::pair<QString, std::string>> shown;  // caption, path
    for (const auto& [name, folder] : found)
        shown.emplace_back(DisplayText(OwnName(folder + name, name)), folder + name);
    std::stable_sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) {
        return QString::localeAwareCompare(a.first, b.first) < 0;
    });

    int tag = 1;
    for (const auto& [name, path] : shown) {
        languageFiles_.push_back(path);
        // Its first letter the access letter.
        const QString caption = "&" + QString(name).replace('&', "&&");
        QAction* item = Menu("mnuLanguages")->addAction(caption);
        SetTag(item, tag++);
        connect(item, &QAction::triggered, this, [this, item] {
            if (!ModalDialogOpen()) OnLanguageChosen(item);
        });
    }
}

void TMainWindow::OnLanguageChosen(QAction* sender) {
    int tag = Tag(sender);
    if (tag == 0) {
        Translator.RestoreDefaults();
        UseTextsLocale(QLocale::English);
        ApplyPhrases();
        languageFile_.clear();
        return;
    }
    if (tag < 1 || tag > int(languageFiles_.size())) return;
    languageFile_ = languageFiles_[size_t(tag - 1)];
    if (FileExists(languageFile_)) {
        Translator.LoadFromFile(languageFile_);
        UseTextsLocale(LocaleOfLanguageFile(languageFile_));
        ApplyPhrases();
    }
}

void TMainWindow::UseTextsLocale(const QLocale& locale) {
    textsLocale_ = locale;
    SetPhraseLocale(locale.language() == QLocale::C ? "en" : locale.name().toStdString());
    UseQtTranslations(locale);
}

std::string TMainWindow::HelpPage() const {
    if (textsLocale_.language() != QLocale::C && textsLocale_.language() != QLocale::English) {
        const std::string own = FindShippedFile(
            "Twinfold." + QLocale::languageToCode(textsLocale_.language()).toStdString() + ".html");
        if (!own.empty()) return own;
    }
    return FindShippedFile(kHelpPage);
}

}  // namespace twinfold
