// SPDX-License-Identifier: MIT
// The places panel: a column of coloured caption rows, one per search place, and a last row
// that adds a place. It draws, scrolls and hit-tests; the window decides what clicks mean.
#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <memory>
#include <string>
#include <vector>

namespace twinfold {

// One row of the panel. The caption of a place is its folder path (bytes, ending with "/").
struct TButtonCategory {
    std::string Caption;
    QColor Color;
};

class TPlacesPanel : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit TPlacesPanel(QWidget* parent = nullptr);

    int Count() const { return int(FCategories.size()); }
    TButtonCategory* Category(int index) const { return FCategories[size_t(index)].get(); }
    int IndexOf(const TButtonCategory* category) const;
    TButtonCategory* Last() const {
        return FCategories.empty() ? nullptr : FCategories.back().get();
    }

    // The row under a point of the viewport, or none.
    TButtonCategory* CategoryAt(int x, int y) const;

    TButtonCategory* Insert(int index, const std::string& caption, const QColor& color);
    void Delete(int index);
    void SetCaption(TButtonCategory* category, const std::string& caption);
    void SetColor(TButtonCategory* category, const QColor& color);

    int RowHeight() const;

Q_SIGNALS:
    // Coordinates are the viewport's; buttons are those held at the moment of the press.
    void MouseDown(Qt::MouseButton button, Qt::MouseButtons buttons, int x, int y);
    void MouseMove(int x, int y);
    void MouseLeave();

protected:
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Changed();

    std::vector<std::unique_ptr<TButtonCategory>> FCategories;
};

}  // namespace twinfold
