/*
 * These tests check how the roll turns project state into rows, rectangles and labels, and how it
 * turns points back into steps, notes and Clip edges. Most follow one path: edit the owner's
 * project, call geometry() to lay out rows and cells, call collectHits() for note rectangles, then
 * query. Results are kept in the roll's public fields, so they describe the state at the last
 * layout, and a later edit needs a new call. Notes are identified by step * 8 + slot, and a Step
 * is 256 length units.
 */
#include "app/roll_geometry.h"

#include <gtest/gtest.h>

#include "edit/board_lengths.h"
#include "support/roll_owner.h"

namespace roll_geometry_test {

using namespace kelvo;
using namespace kelvo::rolltest;

// The fixed size of 800 by 400 points gives repeatable cells. The roll is built from the owner,
// which therefore has to be declared first. Track 1 holds pitched notes; track 0 holds drums.
struct Roll {
    explicit Roll(int track = 1) : owner(track) { roll.setBounds(800, 400); }
    TestRollOwner owner;
    app::RollGestures roll{owner};
};

TEST(RollGeometry, EmptyFoldedPatternShowsTheCurrentPitchAlone) {
    Roll t;
    t.owner.editing().folded = true;
    t.owner.state().currentPitch = 57;
    t.roll.geometry();
    EXPECT_EQ(t.roll.rowCount, 1);
    EXPECT_EQ(t.roll.rows[0], 57);
    t.owner.addNote(1, 64);
    t.owner.addNote(3, 48);
    t.owner.addNote(5, 64);
    t.roll.geometry();
    // Three notes give two rows: a repeated pitch shares its row, rows run from high to low, and
    // the current pitch loses its row once there are notes.
    ASSERT_EQ(t.roll.rowCount, 2);
    EXPECT_EQ(t.roll.rows[0], 64);
    EXPECT_EQ(t.roll.rows[1], 48);
}

TEST(RollGeometry, VerticalSpanIsCutToTheMidiRange) {
    struct Case {
        int low, count;
        int top, bottom, rows;
    };
    for (const Case& c :
         {Case{120, 17, 127, 120, 8}, Case{-5, 17, 11, 0, 12}, Case{60, 0, 60, 60, 1}, Case{52, 17, 68, 52, 17}}) {
        Roll t;
        t.owner.editing().pitchLow = c.low;
        t.owner.editing().pitchCount = c.count;
        t.roll.geometry();
        EXPECT_EQ(t.roll.rowCount, c.rows) << c.low;
        EXPECT_EQ(t.roll.rows[0], c.top) << c.low;
        EXPECT_EQ(t.roll.rows[t.roll.rowCount - 1], c.bottom) << c.low;
        EXPECT_GE(t.roll.rowHeight, 1);
    }
}

TEST(RollGeometry, DrumsShowEightPadRowsWithPadSevenOnTop) {
    Roll t(0);
    // Neither folding nor a pitch count of 40 may change the drum rows; both are set here to show
    // that they are ignored.
    t.owner.editing().folded = true;
    t.owner.editing().pitchCount = 40;
    t.roll.geometry();
    ASSERT_EQ(t.roll.rowCount, 8);
    EXPECT_EQ(t.roll.rows[0], 7);
    EXPECT_EQ(t.roll.rows[7], 0);
    EXPECT_FALSE(t.roll.chordShown());
}

TEST(RollGeometry, RollStepStaysInsideTheViewAndTheRoll) {
    Roll t;
    t.roll.geometry();
    // Points beyond either side of the grid clamp to the first or last Step, so a caller can use
    // the result as an index.
    EXPECT_EQ(t.roll.rollStepAt({0, 100}), 0);
    EXPECT_EQ(t.roll.rollStepAt({5000, 100}), 15);
    EXPECT_EQ(t.roll.rollStepAt({t.roll.stepX(7.5), 100}), 7);
    // A pass that does not hold the point clamps to the Pattern's first or last Step.
    EXPECT_EQ(t.roll.stepAtPass({t.roll.stepX(7.5), 100}, 3), 0);
    EXPECT_EQ(t.roll.stepAtPass({t.roll.stepX(7.5), 100}, -1), 15);
}

TEST(RollGeometry, OverlappingNotesGiveTheSelectedOneElseTheHigherId) {
    Roll t;
    // Two Steps long each, the notes cover 2-4 and 3-5, so 3.5 lies in both.
    t.owner.putNote(2, 0, 60, 512);
    t.owner.putNote(3, 0, 60, 512);
    const app::Point centre = noteCenter(t.roll, 3, 0);
    const app::Point both{t.roll.stepX(3.5), centre.y};
    ASSERT_TRUE(t.roll.noteRects[2 * 8].contains(both));
    EXPECT_EQ(t.roll.hitNote(both), 3 * 8);
    t.owner.state().editor.selectNote(t.owner.state().project, 2, 0, false);
    EXPECT_EQ(t.roll.hitNote(both), 2 * 8);
    // hitNote also leaves the pass and rectangle of its hit in these fields, which hold until the
    // next query.
    EXPECT_EQ(t.roll.hitPass, 0);
    EXPECT_EQ(t.roll.hitRect, t.roll.noteRects[2 * 8]);
}

TEST(RollGeometry, HandlesBelongToSelectedSizedNotesOnly) {
    Roll t;
    t.owner.addNote(4, 60);
    const app::Point end = noteEnd(t.roll, 4, 0);
    EXPECT_EQ(t.roll.hitHandle(end), -1);
    t.owner.state().editor.selectNote(t.owner.state().project, 4, 0, false);
    EXPECT_EQ(t.roll.hitHandle(end), 4 * 8);

    Roll drums(0);
    // A gate of 0 means that the pad's hits have no length to drag, so even a selected hit offers
    // no handle.
    drums.owner.state().project.tracks[0].drumGate[2] = 0;
    drums.owner.addNote(4, 2);
    drums.owner.state().editor.selectAll(drums.owner.state().project);
    const app::Point hit = noteEnd(drums.roll, 4, 2);
    EXPECT_EQ(drums.roll.hitHandle(hit), -1);
    // A Pad without gate draws its hits one Step wide.
    EXPECT_NEAR(drums.roll.noteRects[4 * 8 + 2].width, drums.roll.cellWidth - 3, 1e-9);
}

TEST(RollGeometry, NoteRectangles) {
    Roll t;
    // The view shows Steps 4 to 11. The first note runs from 2 to 6 and is cut at the left edge;
    // the second is 1/256 of a Step and is widened to 3 points so that it can still be seen and
    // hit.
    t.owner.editing().viewSteps = 8;
    t.owner.state().viewStart = 4;
    t.owner.addNote(2, 60, 1024);  // starts left of the view
    t.owner.addNote(6, 62, 1);     // narrower than 3 points
    t.roll.geometry();
    t.roll.collectHits();
    const app::Rect early = t.roll.noteRects[2 * 8];
    EXPECT_DOUBLE_EQ(early.x, t.roll.left + 1);
    const app::Rect thin = t.roll.noteRects[6 * 8];
    EXPECT_DOUBLE_EQ(thin.width, 3);
    EXPECT_DOUBLE_EQ(thin.height, t.roll.rowHeight - 2);
}

TEST(RollGeometry, EchoesRepeatThePatternThroughALongerClip) {
    Roll t;
    app::ControllerState& s = t.owner.state();
    t.owner.addNote(1, 60);
    // An 8-step Pattern in a 16-step Clip plays twice, so the note at Step 1 is drawn again at
    // roll step 9.
    ASSERT_TRUE(board::setPatternLength(s.project, 1, s.openPattern(), 8, false).ok);
    s.project.clips[s.openClipIndex()].repeats = 1;
    s.project.clips[s.openClipIndex()].length = 16;
    t.roll.geometry();
    t.roll.collectHits();
    ASSERT_EQ(t.roll.echoRects.size(), 1u);
    EXPECT_EQ(t.roll.echoRects[0].pass, 1);
    EXPECT_EQ(t.roll.echoRects[0].note, 8u);
    const app::Point echo{t.roll.echoRects[0].rect.midX(), t.roll.echoRects[0].rect.midY()};
    // An echo answers with the id of its original note, 1 * 8; hitPass alone tells the two apart.
    EXPECT_EQ(t.roll.hitNote(echo), 8);
    EXPECT_EQ(t.roll.hitPass, 1);
}

TEST(RollGeometry, ClipEdgesInTheRulerAndTheChordLane) {
    Roll t;
    t.roll.geometry();
    // stepX(16) is the right side of the last Step, so the Clip's end is an exclusive bound. Part
    // 1 is the start edge, 2 the end edge and 0 neither.
    const double xs = t.roll.stepX(0), xe = t.roll.stepX(16);
    EXPECT_EQ(t.roll.clipPartAt({xs + 1, 22}), 1);
    EXPECT_EQ(t.roll.clipPartAt({xe - 1, 22}), 2);
    EXPECT_EQ(t.roll.clipPartAt({xs + 1, t.roll.noteBottom + 11}), 1);
    EXPECT_EQ(t.roll.clipPartAt({xs + 30, 22}), 0);
    // The same x in the note area is no edge, which leaves clicks there to the notes.
    EXPECT_EQ(t.roll.clipPartAt({xs + 1, 100}), 0);
    t.owner.state().bus = 0;
    t.roll.geometry();
    EXPECT_EQ(t.roll.clipPartAt({xs + 1, 22}), 0);
    EXPECT_FALSE(t.roll.chordShown());
}

TEST(RollGeometry, ChordLabels) {
    Roll t;
    const int major[3] = {60, 64, 67};
    const int octave[2] = {60, 72};
    app::ControllerState& s = t.owner.state();
    ASSERT_TRUE(s.editor.insert(s.project, 0, major, 3, 100, 256, false).ok);
    ASSERT_TRUE(s.editor.insert(s.project, 4, octave, 2, 100, 256, false).ok);
    t.owner.addNote(8, 60);
    EXPECT_EQ(t.roll.chordLabel(0), "C");
    // Two notes an octave apart form no named chord, so the label gives the lowest note and the
    // number of notes. The escaped bytes are a middle dot in UTF-8.
    EXPECT_EQ(t.roll.chordLabel(4), "C4 \xC2\xB7 2");
    EXPECT_EQ(t.roll.chordLabel(8), "");
    // Step 16 is past the end of the Pattern and yields an empty label, not an out-of-range read.
    EXPECT_EQ(t.roll.chordLabel(16), "");
    t.roll.geometry();
    t.roll.collectHits();
    // The caller supplies the text measure, so layout is tested without a font. The lone note at
    // Step 8 has no label and so gets no chip.
    t.roll.collectChords([](const std::string& text) { return 6.0 * text.size(); });
    ASSERT_EQ(t.roll.chordHits.size(), 2u);
    EXPECT_EQ(t.roll.chordHits[0].step, 0);
    EXPECT_EQ(t.roll.chordHits[1].step, 4);
    EXPECT_DOUBLE_EQ(t.roll.chordHits[0].rect.x, t.roll.stepX(0) + 2);
}

TEST(RollGeometry, StepsTheOpenClipNeverPlays) {
    Roll t;
    app::ControllerState& s = t.owner.state();
    Clip& clip = s.project.clips[s.openClipIndex()];
    clip.offset = 4, clip.length = 8, clip.repeats = 0;
    // The Clip plays Steps 4 to 4 + 8 - 1 = 11; the cases sit on both sides of each end.
    for (const auto& [step, plays] : std::vector<std::pair<int, bool>>{{3, false}, {4, true}, {11, true}, {12, false}})
        EXPECT_EQ(t.roll.loopStepPlays(step), plays) << step;
    // A Clip longer than its Pattern reaches early Steps in its next pass.
    clip.offset = 4, clip.length = 20, clip.repeats = 1;
    // The Clip now covers roll steps 4 to 23. Step 2 returns as 2 + 16 = 18 and plays, but 12 + 16
    // = 28 is beyond the end.
    EXPECT_TRUE(t.roll.loopStepPlays(2));
    EXPECT_FALSE(t.roll.loopStepPlays(12 + 16));
    s.bus = 1;
    EXPECT_TRUE(t.roll.loopStepPlays(12));
}

TEST(RollGeometry, ChordChipsStopAtThePassAndKeepTheirLeastWidth) {
    Roll t;
    app::ControllerState& s = t.owner.state();
    const int triad[3] = {60, 64, 67};
    ASSERT_TRUE(s.editor.insert(s.project, 14, triad, 3, 100, 256, false).ok);
    Clip& clip = s.project.clips[s.openClipIndex()];
    clip.repeats = 1, clip.length = 32;
    t.roll.geometry();
    t.roll.collectHits();
    // Text this wide would fill any space, so the chip's width shows the limit put on it and not
    // the label's size.
    const auto wide = [](const std::string&) { return 500.0; };
    t.roll.collectChords(wide);
    ASSERT_EQ(t.roll.chordHits.size(), 2u);
    // The own pass's chip runs over Steps 14 and 15 only, the repeat's begins again at 30.
    EXPECT_NEAR(t.roll.chordHits[0].rect.width, 2 * t.roll.cellWidth - 4, 1e-9);
    EXPECT_EQ(t.roll.chordHits[1].pass, 1);
    EXPECT_EQ(t.roll.chordHits[1].step, 14);
    // Two cells less the 4 points of gap would leave 2 * 3 - 4 = 2 points; the lower limit of 14
    // takes over.
    t.roll.setBounds(55 + 32 * 3, 400);  // 3 points a Step
    t.roll.geometry();
    t.roll.collectChords(wide);
    ASSERT_FALSE(t.roll.chordHits.empty());
    EXPECT_DOUBLE_EQ(t.roll.chordHits[0].rect.width, 14);
}

TEST(RollGeometry, RulerLabelsThinOutAsTheCellsNarrow) {
    struct Case {
        double cell;
        int every;
    };
    // A bar has 16 Steps. Labels stand at bars below 4.5 points a cell, at half bars below 9 and
    // at beats from 9 on; the pairs around 4.5 and 9 fix which side owns the limit.
    for (const Case& c : {Case{2, 16}, Case{4.49, 16}, Case{4.5, 8}, Case{8.99, 8}, Case{9, 4}, Case{40, 4}})
        EXPECT_EQ(app::rulerLabelEvery(c.cell), c.every) << c.cell;
    EXPECT_EQ(app::rulerLabel(0), "1.1");
    EXPECT_EQ(app::rulerLabel(8), "1.3");
    EXPECT_EQ(app::rulerLabel(16), "2.1");
    // Bars and beats count from 1: 31 is bar 31 / 16 + 1 = 2, with 15 Steps left, so beat 15 / 4 +
    // 1 = 4.
    EXPECT_EQ(app::rulerLabel(31), "2.4");
}

TEST(RollGeometry, NoteNames) {
    EXPECT_EQ(app::noteName(60), "C4");
    EXPECT_EQ(app::noteName(0), "C-1");
    EXPECT_EQ(app::noteName(61), "C#4");
    // The octave is pitch / 12 - 1: 127 / 12 = 10 gives 9, and the remainder 7 is G.
    EXPECT_EQ(app::noteName(127), "G9");
}

}  // namespace roll_geometry_test
