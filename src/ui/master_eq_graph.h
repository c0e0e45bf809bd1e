// The master bus's card of the ten-band EQ: columns with handles at their gains, the combined
// response curve, a dB scale, the band names and a read-out of the band under the pointer.
// Dragging a handle bends its band through the owner; the graph only shows what it is handed.
#pragma once

#include <QPointer>
#include <QWidget>

#include <array>

#include "ui/eq_graph_model.h"
#include "ui/widget_owner.h"

class QMenu;

namespace kelvo::ui {

class MasterEqCell : public QWidget {
public:
    explicit MasterEqCell(WidgetOwner* owner, QWidget* parent = nullptr);
    void setOwner(WidgetOwner* owner) { owner_ = owner; }
    // Stores and redraws only when something differs.
    void showBands(const std::array<float, kEqBands>& db, const std::array<bool, kEqBands>& pinned);
    const std::array<float, kEqBands>& bands() const { return db_; }
    EqGeometry geometry() const { return eqGeometry(width(), height()); }
    // The dragged band, else the hovered one; -1 for none.
    int activeBand() const { return drag_ >= 0 ? drag_ : hover_; }
    int qaHover() const { return hover_; }
    int dragBand() const { return drag_; }
    // The right-click menu over a band; none outside every band. The caller owns it.
    QMenu* menuFor(int band);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void hoverAt(const QPointF& point);
    void setHover(int band);

    QPointer<WidgetOwner> owner_;
    std::array<float, kEqBands> db_{};
    std::array<bool, kEqBands> pinned_{};
    int hover_ = -1, drag_ = -1;
    double originY_ = 0, originDb_ = 0;
};

}  // namespace kelvo::ui
