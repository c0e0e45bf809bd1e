// The Inspector over a real song: its rows by scope, what they show, and one edit per change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/inspector.h"
#include "model/arena.h"
#include "model/names.h"
#include "model/registry.h"
#include "sound/new_song.h"

namespace kelvo::app {
namespace inspector_test {

using Kind = InspectorRow::Kind;
using namespace inspector_tag;

constexpr int kDrums = 0, kSynth = 1;

// Serves as the Inspector's host and keeps what it is told: errors, requested Track kinds and a
// count of refreshes. The Inspector works on the same state the tests read, so an edit can be
// checked directly in the project and the undo stack.
struct InspectorFixture : InspectorHost {
    // Must stay declared above inspector, since members are built in declaration order and
    // inspector binds to *state.
    std::unique_ptr<ControllerState> state = std::make_unique<ControllerState>();
    Inspector inspector{*state, *this};
    std::vector<std::pair<std::string, std::string>> errors;
    std::vector<int> kinds;

    InspectorFixture() {
        state->resetSelection();
        makeProject(state->project);
        use(kSynth);
    }
    // Moves the selected Track and the open clip together, so that Track rows and pattern rows
    // speak of the same Track.
    void use(int track) {
        state->track = track;
        state->openClip = {track, 0};
    }
    void showError(const std::string& title, const std::string& detail) override { errors.emplace_back(title, detail); }
    void setSelectedTrackKind(int kind) override { kinds.push_back(kind); }
    void refresh() override { ++refreshes; }
    int refreshes = 0;

