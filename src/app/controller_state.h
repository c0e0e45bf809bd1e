// The controller's state without the window: the song, its whole-Project history, the selection
// and the open Clip. Plain C++; the Qt controller owns one and forwards its hooks to the views.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "app/hint_geometry.h"
#include "edit/editor.h"
#include "edit/selection.h"
#include "engine/hand_overs.h"
#include "engine/telemetry.h"
#include "model/project.h"

namespace kelvo::display {
struct FxSnapshot;
}

namespace kelvo::app {

// One undo or redo step: the whole song and the note editor's state as they were.
struct HistoryEntry {
    Project project;
    edit::State editor;
    std::uint64_t serial;
    HistoryEntry();  // takes the next serial
    explicit HistoryEntry(std::uint64_t serialNumber) : serial(serialNumber) {}
};

// The process-wide serial counter; the first serial handed out is 1.
std::uint64_t nextHistorySerial();

// What the transactions ask of the rest of the app; the controller answers every one (a state
// without hooks works alone).
class ControllerHooks {
public:
    virtual ~ControllerHooks() = default;
    virtual void refresh() = 0;
    virtual void layout() = 0;
    virtual void syncLoop() = 0;
    virtual void refreshActiveFields() = 0;
    // A notice for the user; kind 0 notice, 1 refusal or warning, 2 undoable change.
    virtual void hint(const std::string&, int) = 0;
    // Map mode's end, and an automation touch (row 0..15 a track, 16..18 the buses and master).
    virtual void endMap() = 0;
    // The Draft session records its own steps while a Draft mode is open.
    virtual void beginModeEdit() = 0;
    virtual void endModeEdit() = 0;
    // An automation touch still open ends with the transaction; step entry ends before an undo.
    virtual void finishTouch() = 0;
    virtual void leaveStep() = 0;
    // Opening another Clip closes the Draft panel and releases held keys first.
    virtual void closeDraftPanel() = 0;
    virtual void releaseKeys() = 0;
    // A Clip of the track opens: its Track is selected as a click selects it (an open bus row
    // closes, the pitch follows the Track's kind), and the chord input empties when it is
    // another Clip than the open one.
    virtual void openingClip(int track, bool otherClip) = 0;
    virtual void setTouch(int, int, float, bool) = 0;
    // Where the piano roll's hints about the targeted notes point.
    virtual shell::Rect rollHintRect() = 0;
};

inline constexpr std::size_t kUndoLimit = 32;
// While a knob-recording pass or a Macro mapping holds its place in the history, the stack may
// grow past kUndoLimit by this many entries; further snapshots fold into the newest one, so a
// long pass cannot take a megabyte per gesture without bound.
inline constexpr std::size_t kHeldUndoExtra = 32;

struct ControllerState {
    ControllerState();
    ControllerState(const ControllerState&) = delete;
    ControllerState& operator=(const ControllerState&) = delete;

    ControllerHooks* hooks = nullptr;

    // The song, its history and its files.
    Project project;
    std::deque<HistoryEntry> undoStack;  // newest at the back
    std::deque<HistoryEntry> redoStack;
    bool gesture = false;
    bool gestureWasDirty = false;
    bool dirty = false;
    bool pendingSubmit = false;
    std::uint64_t editRevision = 0;
    std::uint64_t recoveryRevision = 0;
    std::string currentPath;
    std::string recoveryPath;
    std::string recoveryError;
    bool historyFolded = false;  // a held pass has folded snapshots since it began
    // Undo entries that existed before the open knob-recording pass. Past it the stack holds
    // the pass's first snapshot and the newest one; the pass closes them into one step.
    std::size_t passMark = 0;

    // Selection.
    int track = 0, pad = 0, step = 0, bar = 0, slot = 0;
    int bus = -1, move = -1, octave = 3, currentPitch = 48, velocity = 100;
    double entryLength = 0.75;
    int fxSlot = 0;
    std::uint16_t trackSelection = 1;  // bit n: track n selected
    int trackAnchor = 0;

    // The note editor (over 350 KB, which is why the whole state lives on the heap).
    edit::Editor editor;
    bool optionDown = false, lockGesture = false;
    // The roll's hint rectangle when the open transaction began: a hint about notes a drag just
    // removed points where they were.
    shell::Rect rollBefore;  // all zero: none

