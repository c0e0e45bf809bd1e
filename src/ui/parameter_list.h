// The parameter list: an overlay surface whose tall document draws the controller's rows (group
// headers, result rows, handles, Macro chevrons and tables, the add-a-Macro row, the drop marker)
// around the parameter rows placed over it, and turns presses into list commands.
#pragma once

#include <QPointer>
#include <QWidget>

#include "ui/overlay.h"
#include "ui/parameter_row.h"

namespace kelvo::ui {

class ParamListView : public OverlaySurface {
public:
    explicit ParamListView(QWidget* parent = nullptr);
    void setOwner(ParamListOwner* owner) { owner_ = owner; }
    ParamListOwner* owner() const { return owner_; }

private:
    QPointer<ParamListOwner> owner_;
};

class ListDocument : public QWidget {
public:
    explicit ListDocument(QWidget* parent = nullptr);
    void setOwner(ParamListOwner* owner) { owner_ = owner; }

    QRectF groupPinRect(int header) const;
    int groupPinAt(const QPointF& point) const;
    int firstPinnedRow() const;
    // The drop marker of a handle drag; empty when none shows.
    QRectF dropRect() const;
    void setHoverHandle(int row);
    void setHoverGroup(int row);
    int hoverHandle() const { return hoverHandle_; }
    int hoverGroup() const { return hoverGroup_; }
    ParamRow* hoverRow() const { return hoverRow_; }
    // The pointer over the document, in its coordinates; outside it to leave.
    void pointerAt(const QPointF& point);
    void pointerLeft();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    const ListRow* rowAt(int index) const;
    void press(QMouseEvent* event, bool doubleClick);
    void drawGroupPin(QPainter& p, int header, const QRectF& rect, bool hover);
    void drawDrop(QPainter& p);

    QPointer<ParamListOwner> owner_;
    int hoverHandle_ = -1;
    int hoverGroup_ = -1;
    QPointer<ParamRow> hoverRow_;
};

}  // namespace kelvo::ui
