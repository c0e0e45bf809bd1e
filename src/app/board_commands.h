// The arranger's commands without the window: the runners through which every Clip edit and
// time edit passes as one transaction, the Clip commands, the time selection and its commands,
// Markers and the loop range. Every change of the Project is an editing operation of the board.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "app/board_geometry.h"
#include "app/keyboard_notes.h"
#include "edit/board_clipboard.h"
#include "edit/result.h"

namespace kelvo::app {

// A Clip edit and a time edit: run at once inside their runner, never stored.
using BoardEdit = std::function<edit::Result(Project&, workspace::Selection&)>;
using TimeEdit = std::function<edit::Result(Project&, board::TimeRange&)>;

// What the commands ask of the rest of the app; the controller answers every one.
class BoardHost {
public:
    virtual ~BoardHost() = default;
    virtual void beep() = 0;
    // A hint over the board: kind 0 notice, 1 refusal, 2 change with Undo.
    virtual void boardHint(const std::string&, int) = 0;
    virtual void refresh() = 0;
    virtual void refreshBoardContent() = 0;
    virtual void revealFrom(double, double) = 0;
    virtual void fitSong() = 0;
    virtual void syncLoop() = 0;
    // The Draft mode and the roll's gesture give way to a board edit.
    virtual void leaveMode() = 0;
    virtual void cancelRollGesture() = 0;
    virtual void focusRoll() = 0;
    virtual void placePlayheadAtSong(int) = 0;
    virtual void beginRenameMarker(int) = 0;
    // The board's gesture gives way to Escape; the arrows leave the board for the track list.
    virtual void cancelGesture() = 0;
    virtual void forgetRowInView() = 0;
    virtual void focusTrackList() = 0;
    virtual void selectTrack(int) = 0;
    // The Project waiting for the engine handed over now (nothing without an engine), the
    // engine's Marker jump (-1 withdraws it) and hold.
    virtual void submitWaitingProject() = 0;
    virtual void jumpTo(int) = 0;
    virtual void holdMarker(int, bool) = 0;
    // Seconds of uptime.
    virtual double now() = 0;
};

// Board command numbers, shared with the menus.
inline constexpr int kBoardDelete = 15, kBoardDuplicate = 902, kBoardCopy = 925, kBoardPaste = 926,
                     kBoardPasteLinked = 927, kBoardMakeUnique = 928, kBoardMerge = 929, kBoardRepeats = 930;
// Time command numbers.
inline constexpr int kTimeRepeat = 0, kTimeClear = 1, kTimeCut = 2;

class BoardCommands {
public:
    BoardCommands(ControllerState& state, ArrangeFields& fields, bool& followPlayback, BoardHost& host)
        : state_(state), fields_(fields), follow_(followPlayback), host_(host) {}

    board::Clipboard clipboard;
    // The Marker held down for a jump, the digit key holding it and when it was pressed.
    std::uint16_t markerKey = 0xFFFF;
    double markerPressedAt = 0;
    // The Marker being named was made a moment ago; its name joins the undo step that made it.
    bool markerNaming = false;
    std::uint64_t namingUndo = 0;

    // Clip edits.
    edit::Result boardApply(const BoardEdit& edit);
    void boardResult(const edit::Result& result);
    void selectClip(workspace::ClipKey key, bool command);
    bool selectRangeTo(workspace::ClipKey key);
    void selectAll();
    void step(workspace::ClipKey key, bool extend);
    int neighbourClip(int offset);
    bool tab(int direction);
    void openInRoll(workspace::ClipKey key);
    void loopClip(workspace::ClipKey key);
    void createAt(double step, int track, std::uint32_t grid);
    void extend(workspace::ClipKey key, bool right);
    // (track, step) where the next paste lands.
    std::pair<int, std::uint32_t> pasteTarget();
    void command(int number);

    // Time, Markers and the loop.
    void selectTime(board::TimeRange range);
    void setLoopRange(board::TimeRange range);
    void loopToSelection();
    edit::Result timeApply(const TimeEdit& edit);
    void timeCommand(int number);
    void selectMarkerSection(int marker);
    void selectMarker(int marker);
    void stepSection(int direction);
    void createMarkerAt(std::uint32_t step);
    void endRenameMarker(int marker, const std::string& text, bool keep);
    void removeMarker(int marker);
    void removePickedMarker() { removeMarker(fields_.markerPick); }
    void markerPress(int marker, bool down);
    void releaseMarker();
    // Opens the Clip playing at the playhead on the track (or the selected one) and follows it.
    void openWhatPlays(int track);

    // The board's keys, the time keys and the Marker digits; true when the key was consumed.
    bool boardKey(const KeyEvent& key, bool dragging);
    bool timeKey(const KeyEvent& key);
    bool markerDigit(const KeyEvent& key, bool down);

private:
    bool validMarker(int marker) const;
    void prepareEdit();
    void revealSelection();

    ControllerState& state_;
    ArrangeFields& fields_;
    bool& follow_;
    BoardHost& host_;
};

}  // namespace kelvo::app
