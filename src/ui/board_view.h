// The Song board: one row of Clips per active Track under a marker strip and a ruler, drawn whole
// into a cached picture that is redrawn only when its content key changes. The playhead is a
// layer of its own above the picture, so moving it never redraws the board. The board holds no
// board logic: the geometry, the key and the previews' answers are the app's, the edits the
// editing operations'.
#pragma once

#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "app/board_content_key.h"
#include "app/board_geometry.h"
#include "app/board_gestures.h"
#include "app/board_port.h"
#include "app/roll_motion.h"

class QPainter;

namespace kelvo::ui {

class ArrangeBoard : public QWidget, public app::BoardPort {
public:
    // The controller's state, its arranger fields and its Follow flag outlive the board.
    ArrangeBoard(app::ControllerState& state, app::ArrangeFields& fields, bool& followPlayback,
                 QWidget* parent = nullptr);

    app::BoardGeometry& model() override { return board_; }
    const app::BoardGeometry& model() const { return board_; }
    // What the controller does after a zoom or a fit.
    std::function<void()> refreshController;
    // The wheel without Ctrl scrolls the controller's whole top area.
    std::function<void(const app::ScrollInput&)> scrollTopArea;
    // The pane gaps under a point of the parent: the board leaves their clicks and cursor alone.
    std::function<int(QPointF)> gapAt;
    std::function<void(QPointF)> gapHover;
    // The mouse gestures, once the controller hands the board its commands and its host (both
    // outlive the board); without them a press only takes the focus.
    void setGestures(app::BoardCommands& commands, app::GestureHost& host) override;
    app::BoardGestures* gestures() const override { return gestures_.get(); }

    // Schedules a redraw only when the content key differs from the last drawing's.
    void refreshContent() override;
    // Redraws whatever the key says (a gesture's preview moved).
    void redraw() override;
    // Moves the playhead layer; never redraws the board.
    void updatePlayhead() override;
    std::uint64_t contentKey() const { return app::boardContentKey(board_, firstResponder()); }
    bool firstResponder() const override { return hasFocus(); }
    // Drawings of the picture since the board was made.
    int renderCount() const { return renders_; }
    QWidget* playheadLayer() const { return playhead_; }

    void zoomBy(double factor, double x) override;
    void fitSong() override;

    // The board's point of a widget point, and back (the content starts 8 right, 4 down).
    static app::shell::Point boardPoint(const QPointF& widget) { return {widget.x() - 8, widget.y() - 4}; }
    static QPointF widgetPoint(app::shell::Point board) { return {board.x + 8, board.y + 4}; }
    // Whether a widget point lies in the content; clicks in the margin go to what lies behind.
    bool inContent(const QPointF& widget) const;

    // The Marker naming field: the controller's rename field while it is on the board with a
    // tag of 1000 + the Marker.
    void setRenameField(QLineEdit* field) { renameField_ = field; }
    void setNamingField(QWidget* field) override { setRenameField(qobject_cast<QLineEdit*>(field)); }
    int namingMarker() const;
    QString namingText() const;
    double namingWidth(const QString& text) const;
    double nameBaseline() const;
    app::shell::Rect markerFieldRect(int marker) override;
    // The baseline of the typed text in board coordinates; NaN without a naming field.
    double typedBaseline() const;
    void settleMarkerField() override;
    void placeMarkerField() override;
    double fieldNudge() const { return fieldNudge_; }

    // Probes: window points and rectangles of the last drawing and the geometry.
    QPointF qaClip(int n, int track);
    QPointF qaStep(double step, int track);
    QPointF qaStrip(double step);
    QPointF qaRuler(double step);
    QPointF qaHead(int track);
    QRectF qaSelection() const { return toWindow(board_.drawn.selection); }
    QRectF qaGhost() const { return toWindow(board_.drawn.ghost); }
    QRectF qaPill() const { return toWindow(board_.drawn.pill); }
    QRectF qaFitButton() const { return toWindow(board_.fitRect()); }
    QRectF qaMarker(int index) const;
    // The part of the Clip under a window point, -1 for none; key receives the Clip's key.
    int qaPartUnder(QPointF window, workspace::ClipKey& key);
    // The edge fades' depths over 24: left and right of the rows, top and bottom.
    std::pair<double, double> qaFades();
    std::pair<double, double> qaRowFades();
    double qaPlayheadX() { return app::qaPlayheadX(board_); }
    QRectF toWindow(const app::shell::Rect& r) const;
    QPointF toWindow(app::shell::Point p) const;

    // Draws the whole picture in board coordinates (the painter already moved by the margins);
    // `screen` false also draws the playhead into it.
    void drawBoard(QPainter& p, bool screen);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool overGap(const QPointF& widget) const;
    class GestureLink;
    void render();
    void press(QMouseEvent* event, int clicks);
    void modifiersChanged(QKeyEvent* event, bool down);
    void hover(app::shell::Point point);
    void showCursor(int cursor);
    app::BoardMouse boardMouse(QMouseEvent* event, int clicks) const;

    app::BoardGeometry board_;
    QImage picture_;
    bool pictureValid_ = false;
    bool pictureLight_ = false;
    std::uint64_t drawnKey_ = 0;
    bool drawnKeyValid_ = false;
    int renders_ = 0;
    QWidget* playhead_ = nullptr;
    QPointer<QLineEdit> renameField_;
    double fieldNudge_ = 0;
    std::unique_ptr<GestureLink> link_;
    std::unique_ptr<app::BoardGestures> gestures_;
    app::BoardCommands* commands_ = nullptr;
    bool pressed_ = false;  // a gesture's press reached the board
};

// Shows a playhead line as a layer of a view: made on first use, hidden for an empty rectangle,
// in the ink colour, moved only when its frame changed. Shared with the piano roll.
void placePlayheadLayer(QWidget* view, QWidget*& slot, const app::shell::Rect& rect, QPointF origin = {});

// The board's accessibility label, the complete list of its gestures.
const char* boardAccessibilityLabel();

}  // namespace kelvo::ui
