// The Song board's hosts answered as a window with nothing under way: no engine playing, no other
// view to hand keys or gestures to, the clock at 0. Tests override what they record.
#pragma once

#include <string>

#include "app/board_commands.h"
#include "app/board_gestures.h"

namespace kelvo::test {

struct QuietBoardHost : app::GestureHost, app::BoardHost {
    void boardHint(const std::string&, int) override {}
    void refresh() override {}
    void redraw() override {}
    void leaveMode() override {}
    void takeFocus() override {}
    void action(int) override {}
    void focusTrackList() override {}
    void fitSong() override {}
    void beginRenameMarker(int) override {}
    void setCursor(int) override {}
    void scrollRowsBy(double) override {}
    void boardScrolled() override {}
    bool enginePlaying() override { return false; }
    void beep() override {}
    void refreshBoardContent() override {}
    void revealFrom(double, double) override {}
    void syncLoop() override {}
    void cancelRollGesture() override {}
    void focusRoll() override {}
    void cancelGesture() override {}
    void forgetRowInView() override {}
    void selectTrack(int) override {}
    void submitWaitingProject() override {}
    void jumpTo(int) override {}
    void holdMarker(int, bool) override {}
    void placePlayheadAtSong(int) override {}
    double now() override { return 0; }
};

}  // namespace kelvo::test
