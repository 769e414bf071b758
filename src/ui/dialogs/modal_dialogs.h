// SPDX-License-Identifier: MIT
// Every modal question the main window asks (folder picker, message boxes, save dialog, keep
// rules) goes through this interface, so that tests can answer it with a script and drive the
// real window.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "engine/keep_rules.h"
#include "engine/scan_filters.h"

class QWidget;

namespace twinfold {

enum class TMessageKind { Information, Warning, Question, Error };
enum class TMessageAnswer { Ok, Yes, No, Other };

class TDialogs {
public:
    virtual ~TDialogs() = default;

    // The chosen folder with a trailing "/", or empty when the user cancelled.
    virtual std::string BrowseForFolder(QWidget* owner, const QString& title,
                                        const std::string& initialFolder) = 0;

    // Information, Warning and Error show OK; Question shows Yes and No with No as the
    // default.
    virtual TMessageAnswer MessageBox(QWidget* owner, const QString& text, const QString& title,
                                      TMessageKind kind) = 0;

    // A question with a third answer, otherAnswer, between Yes and No (No the default):
    // Yes, No or Other.
    virtual TMessageAnswer Question(QWidget* owner, const QString& text, const QString& title,
                                    const QString& otherAnswer) = 0;

    // Which copy of each group stays: the criteria in their order, the copy marks and the
    // chosen place, starting from rules; places are offered for the chosen place. True, with
    // rules changed, when the user confirmed.
    virtual bool ChooseKeepRules(QWidget* owner, const QString& title, TKeepRules& rules,
                                 const std::vector<std::string>& places) = 0;

    // The file-save dialog, opening with initialName. filter reads "Description|*.ext", or
    // several such pairs joined by "|"; a name chosen without an extension gets the chosen
    // filter's (at first "." + defaultExtension); an existing file may be chosen without a
    // question. The chosen path's bytes, or empty when cancelled.
    virtual std::string SaveFileName(QWidget* owner, const std::string& initialName,
                                     const QString& defaultExtension, const QString& filter) = 0;

    // The file-open dialog for an existing file, opening at initialName; filter as above. The
    // chosen path's bytes, or empty when cancelled.
    virtual std::string OpenFileName(QWidget* owner, const std::string& initialName,
                                     const QString& filter) = 0;

    // The filters window (sizes, empty files, hidden names) over filters; false, with filters
    // as they were, when the user cancelled.
    virtual bool EditFilters(QWidget* owner, TScanFilters& filters) = 0;

    // How many requests a search keeps in flight (0: automatic, up to kMaxJobs); false, with
    // jobs as it was, when the user cancelled.
    virtual bool EditJobs(QWidget* owner, int& jobs) = 0;
};

// The desktop's own dialogs.
class TDesktopDialogs : public TDialogs {
public:
    std::string BrowseForFolder(QWidget* owner, const QString& title,
                                const std::string& initialFolder) override;
    TMessageAnswer MessageBox(QWidget* owner, const QString& text, const QString& title,
                              TMessageKind kind) override;
    TMessageAnswer Question(QWidget* owner, const QString& text, const QString& title,
                            const QString& otherAnswer) override;
    bool ChooseKeepRules(QWidget* owner, const QString& title, TKeepRules& rules,
                         const std::vector<std::string>& places) override;
    std::string SaveFileName(QWidget* owner, const std::string& initialName,
                             const QString& defaultExtension, const QString& filter) override;
    std::string OpenFileName(QWidget* owner, const std::string& initialName,
                             const QString& filter) override;
    bool EditFilters(QWidget* owner, TScanFilters& filters) override;
    bool EditJobs(QWidget* owner, int& jobs) override;
};

}  // namespace twinfold
