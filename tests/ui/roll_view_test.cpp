/*
 * Drives the piano roll with synthetic mouse, key and accessibility events and checks what reaches
 * the project, the undo stack, the hints and the drawn picture. Shown pairs a roll with the owner
 * whose state it edits; the tests find their press points by asking the roll for note centres,
 * grid points and edges, so they hold no pixel positions of their own. Tests set up notes through
 * the owner, act on the roll, then read the owner or an image back.
 */
#include "ui/roll_view.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QMenu>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/arena.h"
#include "sound/example_songs.h"
#include "support/roll_owner.h"
#include "ui_fixture.h"

namespace roll_view_test {

using namespace kelvo;
using kelvo::rolltest::TestRollOwner;
using kelvo::uitest::uiMouse;

// Compares raw bytes, padding included, so equality means equal content only while Project holds
// its data inline. The tests compare a project with a copy taken earlier from it.
bool sameProject(const Project& a, const Project& b) { return std::memcmp(&a, &b, sizeof(Project)) == 0; }

// The application comes before any widget.
struct AppFirst {
    AppFirst() { uitest::uiApp(); }
};

// A base is constructed before the members, so the application exists by the time roll, a widget,
// is built.
struct Shown : AppFirst {
    explicit Shown(int track = 1) : owner(track), roll(owner) {
        roll.resize(900, 480);
        roll.show();
    }
    // The move at the midpoint makes the target the end of a running drag, not a single jump. The
    // modifiers are held through all four events.
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        uiMouse(&roll, QEvent::MouseButtonPress, from, mods);
        uiMouse(&roll, QEvent::MouseMove, (from + to) / 2, mods);
        uiMouse(&roll, QEvent::MouseMove, to, mods);
        uiMouse(&roll, QEvent::MouseButtonRelease, to, mods);
    }
    TestRollOwner owner;
    ui::PianoRoll roll;
};

TEST(RollView, NoteDragOfTwoCellsAndARowIsOneUndoStep) {
    Shown t;
    t.owner.addNote(4, 60);
    auto start = std::make_unique<Project>(t.owner.state().project);
    const std::size_t undo = t.owner.state().undoStack.size();
    const QPointF from = t.roll.qaNoteCenter(4, 0);
    const QPointF target = t.roll.qaGridPoint(6, 61);
    // The x distance counts from the grabbed point, so two cell widths take the note from step 4
    // to step 6; y comes from row 61, one row up.
    t.drag(from, {from.x() + 2 * t.roll.qaCellWidth(), target.y()});
    EXPECT_EQ(t.owner.noteAt(6, 0).pitch, 61);
    EXPECT_EQ(t.owner.state().undoStack.size(), undo + 1);
    t.owner.state().projectUndo(false);
    // A single undo must bring back both the step and the pitch, which proves that the move events
    // left no undo steps of their own.
    EXPECT_TRUE(sameProject(t.owner.state().project, *start));
}

TEST(RollView, RefusedFinalPositionSaysNothingMoved) {
    Shown t;
    t.owner.addNote(1, 60);
    auto start = std::make_unique<Project>(t.owner.state().project);
    const QPointF from = t.roll.qaNoteCenter(1, 0);
    // Five cells left of step 1 would be step -4, before the pattern's start, so the final
    // position is refused.
    t.drag(from, {from.x() - 5 * t.roll.qaCellWidth(), from.y()});
    EXPECT_TRUE(sameProject(t.owner.state().project, *start));
    ASSERT_FALSE(t.owner.hints.empty());
    EXPECT_NE(t.owner.hints.back().text.find(" \xC2\xB7 nothing moved"), std::string::npos);
}

TEST(RollView, EscapeMidDragRestores) {
    Shown t;
    t.owner.addNote(4, 60);
    auto start = std::make_unique<Project>(t.owner.state().project);
    const QPointF from = t.roll.qaNoteCenter(4, 0);
    uiMouse(&t.roll, QEvent::MouseButtonPress, from);
    uiMouse(&t.roll, QEvent::MouseMove, from + QPointF(3 * t.roll.qaCellWidth(), 0));
    // The drag edits the project while it runs, so the change is visible before the release.
    // Without this check the test would pass even if the move did nothing.
    EXPECT_FALSE(sameProject(t.owner.state().project, *start));
    QTest::keyClick(&t.roll, Qt::Key_Escape);
    EXPECT_TRUE(sameProject(t.owner.state().project, *start));
    // The button is still down after Escape. Its release must not put the cancelled move into the
    // project after all.
    uiMouse(&t.roll, QEvent::MouseButtonRelease, from + QPointF(3 * t.roll.qaCellWidth(), 0));
    EXPECT_TRUE(sameProject(t.owner.state().project, *start));
}

