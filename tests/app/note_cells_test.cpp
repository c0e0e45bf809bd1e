// The Note panel's cells and toggles over the targeted notes, or the next note's values.
#include <gtest/gtest.h>

#include "field_fixture.h"

namespace kelvo::app {
namespace note_cells_test {

using field_fixture::FieldFixture;

// Drives the Note panel's cells and toggles by tag and reads back their captions, values, bars and
// places. A drag is noteScrubBegin, then noteScrubDrag calls whose offset counts from the start of
// the drag, then noteScrubEnd, after which the whole drag is at most one undo step. With notes
// targeted the cells show and edit those; with none they stand for the next note's values. This
// row is wide enough for cells of full width.
const shell::Rect kRow{0, 0, 1000, 40};

TEST(NoteCells, TwoNotesTransposeTogetherAndDraggingBackLeavesNoUndoStep) {
    FieldFixture f;
    f.put(0, 0, 60);
    f.put(4, 0, 64);
    auto before = std::make_unique<Project>(f.state->project);
    EXPECT_EQ(f.cells.noteScrubCaption(714), "TRANSP");
    EXPECT_EQ(f.cells.noteScrubValue(714), "0");
    EXPECT_EQ(f.cells.noteScrubBar(714), (CellBar{.shown = true, .from = 0.5, .to = 0.5}));

    f.cells.noteScrubBegin(714);
    // Six points make a semitone and the rest is dropped, so 3 still reads 0 and 12 reads +2.
    const std::pair<double, const char*> drags[] = {{3, "0"}, {6, "+1"}, {12, "+2"}, {-6, "-1"}, {0, "0"}};
    for (const auto& [offset, shown] : drags) {
        f.cells.noteScrubDrag(714, offset, false);
        EXPECT_EQ(f.cells.noteScrubValue(714), shown) << offset;
        // The bar starts in the middle and moves 1/48 a semitone: +2 puts its end at 0.5 + 2/48,
        // about 0.542.
        EXPECT_NEAR(f.cells.noteScrubBar(714).to, 0.5 + int(offset / 6) / 48.0, 1e-12) << offset;
    }
    f.cells.noteScrubEnd();
    EXPECT_TRUE(f.same(*before)) << "each drag event starts again from the snapshot";
    EXPECT_TRUE(f.state->undoStack.empty()) << "no net change, no undo step";

    f.cells.noteScrubBegin(714);
    f.cells.noteScrubDrag(714, 12, false);
    f.cells.noteScrubEnd();
    EXPECT_EQ(f.at(0, 0).pitch, 62);
    EXPECT_EQ(f.at(4, 0).pitch, 66);
    EXPECT_EQ(f.state->undoStack.size(), 1u);
    EXPECT_EQ(f.cells.noteScrubValue(714), "0") << "after the drag the transposition reads 0 again";
}

TEST(NoteCells, APanelDragMovesEveryNoteByOneAmountInsideTheRange) {
    FieldFixture f;
    f.put(0, 0, 120);
    f.put(4, 0, 60);
    f.cells.noteScrubBegin(714);
    f.cells.noteScrubDrag(714, 120, false);  // 20 semitones asked, 7 fit
    f.cells.noteScrubEnd();
    // The highest note sets the limit for both: 127 - 120 leaves 7, so 60 goes to 67 and the
    // interval between them is kept.
    EXPECT_EQ(f.at(0, 0).pitch, 127);
    EXPECT_EQ(f.at(4, 0).pitch, 67);

    FieldFixture v;
    v.put(0, 0, 60, 192, 100);
    v.put(4, 0, 60, 192, 120);
    v.cells.noteScrubBegin(712);
    v.cells.noteScrubDrag(712, 30, false);  // round(30 × 127 / 300) = 13, each note clamped on its own
    EXPECT_EQ(v.cells.noteScrubValue(712), "113\u2013127");
    // This starts again from 100 and 120, so the second note reads 122; the clamp to 127 in the
    // drag before leaves no trace.
    v.cells.noteScrubDrag(712, 30, true);  // round(30 × 127 / 2000) = 2
    EXPECT_EQ(v.cells.noteScrubValue(712), "102\u2013122");
    v.cells.noteScrubEnd();
}

TEST(NoteCells, ValuesAndCaptions) {
    FieldFixture f;
    EXPECT_EQ(f.cells.noteScrubCaption(714), "PITCH");
    EXPECT_EQ(f.cells.noteScrubValue(714), "C3") << "the pitch the keys use";
    EXPECT_EQ(f.cells.noteScrubValue(713), "0.75");
    EXPECT_EQ(f.cells.noteScrubValue(712), "100");
    EXPECT_EQ(f.cells.noteScrubValue(919), "") << "no notes and no cursor";
    EXPECT_FALSE(f.cells.noteScrubEnabled(919));
    EXPECT_TRUE(f.cells.noteScrubDim());
    f.placed = true;
    // Step 21 is bar 2, beat 2, step 2, counting each from one: 21 = 16 + 4 + 1.
    f.state->editor.state.cursor = 21;
    EXPECT_EQ(f.cells.noteScrubValue(919), "2.2.2");
    EXPECT_TRUE(f.cells.noteScrubEnabled(919));

    // Lengths are stored in 256ths of a step: 218 / 256 shows as 0.85, and the 384 further down as
    // 1.5.
    f.put(2, 0, 61, 218, 90);
    f.fields.setFeel(1, 2, false);
    EXPECT_EQ(f.cells.noteScrubCaption(714), "PITCH");
    EXPECT_EQ(f.cells.noteScrubValue(714), "C#4");
    EXPECT_EQ(f.cells.noteScrubValue(713), "0.85");
    EXPECT_EQ(f.cells.noteScrubValue(2721), "12.5 %");
    EXPECT_EQ(f.cells.noteScrubValue(2722), "\u00D71");
    EXPECT_EQ(f.cells.noteScrubValue(919), "1.1.3");
    EXPECT_EQ(f.cells.noteScrubCaption(2799), "RATCHET");
    EXPECT_FALSE(f.cells.noteScrubDim());
    f.put(9, 0, 64, 384, 110);
    EXPECT_EQ(f.cells.noteScrubValue(713), "0.85\u20131.5");
    EXPECT_EQ(f.cells.noteScrubValue(712), "90\u2013110");
    EXPECT_EQ(f.cells.noteScrubValue(2721), "12.5\u2013100 %");
}

TEST(NoteCells, Bars) {
    FieldFixture f;
    EXPECT_EQ(f.cells.noteScrubBar(712), (CellBar{.shown = true, .to = 100 / 127.0}));
    EXPECT_EQ(f.cells.noteScrubBar(714), CellBar{});
    f.put(0, 0, 60, 256, 64);
    f.put(15, 0, 60, 512, 127);
    // Several notes give a bar from the lowest value to the highest, here velocities 64 and 127.
    EXPECT_EQ(f.cells.noteScrubBar(712), (CellBar{.shown = true, .from = 64 / 127.0, .to = 1}));
    // The length bar is full at 4096, which is 16 steps of 256.
    EXPECT_EQ(f.cells.noteScrubBar(713), (CellBar{.shown = true, .from = 256 / 4096.0, .to = 512 / 4096.0}));
    EXPECT_EQ(f.cells.noteScrubBar(919), (CellBar{.shown = true, .from = 0, .to = 1}));
    EXPECT_EQ(f.cells.noteScrubBar(2721), (CellBar{.shown = true, .from = 0, .to = 1}));
    // Both notes have the same ratchet, so the bar is a point instead of a span.
    EXPECT_EQ(f.cells.noteScrubBar(2722), (CellBar{.shown = true, .point = true, .to = 0}));
    EXPECT_EQ(f.cells.noteScrubBar(2720), (CellBar{.shown = true, .from = 64 / 127.0, .to = 64 / 127.0}));
    f.fields.setFeel(0, 32, false);
    EXPECT_EQ(f.cells.noteScrubBar(2720), (CellBar{.shown = true, .from = 64 / 127.0, .to = 96 / 127.0}))
        << "NUDGE spans from the middle";
    f.fields.setFeel(0, -32, false);
    // The middle stays in from even when the value lies below it, so from can be greater than to:
    // 64 against 64 - 32 = 32.
    EXPECT_EQ(f.cells.noteScrubBar(2720), (CellBar{.shown = true, .from = 64 / 127.0, .to = 32 / 127.0}));
    // Focus is a slot index, not a step, hence the factor.
    f.state->editor.state.focus = 15 * kSlotsPerStep;
    EXPECT_EQ(f.cells.noteScrubBar(919), (CellBar{.shown = true, .point = true, .to = 1})) << "the focused note alone";
}

TEST(NoteCells, DrumsCellsFollowTheirPads) {
    FieldFixture f;
    f.use(field_fixture::kDrumTrack);
    EXPECT_EQ(f.cells.noteScrubCaption(714), "PAD");
    EXPECT_FALSE(f.cells.noteScrubEnabled(713)) << "no length for the next hit";
    Track& drums = f.state->project.tracks[field_fixture::kDrumTrack];
    drums.drumGate.fill(0);
    f.put(0, 0, 0);
    f.put(0, 1, 1);
    f.put(4, 2, 2);
    EXPECT_EQ(f.cells.noteScrubValue(714), "3 pads");
    EXPECT_EQ(f.cells.noteScrubBar(714), CellBar{});
    EXPECT_FALSE(f.cells.noteScrubEnabled(713));
    // One targeted hit on a Pad with a gate is enough; the other two Pads still have none.
    drums.drumGate[2] = 0.2f;
    EXPECT_TRUE(f.cells.noteScrubEnabled(713)) << "a Pad with a gate time";
    EXPECT_EQ(f.cells.noteScrubCaption(714), "PAD");
}

TEST(NoteCells, TabWalksTheShownCells) {
    FieldFixture f;
    f.put(0, 0, 60);
    // The walk wraps at both ends, and a tag that is no cell, such as 1, starts at the first.
    const struct {
        int from;
        bool back;
        int to;
    } walks[] = {{2722, false, 919}, {919, true, 2722}, {919, false, 714}, {713, true, 714}, {1, false, 919}};
    for (const auto& w : walks) EXPECT_EQ(f.cells.noteWalkFrom(w.from, w.back, kRow), w.to) << w.from;

    FieldFixture empty;
    empty.placed = true;
    EXPECT_EQ(empty.cells.noteWalkFrom(919, true, kRow), 712) << "without Feel cells Shift-Tab from START is VEL";
    EXPECT_EQ(empty.cells.focusNotePanel(true, kRow), 712);
    EXPECT_EQ(empty.cells.focusNotePanel(false, kRow), 919);
    empty.placed = false;
    EXPECT_EQ(empty.cells.focusNotePanel(false, kRow), 714) << "START is not shown without a cursor";
}

TEST(NoteCells, FocusRefusedWithADraftPanelOrABusRow) {
    FieldFixture f;
    // Either refusal returns 0 in place of a cell's tag and says why in a roll hint.
    f.draft = 1;
    EXPECT_EQ(f.cells.focusNotePanel(false, kRow), 0);
    EXPECT_EQ(
        f.rollHints.back(),
        "With a Draft panel open, edit the Notes in the roll · close it (the Draft goes in) to edit their values");
    EXPECT_TRUE(f.cells.layout(kRow).cells[0].empty()) << "the panel is not shown";
    f.draft = 0;
    f.state->bus = 2;
    EXPECT_EQ(f.cells.focusNotePanel(false, kRow), 0);
    EXPECT_EQ(f.rollHints.back(), "MASTER has no Notes · open a Track (1–8)");
}

TEST(NoteCells, Layout) {
    FieldFixture f;
    f.put(0, 0, 60);
    const NotePanelLayout l = f.cells.layout(kRow);
    // Cells are 120 wide with gaps of 4, widened to 6 before the Feel cells (372 + 120 + 6 = 498)
    // and again before the toggles (746 + 120 + 6 = 872).
    const double xs[] = {0, 124, 248, 372, 498, 622, 746};
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_TRUE(l.placed[i]);
        EXPECT_EQ(l.cells[i].x, xs[i]) << i;
        EXPECT_EQ(l.cells[i].y, 7);
        EXPECT_EQ(l.cells[i].width, 120);
        EXPECT_EQ(l.cells[i].height, 27);
    }
    EXPECT_EQ(l.toggles[0].x, 872);
    EXPECT_EQ(l.toggles[0].width, 40);
    EXPECT_EQ(l.toggles[1].x, 916);
    EXPECT_EQ(l.toggles[1].width, 36);