    // Finds a parameter's row by key, so tests do not depend on the table's order. An unknown key
    // fails the test but still returns 0, and the test runs on with row 0.
    static int rowOf(const char* key) {
        for (int i = 0; i < param::count(); ++i)
            if (std::strcmp(param::info(i).key, key) == 0) return i;
        ADD_FAILURE() << key;
        return 0;
    }
    // Writes a note at the selected step and slot straight into the project, past the Inspector,
    // so the test's undo stack counts only the Inspector's edits. The ASSERT needs a void function
    // and on failure leaves only this helper, not the calling test.
    void putNote(int flags = 0) {
        Note n{};
        n.pitch = 60;
        n.velocity = 100;
        n.flags = std::uint8_t(flags);
        ASSERT_TRUE(setNote(state->project, state->track, state->openPattern(), state->step, state->slot, n));
    }
    // Compares raw bytes, so a change to any field shows. This relies on Project holding its data
    // inline: contents behind a pointer would not be compared.
    bool same(const Project& other) const { return std::memcmp(&state->project, &other, sizeof(Project)) == 0; }
};

TEST(Inspector, ASliderDragIsOneUndoStep) {
    InspectorFixture f;
    const int i = InspectorFixture::rowOf("engine1");
    const param::Info& row = param::info(i);
    // The last argument says whether the drag is still going on. The first two calls keep one
    // gesture open and the third, with false, closes it, so three changes leave a single undo
    // step.
    f.inspector.change(kFirstRow + i, 0.2, true);
    f.inspector.change(kFirstRow + i, 0.4, true);
    EXPECT_TRUE(f.state->gesture) << "the drag keeps its edit open";
    f.inspector.change(kFirstRow + i, 0.6, false);
    EXPECT_FALSE(f.state->gesture);
    EXPECT_EQ(f.state->undoStack.size(), 1u);
    // A slider sends a position from 0 to 1, while the project stores the value in the parameter's
    // own range. Position 0.6 is therefore mapped through fromNormalized before comparing, and
    // shown() maps it back with a small float error.
    EXPECT_FLOAT_EQ(row.get(f.state->project, kSynth, 0), param::fromNormalized(row, 0.6f));
    EXPECT_NEAR(f.inspector.shown(kFirstRow + i).position, 0.6, 1e-5);

    // Without the last argument a change is complete at once. The two clicks add two steps to the
    // drag's one, which makes 3.
    f.inspector.change(kFirstLane + 2, 1);
    f.inspector.change(kFirstLane + 2, 0);
    EXPECT_EQ(f.state->undoStack.size(), 3u) << "a click on a check is one step each";
}

TEST(Inspector, AChangeThatFailsValidationIsTakenBackWhole) {
    InspectorFixture f;
    const Project before = f.state->project;
    f.inspector.change(kFirstTarget + 1, 100);  // no Track target has that number
    ASSERT_EQ(f.errors.size(), 1u);
    EXPECT_EQ(f.errors[0].first, "Change rejected");
    EXPECT_FALSE(f.errors[0].second.empty()) << "the validator's reason";
    EXPECT_TRUE(f.same(before));
    EXPECT_TRUE(f.state->undoStack.empty()) << "no undo step is left";
    EXPECT_FALSE(f.state->gesture);
    EXPECT_FALSE(f.state->dirty);

    // A valid change right after the refused one is accepted, and the count of 1 shows that the
    // refusal left nothing behind on the stack.
    f.inspector.change(kFirstTarget + 1, 3);
    EXPECT_EQ(f.inspector.shown(kFirstTarget + 1).item, 3);
    EXPECT_EQ(f.state->undoStack.size(), 1u);
}

TEST(Inspector, ChanceItemsAndTheStoredField) {
    const std::vector<std::string> items = chanceItems();
    ASSERT_EQ(items.size(), 16u);
    EXPECT_EQ(items.front(), "100 %");
    EXPECT_EQ(items[1], "94 %");
    // Items step down by sixteenths: item 3 is 13/16 = 81.25 %, shown as 81 %, and the last is
    // 1/16 = 6.25 %, shown as 6 %.
    EXPECT_EQ(items[3], "81 %");
    EXPECT_EQ(items.back(), "6 %");

    InspectorFixture f;
    f.putNote(0x05);  // Slide, two hits
    EXPECT_EQ(f.inspector.shown(kChance).item, 0) << "flags below 16 read as always";
    EXPECT_TRUE(f.inspector.shown(kSlide).checked);
    EXPECT_EQ(f.inspector.shown(kRatchet).item, 1);
    // The chance lives in the upper four bits of flags. Item 15 stores 1 there, so 0x05 becomes
    // 0x15 and the lower four bits keep their meaning.
    f.inspector.change(kChance, 15);
    EXPECT_EQ(f.state->selectedNote().flags >> 4, 1) << "6 % stores 1";
    EXPECT_EQ(f.state->selectedNote().flags & 0x0F, 0x05) << "the other flags stay";
    EXPECT_EQ(f.inspector.shown(kChance).item, 15);
    f.inspector.change(kChance, 0);
    EXPECT_EQ(f.state->selectedNote().flags >> 4, 0) << "100 % stores 0";
    // A fractional nudge is rounded to a whole 1/128 step: -12.4 becomes -12.
    f.inspector.change(kNudge, -12.4);
    EXPECT_EQ(f.state->selectedNote().nudge, -12);
    EXPECT_EQ(f.inspector.shown(kNudge).text, "-12/128");
}

TEST(Inspector, NoteControlsWithoutANoteAreDisabledAndChangeNothing) {
    InspectorFixture f;
    f.inspector.scope = int(InspectorScope::NOTE);
    const std::vector<InspectorRow> rows = f.inspector.build();
    EXPECT_EQ(rows.back().name, "Select a note in the grid first. Nudge is in 1/128 step.");
    EXPECT_EQ(rows.front().name, "NOTE  ·  TRACK 2  STEP 1");
    // Walks the tags by number, so it relies on kNudge to kChance staying in one unbroken run.
    for (int tag = kNudge; tag <= kChance; ++tag) EXPECT_FALSE(f.inspector.shown(tag).enabled) << tag;
    const Project before = f.state->project;
    // A disabled control may still receive a change. Without a note it must neither touch the
    // project nor open an undo step.
    f.inspector.change(kAccent, 1);
    EXPECT_TRUE(f.same(before));
    EXPECT_TRUE(f.state->undoStack.empty());
}

TEST(Inspector, TrackRowsFollowTheKindAndEachLfoGetsOneQuickType) {
    InspectorFixture f;
    const auto has = [](const std::vector<InspectorRow>& rows, int tag) {
        return std::any_of(rows.begin(), rows.end(), [tag](const InspectorRow& r) { return r.tag == tag; });
    };
    const int engine = kFirstRow + InspectorFixture::rowOf("engine");
    const std::vector<InspectorRow> synth = f.inspector.build();
    EXPECT_EQ(synth.front().name, "TRACK 2");
    EXPECT_TRUE(has(synth, engine));
    // Counted rather than looked up with has(), which would not notice a second row with the same
    // tag.
    EXPECT_EQ(std::count_if(synth.begin(), synth.end(), [](const InspectorRow& r) { return r.tag == kQuickLfo1; }), 1);
    EXPECT_EQ(std::count_if(synth.begin(), synth.end(), [](const InspectorRow& r) { return r.tag == kQuickLfo2; }), 1);
    const auto quick =
        std::find_if(synth.begin(), synth.end(), [](const InspectorRow& r) { return r.tag == kQuickLfo1; });
    EXPECT_EQ(quick->items, (std::vector<std::string>{"Set…", "TREMOLO", "VIBRATO", "WOBBLE", "DRIFT"}));
    // build() remembers the key its rows were made for. Switching the Track below changes the key,
    // and needsBuild() then reports that the rows are out of date.
    EXPECT_EQ(f.inspector.builtFor, f.inspector.key());

    f.use(kDrums);
    EXPECT_TRUE(f.inspector.needsBuild()) << "another Track";
    EXPECT_FALSE(has(f.inspector.build(), engine)) << "no engine on Drums";
    EXPECT_FALSE(f.inspector.shown(kFirstLane).enabled) << "Lane checks are off on Drums";
}

TEST(Inspector, TheKindGoesThroughTheTrackListAndOpensNoEdit) {
    InspectorFixture f;
    f.inspector.change(kFirstRow + InspectorFixture::rowOf("track_kind"), 1);
    // The Inspector only passes the wanted kind to its host. The fixture records it and changes
    // nothing, so an undo step or open gesture here could only come from the Inspector.
    EXPECT_EQ(f.kinds, std::vector<int>{1});
    EXPECT_TRUE(f.state->undoStack.empty());
    EXPECT_FALSE(f.state->gesture);
}

TEST(Inspector, DuckSourcesShowTheValidOnesAndTheCurrent) {
    InspectorFixture f;
    const int i = InspectorFixture::rowOf("duck_source");
    const param::Info& row = param::info(i);
    // Set directly in the project, past the Inspector's validation, to get a current value that
    // the list would otherwise leave out.
    row.set(f.state->project, kSynth, 0, float(kSynth * 9));  // itself: not a valid source
    const InspectorShown shown = f.inspector.shown(kFirstRow + i);
    // item is the source's own number, here 1 × 9 = 9, not a position in the list. It is matched
    // against the first half of each pair in items.
    EXPECT_EQ(shown.item, kSynth * 9);
    for (const auto& [source, name] : shown.items)
        EXPECT_TRUE(source == kSynth * 9 || duckSourceValid(f.state->project, kSynth, source)) << source;
    // The loop above would also pass on an empty list, so the current source is looked for
    // separately.
    EXPECT_TRUE(
        std::any_of(shown.items.begin(), shown.items.end(), [](const auto& it) { return it.first == kSynth * 9; }));
}

TEST(Inspector, PatternLengthTakesOneToTenTwentyFour) {
    struct Case {
        const char* text;
        int steps;
    };
    // Covers both sides of the upper limit, a zero and a number with trailing text. Refused text
    // leaves the 16 steps of a new song, so 16 also marks a refusal in the undo check below, and
    // no accepted case may use it.
    for (const Case c : {Case{"32", 32}, Case{"1024", 1024}, Case{"0", 16}, Case{"1025", 16}, Case{"8x", 16}}) {
        InspectorFixture f;
        ASSERT_EQ(f.state->patternSteps(), 16);
        f.inspector.typed(kLength, c.text);
        EXPECT_EQ(f.state->patternSteps(), c.steps) << c.text;
        EXPECT_EQ(f.state->undoStack.size(), c.steps == 16 ? 0u : 1u) << c.text;
        EXPECT_EQ(f.inspector.shown(kLength).text, std::to_string(c.steps));
    }
}

TEST(Inspector, TheKeyNamesScopeTrackOrPadAndPattern) {
    InspectorFixture f;
    f.state->pad = 3;
    const int pattern = f.state->openPattern();
    // The key packs scope × 1000, Track or pad × 10 and pattern × 100000 into one number. Scope 0
    // on Track index 1 gives 10 plus the pattern part; scope 1 uses pad 3 instead and gives 1030
    // plus the same part.
    EXPECT_EQ(f.inspector.key(), 0 * 1000 + kSynth * 10 + pattern * 100000);
    f.inspector.change(kScope, 1);
    EXPECT_EQ(f.inspector.key(), 1000 + 3 * 10 + pattern * 100000);
    // The parts of a key are not negative here, so -1 matches none of them and stands for no rows
    // built.
    EXPECT_EQ(f.inspector.builtFor, -1);
}

}  // namespace inspector_test
}  // namespace kelvo::app