TEST(RollView, CtrlDrawOfOneAndAHalfCellsMakesLength384) {
    Shown t;
    const QPointF cell = t.roll.qaGridPoint(3, 64);
    // The press is in step 3 and the end at 4.5, which is 1.5 steps from the step's left edge.
    // With 256 length units a step, 1.5 * 256 = 384.
    const QPointF end{t.roll.qaStepX(3 + 1.5), cell.y()};
    t.drag(cell, end, Qt::ControlModifier);
    EXPECT_EQ(t.owner.noteAt(3, 0).length, 384);
    // The drawn length also becomes the length for notes added later.
    EXPECT_EQ(t.owner.services().newNoteLength(), 384);
}

TEST(RollView, DoubleClickAddsOneNote) {
    Shown t;
    const QPointF cell = t.roll.qaGridPoint(5, 60);
    // These four events are the order Qt delivers for a double click. The first press and release
    // must add nothing, or the count below would not be 1.
    uiMouse(&t.roll, QEvent::MouseButtonPress, cell);
    uiMouse(&t.roll, QEvent::MouseButtonRelease, cell);
    uiMouse(&t.roll, QEvent::MouseButtonDblClick, cell);
    uiMouse(&t.roll, QEvent::MouseButtonRelease, cell);
    int notes = 0;
    // Every slot of every step is scanned, and a slot with velocity 0 counts as empty, so a stray
    // second note anywhere in the pattern would show.
    for (const Step& s : patternSteps(t.owner.state().project, 1, t.owner.state().openPattern()))
        for (const Note& n : s.notes) notes += n.velocity > 0;
    EXPECT_EQ(notes, 1);
    EXPECT_EQ(t.owner.noteAt(5, 0).pitch, 60);
}

TEST(RollView, VelocityDragTenUpAddsThirty) {
    Shown t;
    t.owner.addNote(2, 60, 192, 70);
    const QPointF stem = t.roll.qaVelocity(2, 0);
    // The grab point has to lie inside the velocity strip; above it the same drag would start
    // among the notes.
    ASSERT_GE(stem.y(), t.roll.qaStripTop());
    // y grows downwards, so subtracting 10 drags up. Each point is worth 3 velocity: 70 + 10 * 3 =
    // 100.
    t.drag(stem, stem - QPointF(0, 10));
    EXPECT_EQ(t.owner.noteAt(2, 0).velocity, 100);
}

TEST(RollView, ClipEdgeProbesLandOnTheEdges) {
    Shown t;
    // Edge numbers and part numbers differ: edges 1 and 3 both answer part 1, and edge 2 answers
    // part 2.
    EXPECT_EQ(t.roll.qaClipPartAt(t.roll.qaClipEdge(1)), 1);
    EXPECT_EQ(t.roll.qaClipPartAt(t.roll.qaClipEdge(2)), 2);
    EXPECT_EQ(t.roll.qaClipPartAt(t.roll.qaClipEdge(3)), 1);
    EXPECT_DOUBLE_EQ(t.roll.qaChordLaneTop(), t.roll.roll().noteBottom);
    // With no take the markers are NaN, since 0 would be a valid step.
    EXPECT_TRUE(std::isnan(t.roll.qaTakeMarkers().first));
}

TEST(RollView, MenuAtShowsTheItemsWithTheirChecks) {
    Shown t;
    t.owner.addNote(2, 60);
    const app::RollMenu menu = t.roll.qaMenuAt(t.roll.qaNoteCenter(2, 0));
    std::vector<std::string> checked, all;
    for (const app::RollMenuItem& item : menu.items) {
        // Entries without a title are skipped in the two lists but still count as actions in the
        // size check at the end.
        if (item.title.empty()) continue;
        all.push_back(item.title);
        if (item.checked) checked.push_back(item.title);
    }
    EXPECT_EQ(all, (std::vector<std::string>{"Copy", "Cut", "Paste", "Delete", "Reset locks", "Deselect",
                                             "Show whole pattern", "Fold", "Fit rows to notes", "12 rows", "17 rows",
                                             "24 rows", "36 rows", "48 rows"}));
    EXPECT_EQ(checked, (std::vector<std::string>{"Show whole pattern", "17 rows"}));
    // The caller owns the returned menu, so the unique_ptr deletes it.
    std::unique_ptr<QMenu> made(t.roll.menuForPoint(t.roll.qaNoteCenter(2, 0)));
    EXPECT_EQ(made->title(), "View");
    EXPECT_EQ(made->actions().size(), int(menu.items.size()));
}

