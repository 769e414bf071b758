// SPDX-License-Identifier: MIT
// The filters window: the smallest and the largest size of the files a search looks at, and
// whether it leaves out empty files and hidden names. Modal; its texts come from the
// current language. The window asks it through TDialogs, so tests answer it.
#pragma once

#include <QDialog>

#include "engine/scan_filters.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace twinfold {

class TfrmFilters : public QDialog {
    Q_OBJECT

public:
    TfrmFilters(const TScanFilters& filters, QWidget* owner);

    // The filters as edited; only the size range and the two switches are the window's.
    TScanFilters Filters() const { return filters_; }

    void accept() override;

private:
    TScanFilters filters_;
    QLineEdit* minSizeEdit_ = nullptr;
    QLineEdit* maxSizeEdit_ = nullptr;
    QCheckBox* ignoreEmptyBox_ = nullptr;
    QCheckBox* skipHiddenBox_ = nullptr;
    QLabel* errorLabel_ = nullptr;
};

// "" for no limit, else the size as the list writes it ("1,024" bytes, "12 Kb", "1 Mb").
std::string SizeLimitText(int64_t size, bool isMax);

}  // namespace twinfold
