// The parameter list's model: its sections and search results, the geometry and the fixed pool of
// row views, the cursor keys and knob steps, and pinning from the rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "quiet_hosts.h"
#include "app/parameter_list_model.h"
#include "model/registry.h"
#include "sound/knobs.h"
#include "sound/new_song.h"
#include "sound/paramlist.h"
#include "sound/pins.h"
#include "sound/preset.h"

namespace kelvo::app {
namespace parameter_list_model_test {

// Runs a ParameterList over a new project and checks its rows, its scrolling pool of views, its
// keys and its pins. Rig owns the state, the list and two recording hosts, and opens the list with
// a search text. Host answers for the knobs by following a knob tag through the list's own
// knobRows and rows to a registry entry, then reads or writes the track directly. It also counts
// the views the list asks for, places and refreshes. After changing pins or the search text, a
// test has to refresh the list before it looks at the rows again.
constexpr int kMelodic = 1;

struct Host : quiet::QuietListHost {
    ControllerState* state = nullptr;
    preset::Preset reference;
    bool hasReference = true;
    int created = 0, placed = 0, refreshed = 0;
    std::vector<int> shown;
    std::vector<std::string> hints;
    std::vector<int> highlightedCodes;
    bool closed = false;
    // A null answer means there is nothing to compare the track with, and then the list shows no
    // CHANGED section.
    const preset::Preset* trackPreset(const Track&) override { return hasReference ? &reference : nullptr; }
    // Keeps the largest size asked for, so `created` reads as a pool that grows and does not
    // shrink.
    void ensurePool(int size) override { created = std::max(created, size); }
    void placeRow(int) override { ++placed; }
    // `shown` holds the slots visible at the moment. Hiding removes all entries of the slot, so a
    // slot shown twice would still count twice until then.
    void showRow(int slot, bool on) override {
        if (on) shown.push_back(slot);
        else shown.erase(std::remove(shown.begin(), shown.end(), slot), shown.end());
    }
    void refreshRow(int) override { ++refreshed; }
    void highlighted(int code) override { highlightedCodes.push_back(code); }
    // The kind is put in front of the text as a digit, so one string comparison checks both: kind
    // 1 with "At most" is stored as "1At most".
    void rowHint(const std::string& text, int, int kind) override { hints.push_back(std::to_string(kind) + text); }
    void listClosed(bool) override { closed = true; }
    // A knob's position is its registry row's normalized value on the shown Track.
    const param::Info* info(int tag) const;
    double parameter(int tag) override;
    void setParameter(int tag, double position) override;
    // Borrowed from the list, which is built after this host; Rig fills both in before any knob is
    // used. As pointers to the vectors themselves they follow each rebuild of the rows.
    std::vector<ListRow>* rows = nullptr;
    std::vector<int>* knobRows = nullptr;
};

struct Pins : PinsHost {
    std::vector<std::string> hints;
    void pinHint(const std::string& text, const std::string&, int kind) override {
        hints.push_back(std::to_string(kind) + text);
    }
    bool listOpen() override { return true; }
    void eqHint(const std::string&, int) override {}
    void cancelRollGesture() override {}
};

// Goes from tag to slot, from slot to row and from row to code: tag kListKnobFirst + 3 is slot 3,
// and knobRows[3] is the index of its row. The indexes are unchecked, so the tag must belong to a
// current slot.
const param::Info* Host::info(int tag) const {
    const int slot = tag - kListKnobFirst;
    return knobs::infoOf((*rows)[std::size_t((*knobRows)[std::size_t(slot)])].code);
}

double Host::parameter(int tag) {
    const param::Info* row = info(tag);
    return param::toNormalized(*row, row->get(state->project, state->track, state->pad));
}

// Writes the value at that position into the track and reports the change. The list must have
// opened a gesture beforehand, which is what lets one key press become one undo step.
void Host::setParameter(int tag, double position) {
    EXPECT_TRUE(state->gesture) << "inside one edit";
    const param::Info* row = info(tag);
    row->set(state->project, state->track, state->pad, param::fromNormalized(*row, float(position)));
    state->changed();
}

struct Rig {
    std::unique_ptr<ControllerState> state = std::make_unique<ControllerState>();
    Host host;
    Pins pins;
    // Takes the state and both hosts, so it must stay declared after them.
    ParameterList list{*state, host, pins};
    Rig() {
        state->resetSelection();
        makeProject(state->project);
        state->track = kMelodic;
        host.state = state.get();
        host.rows = &list.rows;
        host.knobRows = &list.knobRows;
        // Captured straight after the project is made, so a parameter counts as changed once a
        // test moves it away from the new sound.
        host.reference = preset::capture(state->project, kMelodic);
        list.viewHeight = 240;
    }
    Track& track() { return state->project.tracks[std::size_t(state->track)]; }
    // The search text and the open flag are set first because the refresh builds the rows from
    // them. A test may call this again to search for something else.
    void open(const std::string& search = "") {
        list.setSearch(search);
        list.open = true;
        list.refreshList();
    }
    // Returns the section titles in order, with a star after those whose header can pin its whole
    // group.
    std::vector<std::string> heads() const {
        std::vector<std::string> out;
        for (const ListRow& r : list.rows)
            if (r.kind == kHeaderRow) out.push_back(r.title + (r.groupPin ? "*" : ""));
        return out;
    }
    // A key can stand in several rows, such as a PINNED copy and the one in its own section, so
    // `pinned` picks the kind. Among the rest the first match wins: a changed parameter is found
    // in the CHANGED section. Returns -1 when there is none.
    int rowOf(const std::string& key, bool pinned = false) const {
        for (int r = 0; r < int(list.rows.size()); ++r)
            if (list.rows[std::size_t(r)].kind == kParameterRow && list.rows[std::size_t(r)].key == key &&
                list.rows[std::size_t(r)].pinnedRow == pinned)
                return r;
        return -1;
    }
};

TEST(ParameterListModel, ATrackListsPinnedThenChangedThenMacrosThenItsSections) {
    Rig rig;
    pins::setKeys(rig.track(), {"resonance", "attack"});
    // Captured again after the pins are set, so the cutoff written next is the difference that the
    // CHANGED section reports.
    rig.host.reference = preset::capture(rig.state->project, kMelodic);
    rig.track().cutoff = 900;
    rig.open();
    const std::vector<std::string> heads = rig.heads();
    ASSERT_GE(heads.size(), 4u);
    EXPECT_EQ(heads[0], "PINNED");
    EXPECT_EQ(heads[1], "CHANGED · FILTER*");
    EXPECT_EQ(heads[2], "MACROS");
    const auto& rows = rig.list.rows;
    // The rows run: 0 the PINNED header, 1 and 2 its pins in the order they were set, 3 the
    // CHANGED header, 4 cutoff, 5 the MACROS header, 6 the add row.
    EXPECT_EQ(rows[1].key, "resonance");
    EXPECT_EQ(rows[2].key, "attack");
    EXPECT_TRUE(rows[1].pinnedRow && rows[2].pinnedRow);
    EXPECT_EQ(rows[4].key, "cutoff");
    EXPECT_TRUE(rows[4].changed);
    EXPECT_EQ(rows[5].title, "MACROS");
    EXPECT_EQ(rows[6].kind, kAddMacroRow);
    EXPECT_EQ(rows[6].title, "+ Macro");
    for (std::size_t h = 3; h < heads.size(); ++h) EXPECT_EQ(heads[h].back(), '*') << heads[h];
    // The first selectable row holds the cursor; the tops run 26 for the first header, then 24 and 36.
    EXPECT_EQ(rig.list.cursor, 1);
    EXPECT_EQ(rig.list.top(1), 26);
    // Two pinned rows of 24 follow the first header, and the later header is 36 high, which puts
    // row 4 at 26 + 48 + 36 = 110.
    EXPECT_EQ(rig.list.top(3), 26 + 48);
    EXPECT_EQ(rig.list.top(4), 26 + 48 + 36);
    // A row owns its top edge: 26 is already row 1, while 25.9 is still the header. Past the end
    // the answer is the row count, and above the list it is -1.
    EXPECT_EQ(rig.list.rowAt(26), 1);
    EXPECT_EQ(rig.list.rowAt(25.9), 0);
    EXPECT_EQ(rig.list.rowAt(1e9), int(rows.size()));
    EXPECT_EQ(rig.list.rowAt(-1), -1);
}

TEST(ParameterListModel, ABusListsNoMacrosAndNoAddRow) {
    Rig rig;
    rig.state->bus = 0;
    rig.open();
    for (const ListRow& r : rig.list.rows) {
        EXPECT_NE(r.kind, kAddMacroRow);
        EXPECT_NE(r.title, "MACROS");
    }
    // The loop above would also pass on an empty list, so this makes sure there was something to
    // check.
    EXPECT_FALSE(rig.list.rows.empty());
}

TEST(ParameterListModel, WithoutAReferenceNothingIsChanged) {
    Rig rig;
    rig.host.hasReference = false;
    rig.track().cutoff = 900;
    rig.open();
    for (const std::string& head : rig.heads()) EXPECT_EQ(head.find("CHANGED"), std::string::npos) << head;
}

TEST(ParameterListModel, ASearchWithoutAnExactMatchShowsAtMostTwelveClosest) {
    Rig rig;
    rig.open("resonanse");
    ASSERT_FALSE(rig.list.rows.empty());
    EXPECT_EQ(rig.list.rows[0].title, "NOTHING EXACT · CLOSEST");
    EXPECT_FALSE(rig.list.rows[0].groupPin);
    EXPECT_GE(rig.list.rows.size(), 2u);
    // One header and at most twelve matches.
    EXPECT_LE(rig.list.rows.size(), 13u);
}

TEST(ParameterListModel, AnExactSearchGroupsParametersAndNewSounds) {
    Rig rig;
    rig.open("init");
    bool newSound = false;
    for (const ListRow& r : rig.list.rows) newSound = newSound || (r.kind == kHeaderRow && r.title == "NEW SOUND");
    EXPECT_TRUE(newSound);
    rig.open("cutoff");
    ASSERT_FALSE(rig.list.rows.empty());
    EXPECT_EQ(rig.list.rows[0].kind, kHeaderRow);
    EXPECT_TRUE(rig.list.rows[0].groupPin);
    EXPECT_EQ(rig.list.rows[1].key, "cutoff");
    // A bus searches only its parameters.
    rig.state->bus = 2;
    rig.open("init");
    for (const ListRow& r : rig.list.rows) EXPECT_NE(r.kind, kNewSoundRow);
}

TEST(ParameterListModel, TheBuildKeyHoldsTheQueryInLowerCase) {
    Rig rig;
    rig.open("cut");
    // Counted after the first build, so the checks below see whether a refresh really built again.
    const int builds = rig.list.builds;
    rig.list.setSearch("CUT");
    rig.list.refreshList();
    EXPECT_EQ(rig.list.builds, builds);
    rig.list.setSearch("cuto");
    rig.list.refreshList();
    EXPECT_EQ(rig.list.builds, builds + 1);
}

TEST(ParameterListModel, OnlyRowsInViewAndSixEachSideHaveLiveViewsFromAFixedPool) {
    Rig rig;
    rig.open();
    const int slotCount = int(rig.list.knobRows.size());
    // The list has to be much longer than the view with its margins, or scrolling to the end would
    // not reach new slots.
    ASSERT_GT(slotCount, 40);
    // Ten rows of 24 points in view: at most 10 + 1 + 2 × 6 slots.
    EXPECT_LE(int(rig.host.shown.size()), 10 + 1 + 2 * kListAround);
    const auto [first, end] = rig.list.rowsInView();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(int(rig.host.shown.size()), end - first);
    const int pool = rig.host.created;
    // The range starts at slot 0, so the pool needs exactly as many views as the end of the range.
    EXPECT_EQ(pool, end);

    // A scroll inside the same slot range does no work.
    const int placed = rig.host.placed, refreshed = rig.host.refreshed;
    rig.list.listScrolled(1, 240);
    EXPECT_EQ(rig.host.placed, placed);
    EXPECT_EQ(rig.host.refreshed, refreshed);
    // One row further places and refreshes only what comes into range.
    rig.list.listScrolled(rig.list.top(10), 240);
    const int placedAt10 = rig.host.placed;
    rig.list.listScrolled(rig.list.top(11), 240);
    EXPECT_LE(rig.host.placed - placedAt10, 2);

    // Far down the pool grows to the new range and keeps every view it made.
    rig.list.listScrolled(rig.list.height() - 240, 240);
    const int grown = rig.host.created;
    // At the bottom the range ends with the last slot, so by then the pool has a view for each
    // slot.
    EXPECT_EQ(grown, slotCount);
    EXPECT_LE(int(rig.host.shown.size()), 10 + 1 + 2 * kListAround + 1);

    // Typing rebuilds the rows but never the views: the pool stays as it is.
    for (const char* typed : {"c", "cu", "cut", "cutoff"}) {
        rig.list.setSearch(typed);
        rig.list.refreshList();
        EXPECT_EQ(rig.host.created, grown) << typed;
        EXPECT_EQ(rig.list.poolSize, grown) << typed;
    }
    EXPECT_LE(rig.host.shown.size(), rig.list.knobRows.size());

    // A slot that holds the keys stays shown far from the view.
    rig.list.setSearch("");
    rig.list.refreshList();
    // The slot with keyboard focus is exempt from the range: slot 0 must stay shown although the
    // view is at the far end of the list.
    rig.list.keyboardSlot = 0;
    rig.list.listScrolled(rig.list.height() - 240, 240);
    EXPECT_NE(std::find(rig.host.shown.begin(), rig.host.shown.end(), 0), rig.host.shown.end());
}

TEST(ParameterListModel, EveryParameterRowTakesASlotAndSlotsStopAt256) {
    Rig rig;
    rig.open();
    for (std::size_t s = 0; s < rig.list.knobRows.size(); ++s) {
        const ListRow& row = rig.list.rows[std::size_t(rig.list.knobRows[s])];
        EXPECT_EQ(row.kind, kParameterRow);
        // Tags follow the slots without gaps, which is what allows Host::info to find the slot by
        // subtraction.
        EXPECT_EQ(row.knobCode, kListKnobFirst + int(s));
    }
    EXPECT_LE(rig.list.knobRows.size(), std::size_t(kListSlots));
    // Slots are handed out from the top of the list down, so a range of rows is also an unbroken
    // range of slots.
    EXPECT_TRUE(std::is_sorted(rig.list.knobRows.begin(), rig.list.knobRows.end()));
}

TEST(ParameterListModel, TheArrowsMoveTheCursorAndStepTheKnob) {
    Rig rig;
    rig.open("cutoff");
    const int row = rig.rowOf("cutoff");
    ASSERT_GE(row, 0);
    // The keys act on the row under the cursor, so it has to be placed there first.
    rig.list.highlight(row);
    const param::Info& cutoff = *param::find("cutoff");
    const double start = param::toNormalized(cutoff, rig.track().cutoff);

    struct Case {
        ListCommand command;
        double delta;
    };
    // Collects the steps from the start: up 0.01, up 0.002, down 0.01 and down 0.002, which ends
    // where it began.
    double expected = start;
    for (const Case& c : {Case{ListCommand::Right, 0.01}, Case{ListCommand::ShiftRight, 0.002},
                          Case{ListCommand::Left, -0.01}, Case{ListCommand::ShiftLeft, -0.002}}) {
        const std::size_t steps = rig.state->undoStack.size();
        EXPECT_TRUE(rig.list.command(c.command));
        expected += c.delta;
        EXPECT_NEAR(param::toNormalized(cutoff, rig.track().cutoff), expected, 1e-4);
        EXPECT_EQ(rig.state->undoStack.size(), steps + 1) << "each press its own undo step";
    }

    // An integer parameter moves a whole value, with or without Shift.
    rig.open("polyphony");
    const int poly = rig.rowOf("polyphony");
    ASSERT_GE(poly, 0);
    rig.list.highlight(poly);
    const int before = rig.track().polyphony;
    // Shift makes the step finer on a continuous parameter, but a whole number has nothing smaller
    // than 1 to move by.
    rig.list.command(ListCommand::ShiftRight);
    EXPECT_EQ(rig.track().polyphony, before + 1);
}

TEST(ParameterListModel, UpAndDownWalkTheSelectableRowsAndEscapeCloses) {
    Rig rig;
    rig.open();
    rig.list.cursor = -1;
    EXPECT_TRUE(rig.list.command(ListCommand::Up));
    // With no row chosen, Up has nowhere to go, while Down enters at row 1 because row 0 is a
    // header and cannot be selected.
    EXPECT_EQ(rig.list.cursor, -1);
    EXPECT_TRUE(rig.list.command(ListCommand::Down));
    EXPECT_EQ(rig.list.cursor, 1);
    EXPECT_TRUE(rig.list.command(ListCommand::Down));
    EXPECT_GT(rig.list.cursor, 1);
    EXPECT_TRUE(rig.list.selectable(rig.list.cursor));
    // Left on a row that is not a parameter is left to the search field.
    rig.open("init");
    int preset = -1;
    for (int r = 0; r < int(rig.list.rows.size()); ++r)
        if (rig.list.rows[std::size_t(r)].kind == kNewSoundRow) preset = r;
    ASSERT_GE(preset, 0);
    rig.list.highlight(preset);
    // False tells the caller that the list did not use the key.
    EXPECT_FALSE(rig.list.command(ListCommand::Left));
    EXPECT_TRUE(rig.list.command(ListCommand::Escape));
    EXPECT_FALSE(rig.list.open);
    EXPECT_TRUE(rig.host.closed);
}

TEST(ParameterListModel, GlidesKeepAMarginAndSnapToTheEnds) {
    struct Case {
        double current, top, bottom, expected;
    };
    // A view 240 high over a list whose origin runs 0..1000.
    for (const Case& c : {Case{500, 600, 624, 500},  // in view: no scroll
                          Case{500, 800, 824, 608},  // below: bottom + 24 margin
                          Case{500, 300, 324, 276},  // above: top - 24
                          Case{500, 30, 54, 0},      // within 24 of the top: snaps there
                          Case{500, 1230, 1254, 1000}}) {
        // The view from 500 to 740 already holds the first row. Below it, 824 + 24 - 240 = 608;
        // above it, 300 - 24 = 276. A top of 30 would give 6, which snaps to 0, and a bottom of
        // 1254 would give 1038, which is held at 1000.
        EXPECT_DOUBLE_EQ(glideTarget(c.current, 240, c.top, c.bottom, 0, 1000), c.expected) << c.top;
    }
}

TEST(ParameterListModel, APinToggleKeepsItsRowAtTheSameScreenOffset) {
    Rig rig;
    rig.open();
    const int row = rig.rowOf("lfo_depth");
    ASSERT_GT(row, 20);
    // Puts the row 100 points below the top of the view, so a shift of the rows above it would be
    // visible as a changed offset.
    rig.list.listScrolled(rig.list.top(row) - 100, 240);
    const double offset = rig.list.top(row) - rig.list.scrollTop;
    // togglePin takes a slot and not a row, so the row is looked up in knobRows first.
    const int slot =
        int(std::find(rig.list.knobRows.begin(), rig.list.knobRows.end(), row) - rig.list.knobRows.begin());
    rig.list.togglePin(slot);
    ASSERT_TRUE(rig.list.isPinned("lfo_depth"));
    const int moved = rig.rowOf("lfo_depth");
    EXPECT_NE(moved, row);  // the PINNED copy pushed it down
    // The row has a new index after the rebuild, and the cursor must follow the parameter instead
    // of staying on the old number.
    EXPECT_EQ(rig.list.cursor, moved);
    EXPECT_DOUBLE_EQ(rig.list.top(moved) - rig.list.scrollTop, offset);
    EXPECT_EQ(rig.state->undoStack.size(), 1u);

    // Unpinning from the PINNED copy: the copy leaves, so nothing keeps the highlight there.
    const int copy = rig.rowOf("lfo_depth", true);
    ASSERT_GE(copy, 0);
    const int copySlot =
        int(std::find(rig.list.knobRows.begin(), rig.list.knobRows.end(), copy) - rig.list.knobRows.begin());
    rig.list.togglePin(copySlot);
    EXPECT_FALSE(rig.list.isPinned("lfo_depth"));
    EXPECT_EQ(rig.rowOf("lfo_depth", true), -1);
}

TEST(ParameterListModel, AGroupPinAtTwentyEightPinsPinsFourAndWarns) {
    Rig rig;
    rig.open();
    // The first group of at least six keys; the Pins set below leave it unpinned.
    int head = -1;
    // Six keys or more guarantee that the group cannot fit in the four places left, so the limit
    // is really met.
    for (int r = 0; r < int(rig.list.rows.size()); ++r)
        if (rig.list.rows[std::size_t(r)].kind == kHeaderRow && rig.list.groupKeys(r).size() >= 6) {
            head = r;
            break;
        }
    ASSERT_GE(head, 0);
    const std::vector<std::string> group = rig.list.groupKeys(head);
    const std::string title = rig.list.rows[std::size_t(head)].title;
    // Twenty-eight Pins from elsewhere.
    pins::Keys others;
    // Gathers 28 valid keys from outside the group, leaving out Macros, so the toggle below has
    // none of its own group pinned beforehand.
    for (const paramlist::Row& r : paramlist::rows(rig.state->project, kMelodic))
        if (others.size() < 28 && std::find(group.begin(), group.end(), r.key) == group.end() &&
            pins::valid(rig.track(), r.key) && !knobs::isMacroCode(r.code))
            others.push_back(r.key);
    ASSERT_EQ(others.size(), 28u);
    // Written straight to the track and not as an edit, so the undo stack is still empty when the
    // group is toggled.
    pins::setKeys(rig.track(), others);
    rig.list.refreshList();
    // The new PINNED rows move the headers, so the old index is no longer valid and the group is
    // found again by its title.
    head = -1;
    for (int r = 0; r < int(rig.list.rows.size()); ++r)
        if (rig.list.rows[std::size_t(r)].kind == kHeaderRow && rig.list.rows[std::size_t(r)].title == title) head = r;
    ASSERT_GE(head, 0);

    rig.list.toggleGroup(head);
    EXPECT_EQ(pins::keys(rig.track()).size(), 32u);
    // 28 + 4 reaches the limit of 32, and the places go to the first keys in the group's own
    // order.
    for (std::size_t k = 0; k < group.size(); ++k) EXPECT_EQ(rig.list.isPinned(group[k]), k < 4) << group[k];
    EXPECT_EQ(rig.state->undoStack.size(), 1u) << "one undo step holds the four";
    ASSERT_FALSE(rig.host.hints.empty());
    EXPECT_EQ(rig.host.hints.back(), "1At most 32 Pins per sound · 4 of " + title + " pinned");

    // Undo takes the four back in one step.
    rig.state->projectUndo(false);
    rig.list.refreshList();
    EXPECT_EQ(pins::keys(rig.state->project.tracks[kMelodic]).size(), 28u);
}

TEST(ParameterListModel, AHandleDragReordersThePinsWithinThePinnedSection) {
    Rig rig;
    pins::setKeys(rig.track(), {"cutoff", "resonance", "attack"});
    rig.open();
    const int first = rig.list.firstPinned();
    ASSERT_EQ(first, 1);
    rig.list.handleBegin(first + 2);
    // The drag counts in Pins, not rows: row 3 less the first pinned row, 1, is Pin 2.
    EXPECT_EQ(rig.list.dragFrom, 2);
    rig.list.handleMove(-50);  // above the first row: Pin 0
    EXPECT_EQ(rig.list.dragTo, 0);
    rig.list.handleEnd(true);
    // The dragged Pin moves to the front and the others keep their order behind it.
    EXPECT_EQ(pins::keys(rig.track()), (pins::Keys{"attack", "cutoff", "resonance"}));
    EXPECT_EQ(rig.list.dragFrom, -1);

    // On its own place: no edit.
    const std::size_t steps = rig.state->undoStack.size();
    rig.list.handleBegin(first);
    // One point below the top of its own row is still the same Pin, so letting go there must not
    // add an undo step.
    rig.list.handleMove(rig.list.top(first) + 1);
    rig.list.handleEnd(true);
    EXPECT_EQ(rig.state->undoStack.size(), steps);
    // Escape cancels a drag and keeps the list open; a second Escape closes it.
    rig.list.handleBegin(first);
    EXPECT_TRUE(rig.list.command(ListCommand::Escape));
    EXPECT_TRUE(rig.list.open);
    EXPECT_EQ(rig.list.dragFrom, -1);
    EXPECT_TRUE(rig.list.command(ListCommand::Escape));
    EXPECT_FALSE(rig.list.open);
}

}  // namespace parameter_list_model_test
}  // namespace kelvo::app