TEST(RollView, AccessibilityChildrenReadEachDrawnNote) {
    Shown t;
    t.owner.addNote(0, 60, 192, 100);
    t.owner.addNote(5, 62, 256, 90);
    t.owner.state().editor.selectNote(t.owner.state().project, 5, 0, false);
    QAccessibleInterface* roll = QAccessible::queryAccessibleInterface(&t.roll);
    ASSERT_NE(roll, nullptr);
    EXPECT_EQ(roll->role(), QAccessible::Grouping);
    EXPECT_TRUE(roll->text(QAccessible::Name).startsWith("Piano roll. Above the notes"));
    ASSERT_EQ(roll->childCount(), 2);
    // Lengths are read in steps of 256 units: 192 / 256 = 0.75. Positions count from 1 with four
    // steps to a beat, so step 0 reads 1.1.1 and step 5, one beat and one step in, reads 1.2.2.
    EXPECT_EQ(roll->child(0)->text(QAccessible::Name), "C4, 1.1.1, length 0.75 steps, velocity 100, recorded");
    EXPECT_EQ(roll->child(1)->text(QAccessible::Name), "D4, 1.2.2, length 1.00 steps, velocity 90, selected");
    EXPECT_EQ(roll->child(0)->role(), QAccessible::Button);
    // Pressing the element selects only that note and plays it.
    roll->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(t.owner.state().editor.state.selected.test(0));
    // A note's bit is step * 8 + slot, so the note at step 5, slot 0, selected before the press,
    // is bit 40.
    EXPECT_FALSE(t.owner.state().editor.state.selected.test(40));
    ASSERT_FALSE(t.owner.auditions.empty());
    EXPECT_EQ(t.owner.auditions.back().notes[0].pitch, 60);
}

TEST(RollView, AccessibilityChildrenCoverOnlyTheVisibleSteps) {
    Shown t;
    t.owner.addNote(1, 60);
    t.owner.addNote(12, 60);
    // Eight steps from step 8 show steps 8 to 15: the note at 12 is inside, the one at 1 is not
    // and gets no element.
    t.owner.editing().viewSteps = 8;
    t.owner.state().viewStart = 8;
    const std::vector<app::GridElement> children = t.roll.accessibilityChildren();
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0].stepIndex, 12);
}

TEST(RollView, TakeMarkersAndTheirWaveform) {
    Shown t;
    EXPECT_TRUE(std::isnan(t.roll.qaTakeMarkers().second));
    const QImage before = t.roll.qaDrawnImage();
    // A reference into the owner, so these writes change what the roll reads at its next query or
    // drawing.
    drafts::PhraseWave& wave = t.owner.wave;
    wave.hasTake = true;
    wave.first = 2, wave.steps = 8, wave.before = 1, wave.after = 1, wave.from = 1, wave.to = 7;
    wave.columns = 1024;
    for (int i = 0; i < 1024; ++i) wave.low[std::size_t(i)] = -60, wave.high[std::size_t(i)] = 60;
    // With first = 2, the expected markers 3 and 9 lie 1 and 7 steps into the wave, the values of
    // from and to.
    const auto [start, end] = t.roll.qaTakeMarkers();
    EXPECT_DOUBLE_EQ(start, 3);
    EXPECT_DOUBLE_EQ(end, 9);
    EXPECT_NE(t.roll.qaDrawnImage(), before);
}

TEST(RollView, HiddenMarkShowsNotesStoredPastThePatternsLength) {
    Shown t;
    EXPECT_FALSE(t.roll.qaHiddenMark());
    t.owner.putNote(20, 0, 60, 192);
    EXPECT_TRUE(t.roll.qaHiddenMark());
    // The note at step 20 is still stored; the mark goes because of the bus value alone.
    t.owner.state().bus = 0;
    EXPECT_FALSE(t.roll.qaHiddenMark());
}

