// The knobs' commands: double-click clears Locks, then the Lane, then resets; the context menu
// lists what applies and enables what can be done; the ring shows automated, locked, recording.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/knob_menu.h"
#include "app/shortcuts.h"
#include "model/arena.h"
#include "model/registry.h"
#include "sound/knobs.h"
#include "sound/macros.h"
#include "sound/new_song.h"

namespace kelvo::app {
namespace knob_menu_test {

// Runs the knob commands on a song built in memory, with a host that logs what they ask for
// instead of drawing anything. Each Rig joins one ControllerState to the touches, the Locks and
// the commands, so a Lane or Lock written through one part shows in the menu, ring or double-click
// result of another. The tests change the state, call a command by slot number, then read the
// logged hints, calls and undo steps. The last tests need no Rig: they check how typed voice modes
// are read and how Macro links are worded.
constexpr int kMelodic = 1;
constexpr int kCutoff = 4;

// Accepts every request and keeps the touches in order, so a test can see whether a touch was held
// or let go by the last member of its tuple.
struct Engine : TouchEngine {
    std::vector<std::tuple<int, int, float, bool>> sent;
    bool setTouch(int row, int target, float value, bool held) override {
        sent.emplace_back(row, target, value, held);
        return true;
    }
    bool setAutomationPlayback(bool) override { return true; }
    bool submitProject(const Project&) override { return true; }
};

// Answers for all the parts a KnobCommands needs, so hints from touches, Locks and commands land
// in one list in the order they were given. Slot 5 stands for the first Macro and every other slot
// for the cutoff, which is why the Pin slot 2472 gets the cutoff's automation items as well as its
// own.
struct Host : TouchHost, LockHost, KnobHost {
    Engine engine;
    int code = knobs::codeOf(*param::find("cutoff"));
    std::vector<std::pair<std::string, int>> hints;
    int resets = 0, recording = 0;
    std::vector<std::string> calls;
    TouchEngine* touchEngine() override { return &engine; }
    int parameterCode(int slot) const override { return slot == 5 ? knobs::kFirstMacroCode : code; }
    void slotHint(const std::string& text, int, int kind) override { hints.emplace_back(text, kind); }
    void resetParameter(int) override { ++resets; }
    bool stepHeld() const override { return false; }
    void codeHint(const std::string& text, int, int kind) override { hints.emplace_back(text, kind); }
    void rollHint(const std::string& text, int kind) override { hints.emplace_back(text, kind); }
    void cancelRollGesture() override { calls.push_back("cancelRollGesture"); }
    bool knobsRecording() const override { return recording != 0; }
    bool pinned(int slot) const override { return slot == 2472; }
    void unpin(int) override { calls.push_back("unpin"); }
    void toggleMap(int m) override { calls.push_back("map" + std::to_string(m)); }
    void setMacroBipolar(int m, bool on) override { calls.push_back("bipolar" + std::to_string(m) + (on ? "+" : "-")); }
    void removeMacro(int m) override { calls.push_back("remove" + std::to_string(m)); }
    // Slots in the Draft range have no commands of their own; the menu for slot 2500 must come
    // back empty because of this answer.
    bool ownCommands(int slot) const override { return slot < kDraftKnobFirst || slot > kDraftKnobLast; }
    void endRename() override { calls.push_back("endRename"); }
    void renameMacro(int m) override { calls.push_back("rename" + std::to_string(m)); }
    void refresh() override {}
    void knobHint(const std::string& text, int kind) override { hints.emplace_back(text, kind); }
    void followRecordedKnob(int) override {}
    void cancelScrubs() override {}
};

// The member order matters: touches, locks and commands keep references to the state and the host,
// and commands also to locks and touches, so each must be declared after what it refers to.
struct Rig {
    std::unique_ptr<ControllerState> state = std::make_unique<ControllerState>();
    Host host;
    AutomationTouches touches{*state, host};
    NoteLocks locks{*state, host};
    KnobCommands commands{*state, locks, touches, host};
    Rig() {
        state->resetSelection();
        makeProject(state->project);
        state->track = kMelodic;
        state->automationPlaybackPending = false;
    }
    // Writes the Lane straight into the project, outside any edit, so it adds no undo step and the
    // tests can count the steps of the commands alone.
    void automate() { ASSERT_TRUE(knobs::record(state->project, kMelodic, kCutoff, 0, 16, 0.3f, 0.6f).ok); }
    bool laned() const { return knobs::automationLane(state->project, kMelodic, kCutoff) >= 0; }
    // Flattens the menu to text, with a dash for a separator and a suffix for a disabled item, so
    // that one comparison covers order, wording and state.
    std::vector<std::string> titles(int slot) const {
        std::vector<std::string> out;
        for (const KnobMenuItem& item : commands.knobMenu(slot))
            out.push_back(item.separator() ? "-" : item.title + (item.enabled ? "" : " (off)"));
        return out;
    }
};

TEST(KnobCommands, DoubleClickClearsTheLaneFirstAndResetsTheParameterTheSecondTime) {
    Rig r;
    r.automate();
    r.touches.setTouch(kMelodic, kCutoff, 0.9f, true);
    // The edit stands for the gesture that a press opens around the double-click; closing it must
    // leave one undo step for the cleared Lane.
    r.state->beginEdit();
    r.commands.knobDoubleClicked(0);
    r.state->endEdit();
    EXPECT_FALSE(r.laned());
    EXPECT_FALSE(r.state->touched[kMelodic].test(kCutoff)) << "the touch let go";
    ASSERT_EQ(r.host.hints.size(), 1u);
    EXPECT_EQ(r.host.hints[0].first, "Automation cleared · double-click again to reset");
    EXPECT_EQ(r.host.hints[0].second, 2);
    EXPECT_EQ(r.host.resets, 0);
    EXPECT_EQ(r.state->undoStack.size(), 1u);
    r.commands.knobDoubleClicked(0);
    EXPECT_EQ(r.host.resets, 1);
}

TEST(KnobCommands, TheMenuListsClearAutomationDisabledWithoutALaneAndResumesATouch) {
    Rig r;
    EXPECT_EQ(r.titles(0), (std::vector<std::string>{"Clear automation (off)", "Resume automation (off)"}));
    r.automate();
    EXPECT_EQ(r.titles(0), (std::vector<std::string>{"Clear automation", "Resume automation (off)"}));
    ASSERT_TRUE(r.touches.liveKnob(kCutoff, 0.8f));
    EXPECT_EQ(r.titles(0), (std::vector<std::string>{"Clear automation", "Resume automation"}));
    // Drops the touch that the live turn has just sent, so that the release sent by the resume is
    // the only entry counted below.
    r.host.engine.sent.clear();
    // An action number is the slot times 8 plus the command. Here 0 * 8 + 2 resumes slot 0 and 0 *
    // 8 + 0 clears it; further down, 5 * 8 + 5 = 45 makes the Macro on slot 5 bipolar.
    r.commands.knobMenuAction(0 * 8 + 2);
    ASSERT_EQ(r.host.engine.sent.size(), 1u);
    EXPECT_FALSE(std::get<3>(r.host.engine.sent[0])) << "the Lane plays again at once";
    EXPECT_EQ(r.host.hints.back().first, "Automation resumed");
    r.commands.knobMenuAction(0 * 8 + 0);
    EXPECT_FALSE(r.laned());
    EXPECT_EQ(r.host.hints.back().first, "Automation cleared");
    // Only the clearing is undoable: resuming lets go of a touch and leaves the song as it is.
    EXPECT_EQ(r.state->undoStack.size(), 1u);
    EXPECT_TRUE(r.commands.knobMenu(2500).empty()) << "a Draft knob has no menu";
}

TEST(KnobCommands, MacroAndPinKnobsGetTheirOwnCommands) {
    Rig r;
    std::string why;
    // The Macro must exist before the menu is read, since slot 5 answers with the first Macro's
    // code whether or not the track has one.
    ASSERT_GE(macros::add(r.state->project, kMelodic, "WOBBLE", false, 0, why), 0) << why;
    EXPECT_EQ(r.titles(5), (std::vector<std::string>{"Clear automation (off)", "Resume automation (off)", "-",
                                                     "Map: turn knobs to make them targets (or hold C)", "Rename…",
                                                     "Make bipolar (−100 … +100 %)", "Remove Macro"}));
    r.state->mapMacro = 0;
    // Index 3 is the Map item, after the two automation items and the separator; it changes its
    // title while Macro 0 is being mapped.
    EXPECT_EQ(r.titles(5)[3], "Finish Map");
    r.commands.knobMenuAction(5 * 8 + 1);
    r.commands.knobMenuAction(5 * 8 + 5);
    r.commands.knobMenuAction(5 * 8 + 7);
    r.commands.knobMenuAction(2472 * 8 + 6);
    // Each action commits a Track name being renamed first.
    EXPECT_EQ(r.host.calls, (std::vector<std::string>{"endRename", "map0", "endRename", "bipolar0+", "endRename",
                                                      "remove0", "endRename", "unpin"}));
    r.state->bus = 0;
    EXPECT_EQ(r.titles(5).size(), 2u) << "a bus has no Macros";
    // The Pin's own item does not depend on Macros, so it stays last in the menu on a bus too.
    EXPECT_EQ(r.titles(2472).back(), "Unpin");
}

TEST(KnobCommands, TheRingTellsAutomatedTouchedAndRecording) {
    Rig r;
    KnobStatus s = r.commands.status(0, true, "CUTOFF", "", 0.7f);
    EXPECT_EQ(s.ring, KnobRing::NONE);
    EXPECT_TRUE(s.tip.empty());
    r.automate();
    s = r.commands.status(0, true, "CUTOFF", "", 0.7f);
    EXPECT_EQ(s.ring, KnobRing::AUTOMATED);
    EXPECT_EQ(s.ink, ValueInk::AUTOMATED);
    // The level passed in is 0.7, yet an automated ring is at full level. It falls to 0.5 once the
    // touch is held, and takes the 0.7 only while the knob is recording.
    EXPECT_EQ(s.level, 1.0f);
    // Compares just the first 31 characters, the caption line and the start of the sentence, so
    // the rest of the tip can be reworded freely.
    EXPECT_EQ(s.tip.substr(0, 31), "CUTOFF\nAutomated: it follows it");
    r.touches.setTouch(kMelodic, kCutoff, 0.5f, true);
    EXPECT_EQ(r.commands.status(0, true, "CUTOFF", "", 0.7f).level, 0.5f);
    r.host.recording = 1;
    r.state->touchActive = true;
    r.state->touchTrack = kMelodic;
    r.state->touchTarget = kCutoff;
    s = r.commands.status(0, true, "CUTOFF", "", 0.7f);
    EXPECT_EQ(s.ring, KnobRing::RECORDING);
    EXPECT_EQ(s.level, 0.7f);
    EXPECT_EQ(r.commands.status(0, false, "CUTOFF", "", 1).tip, "CUTOFF\nCannot be recorded.");
    r.state->touchActive = false;
    r.host.recording = 0;
    // The Lane and the touch are still there, but a reason why the knob does nothing outranks
    // them: the value is dimmed and the ring goes.
    s = r.commands.status(0, true, "CUTOFF", "Does nothing while the filter is off", 1);
    EXPECT_EQ(s.ink, ValueInk::DIM);
    EXPECT_EQ(s.ring, KnobRing::NONE);
}

TEST(KnobCommands, InLockModeTheRingShowsTheSelectionsLocksAndDoubleClickRemovesThem) {
    Rig r;
    const int pattern = r.state->openPattern();
    ASSERT_GE(pattern, 0);
    Note n;
    n.pitch = 60;
    n.velocity = 100;
    ASSERT_TRUE(setNote(r.state->project, kMelodic, pattern, 2, 0, n));
    r.state->editor.state = {};
    r.state->editor.state.track = kMelodic;
    r.state->editor.state.pattern = pattern;
    r.state->editor.state.focus = -1;
    // Selected notes are indexed by step times kSlotsPerStep plus slot, so the note set above at
    // step 2, slot 0 is bit 2 * kSlotsPerStep.
    r.state->editor.state.selected.set(2 * kSlotsPerStep);
    r.state->optionDown = true;
    ASSERT_TRUE(r.locks.lockMode());
    EXPECT_EQ(r.commands.status(0, true, "CUTOFF", "", 1).ring, KnobRing::LOCK_MODE);
    // The Lock item appears as soon as lock mode is on, but stays disabled until a selected note
    // carries a Lock for this parameter.
    EXPECT_EQ(r.titles(0).back(), "Remove lock from selected notes (off)");
    r.locks.writeKnobLocks(r.host.code, 1200);
    KnobStatus s = r.commands.status(0, true, "CUTOFF", "", 1);
    EXPECT_EQ(s.ring, KnobRing::LOCKED);
    EXPECT_EQ(s.ink, ValueInk::LOCKED);
    EXPECT_EQ(r.titles(0).back(), "Remove lock from selected notes");
    r.state->beginEdit();
    r.commands.knobDoubleClicked(0);
    r.state->endEdit();
    EXPECT_EQ(r.commands.status(0, true, "CUTOFF", "", 1).ring, KnobRing::LOCK_MODE);
    // Removing the Lock uses up the double-click, so the parameter is not reset in the same
    // stroke.
    EXPECT_EQ(r.host.resets, 0);
    EXPECT_EQ(r.host.hints.back().first, "Lock removed from the selected notes");
}

TEST(KnobCommands, TypedVoiceModes) {
    // Case is ignored and a digit from 0 to 3 is taken as the mode itself. Text that settles on no
    // mode gives -1: "mono" alone is too little, "4" is out of range and an empty entry chooses
    // nothing.
    const std::vector<std::pair<std::string, int>> cases = {
        {"Legato", 2},    {"2", 2},     {"poly legato", 3}, {"POLY", 0}, {"Mono retrigger", 1},
        {"retrigger", 1}, {"mono", -1}, {"4", -1},          {"", -1},    {"0", 0}};
    for (const auto& [text, mode] : cases) EXPECT_EQ(typedVoiceMode(text), mode) << text;
}

TEST(KnobCommands, AMacroLinkReadsOwnThenPlaysAndDropsARepeatedUnit) {
    struct Case {
        const char *own, *plays, *want;
    };
    // A last word shared by both sides is written once, so 440 Hz and 880 Hz share their Hz while
    // Hz and kHz are both kept. The same rule shortens "Mono legato" beside "Poly legato", and two
    // equal readings give no text at all.
    const Case cases[] = {
        {"440 Hz", "880 Hz", "440 \u2192 880 Hz"},
        {"440 Hz", "1.2 kHz", "440 Hz \u2192 1.2 kHz"},
        {"50 %", "50 %", ""},
        {"Saw", "Pulse", "Saw \u2192 Pulse"},
        {"-6.0 dB", "Off", "-6.0 dB \u2192 Off"},
        {"Mono legato", "Poly legato", "Mono \u2192 Poly legato"},
    };
    for (const Case& c : cases) EXPECT_EQ(macroLinkText(c.own, c.plays), c.want) << c.own << " | " << c.plays;
    EXPECT_EQ(shortLinkText("880 Hz"), "\u2192 880 Hz");
}

}  // namespace knob_menu_test
}  // namespace kelvo::app
