// The note and parameter fields: accepted texts, separators, tips, typed commits and Feel.
#include <gtest/gtest.h>

#include <string>

#include "app/typed_values.h"
#include "edit/workspace.h"
#include "field_fixture.h"
#include "model/registry.h"
#include "sound/knobs.h"

namespace kelvo::app {
namespace note_fields_test {

using field_fixture::FieldFixture;

// Tag 800 + i addresses the knob at index i, so 800 to 803 stand for the four codes set below.
// Their answer depends on the parameter behind the knob, while the other tags have a fixed one.
TEST(NoteFields, WhichFieldsTurnTypedCommasIntoPoints) {
    FieldFixture f;
    const param::Info* options = nullptr;
    const param::Info* linear = nullptr;
    // Takes the first row of each curve from the registry, so the test does not depend on a
    // particular parameter existing. The assertion after the loop guards the two dereferences.
    for (int i = 0; i < param::count(); ++i) {
        const param::Info& r = param::info(i);
        if (!options && r.curve == param::Curve::OPTIONS) options = &r;
        if (!linear && r.curve == param::Curve::LINEAR) linear = &r;
    }
    ASSERT_TRUE(options && linear);
    f.codes = {{0, knobs::codeOf(*options)}, {1, knobs::codeOf(*linear)}, {2, 22}, {3, 11}};
    const std::pair<int, bool> cases[] = {
        {710, true},   {711, true},  {713, true},   {919, true},  {712, false}, {714, false}, {2720, false},
        {2722, false}, {715, false}, {3300, false}, {800, false}, {801, true},  {802, false}, {803, true},
    };
    for (const auto& [tag, uses] : cases) EXPECT_EQ(f.fields.fieldUsesSeparator(tag), uses) << tag;
}

// A draft is judged by its field's own rules. Position (919) takes either bar.beat.step or a plain
// Step number: in a Pattern of 16 Steps "16" passes, "17" does not, and "1.5.1" fails because a
// bar has four beats. Units are case-sensitive, so "12 st" passes for 711 and "12 ST" does not.
TEST(NoteFields, AcceptableTypedTexts) {
    FieldFixture f;
    // For the length field (713) the upper limit is 65535 / 256 = 255.99609375 Steps, hence 256
    // fails. "0.001" passes although it is shorter than the smallest length that can be stored;
    // the commit raises it.
    const struct {
        int tag;
        const char* text;
        bool ok;
    } cases[] = {
        {713, "0", false},       {713, "256", false},     {713, "255.99", true}, {713, "255.99609375", true},
        {713, "0.001", true},    {713, "0.75 st", true},  {713, "-1", false},    {712, "0", false},
        {712, "127", true},      {712, "64.5", true},     {712, "128", false},   {919, "1.1.1", true},
        {919, "1.5.1", false},   {919, "2.1.1", false},   {919, "16", true},     {919, "17", false},
        {919, "1.1", false},     {919, "1.1.1.1", false}, {2130, "1024", true},  {2130, "0", false},
        {2130, "2.5", false},    {2130, "16 st", false},  {2721, "50", true},    {2721, "150", false},
        {2722, "\u00D72", true}, {2720, "", false},       {714, "C4", true},     {714, "H3", false},
        {714, "12 st", false},   {711, "12 st", true},    {711, "12 ST", false}, {711, "12 dB", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(f.fields.validFieldDraft(c.text, c.tag), c.ok) << c.tag << " \"" << c.text << '"';

    // 65 Steps are four bars of 16 and one Step more, so 5.1.1, at index 4 * 16 = 64, is the last
    // valid position. 2.1.1 is index 16, which the shorter Pattern refused above.
    ASSERT_TRUE(workspace::setPatternLength(f.state->project, f.state->track, f.pattern(), 65, true).ok);
    EXPECT_TRUE(f.fields.validFieldDraft("2.1.1", 919));
    EXPECT_TRUE(f.fields.validFieldDraft("5.1.1", 919));

    // With three notes the same pitch field changes its grammar: it reads a signed number of
    // semitones and no longer a note name.
    for (int step : {0, 2, 4}) f.put(step, 0, 60);
    EXPECT_TRUE(f.fields.validFieldDraft("-12", 714)) << "several notes take a transposition";
    EXPECT_FALSE(f.fields.validFieldDraft("C4", 714));
    EXPECT_FALSE(f.fields.validFieldDraft("128", 714));
}

TEST(NoteFields, WaveformAndVoiceModeFieldsTakeTheirWords) {
    FieldFixture f;
    // The code behind a knob decides which words its field knows. Case does not matter and a plain
    // index works as well, but only within the list: for 801 "0" passes and "4" does not.
    f.codes = {{0, 22}, {1, 74}};
    for (const char* text : {"triangle", "TRI", "saw", "3"}) EXPECT_TRUE(f.fields.validFieldDraft(text, 800)) << text;
    EXPECT_FALSE(f.fields.validFieldDraft("square", 800));
    for (const char* text : {"Mono Legato", "poly", "0"}) EXPECT_TRUE(f.fields.validFieldDraft(text, 801)) << text;
    EXPECT_FALSE(f.fields.validFieldDraft("4", 801));
}

TEST(NoteFields, TipsOfTheNoteFieldsAndOfAKnobWithoutMeaning) {
    FieldFixture f;
    EXPECT_EQ(f.fields.fieldHint(712),
              "VEL\n1 to 127, of the selected Notes by one amount; without a selection, a new Note's.\n[↑] [↓] by 1, "
              "with [Shift] by 10.\nDrag sideways or click to type; double-click resets.");
    EXPECT_TRUE(f.fields.fieldHint(714).starts_with("PITCH\n"));
    // The tag stays the same; switching to the drum track is what turns PITCH into PAD and makes
    // the arrows pick Pads.
    f.use(field_fixture::kDrumTrack);
    EXPECT_TRUE(f.fields.fieldHint(714).starts_with("PAD\n"));
    EXPECT_EQ(f.fields.fieldSteps(714), "[↑] [↓] picks the next or previous Pad.");

    // The overridden name has to appear as the heading. The tip then goes straight to the step
    // sizes, with no line between them saying what the knob does.
    struct Knob : FieldFixture {
        std::string parameterName(int) const override { return "GLIDE"; }
    } k;
    k.codes = {{1, 75}};
    EXPECT_EQ(
        k.fields.fieldHint(801),
        "GLIDE\n[↑] [↓] by 10 ms, with [Shift] by 100 ms.\nDrag the name sideways or type a value.\n[Return] applies, "
        "[Esc] leaves the field.");
}

TEST(NoteFields, ATypedLengthNeverWritesALengthOfZero) {
    FieldFixture f;
    f.put(0, 0, 60, 192);
    // 0.001 * 256 is 0.256, which would round to a length of 0. The draft is accepted, and the
    // commit lifts it to 1.
    EXPECT_TRUE(f.fields.validFieldDraft("0.001", 713));
    f.fields.commitNoteField(713, "0.001");
    EXPECT_EQ(f.at(0, 0).length, 1) << "the shortest length, 1/256 Step";
    // entryLength counts in Steps and the note's length in 256ths, so the same minimum reads 1/256
    // here and 1 there.
    EXPECT_DOUBLE_EQ(f.state->entryLength, 1.0 / 256);
    ASSERT_EQ(f.drawLengths.size(), 1u);
    EXPECT_EQ(f.drawLengths.back(), 1);
    EXPECT_EQ(f.state->undoStack.size(), 1u);

    // With no note placed the commit reaches only entryLength, a separate path that must keep the
    // same minimum.
    FieldFixture empty;
    empty.fields.commitNoteField(713, "0.001");
    EXPECT_DOUBLE_EQ(empty.state->entryLength, 1.0 / 256) << "the next note's length is no zero either";
}

TEST(NoteFields, TypedNoteFieldsCommitThroughTheEditor) {
    FieldFixture f;
    f.put(0, 0, 60);
    // With a single note the field expects a name, so "-12" is refused. The same text transposes
    // further down, once there are three notes.
    f.fields.commitNoteField(714, "-12");
    ASSERT_FALSE(f.results.empty());
    EXPECT_STREQ(f.results.back().message, "Enter a note name, for example C4 or F#3");
    EXPECT_TRUE(f.state->undoStack.empty()) << "a refused edit leaves no undo step";

    // D4 is 5 * 12 + 2 = 62. The commit also updates currentPitch, so the next note follows, and
    // auditions the result once.
    f.fields.commitNoteField(714, "D4");
    EXPECT_EQ(f.at(0, 0).pitch, 62);
    EXPECT_EQ(f.state->currentPitch, 62);
    EXPECT_EQ(f.auditions, 1);

    f.put(4, 0, 64);
    f.put(8, 0, 67);
    // The transposition keeps the intervals: 62, 64 and 67 become 50, 52 and 55.
    f.fields.commitNoteField(714, "-12");
    EXPECT_EQ(f.at(0, 0).pitch, 50) << "three notes: an octave down";
    EXPECT_EQ(f.at(8, 0).pitch, 55);

    // "0" reads as a number, so it gets as far as the editor, whose refusal arrives in results.
    // Text that does not read stops earlier, with a hint and a beep.
    f.fields.commitNoteField(712, "0");
    EXPECT_STREQ(f.results.back().message, "Velocity must be 1–127");
    f.fields.commitNoteField(712, "90");
    EXPECT_EQ(f.at(4, 0).velocity, 90);

    // 1.2.1 is Step 4. The earliest note lands there and the others shift by the same four Steps,
    // from 4 to 8 and from 8 to 12.
    f.fields.commitNoteField(919, "1.2.1");
    EXPECT_EQ(f.at(4, 0).pitch, 50) << "the first note moved from Step 0 to Step 4";
    EXPECT_EQ(f.at(12, 0).pitch, 55);
    // Bar 2 starts at Step 16, just past the last Step of this Pattern.
    f.fields.commitNoteField(919, "2.1.1");
    EXPECT_STREQ(f.results.back().message, "Position outside pattern");

    const std::size_t before = f.results.size();
    f.fields.commitNoteField(712, "loud");
    EXPECT_EQ(f.lastHint(), "Enter a number");
    EXPECT_EQ(f.beeps, 1);
    EXPECT_EQ(f.results.size(), before) << "no edit opens for text that does not read";
    f.fields.commitNoteField(712, "70000");
    EXPECT_EQ(f.lastHint(), "Out of range");
}

TEST(NoteFields, PositionWithoutNotesMovesTheCursor) {
    FieldFixture f;
    // Beat 2 adds four Steps and step 3 adds two, so the cursor lands on 6. The result is ok but
    // unchanged, which is why no undo step appears.
    f.fields.commitNoteField(919, "1.2.3");
    EXPECT_EQ(f.state->editor.state.cursor, 6);
    EXPECT_EQ(f.writeMoves, 1);
    ASSERT_FALSE(f.results.empty());
    EXPECT_TRUE(f.results.back().ok);
    EXPECT_FALSE(f.results.back().changed);
    EXPECT_TRUE(f.state->undoStack.empty());
}

TEST(NoteFields, TypedFeelValues) {
    FieldFixture f;
    f.put(0, 0, 60);
    f.put(4, 0, 62);
    // 10 % is 1.6 sixteenths and rounds to 2, which reads back as 12.5 %. The hint tells the user
    // that the value was moved.
    f.fields.commitFeelField(1, "10");
    EXPECT_EQ(edit::Editor::feel(f.at(0, 0), edit::Editor::Feel::Chance), 2);
    EXPECT_EQ(f.fields.feelReading(1), "12.5 %");
    ASSERT_FALSE(f.hints.empty());
    EXPECT_EQ(f.lastHint(), "CHANCE moves in sixteenths (6.25 %) · 12.5 %");
    EXPECT_EQ(f.hints.back().kind, 0);

    const std::size_t hints = f.hints.size();
    // 50 % is exactly 8 sixteenths, so nothing is rounded and no hint follows.
    f.fields.commitFeelField(1, "50 %");
    EXPECT_EQ(f.fields.feelReading(1), "50 %");
    EXPECT_EQ(f.hints.size(), hints) << "a value on a sixteenth needs no note";

    f.fields.commitFeelField(2, "9");
    EXPECT_EQ(f.lastHint(), "Use 1 to 4 hits");
    EXPECT_EQ(f.beeps, 1);
    f.fields.commitFeelField(0, "x");
    EXPECT_EQ(f.lastHint(), "Enter a percentage");

    f.fields.commitFeelField(2, "\u00D73");
    EXPECT_EQ(f.fields.feelReading(2), "\u00D73");
    f.fields.commitFeelField(0, "25");
    EXPECT_EQ(f.fields.feelReading(0), "+25 %");
}

TEST(NoteFields, FeelSteppingAndReset) {
    FieldFixture f;
    f.put(0, 0, 60);
    f.put(4, 0, 62);
    // The three adjustments share one open edit and so make one undo step.
    f.state->beginEdit();
    f.fields.adjustFeel(0, 1, true);
    // The size of a step depends on the field: one step moves field 0 by about a sixteenth, one
    // step down takes CHANCE from 100 % to 75 %, and two steps raise the hits from 1 to 3.
    f.fields.adjustFeel(1, -1, true);
    f.fields.adjustFeel(2, 2, true);
    f.fields.adjustFeel(2, 0.5, false);  // below one unit: nothing
    f.state->endEdit();
    EXPECT_EQ(f.fields.feelReading(0), "+6 %");
    EXPECT_EQ(f.fields.feelReading(1), "75 %");
    EXPECT_EQ(f.fields.feelReading(2), "\u00D73");
    EXPECT_EQ(f.state->undoStack.size(), 1u);
    // No edit is open here, so each reset brings its own: 1 + 3 = 4 undo steps.
    for (int i : {0, 1, 2}) f.fields.resetFeel(i);
    EXPECT_EQ(f.fields.feelReading(0), "0 %");
    EXPECT_EQ(f.fields.feelReading(1), "100 %");
    EXPECT_EQ(f.fields.feelReading(2), "\u00D71");
    EXPECT_EQ(f.state->undoStack.size(), 4u) << "each reset is one edit";
}

TEST(NoteFields, LengthTexts) {
    // The text is the shortest decimal that, times 256, rounds back to the same length. 218 reads
    // "0.85" because 0.85 * 256 = 217.6, but 85 needs "0.332" since 0.33 * 256 = 84.48 would give
    // 84. Length 0 is the exception and reads like length 1.
    const std::pair<int, const char*> cases[] = {
        {192, "0.75"}, {384, "1.5"}, {85, "0.332"},      {256, "1"},  {218, "0.85"},
        {1, "0.004"},  {0, "0.004"}, {65535, "255.996"}, {26, "0.1"}, {2560, "10"},
    };
    for (const auto& [length, text] : cases) EXPECT_EQ(lengthStepsText(length), text) << length;
}

}  // namespace note_fields_test
}  // namespace kelvo::app
