// The piano roll without Qt: its owner's interface, the layout pass every drawing, hit test and
// gesture runs first, the mapping between points and Steps and pitches, the rectangles of what
// is drawn (notes, echoes, velocity stems, chord chips) and the hit tests over them.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/controller_state.h"
#include "app/hint_geometry.h"
#include "app/key_positions.h"
#include "app/note_editing.h"
#include "app/roll_motion.h"
#include "drafts/draft_session.h"

namespace kelvo::app {

using shell::Point;
using shell::Rect;

// A key the roll has: the platform's key code, its text without modifiers (lower case), the
// modifiers and whether it repeats.
struct RollKey {
    int code = 0;  // the US key positions: Escape 53, Tab 48, Delete 51, Return 36, arrows 123..126
    std::string text;
    bool shift = false, command = false, option = false, repeat = false;
};

// The controller as the roll sees it. The Qt controller implements it; tests give a plain one.
class RollOwner {
public:
    virtual ~RollOwner() = default;
    virtual ControllerState& state() = 0;
    virtual NoteEditing& editing() = 0;
    virtual NoteServices& services() = 0;

    virtual void rollHint(const std::string&, int) = 0;
    virtual void placeCursor(int) = 0;
    virtual void removeCursor() = 0;
    virtual void parkRollStep(int) = 0;
    virtual void placePlayhead(int) = 0;
    virtual void playFromStep(int) = 0;
    // A Draft session still opening ends before the roll is pressed.
    virtual void leaveModeForGrid() = 0;
    virtual void leaveStep() = 0;
    // The open Clip stretched to its neighbour (a double-click on its edge), as the board does.
    virtual void boardExtend(const workspace::ClipKey&, bool right) = 0;
    // The control registered under the tag, pressed.
    virtual void action(int) = 0;
    virtual void resetSelectionLocks() = 0;
    virtual bool selectionLocked() = 0;
    virtual void resetScroll() = 0;
    // Points per Song step of the arranger board and its scroll in points: a bus row's lanes
    // follow the board's time.
    virtual double boardStepWidth() = 0;
    virtual double boardScroll() = 0;
    // The roll took or gave up the keys: the board redraws too (its selection shows either way).
    virtual void boardNeedsDisplay() = 0;
    // A Voice take while a Voice Draft session runs (none otherwise), its pitch dots, whether
    // they show bright (counting in, recording or being read), whether the take is busy, and
    // moving its START (0) or END (1) bracket to Steps from the take's origin.
    virtual const drafts::PhraseWave* phraseWave() = 0;
    virtual const std::vector<drafts::PhraseDot>* phraseDots() = 0;
    virtual bool phraseBright() = 0;
    virtual bool phraseBusy() = 0;
    virtual void setPhraseMarker(int, double) = 0;
    // The Project a running Draft session started from; none without a session.
    virtual const Project* draftBaseline() = 0;
    // Seconds of the monotonic clock; fresh-note outlines fade by it.
    virtual double uptime() = 0;
    // The editor's keys; true when consumed. Escape the roll cancels itself when not taken here.
    virtual bool editorKey(const RollKey&) = 0;
    // Computer-keyboard notes: true when the key played or released one.
    virtual bool keyNote(const RollKey&, bool) = 0;
    // The parked playhead's roll Step inside the open Clip (-1 none), and whether keys write at
    // the cursor.
    virtual int parkedRollStep() = 0;
    virtual bool stepEntry() const = 0;

    // The band strip: choosing the band the strip shows, a hint at a rectangle of the roll, and
    // the "+ Lane" button placed again after the bands changed.
    virtual void chooseLane(int kind, int target) {
        editing().laneKind = kind;
        editing().laneTarget = target;
    }
    virtual void rollHintAt(const std::string& text, Rect, int kind) { rollHint(text, kind); }
    virtual void placeLaneAdd() = 0;
};

class BandStrip;

// One drawn repeat of a Pattern note beyond the Pattern's length.
struct RollEcho {
    Rect rect;
    std::uint32_t note = 0;  // Step × 8 + slot within the Pattern
    std::int32_t pass = 1;   // 1 for the first repeat
};

// One drawn chord chip.
struct RollChord {
    Rect rect;
    std::int32_t step = 0;  // within the Pattern
    std::int32_t pass = 0;
};

class RollGeometry {
public:
    static constexpr int kNoteIds = 8192;
    static constexpr double kChordLane = 22;

    explicit RollGeometry(RollOwner& owner);
    virtual ~RollGeometry();

