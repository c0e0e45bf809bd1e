// Why a parameter row moves or rests: the chain marks of the Macros that move it, the Macro a
// click shows, the caption room the marks leave, and the jumps to a Macro's or a blocker's row.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "quiet_hosts.h"
#include "app/macro_values.h"
#include "app/parameter_list_model.h"
#include "app/row_marks.h"
#include "model/registry.h"
#include "sound/knobs.h"
#include "sound/macros.h"
#include "sound/new_song.h"

namespace kelvo::app {
namespace row_marks_test {

// The Track every helper of the Rig works on, and the one its constructor opens.
constexpr int kMelodic = 1;

struct Values : quiet::QuietMacroHost {};
struct Pins : quiet::QuietPinsHost {};
// Records what the list tells its search field. Each hint is stored with its kind as a leading
// number, so kind 1 with the text "x" becomes "1x".
struct List : quiet::QuietListHost {
    std::vector<std::string> hints;
    int cleared = 0;
    const preset::Preset* trackPreset(const Track&) override { return nullptr; }
    void searchHint(const std::string& text, int kind) override { hints.push_back(std::to_string(kind) + text); }
    void searchCleared() override { ++cleared; }
};

struct Rig {
    // Declared first because the macros and the list are built from it; the hosts likewise stand
    // before the members that take them.
    std::unique_ptr<ControllerState> state = std::make_unique<ControllerState>();
    Values values;
    MacroValues macros{*state, values};
    Pins pins;
    List host;
    ParameterList list{*state, host, pins, &macros};
    Rig() {
        state->resetSelection();
        makeProject(state->project);
        // Set after the project is made, so the Track selected here exists.
        state->track = kMelodic;
    }
    Track& track() { return state->project.tracks[kMelodic]; }
    // Gives back the new Macro's index, which is below 0 when it could not be added; why then
    // holds the reason.
    int add(const char* name) {
        std::string why;
        const int m = macros::add(state->project, kMelodic, name, false, 0, why);
        EXPECT_GE(m, 0) << why;
        return m;
    }
    void target(int m, const char* key) {
        std::string why;
        // The found parameter is dereferenced at once, so key must be a registered name.
        EXPECT_TRUE(macros::map(state->project, kMelodic, m, *param::find(key), 0, 0.5f, 0, 0, 1, why)) << why;
    }
};

TEST(RowMarks, TheChainShowsTheLitMacroWhenItMovesTheRowElseTheLowest) {
    // One bit for each Macro: bits 1 and 3 are set. Macro 3 is chosen when lit; a lit -1 (none) or
    // 2 (not in the mask) falls back to the lowest, 1; an empty mask gives -1.
    const std::uint32_t mask = (1u << 1) | (1u << 3);
    EXPECT_EQ(chainMacro(mask, 3), 3);
    EXPECT_EQ(chainMacro(mask, -1), 1);
    EXPECT_EQ(chainMacro(mask, 2), 1);
    EXPECT_EQ(chainMacro(0, 2), -1);

    Rig rig;
    // Added in this order so that each name matches its index, and bits 1 and 3 read as ONE and
    // THREE.
    for (const char* name : {"ZERO", "ONE", "TWO", "THREE"}) rig.add(name);
    EXPECT_EQ(chainText(rig.track(), mask, 3), "Moved by ONE, THREE · click shows THREE");
    EXPECT_EQ(chainText(rig.track(), 1u << 2, -1), "Moved by TWO · click shows it");
    EXPECT_EQ(chainText(rig.track(), 0, -1), "");
}

TEST(RowMarks, TheMarksLeaveTheCaptionItsRoom) {
    Rig rig;
    const int m = rig.add("BRIGHT");
    rig.target(m, "resonance");
    ListRow moved;
    moved.kind = kParameterRow;
    moved.code = knobs::codeOf(*param::find("resonance"));
    moved.changed = true;
    const RowMarks a = rowMarks(*rig.state, rig.macros, moved, "RESONANCE", "", m, 120);
    EXPECT_EQ(a.macros, 1u << m);
    EXPECT_TRUE(a.chainLit);
    // With one chain mark the caption keeps 100 - 13 - 6 = 81.
    EXPECT_DOUBLE_EQ(a.captionWidth, 100 - 13 - 6);
    ListRow plain;
    plain.kind = kParameterRow;
    plain.code = knobs::codeOf(*param::find("attack"));
    const RowMarks b = rowMarks(*rig.state, rig.macros, plain, "ATTACK", "", -1, 30);
    EXPECT_EQ(b.macros, 0u);
    EXPECT_FALSE(b.chainLit);
    EXPECT_TRUE(b.blockText.empty());
    EXPECT_DOUBLE_EQ(b.captionWidth, 36);
}

TEST(RowMarks, AClickOnTheChainClearsASearchThatHidesTheMacro) {
    Rig rig;
    const int m = rig.add("BRIGHT");
    rig.target(m, "resonance");
    // The search matches the parameter but not the Macro's name BRIGHT, so the Macro's row is
    // hidden until the search is cleared.
    rig.list.setSearch("resonance");
    rig.list.open = true;
    rig.list.refreshList();
    // Takes the mask of Macros that move the row and the lit one, here none, and returns the index
    // of the row it moved to.
    const int row = rig.list.showMacro(1u << m, -1);
    ASSERT_GE(row, 0);
    EXPECT_EQ(rig.host.cleared, 1);
    EXPECT_TRUE(rig.list.query().empty());
    // Macro rows are coded from kFirstMacroCode upward by Macro index.
    EXPECT_EQ(rig.list.rows[std::size_t(row)].code, knobs::kFirstMacroCode + m);
    EXPECT_EQ(rig.list.cursor, row);
}

TEST(RowMarks, ABlockerOutsideTheListSaysSoAtTheSearchField) {
    Rig rig;
    rig.list.setSearch("cutoff");
    rig.list.open = true;
    rig.list.refreshList();
    const int row = rig.list.showBlocker("resonance");
    ASSERT_GE(row, 0) << "the search is cleared and the row found";
    EXPECT_EQ(rig.list.rows[std::size_t(row)].key, "resonance");
    // The tempo is a registered parameter but has no row in this Track's list, so even a cleared
    // search cannot find it; the jump returns -1 and leaves a hint.
    EXPECT_EQ(rig.list.showBlocker("bpm"), -1);
    ASSERT_FALSE(rig.host.hints.empty());
    EXPECT_EQ(rig.host.hints.back(), std::string("1") + param::find("bpm")->label + " is not in this list");
}

}  // namespace row_marks_test
}  // namespace kelvo::app