TEST(RollView, HintRectFallsBackToTheWriteCursorCell) {
    Shown t;
    app::ControllerState& s = t.owner.state();
    // No note is selected yet, so the hint is placed at the cursor's step and the current pitch's
    // row.
    s.editor.state.cursor = 3;
    s.currentPitch = 60;
    const app::Rect cell = t.roll.hintRect();
    EXPECT_DOUBLE_EQ(cell.x, t.roll.qaStepX(3));
    EXPECT_NEAR(cell.midY(), t.roll.qaGridPoint(3, 60).y(), 1e-9);
    s.currentPitch = 100;  // no row shows it
    const app::Rect band = t.roll.hintRect();
    // Without a row for the pitch, the rectangle is centred on the whole note area between its top
    // and noteBottom.
    EXPECT_NEAR(band.midY(), (t.roll.roll().top + t.roll.roll().noteBottom) / 2, 1e-9);
    t.owner.addNote(6, 62);
    s.editor.selectNote(s.project, 6, 0, false);
    const app::Rect note = t.roll.hintRect();
    // A selected note takes precedence over the cursor cell. Its index is step * 8 + slot, here 6
    // * 8 + 0 = 48.
    EXPECT_EQ(note, t.roll.roll().noteRects[48]);
}

// Distinct colours in the top half of a drawn note (below it lies the velocity line).
int coloursInNote(const QImage& image, const app::Rect& r) {
    std::vector<QRgb> seen;
    // The scan starts a pixel inside the top and left edges and stops short of the right one, so
    // blended edge pixels don't count as colours.
    for (int y = int(std::ceil(r.y)) + 1; y < int(r.y + r.height / 2); ++y)
        for (int x = int(std::ceil(r.x)) + 1; x < int(r.right()) - 1; ++x)
            if (std::find(seen.begin(), seen.end(), image.pixel(x, y)) == seen.end()) seen.push_back(image.pixel(x, y));
    return int(seen.size());
}

TEST(RollView, NotesTheClipNeverPlaysAreHatched) {
    Shown t;
    app::ControllerState& s = t.owner.state();
    Clip& clip = s.project.clips[s.openClipIndex()];
    // The clip starts 4 steps into the pattern and lasts 8, so it plays steps 4 to 11: the note at
    // 6 sounds, the one at 1 never does.
    clip.offset = 4, clip.length = 8, clip.repeats = 0;
    t.owner.addNote(1, 60, 128);
    t.owner.addNote(6, 60, 128);
    const QImage image = t.roll.qaDrawnImage();
    // One colour means a plain fill; the hatching brings in at least a second.
    EXPECT_EQ(coloursInNote(image, t.roll.roll().noteRects[6 * 8]), 1);
    EXPECT_GT(coloursInNote(image, t.roll.roll().noteRects[1 * 8]), 1);
}

TEST(RollView, ExampleSongClipIsDrawnInBothAppearances) {
    Shown t;
    std::unique_ptr<Project> song = makeExample(1);
    t.owner.state().project = *song;
    // The first melodic Track whose first Clip's Pattern holds notes.
    int chosen = -1;
    // The loop ends at the first match, as chosen is then no longer negative. Drum tracks, tracks
    // without clips and patterns with fewer than 4 notes are passed over.
    for (int track = 0; track < activeTrackCount(*song) && chosen < 0; ++track) {
        if (song->tracks[track].kind == std::uint8_t(TrackKind::DRUMS)) continue;
        const Range clips = trackClips(*song, track);
        if (clips.first == clips.second) continue;
        const Range notes = patternNotes(*song, track, song->clips[clips.first].pattern);
        if (notes.second - notes.first >= 4) chosen = track;
    }
    ASSERT_GE(chosen, 0);
    t.owner.state().track = chosen;
    t.owner.state().openClipKey({chosen, song->clips[trackClips(*song, chosen).first].start});
    t.owner.editing().folded = true;
    EXPECT_GT(int(t.roll.accessibilityChildren().size()), 0);
    // Folded in both appearances, then over 36 rows.
    for (const auto& [light, folded] :
         std::vector<std::pair<bool, bool>>{{false, true}, {true, true}, {false, false}}) {
        t.owner.editing().folded = folded;
        // Rows 36 to 71 are shown, 36 in all.
        if (!folded) t.owner.editing().pitchLow = 36, t.owner.editing().pitchCount = 36;
        // The light or dark choice holds for this pass of the loop, so the grab has to happen
        // while scope is alive.
        uitest::UiLightScope scope(light);
        const QImage image = t.roll.grab().toImage();
        const std::string name = std::string("piano_roll") + (folded ? "" : "_rows") + (light ? "_light" : "_dark");
        const std::string file = (uitest::uiGrabFolder() / (name + ".png")).string();
        EXPECT_TRUE(image.save(QString::fromStdString(file))) << file;
        // Same size and format as the grab, so a difference can only come from pixels drawn over
        // the panel colour.
        QImage blank(image.size(), image.format());
        blank.fill(ui::panelColour().now());
        EXPECT_NE(image, blank);
    }
}

}  // namespace roll_view_test
