// Arrow stepping and caption drags of the fields: one unit per key press or 4 points of drag,
// every drag event applied again from the drag's start.
#include <gtest/gtest.h>

#include <cmath>

#include "field_fixture.h"
#include "model/registry.h"
#include "sound/knobs.h"

namespace kelvo::app {
namespace field_stepping_test {

using field_fixture::FieldFixture;

// A length of 256 reads as 1.00. A small unit adds 0.1, that is 25.6, and rounds: 192 + 25.6 =
// 217.6 gives 218, and 256 + 25.6 = 281.6 gives 282. A large unit adds 256. Results stay within 1
// to 65535: 26 - 25.6 rounds to 0 and is raised to 1, 65280 + 256 = 65536 is held at 65535, and a
// length of 0 becomes 1 even with no units.
TEST(FieldStepping, LengthLadder) {
    const struct {
        int length, units;
        bool large;
        int result;
    } cases[] = {
        {192, 1, false, 218},  // 0.75 → 0.85
        {218, -1, false, 192}, {128, -1, true, 1},  {256, 1, false, 282},     {256, 1, true, 512},
        {0, 0, false, 1},      {85, 1, false, 111}, {65535, 1, false, 65535}, {65280, 1, true, 65535},
        {1, -1, false, 1},     {26, -1, false, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stepNoteLength(c.length, c.units, c.large), c.result) << c.length << " " << c.units << " " << c.large;
}

TEST(FieldStepping, SteppingTheLengthOfSelectedNotes) {
    FieldFixture f;
    f.put(0, 0, 60, 192);
    // Field 713 is the length. With a note selected the step goes to that note as an undoable
    // edit.
    f.fields.stepField(713, 1, false);
    EXPECT_EQ(f.at(0, 0).length, 218);
    // ASSERT, not EXPECT, since back() on an empty vector is undefined.
    ASSERT_FALSE(f.drawLengths.empty());
    EXPECT_EQ(f.drawLengths.back(), 218) << "the new length is the one drawn next";
    EXPECT_EQ(f.state->undoStack.size(), 1u);
    EXPECT_EQ(f.cancels, 1) << "an open roll gesture is cancelled first";
}

TEST(FieldStepping, ATypedTextThatDoesNotReadBlocksStepping) {
    FieldFixture f;
    f.put(0, 0, 60, 192);
    // The two texts differ, which is how a typed but not yet applied entry looks to the fields.
    // "0.7x" does not read as a number, so the step stops with a hint before it touches the note
    // or the undo stack.
    f.presented[713] = "0.75";
    f.texts[713] = "0.7x";
    f.fields.stepField(713, 1, false);
    EXPECT_EQ(f.lastHint(), "Enter a valid value before adjusting");
    EXPECT_EQ(f.hints.back().kind, 1);
    EXPECT_EQ(f.at(0, 0).length, 192);
    EXPECT_TRUE(f.state->undoStack.empty());

    // Overrides the host's hook for applying a typed text and only notes the text, so the test
    // sees the call itself and not its effect on a velocity.
    struct Applying : FieldFixture {
        std::vector<std::string> applied;
        void applyFieldText(int, const std::string& text) override { applied.push_back(text); }
    } a;
    a.presented[712] = "100";
    a.texts[712] = "90";
    a.fields.stepField(712, 1, false);
    ASSERT_EQ(a.applied.size(), 1u) << "a readable typed text is applied before the step";
    EXPECT_EQ(a.applied.back(), "90");
}

TEST(FieldStepping, EntryValuesWithoutNotes) {
    FieldFixture f;
    // Nothing is selected here, so each step changes the value for the next note to enter, or the
    // cursor for 919, instead of a note.
    f.fields.stepField(712, 1, true);
    EXPECT_EQ(f.state->velocity, 110);
    f.fields.stepField(713, 1, false);
    // The entry length is held in Steps, not in the 1/256 units of a stored note: 218 of those
    // units are 218 / 256.
    EXPECT_DOUBLE_EQ(f.state->entryLength, 218 / 256.0);
    f.fields.stepField(714, 1, true);
    EXPECT_EQ(f.state->currentPitch, 60);
    f.fields.stepField(919, 1, true);
    EXPECT_EQ(f.state->editor.state.cursor, 4);
    EXPECT_EQ(f.writeMoves, 1);
    EXPECT_TRUE(f.state->undoStack.empty()) << "entry values are no song change";
}

TEST(FieldStepping, DrumsMoveOnePadAndHaveNoLength) {
    FieldFixture f;
    f.use(field_fixture::kDrumTrack);
    f.state->currentPitch = 0;
    f.state->pad = 0;
    f.fields.stepField(714, 1, true);
    EXPECT_EQ(f.state->currentPitch, 1) << "one Pad, even with Shift";
    EXPECT_EQ(f.state->pad, 1);
    // Pads wrap around 16: from Pad 1 the first step down reaches 0, the second 15, and the tenth
    // 7.
    for (int i = 0; i < 10; ++i) f.fields.stepField(714, 1, false);
    EXPECT_EQ(f.state->currentPitch, 7);
    f.fields.stepField(713, 1, false);
    EXPECT_EQ(f.lastHint(), "Drum hits have no length");
}

TEST(FieldStepping, CaptionDragOnSwing) {
    FieldFixture f;
    // Set before the drag begins, as every preview is worked out from the value at the start. One
    // unit is 0.001, or 0.01 with Shift.
    f.state->project.swing = 0.5f;
    f.fields.beginFieldScrub(711);
    f.fields.previewFieldScrub(711, 3, false);
    EXPECT_FLOAT_EQ(f.state->project.swing, 0.5f) << "under 4 points nothing moves";
    f.fields.previewFieldScrub(711, 4, false);
    EXPECT_NEAR(f.state->project.swing, 0.501, 1e-6) << "4 points: one unit";
    f.fields.previewFieldScrub(711, 40, false);
    EXPECT_NEAR(f.state->project.swing, 0.51, 1e-6);
    // The same 40 points are 10 units again, now large: 0.5 + 0.1 = 0.6. Had the drag added to the
    // previous event's 0.51, this would be 0.61.
    f.fields.previewFieldScrub(711, 40, true);
    EXPECT_NEAR(f.state->project.swing, 0.6, 1e-6);
    // 100 large units would add 1.0; swing stops at 0.75. Since the start value is kept, running
    // into the limit loses nothing and the next event can still return to 0.5.
    f.fields.previewFieldScrub(711, 400, true);
    EXPECT_NEAR(f.state->project.swing, 0.75, 1e-6);
    f.fields.previewFieldScrub(711, 0, false);
    EXPECT_FLOAT_EQ(f.state->project.swing, 0.5f) << "back at the start, exactly";
    f.fields.endFieldScrub();
    EXPECT_TRUE(f.state->undoStack.empty()) << "no net change, no undo step";
    EXPECT_FALSE(f.fields.fieldScrubbing);

    // A second drag on the same fields object, from the same 0.5, this time ending away from its
    // start.
    f.fields.beginFieldScrub(711);
    f.fields.previewFieldScrub(711, 40, false);
    f.fields.endFieldScrub();
    EXPECT_EQ(f.state->undoStack.size(), 1u) << "the whole drag is one undo step";
}

TEST(FieldStepping, CancellingACaptionDragPutsEverythingBack) {
    FieldFixture f;
    f.put(0, 0, 60, 192, 80);
    // The entry velocity differs from the note's 80, so the test can tell the two apart after the
    // cancel. The drag of 40 points adds 10 units and takes the note from 80 to 90.
    f.state->velocity = 90;
    auto before = std::make_unique<Project>(f.state->project);
    f.fields.beginFieldScrub(712);
    f.fields.previewFieldScrub(712, 40, false);
    EXPECT_EQ(f.at(0, 0).velocity, 90);
    f.fields.cancelFieldScrub();
    EXPECT_TRUE(f.same(*before));
    EXPECT_EQ(f.state->velocity, 90);
    EXPECT_FALSE(f.state->gesture);
    EXPECT_TRUE(f.state->undoStack.empty());
    // If the drag were still open, 80 points would be 20 units and the note would go to velocity
    // 100.
    f.fields.previewFieldScrub(712, 80, false);
    EXPECT_TRUE(f.same(*before)) << "a cancelled drag ignores its later events";
}

TEST(FieldStepping, ACaptionDragDuringKnobRecordingKeepsTheRecordedPoints) {
    FieldFixture f;
    f.state->touchActive = true;
    f.state->touchTrack = 1;
    // Lanes are numbered track * 8 + slot, so this is lane 10, which belongs to the touched Track
    // 1.
    const int lane = 1 * 8 + 2;
    // The drag begins before the points are written, so the song it goes back to on each event
    // does not hold them. A plain restore would wipe out what was recorded since.
    f.fields.beginFieldScrub(711);
    // What the recording touch writes while the caption is dragged.
    const LanePoint points[2] = {{.time = 0, .value = 1000}, {.time = 64, .value = 50000}};
    ASSERT_TRUE(setLanePoints(f.state->project, lane, points, 2));
    f.state->project.lanes[lane].enabled = true;
    f.state->project.lanes[lane].target = 5;
    f.fields.previewFieldScrub(711, 40, false);
    EXPECT_NEAR(f.state->project.swing, 0.51, 1e-6);
    // The pair is a half-open range of indexes into the song's one shared lanePoints array, so the
    // lane's second point is at first + 1 and not at 1.
    const auto [first, last] = lanePoints(f.state->project, lane);
    ASSERT_EQ(last - first, 2) << "the restore keeps the touch's points";
    EXPECT_EQ(f.state->project.lanePoints[std::size_t(first + 1)].value, 50000);
    EXPECT_TRUE(f.state->project.lanes[lane].enabled);
    EXPECT_EQ(f.state->project.lanes[lane].target, 5);

    // The touch ends while the drag is still open. The next event goes back to the song as it was
    // at beginFieldScrub, where this lane was not yet enabled.
    f.state->touchActive = false;
    f.fields.previewFieldScrub(711, 0, false);
    EXPECT_FALSE(f.state->project.lanes[lane].enabled) << "without a touch the whole song goes back";
    f.fields.endFieldScrub();
}

TEST(FieldStepping, StartKeptInsideThePatternOnlyWhileAPanelDragApplies) {
    FieldFixture f;
    // Two selected notes at Steps 0 and 5. Moving both by -1 would push the first one in front of
    // the pattern, though the second has room.
    f.put(0, 0, 60);
    f.put(5, 0, 62);
    auto before = std::make_unique<Project>(f.state->project);
    // With scrubEach set, the move is cut to what the earliest note allows, here 0, and a move of
    // 0 is dropped without asking the editor. The test calls adjustField directly, so it opens and
    // closes the edit itself.
    f.fields.scrubEach = true;
    f.state->beginEdit();
    f.fields.adjustField(919, -1, false);
    f.state->endEdit();
    f.fields.scrubEach = false;
    EXPECT_TRUE(f.same(*before)) << "the first note is at Step 0 already";
    EXPECT_TRUE(f.results.empty()) << "nothing reaches the editor";

    f.state->beginEdit();
    f.fields.adjustField(919, -1, false);
    f.state->endEdit();
    // Only the fact that the editor answered is checked, not whether it accepted the move.
    ASSERT_EQ(f.results.size(), 1u) << "without it the editor's move answers";
}

TEST(FieldStepping, KnobFieldsStepThroughTheirCurves) {
    FieldFixture f;
    const param::Info* five = nullptr;
    // Takes the first registered parameter with an OPTIONS curve and a span of 4. Five choices lie
    // a quarter of the knob's travel apart, which is the 0.25 expected below.
    for (int i = 0; i < param::count() && !five; ++i)
        if (param::info(i).curve == param::Curve::OPTIONS && param::info(i).max - param::info(i).min == 4)
            five = &param::info(i);
    ASSERT_NE(five, nullptr);
    // Knob slots 0 to 3 answer to the fields 800 to 803. Each slot leads to a code, and the code
    // to the raw value the step starts from.
    f.codes = {{0, knobs::codeOf(*five)}, {1, 0}, {2, 11}, {3, 90}};
    f.raws = {{knobs::codeOf(*five), five->min + 1}, {0, 0}, {11, 1000}, {90, 0.5f}};
    for (bool large : {false, true}) {
        // Cleared so that the size check counts this pass alone. The raw value is still min + 1,
        // so both passes expect the same position.
        f.parameters.clear();
        f.fields.adjustField(800, 1, large);
        ASSERT_EQ(f.parameters.size(), 1u);
        EXPECT_NEAR(f.parameters.back().second, param::toNormalized(*five, five->min + 1) + 0.25, 1e-6)
            << "one choice per unit, also with Shift";
    }
    f.fields.adjustField(801, 1, false);
    // Raw 0 sits at 24 / 48, the middle of the range. A small unit moves it one 48th, a large one
    // twelve.
    EXPECT_NEAR(f.parameters.back().second, 25.0 / 48, 1e-9);
    f.fields.adjustField(801, 1, true);
    EXPECT_NEAR(f.parameters.back().second, 36.0 / 48, 1e-9) << "an octave with Shift";
    f.fields.adjustField(802, 1, true);
    // The large unit takes 1000 to 1100. The position is logarithmic from 20 up, and the divisor
    // is ln 1000, so the result is ln 55 / ln 1000, about 0.58.
    EXPECT_NEAR(f.parameters.back().second, std::log(1100.0 / 20) / 6.907755278982137, 1e-9);
    // Three units down from 0.5 at 0.01 each.
    f.fields.adjustField(803, -3, false);
    EXPECT_NEAR(f.parameters.back().second, 0.47, 1e-6);
}

TEST(FieldStepping, TimbreCurves) {
    EXPECT_NEAR(curveNormalized(70, 0), 0, 1e-12) << "raised to the bottom of the range";
    EXPECT_NEAR(curveNormalized(71, 5), 1, 1e-12);
    EXPECT_NEAR(curveNormalized(74, 2), 2.0 / 3, 1e-12);
    EXPECT_NEAR(curveNormalized(77, 0), 0.5, 1e-12);
    EXPECT_NEAR(curveNormalized(76, 0.3), 0.3, 1e-12);
    // Logarithmic: ln(4 / 1) / ln(16 / 1) = 0.5, so 4 is halfway between 1 and 16. The second case
    // is linear, 12.5 / 10 = 1.25, so a caller has to expect positions outside 0 to 1.
    EXPECT_NEAR(draftKnobPosition({.low = 1, .high = 16, .logarithmic = true}, 4), 0.5, 1e-12);
    EXPECT_NEAR(draftKnobPosition({.low = 0, .high = 10}, 12.5), 1.25, 1e-12) << "not clamped";
}

}  // namespace field_stepping_test
}  // namespace kelvo::app
