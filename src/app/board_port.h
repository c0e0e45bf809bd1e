// What the controller asks of the Song board's view without knowing its class: the views' folder
// lies above this one and hands the controller a board that answers these.
#pragma once

#include "app/board_commands.h"
#include "app/board_geometry.h"
#include "app/board_gestures.h"

class QWidget;

namespace kelvo::app {

class BoardPort {
public:
    virtual ~BoardPort() = default;
    virtual BoardGeometry& model() = 0;
    // The mouse gestures run through the controller's commands and host (both outlive the board).
    virtual void setGestures(BoardCommands& commands, GestureHost& host) = 0;
    virtual BoardGestures* gestures() const = 0;
    // Redraws only when the content key changed.
    virtual void refreshContent() = 0;
    virtual void redraw() = 0;
    // Moves the playhead layer; never redraws the board.
    virtual void updatePlayhead() = 0;
    virtual void zoomBy(double factor, double x) = 0;
    virtual void fitSong() = 0;
    virtual bool firstResponder() const = 0;
    // The Marker naming field: its frame in board coordinates, the field itself while it names a
    // Marker (none after), and keeping it in place.
    virtual shell::Rect markerFieldRect(int marker) = 0;
    virtual void setNamingField(QWidget* field) = 0;
    virtual void settleMarkerField() = 0;
    virtual void placeMarkerField() = 0;
};

}  // namespace kelvo::app
