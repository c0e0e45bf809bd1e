// The refresh through fake tagged controls: texts, lights, the pattern-length popup, the window marks.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/refresh.h"
#include "edit/workspace.h"
#include "sound/example_songs.h"
#include "sound/new_song.h"
#include "support/control_log.h"
#include "support/hook_log.h"

namespace kelvo::app {
namespace refresh_test {

// Checks what refreshControls writes for a given ControllerState by reading it back from controls
// that only remember what they were given. Rig ties one FakeControl to each tag; a test changes
// the state, calls refresh() and compares texts, lights, titles or popup items. Counters on text,
// item and window title writes show that a second refresh with nothing changed writes nothing. The
// last tests leave refreshControls aside and call the text helpers and guardMacroMapping directly.
struct FakeControl : test::ControlLog {
    bool lit = false, enabled = true, typing = false;
    std::string title, shown;
    // Starts at -1, as selected does, so a control that was never written cannot pass for one set
    // to 0.
    double value = -1;
    std::vector<std::string> list;
    int selected = -1, textWrites = 0, itemWrites = 0;
    void setLit(bool on) override { lit = on; }
    void setFailed(bool) override {}
    void setTitle(const std::string& t) override { title = t; }
    void setEnabled(bool on) override { enabled = on; }
    std::string text() const override { return shown; }
    void setText(const std::string& t) override {
        shown = t;
        ++textWrites;
    }
    // A test sets typing to play a user with the caret in the field.
    bool editing() const override { return typing; }
    void setValue(double v) override { value = v; }
    std::vector<std::string> items() const override { return list; }
    void setItems(const std::vector<std::string>& items) override {
        list = items;
        ++itemWrites;
    }
    void select(int i) override { selected = i; }
};

// The getters return what was last set, so a refresh can compare first and skip a title that
// already stands; titleWrites shows whether it did.
struct FakeWindow : WindowMarks {
    std::string shownTitle, file;
    bool mark = false;
    int titleWrites = 0;
    std::string title() const override { return shownTitle; }
    void setTitle(const std::string& t) override {
        shownTitle = t;
        ++titleWrites;
    }
    std::string representedFile() const override { return file; }
    void setRepresentedFile(const std::string& f) override { file = f; }
    bool edited() const override { return mark; }
    void setEdited(bool on) override { mark = on; }
};

struct Rig {
    std::unique_ptr<ControllerState> state = std::make_unique<ControllerState>();
    RefreshSchedule schedule;
    // controls holds pointers into this map. Map nodes keep their address as tags are added, where
    // a vector would move its elements.
    std::map<int, FakeControl> fakes;
    ControlRegistry controls;
    FakeWindow window;
    Rig() {
        state->resetSelection();
        makeProject(state->project);
        // Indexing creates the fake on first use. A tag that a test reads must be in this list:
        // otherwise fakes[tag] makes a new control the registry does not know, and it keeps its
        // start values.
        for (int tag : {1, 3, 10, 11, 200, 201, 216, 217, 218, 400, 500, 701, 702, 710, 711, 712, 713, 714, 715, 716})
            controls[tag] = &fakes[tag];
    }
    void refresh() { refreshControls(*state, schedule, controls, &window); }
};

TEST(Refresh, PatternLengthPopupShowsAnOddLengthAsAFourthItem) {
    Rig r;
    const int pattern = r.state->openPattern();
    ASSERT_GE(pattern, 0);
    struct Case {
        int steps;
        std::vector<std::string> items;
        int selected;
    };
    // All cases run through one Rig, so their order counts: 24 adds a fourth item at index 3, 32
    // has to take it away again, and 100 brings in another.
    const Case cases[] = {
        {16, {"16 steps", "32 steps", "64 steps"}, 0}, {24, {"16 steps", "32 steps", "64 steps", "24 steps"}, 3},
        {32, {"16 steps", "32 steps", "64 steps"}, 1}, {100, {"16 steps", "32 steps", "64 steps", "100 steps"}, 3},
        {64, {"16 steps", "32 steps", "64 steps"}, 2},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(workspace::setPatternLength(r.state->project, 0, pattern, c.steps, true).ok);
        r.refresh();
        EXPECT_EQ(r.fakes[702].list, c.items) << c.steps;
        EXPECT_EQ(r.fakes[702].selected, c.selected) << c.steps;
    }
    const int writes = r.fakes[702].itemWrites;
    r.refresh();
    EXPECT_EQ(r.fakes[702].itemWrites, writes) << "an unchanged popup is not rewritten";
}

TEST(Refresh, InvalidUtf8NameShowsQuestionMark) {
    Rig r;
    r.state->project.name = {};
    // The byte FF occurs nowhere in valid UTF-8. Five bytes leave out the terminator, which the
    // cleared array supplies. One bad byte turns the whole name into a question mark, not just
    // that letter.
    std::memcpy(r.state->project.name.data(), "Song\xFF", 5);
    r.refresh();
    EXPECT_EQ(r.fakes[715].shown, "?");
    EXPECT_EQ(r.window.shownTitle, "Tarvel / ?");

    // Six bytes: C, a, f, the two bytes of é and the terminator, which ends the name after the
    // bytes written before.
    std::memcpy(r.state->project.name.data(), "Caf\xC3\xA9", 6);
    r.refresh();
    EXPECT_EQ(r.fakes[715].shown, "Café");
    EXPECT_EQ(r.window.shownTitle, "Tarvel / Café");
    const int writes = r.window.titleWrites;
    r.refresh();
    EXPECT_EQ(r.window.titleWrites, writes);
}

TEST(Refresh, FieldTexts) {
    Rig r;
    // 97.25 is exact in binary and lies midway between 97.2 and 97.3; the tie goes to the even
    // digit, so the field shows 97.2.
    r.state->project.bpm = 97.25f;
    // Stored as a fraction and shown as a percentage: 0.56 reads 56.0.
    r.state->project.swing = 0.56f;
    r.state->velocity = 88;
    r.state->entryLength = 0.5;
    r.state->track = 1;  // melodic: the pitch field shows the current pitch without a note
    r.refresh();
    EXPECT_EQ(r.fakes[710].shown, "97.2");
    EXPECT_EQ(r.fakes[711].shown, "56.0");
    EXPECT_EQ(r.fakes[712].shown, "88");
    EXPECT_EQ(r.fakes[713].shown, "0.5");
    EXPECT_EQ(r.fakes[714].shown, "48");
    EXPECT_FLOAT_EQ(r.fakes[716].value, r.state->project.master);

    r.state->track = 0;  // Drums: the Pad
    r.state->pad = 5;
    r.refresh();
    EXPECT_EQ(r.fakes[714].shown, "5");
}

TEST(Refresh, FieldBeingTypedIntoKeepsItsText) {
    Rig r;
    r.fakes[710].shown = "13";
    r.fakes[710].typing = true;
    r.refresh();
    EXPECT_EQ(r.fakes[710].shown, "13");
    // The flag overrides the typing guard, so the same refresh now replaces the half-typed 13 with
    // the new song's 120.0.
    r.schedule.fieldRefreshing = true;
    r.refresh();
    EXPECT_EQ(r.fakes[710].shown, "120.0");
    const int writes = r.fakes[710].textWrites;
    r.refresh();
    // Even with the flag still set, a text that already matches is not written again.
    EXPECT_EQ(r.fakes[710].textWrites, writes);
}

TEST(Refresh, LightsAndEnabledStates) {
    Rig r;
    r.refresh();
    EXPECT_TRUE(r.fakes[200].lit);
    EXPECT_FALSE(r.fakes[10].enabled);
    EXPECT_FALSE(r.fakes[11].enabled);
    EXPECT_EQ(r.fakes[1].title, "Play");

    // Bus lights start at tag 216, so bus 2 lights 218, while Track lights start at 200.
    r.state->bus = 2;
    r.state->playing = true;
    r.state->project.tracks[0].mute = true;
    // An entry without content is enough to enable control 10.
    r.state->undoStack.emplace_back();
    r.refresh();
    EXPECT_FALSE(r.fakes[200].lit) << "no track light while a bus is open";
    EXPECT_TRUE(r.fakes[218].lit);
    EXPECT_TRUE(r.fakes[400].lit);
    EXPECT_FALSE(r.fakes[500].lit);
    EXPECT_TRUE(r.fakes[1].lit);
    EXPECT_EQ(r.fakes[1].title, "Pause");
    EXPECT_TRUE(r.fakes[10].enabled);

    r.state->playing = false;
    // A pause shows as Resume once playing is false; in a state that is neither playing nor paused
    // the same button reads Play.
    r.state->telemetry.paused = true;
    r.refresh();
    EXPECT_EQ(r.fakes[1].title, "Resume");
}

TEST(Refresh, WindowMarksFollowThePathAndTheUnsavedMark) {
    Rig r;
    r.state->dirty = true;
    r.state->currentPath = "/songs/a.tarvel";
    r.refresh();
    EXPECT_TRUE(r.window.mark);
    EXPECT_EQ(r.window.file, "/songs/a.tarvel");
}

TEST(RefreshTexts, ExamplesListExampleZeroLast) {
    const std::vector<std::string> items = exampleItems();
    const int n = exampleCount();
    ASSERT_EQ(int(items.size()), n + 1);
    EXPECT_EQ(items[0], "Load example…");
    // Item 0 is the prompt, so example i sits at item i and example 0 takes the free place at the
    // end: with three examples the order is prompt, 1, 2, 0. rfind from position 0 tests for a
    // prefix.
    EXPECT_EQ(items[n].rfind(exampleInfo(0)->name, 0), 0u);
    EXPECT_EQ(items[1].rfind(exampleInfo(1)->name, 0), 0u);
    EXPECT_NE(items[1].find(" BPM"), std::string::npos);
}

TEST(RefreshTexts, SmallTexts) {
    // The number counts from one and has two digits, so Track 0 reads 01 and Track 11 reads 12.
    EXPECT_EQ(trackButtonTitle(0).substr(0, 4), "01  ");
    EXPECT_EQ(trackButtonTitle(11).substr(0, 4), "12  ");
    EXPECT_EQ(fixed1(120), "120.0");
    // The double nearest to 0.05 lies slightly above it, so this is no tie and rounds up.
    EXPECT_EQ(fixed1(0.05), "0.1");
    // Lengths count in 256ths: 192 / 256 is 0.75 and 1 / 256 is 0.00390625, cut to four decimals.
    // Trailing zeros are dropped, so 256 reads 1.
    EXPECT_EQ(noteLengthText(192), "0.75");
    EXPECT_EQ(noteLengthText(256), "1");
    EXPECT_EQ(noteLengthText(1), "0.0039");
}

TEST(Refresh, MacroMappingEndsAwayFromItsTrackAndHoldsItsMacroAtFull) {
    struct Hooks : test::HookLog {
        int ends = 0;
        std::vector<std::tuple<int, int, float, bool>> touches;
        void endMap() override { ++ends; }
        void openingClip(int, bool) override {}
        void setTouch(int row, int target, float value, bool latched) override {
            touches.emplace_back(row, target, value, latched);
        }
    };
    // stops is both the guard's return value and whether endMap is called once; touches is how
    // many setTouch calls it makes. With two Macros the valid numbers are 0 and 1, so 2 stands for
    // one that was removed. The "already ending" case also has a bus open and another Track
    // selected, so it shows that a mapping on its way out is not ended twice.
    struct Case {
        const char* name;
        int bus, track, macro;
        bool ending, touched;
        bool stops;
        int touches;
    };
    // Track 2 maps Macro 1 of its 2 Macros.
    const Case cases[] = {
        {"holds", -1, 2, 1, false, false, false, 1},
        {"already touched", -1, 2, 1, false, true, false, 0},
        {"a bus selected", 0, 2, 1, false, false, true, 0},
        {"another track", -1, 3, 1, false, false, true, 0},
        {"the Macro is gone", -1, 2, 2, false, false, true, 0},
        {"already ending", 0, 3, 1, true, false, false, 0},
        {"no mapping", -1, 2, -1, false, false, false, 0},
    };
    for (const Case& c : cases) {
        Rig r;
        Hooks hooks;
        ControllerState& s = *r.state;
        s.hooks = &hooks;
        s.project.tracks[2].macroCount = 2;
        s.mapTrack = 2;
        s.mapMacro = c.macro;
        s.mapEnding = c.ending;
        s.bus = c.bus;
        s.track = c.track;
        // 177 is the target the guard holds for Macro 1, as the tuple below shows; with its bit
        // already set no second touch is sent.
        if (c.touched) s.touched[2].set(177);
        EXPECT_EQ(guardMacroMapping(s), c.stops) << c.name;
        // The fake endMap only counts and leaves the mapping in place, so this tests the guard's
        // decision alone.
        EXPECT_EQ(hooks.ends, c.stops ? 1 : 0) << c.name;
        ASSERT_EQ(int(hooks.touches.size()), c.touches) << c.name;
        if (c.touches) {
            EXPECT_EQ(hooks.touches[0], std::make_tuple(2, 177, 1.0f, false)) << c.name;
        }
    }
}

}  // namespace refresh_test
}  // namespace kelvo::app