    EXPECT_EQ(NoteCells::noteScrubWidth(7 * 56 + 111), 56) << "a narrow row still gets 56 points";
    // Gaps and toggles take 112 points, so a row of 700 leaves (700 - 112) / 7 = 84 for each cell.
    // The row of 1000 would give 126 and stops at 120.
    EXPECT_EQ(NoteCells::noteScrubWidth(700), 84);

    f.cells.noteTyping = 2721;
    f.state->editor.clearSelection();
    // Besides placing cells, layout() ends the typing in one it leaves out, so noteTyping has to
    // be read after this call.
    const NotePanelLayout empty = f.cells.layout(kRow);
    EXPECT_FALSE(empty.placed[5]);
    EXPECT_FALSE(empty.togglePlaced[0]);
    EXPECT_FALSE(empty.togglePlaced[1]);
    EXPECT_EQ(f.cells.noteTyping, 0) << "a cell that is not placed is not typed in";

    f.use(field_fixture::kDrumTrack);
    f.put(0, 0, 0);
    const NotePanelLayout drums = f.cells.layout(kRow);
    EXPECT_FALSE(drums.togglePlaced[0]) << "Drum hits do not slide";
    EXPECT_TRUE(drums.togglePlaced[1]);
    // Without the slide toggle the second one moves up to the first one's place.
    EXPECT_EQ(drums.toggles[1].x, 872);
}

TEST(NoteCells, TogglesSetAllThenClearAll) {
    FieldFixture f;
    f.put(0, 0, 60);
    f.put(4, 0, 62);
    // The focus limits setFeel to the first note; putting it back to -1 makes both notes the
    // target again, one sliding and one not.
    f.state->editor.state.focus = 0;
    f.state->editor.setFeel(f.state->project, edit::Editor::Feel::Slide, 1, false, false);
    f.state->editor.state.focus = -1;
    EXPECT_TRUE(f.cells.toggleLook(2730).mixed);
    EXPECT_FALSE(f.cells.toggleLook(2730).lit);
    // From a mixed state the first press turns the toggle on for every targeted note, and only the
    // next one clears it.
    f.cells.noteToggle(2730);
    EXPECT_TRUE(f.cells.toggleLook(2730).lit);
    EXPECT_FALSE(f.cells.toggleLook(2730).mixed);
    f.cells.noteToggle(2730);
    EXPECT_FALSE(f.cells.toggleLook(2730).lit);
    // The direct setFeel call above adds no step of its own, so the two come from the presses.
    EXPECT_EQ(f.state->undoStack.size(), 2u) << "each press one edit";
    f.cells.noteToggle(2731);
    EXPECT_TRUE(f.cells.toggleLook(2731).lit);

    FieldFixture drums;
    drums.use(field_fixture::kDrumTrack);
    drums.put(0, 0, 0);
    drums.cells.noteToggle(2730);
    ASSERT_FALSE(drums.results.empty());
    EXPECT_STREQ(drums.results.back().message, "Drum hits do not slide");
    EXPECT_TRUE(drums.state->undoStack.empty());
}

TEST(NoteCells, ResetsAndTips) {
    FieldFixture f;
    // Both values are set away from their defaults so that the resets have something to change.
    f.state->velocity = 40;
    f.state->entryLength = 2;
    f.cells.noteScrubReset(712);
    f.cells.noteScrubReset(713);
    EXPECT_EQ(f.state->velocity, 100);
    EXPECT_EQ(f.state->entryLength, 0.75);
    EXPECT_EQ(
        f.cells.noteScrubTip(712),
        "VEL\nValues for the next Note you draw or enter.\n1 to 127, of the selected Notes by one amount; without "
        "a selection, a new Note's.\n[↑] [↓] by 1, with [Shift] by 10.\nDrag sideways or click to type; double-click "
        "resets.");
    // With a note targeted, the same resets write to the note, one undo step each; 0.75 of a step
    // is stored as 192.
    f.put(0, 0, 60, 512, 30);
    f.cells.noteScrubReset(712);
    f.cells.noteScrubReset(713);
    EXPECT_EQ(f.at(0, 0).velocity, 100);
    EXPECT_EQ(f.at(0, 0).length, 192);
    EXPECT_EQ(f.state->undoStack.size(), 2u);
    EXPECT_EQ(f.cells.noteScrubTip(712), f.fields.fieldHint(712));
}

TEST(NoteCells, LengthDragStepsTheLadder) {
    FieldFixture f;
    f.put(0, 0, 60, 192);
    f.cells.noteScrubBegin(713);
    f.cells.noteScrubDrag(713, 2, false);  // round(2 × 160 / 300) = 1 unit: 0.85
    EXPECT_EQ(f.at(0, 0).length, 218);
    f.cells.noteScrubDrag(713, -300, true);  // round(-300 × 160 / 2000) = -24 large units: the shortest
    // Length stops at 1 and never reaches 0, however far the drag goes.
    EXPECT_EQ(f.at(0, 0).length, 1);
    f.cells.noteScrubEnd();
    EXPECT_EQ(f.state->undoStack.size(), 1u);
}

}  // namespace note_cells_test
}  // namespace kelvo::app