    // The view's size in points; the layout pass reads it.
    void setBounds(double width, double height) { width_ = width, height_ = height; }
    double width() const { return width_; }
    double height() const { return height_; }

    // The layout pass: every field below from the owner's state.
    void geometry();

    int rollStepAt(Point p) const;
    int stepAt(Point p) const;
    int passAt(Point p) const;
    int stepAtPass(Point p, int pass) const;
    int pitchAt(Point p) const;
    int pitchRow(int pitch) const;
    double laneY(double value) const;
    double stepX(double step) const { return left + (step - startF) * cellWidth; }
    double rowY(int row) const { return top + pitchOffset + row * rowHeight; }
    bool edgeGesture() const { return gestureKind == 13 || gestureKind == 14 || gestureKind == 15; }
    bool chordShown() const;
    double chordBottom() const { return chordShown() ? noteBottom + kChordLane : noteBottom; }
    bool stripShown() const;
    double stripTop() const;
    double markRow() const { return bus() >= 0 ? 0 : 16; }
    int clipPartAt(Point p) const;
    bool live(int held) const;
    double heldStep(int held) const;
    bool sized(int slot) const;
    bool drums() const;
    int bus() const;

    // The drawn rectangles: every sounding note of the open Pattern, its echoes and velocity
    // stems, exactly as the drawing pass paints them. The view runs this before it paints.
    void collectHits();
    // Chord chips need the width of their label in the chip font.
    void collectChords(const std::function<double(const std::string&)>& textWidth);
    Rect noteRect(const Note& note, int step, int slot) const;
    // The chip text of a Pattern Step: the chord's name, or the lowest note and the count; empty
    // for none.
    std::string chordLabel(int step) const;
    bool loopStepPlays(int step) const;
    bool selectedNote(int id) const;
    bool focusedNote(int id) const;

    int hitNote(Point p);
    int hitHandle(Point p);
    bool emptyAt(Point p) { return hitHandle(p) < 0 && hitNote(p) < 0; }
    int hitVelocity(Point p) const;
    // The Voice take's bracket under the point: 0 START, 1 END, -1 none.
    int takeMarkerAt(Point p);

    // The velocity band (the strip's one band here): its top and bottom.
    double bandTop = 0, bandBottom = 0;

    // Layout fields (points unless said otherwise).
    double left = 55, top = 28, noteBottom = 0;
    double velocityBase = 0, laneRange = 50;
    double startF = 0, viewF = 16;
    int start = 0, viewCount = 16;
    double cellWidth = 1;
    std::array<int, 128> rows{};
    int rowCount = 1;
    double rowHeight = 1, pitchOffset = 0;
    double stripHeight = 0;
    Rect hitRect;
    int hitPass = 0;

    // A running view motion shows its fractional view in place of the owner's viewport.
    const ViewMotion* motion = nullptr;

    // Gesture fields the layout reads.
    int gestureKind = 0;
    double frozenStart = 0, frozenView = 0, frozenCell = 0;
    int hoverId = -1, hoverPart = 0;

    // What the last collection found.
    std::vector<Rect> noteRects, velocityRects;
    std::vector<RollEcho> echoRects;
    std::vector<RollChord> chordHits;
    std::vector<Step> steps;  // the open Pattern as collected
    // The Voice take's brackets as last collected, in roll Steps.
    bool takeShown = false;
    double takeStart = 0, takeEnd = 0;
    // Notes of the open Pattern a running Draft adds or changes, and the original's notes it
    // replaces (their count, and the notes as they were).
    std::bitset<kNoteIds> draftNotes;
    std::vector<std::pair<int, Note>> replaced;

    // The band strip under the notes; the layout pass lays it out.
    BandStrip& strip() const { return *strip_; }

    RollOwner& owner() { return owner_; }
    ControllerState& state() const { return owner_.state(); }
    NoteEditing& editing() const { return owner_.editing(); }

protected:
    RollOwner& owner_;
    double width_ = 800, height_ = 400;
    std::unique_ptr<BandStrip> strip_;
};

// Note names as the roll writes them: "C4" for pitch 60, "C-1" for 0.
std::string noteName(int pitch);
// Steps between ruler labels: every beat from 9 points a Step, every second beat from 4.5,
// else only bars.
int rulerLabelEvery(double cellWidth);
// A ruler label: bar and beat of a Step counted from the Pattern's first Step, "2.3".
std::string rulerLabel(int step);

}  // namespace kelvo::app
