// The controller's link to the Song board and the track column's commands: the board's commands,
// gestures and the Track commands answered from the controller's state, the views and the engine.
#pragma once

#include <QPointer>
#include <QWidget>

#include "app/board_commands.h"
#include "app/board_gestures.h"
#include "app/board_port.h"
#include "app/kelvo_controller.h"
#include "app/roll_motion.h"
#include "app/track_commands.h"

namespace kelvo {

class KelvoController::BoardLink : public app::BoardHost, public app::GestureHost, public app::TrackHost {
public:
    explicit BoardLink(KelvoController& c);
    ~BoardLink() override;
    BoardLink(const BoardLink&) = delete;
    BoardLink& operator=(const BoardLink&) = delete;

    // The rows scrolled or were laid out again: the board's rows go with them.
    void rowsMoved(double rowScroll);
    bool focused() const { return port && widget && port->firstResponder(); }
    // The Marker naming field closes: false when none is open.
    bool endMarkerRename(bool apply);

    // Shared by the hosts.
    void beep() override { c_.beep(); }
    void boardHint(const std::string& text, int kind) override { c_.boardHint(text, kind); }
    void refresh() override { c_.refresh(); }
    void fitSong() override {
        if (port) port->fitSong();
    }
    void placePlayheadAtSong(int step) override { c_.placePlayheadAtSong(step); }
    void beginRenameMarker(int marker) override;
    void focusTrackList() override { tracks.focusTrackList(); }
    void forgetRowInView() override { c_.wantOpenRowInView(); }
    void action(int tag) override { c_.action(tag); }
    // The Draft session's side of board and track edits (controller_drafts.cpp).
    void leaveMode() override;
    void commitDraft() override;
    void applyParkedDrafts() override;
    void suspendSession() override;
    void forgetAllDrafts() override;
    // BoardHost
    void cancelRollGesture() override;
    void refreshBoardContent() override {
        if (port) port->refreshContent();
    }
    void revealFrom(double from, double to) override {
        if (port && port->model().revealFrom(from, to)) port->redraw();
    }
    void syncLoop() override { c_.transport_.syncLoop(false); }
    void focusRoll() override;
    void cancelGesture() override {
        if (port && port->gestures()) port->gestures()->cancelOperation();
    }
    void selectTrack(int track) override { tracks.selectTrack(track); }
    void submitWaitingProject() override;
    void jumpTo(int marker) override;
    void holdMarker(int marker, bool held) override;
    double now() override { return uptime(); }
    // GestureHost: the board's view redraws itself, takes the focus and shows the cursor; the
    // controller has nothing to add to those.
    void redraw() override {}
    void takeFocus() override {}
    void setCursor(int) override {}
    void scrollRowsBy(double distance) override { c_.scrollRowsBy(distance); }
    void boardScrolled() override {
        // A bus row in the roll lines its lanes up with the board's time.
        if (c_.state_->bus >= 0) c_.refreshViewportSoon();
    }
    bool enginePlaying() override { return c_.state_->telemetry.playing; }
    // TrackHost
    void trackHint(const std::string& text, int track, int kind) override { c_.trackHint(text, track, kind); }
    void layout() override { c_.layout(); }
    void busClosed() override { c_.busClosed(); }
    void openBus(int bus) override { c_.openBus(bus); }
    void openMove(int slot) override { c_.openMove(slot); }
    void removeMove(int slot) override { c_.removeMove(slot); }
    std::vector<int> effectOrder() override;
    void endRename(bool apply) override { c_.endRename(apply); }
    void clearTouches() override { c_.touches_.clearTouches(); }
    void showTrackDrop(int gap) override { c_.showTrackDrop(gap); }
    void beginRenameTrack(int track) override { c_.beginRenameTrack(track); }
    bool timedRun() override { return c_.options_.qaSeconds != 0 || c_.options_.backgroundQA; }
    bool confirm(const std::string& message, const std::string& detail, const std::string& first,
                 const std::string& second) override;
    void focusControl(int tag) override;
    bool boardShown() override { return widget && widget->isVisible(); }
    void focusBoardView() override {
        if (widget) widget->setFocus(Qt::OtherFocusReason);
    }

    KelvoController& c_;
    app::ArrangeFields fields;
    app::BoardCommands commands;
    app::TrackCommands tracks;
    QPointer<QWidget> widget;
    app::BoardPort* port = nullptr;
    QPointer<QWidget> dropMarker;
    QPointer<QWidget> markerField, markerReturn;
    int markerNamed = -1;
    app::ScrollGesture topScroll;
};

}  // namespace kelvo
