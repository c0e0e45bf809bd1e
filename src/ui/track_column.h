// The track column's views: the clipping container whose content the controller scrolls, the
// rows with their looks, the fade over the container's edges, and the button of a row that shows
// its Track's icon and name. The rows report presses to the controller; none holds app state.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <string>

#include "app/kelvo_controller.h"
#include "app/surface_refresh.h"
#include "ui/controls.h"
#include "ui/instrument_window.h"

namespace kelvo::ui {

// The rows live in `content`, laid out in root coordinates: the controller scrolls them by
// moving the content, as a bounds origin would.
class TrackListView : public QWidget {
public:
    TrackListView(KelvoController* owner, QWidget* parent);
    QWidget* content() const { return content_; }
    // The root point shown at the list's top left, scrolled by the rows' offset.
    void setBoundsOrigin(double x, double y);

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    QPointer<KelvoController> owner_;
    QWidget* content_;
};

class TrackRow : public PanelView {
public:
    TrackRow(int trackIndex, KelvoController* owner, QWidget* parent);
    int trackIndex() const { return trackIndex_; }
    bool busRow() const { return trackIndex_ >= app::kFirstBusRow; }
    void setSelected(bool on);
    bool selected() const { return selected_; }
    void setMarked(bool on);
    bool marked() const { return marked_; }
    bool pressed() const { return pressed_; }
    // The grey of the row's fill for its state.
    double fillGrey() const;
    // A press on the row or on its button (global point): clicks 2 is the second press of a
    // double click. A Track row's press may become a drag that moves the selected Tracks.
    void press(int clicks, Qt::KeyboardModifiers modifiers, QPointF global = {});
    void dragTo(QPointF global);
    void release();
    // Escape during a drag: the line goes and the Tracks stay where they were.
    bool cancelDrag();
    bool dragging() const { return dropGap_ >= 0; }
    int dropGap() const { return dropGap_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void edgeTick();
    void stopEdgeScroll();
    void showPressed(bool on);

    QPointer<KelvoController> owner_;
    int trackIndex_;
    bool selected_ = false, marked_ = false, pressed_ = false;
    // The press cycle: a press that may become a drag, the gap it points at (-1 none), a plain
    // click on one of several selected Tracks that narrows the selection on release.
    double downY_ = 0;
    int dropGap_ = -1;
    bool pressing_ = false, pendingSelect_ = false;
    QPointF dragPoint_;
    QPointer<QTimer> edgeScroll_;
};

// The fades over the top and bottom of the track list; clicks pass through it.
class RowFade : public QWidget {
public:
    explicit RowFade(QWidget* parent);
    void setBefore(double before);
    void setAfter(double after);
    double before() const { return before_; }
    double after() const { return after_; }
    // The drawn depths over 24, top and bottom.
    std::pair<double, double> qaStrengths() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double before_ = 0, after_ = 0;
};

// The line, with a triangle at its left, where dragged Tracks would land; clicks pass through it.
class TrackDropMarker : public QWidget {
public:
    explicit TrackDropMarker(QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;
};

// A row's button: the Track's (or bus's, or Move's) icon and its name; presses go to the row.
class TrackChoice : public InstrumentButton {
public:
    TrackChoice(const std::string& title, int tag, int trackIndex, KelvoController* owner, QWidget* parent);
    int trackIndex() const { return trackIndex_; }
    TrackRow* row() const;
    void setIconName(const std::string& key) override;
    std::string iconName() const override { return iconKey_; }
    // The width the icon and the title need at a height.
    double contentWidthForHeight(double height) const;
    double contentWidth(double height) const override { return contentWidthForHeight(height); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int trackIndex_;
    std::string iconKey_;
};

// The one-line field laid over a name to edit it in place. Return applies, Escape cancels, and a
// lost focus applies; it reports its end once, through the owner's endRename.
class RenameField : public QLineEdit {
public:
    RenameField(KelvoController* owner, QWidget* parent);
    // Points from the field's top to the text's baseline; 0 or less centres the line.
    void setBaseline(double baseline);
    // The background grey; below 0 none is drawn.
    void setFill(double fill);
    double fill() const { return fill_; }
    bool done() const { return done_; }
    bool cancelled() const { return cancelled_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void finish(bool apply);

    QPointer<KelvoController> owner_;
    double baseline_ = 0, fill_ = -1;
    bool done_ = false, cancelled_ = false;
};

}  // namespace kelvo::ui
