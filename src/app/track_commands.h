// The track column's commands without the window: which Track is open and which are selected,
// and adding, removing, duplicating, moving and retyping Tracks. Every command that changes the
// Project is one undo step around one track list operation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/controller_state.h"
#include "app/keyboard_notes.h"
#include "model/project.h"

namespace kelvo::app {

// What the commands ask of the rest of the app; the controller answers every one.
class TrackHost {
public:
    virtual ~TrackHost() = default;
    virtual void beep() = 0;
    // A notice at a Track's row; kind 1 a refusal, 2 a change with Undo.
    virtual void trackHint(const std::string&, int /*track*/, int /*kind*/) = 0;
    virtual void layout() = 0;
    virtual void refresh() = 0;
    // The open bus row was closed (the state's bus is already -1).
    virtual void busClosed() = 0;
    virtual void openBus(int) = 0;
    virtual void openMove(int) = 0;
    virtual void removeMove(int) = 0;
    // The column's bus and Move rows in order: 0..2 the buses, 3 + k Move slot k.
    virtual std::vector<int> effectOrder() = 0;
    // A control press through the dispatcher (a Draft mode takes the Track buttons).
    virtual void action(int) = 0;
    // What ends before a Track command: the rename field, the Drafts and their session, the
    // knob touches.
    virtual void endRename(bool) = 0;
    virtual void commitDraft() = 0;
    virtual void applyParkedDrafts() = 0;
    virtual void suspendSession() = 0;
    virtual void forgetAllDrafts() = 0;
    virtual void clearTouches() = 0;
    virtual void showTrackDrop(int) = 0;
    virtual void beginRenameTrack(int) = 0;
    virtual void forgetRowInView() = 0;
    // A timed performance or QA run asks nothing.
    virtual bool timedRun() = 0;
    // A modal question; true for the first button.
    virtual bool confirm(const std::string&, const std::string&, const std::string&, const std::string&) = 0;
    // Keyboard focus: the control under the tag (unless it has it or a rename field is open),
    // and the Song board.
    virtual void focusControl(int) = 0;
    virtual bool boardShown() = 0;
    virtual void focusBoardView() = 0;
};

// Track command tags, shared with the menus and the dispatcher.
inline constexpr int kTrackAdd = 2106, kTrackRename = 2500, kTrackDuplicate = 2501, kTrackDelete = 2502,
                     kTrackUp = 2503, kTrackDown = 2504, kTrackDrums = 2505, kTrackMelodic = 2506;

struct TrackMenuItem {
    std::string title;  // empty: a separator
    int tag = 0;
    bool enabled = false;
    bool checked = false;
};

class TrackCommands {
public:
    TrackCommands(ControllerState& state, TrackHost& host) : state_(state), host_(host) {}

    int activeTracks() const { return activeTrackCount(state_.project); }
    // The selection limited to the active Tracks; the open Track alone when it is not in it.
    std::uint16_t trackMask() const;

    void clickTrack(int track, bool shift, bool command);
    void selectTrack(int track);

    void prepareTrackEdit();
    void finishTrackEdit(const edit::Result& result, const std::string& message, int open, std::uint16_t select);

    void addTrack();
    void removeSelectedTracks();
    void removeTrack(int track);
    void duplicateSelectedTracks();
    void moveSelectedTracksTo(int gap);
    void moveSelectedTracks(int direction);
    void setSelectedTrackKind(TrackKind kind);
    bool trackCommand(int tag);

    // The context menu of a Track row; empty for a Track that is not active.
    std::vector<TrackMenuItem> trackMenu(int track);
    // Keys while the column has the focus; true when handled.
    bool trackListKey(const KeyEvent& key);
    // The control the column's focus goes to.
    int trackListFocusTag() const;
    void focusTrackList();
    void focusBoard();
    void setTrackLevel(int track, double level);

private:
    void setPitchForTrack();

    ControllerState& state_;
    TrackHost& host_;
};

// The names of the Tracks of a set, in Track order, joined by ", ".
std::string trackNames(const Project& project, std::uint16_t set);

}  // namespace kelvo::app
