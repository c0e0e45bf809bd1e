// The sound panel's document view: draws each cell of the panel's grid as a rounded card, marks
// the cards whose parameter Macros move, and gives a right click in a card the menu of its knob.
#pragma once

#include <QRectF>
#include <QWidget>

#include <vector>

class QMenu;

namespace kelvo::ui {

class PanelDocument : public QWidget {
public:
    explicit PanelDocument(QWidget* parent = nullptr);

    void setCells(const std::vector<QRectF>& cells);
    QRectF cell(int i) const;
    const std::vector<QRectF>& cells() const { return cells_; }
    void setLinks(const std::vector<bool>& links);
    bool linked(int i) const;
    // How many times a change asked for a redraw.
    int redraws() const { return redraws_; }
    // The menu of the first visible knob whose frame meets the card at a point; null with no knob
    // there; `inCard` says whether the point is in a card at all.
    QMenu* cardMenu(const QPointF& point, bool* inCard = nullptr) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    std::vector<QRectF> cells_;
    std::vector<bool> links_;
    int redraws_ = 0;
};

}  // namespace kelvo::ui