    // Modes that hold the transaction or the history (the Draft and sound controllers set them).
    bool modeOpening = false, modeActive = false, modeSuspended = false, passActive = false;
    bool knobRecorderOn = false;  // a knob-recording pass is armed
    bool touchActive = false;     // an automation touch holds the transaction open
    bool automationPlaybackPending = true;
    int heldStep = -1;  // a step key held down for step entry
    // A view drag that holds no transaction of its own (moving or stretching Clips on the board,
    // a time range, a Marker): its release writes from what it read when it began.
    bool viewDrag = false;
    int mapMacro = -1, mapTrack = -1;
    // The Macro whose knob the screen shows: its targets light up; -1 for none.
    int macroLit = -1;
    // Undo entries that existed when Map mode began; past it the stack holds at most one. kNoMark
    // while no Map mode has marked its place (then only the held cap folds).
    static constexpr std::size_t kNoMark = std::size_t(-1);
    std::size_t mapMark = kNoMark;
    bool mapEnding = false;
    // The hand on automated knobs, per lane row (0..15 the tracks, 16..18 the buses and master)
    // and automation target: held now, not yet taken by the engine, ending at the next loop start,
    // and the lane value played.
    std::array<std::bitset<192>, 19> touched{}, touchPending{}, touchLatched{};
    std::array<std::array<float, 192>, 19> touchValues{};
    // The recording touch: its row and target, the Song position its Lane is written up to, the
    // transport step of that write, and the value written last.
    int touchTrack = -1, touchTarget = -1;
    double touchPosition = 0, touchTransport = 0;
    float touchValue = 0;
    // What knob-recording passes record; one of the two is always on.
    bool recordNotes = true, recordKnobs = true;

    // Notes just recorded, drawn highlighted for a second.
    struct FreshNote {
        RecordedNote note;  // its step the one it landed on
        double time;
        int pattern = -1;  // the Pattern it landed in
    };
    std::vector<FreshNote> freshNotes;
    int parkSeen = -1;  // the transport step the playhead was last parked at

    // Transport and engine.
    Telemetry telemetry;
    bool playing = false, liveInput = false, metronome = false, countIn = false;
    bool loopOn = true;

    // The arranger's open Clip and selection.
    workspace::ClipKey openClip{-1, 0};
    bool rollFollowsLoop = true;
    int viewStart = 0;
    workspace::Selection boardSelection;

    // Sets the launch values of the selection (track 0, octave 3, pitch 48, ...).
    void resetSelection();

    // Edit transactions: one snapshot per gesture, kept only when the song changed.
    void beginEdit();
    // Before audio restarts: an open recording touch ends (its last stretch written) and every
    // touch is forgotten, since the new engine holds none.
    void dropTouches();
    void changed();
    void endEdit();
    // Puts back the open gesture's snapshot and drops it, leaving no undo step; false when no
    // gesture is open.
    bool cancelGesture();
    // false undoes one step, true redoes one.
    void projectUndo(bool redo);
    bool sameAsSnapshot() const;

    // The note at the selection, and writing it (neither opens a transaction).
    Note selectedNote();
    void setSelectedNote(const Note& note);

    // The open Clip and the readings derived from it.
    int openClipIndex();
    int openPattern();
    int openOrigin();
    // Song step of roll step 0: the open Pattern's origin for a Track, 0 with a bus row open.
    int rollOrigin();
    std::vector<Step> openSteps();
    // Opens a Clip of an active Track (from the board); a key that names no Clip is repaired.
    void openClipKey(workspace::ClipKey key);
    int patternSteps();
    int rollSteps();
    std::pair<int, int> clipSpan();
    bool clipPlaysOpenPattern(const Clip& clip);
    std::vector<std::pair<int, int>> loopPatterns();
    std::vector<workspace::ClipKey> lengthClips();
    int playingPatternStep();
    void openEditorPattern();
    // A bus's display name, "?" when it is not valid UTF-8.
    std::string sendName(int bus) const;
    // The FX page's snapshot: both sends' effect types, the shown send, or the master chain.
    void fillFxScreen(display::FxSnapshot& out) const;

private:
    void trimUndo();
    void pushSnapshot();
};

// The text of a fixed-size name; "?" when it is not valid UTF-8.
std::string utf8OrQuestion(const char* bytes, std::size_t size);
bool validUtf8(const char* bytes, std::size_t size);

}  // namespace kelvo::app
