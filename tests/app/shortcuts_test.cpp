// The window-wide chords: exact modifiers, one performance per press, swallowed repeats and
// key-ups, the open Track's offset, the key marks in tips and the help's lines.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/shortcuts.h"

namespace kelvo::app {
namespace shortcuts_test {

// Feeds hand-made key events to InstrumentShortcuts::handle and checks two results: whether the
// event was consumed, and what it made the host do. ChordHost stands in for the window. It answers
// the queries from plain fields and logs the actions in order. The record of swallowed keys lives
// in the InstrumentShortcuts object, so a press and its key-up must go to the same instance, press
// first. The last two tests need no host and check the tip and help texts.
struct ChordHost : ShortcutHost {
    std::vector<int> performed;
    // A tag missing from the map counts as disabled, so a test must enable each control it expects
    // to see performed.
    std::map<int, bool> controls;  // tag → enabled
    bool typing = false;
    bool heldM = false;
    int released = 0, focused = 0, track = 0;
    bool textEditing() const override { return typing; }
    bool heldNoteKey(std::uint16_t key) const override { return heldM && key == 46; }
    void releaseNoteKey(const KeyEvent&) override {
        ++released;
        // The release goes into the same list as the performed tags, as -1, so that one comparison
        // also checks their order.
        performed.push_back(-1);
    }
    int openTrack() const override { return track; }
    bool controlEnabled(int tag) const override {
        const auto it = controls.find(tag);
        return it != controls.end() && it->second;
    }
    void perform(int tag) override { performed.push_back(tag); }
    void focusNotePanel(bool) override { ++focused; }
};

KeyEvent chord(std::uint16_t key, std::uint32_t flags, bool repeat = false) {
    KeyEvent e;
    e.code = key;
    // The masked bit becomes a bool, so any nonzero result reads as true.
    e.shift = flags & kShiftFlag;
    e.control = flags & kControlFlag;
    e.option = flags & kOptionFlag;
    e.command = flags & kCommandFlag;
    e.repeat = repeat;
    return e;
}

constexpr std::uint16_t kG = 5, kM = 46, kE = 14, kSlash = 44, kF = 3;

TEST(Shortcuts, AChordPerformsOnceAndItsRepeatsAndKeyUpAreSwallowed) {
    InstrumentShortcuts s;
    ChordHost host;
    host.controls[2008] = true;
    EXPECT_TRUE(s.handle(chord(kG, kCommandFlag), true, host));
    EXPECT_TRUE(s.handle(chord(kG, kCommandFlag, true), true, host));
    EXPECT_EQ(host.performed, std::vector<int>{2008});
    // The key-up comes without the modifier, as when Ctrl is let go first, so it has to be matched
    // by key code alone.
    EXPECT_TRUE(s.handle(chord(kG, 0), false, host)) << "its key-up";
    EXPECT_FALSE(s.handle(chord(kG, 0), false, host)) << "a second key-up is not ours";
    EXPECT_TRUE(s.handle(chord(kG, kCommandFlag), true, host));
    EXPECT_EQ(host.performed, (std::vector<int>{2008, 2008}));
}

TEST(Shortcuts, ModifiersMatchExactly) {
    struct Case {
        std::uint16_t key;
        std::uint32_t flags;
        bool handled;
        int tag;
    };
    const Case cases[] = {
        {kG, kCommandFlag | kOptionFlag, false, 0}, {kG, kControlFlag, false, 0},   {kF, kCommandFlag, false, 0},
        {kF, kCommandFlag | kShiftFlag, true, 908}, {kSlash, kShiftFlag, true, 12}, {kSlash, 0, false, 0}};
    for (const Case& c : cases) {
        // No case sends a key-up, so a fresh object keeps a swallowed key from leaking into the
        // next case.
        InstrumentShortcuts s;
        ChordHost host;
        // Both controls are enabled in every case, so a refusal of F or slash can only come from
        // the modifiers.
        host.controls[908] = host.controls[12] = true;
        EXPECT_EQ(s.handle(chord(c.key, c.flags), true, host), c.handled) << c.key << " " << c.flags;
        EXPECT_EQ(host.performed, c.handled ? std::vector<int>{c.tag} : std::vector<int>{}) << c.key;
    }
}

TEST(Shortcuts, TypingKeepsEveryKey) {
    InstrumentShortcuts s;
    ChordHost host;
    host.typing = true;
    // With track 0 these are the tags M and Shift+M would reach, so only the typing state can
    // explain the refusal.
    host.controls[400] = host.controls[500] = true;
    EXPECT_FALSE(s.handle(chord(kM, 0), true, host));
    EXPECT_FALSE(s.handle(chord(kM, kShiftFlag), true, host));
    EXPECT_TRUE(host.performed.empty());
}

TEST(Shortcuts, MActsOnTheOpenTrackAfterReleasingItsNote) {
    InstrumentShortcuts s;
    ChordHost host;
    host.track = 3;
    host.heldM = true;
    // The open Track is added to the base tag: 400 + 3 = 403 for M, and likewise 500 + 3 = 503 for
    // Shift+M below.
    host.controls[403] = true;
    EXPECT_TRUE(s.handle(chord(kM, 0), true, host));
    EXPECT_EQ(host.performed, (std::vector<int>{-1, 403})) << "the note first, then the mute";
    InstrumentShortcuts other;
    ChordHost disabled;
    disabled.track = 3;
    disabled.controls[503] = false;
    EXPECT_TRUE(other.handle(chord(kM, kShiftFlag), true, disabled)) << "consumed all the same";
    EXPECT_TRUE(disabled.performed.empty());
    EXPECT_TRUE(other.handle(chord(kM, 0), false, disabled)) << "and its key-up too";
}

TEST(Shortcuts, CtrlEFocusesTheNotePanelWithoutAControl) {
    InstrumentShortcuts s;
    ChordHost host;
    EXPECT_TRUE(s.handle(chord(kE, kCommandFlag), true, host));
    EXPECT_EQ(host.focused, 1);
    EXPECT_TRUE(host.performed.empty());
}

TEST(Shortcuts, ALostKeyUpSwallowsNothingAfterForget) {
    InstrumentShortcuts s;
    ChordHost host;
    s.handle(chord(kG, kCommandFlag), true, host);
    s.forget();
    EXPECT_FALSE(s.consumed(kG));
    EXPECT_FALSE(s.handle(chord(kG, 0), false, host));
}

TEST(Shortcuts, TipsGainTheirKeyMark) {
    // The indexes below depend on the order of the bindings table; reordering it breaks these
    // expectations.
    const auto& b = instrumentShortcutBindings();
    EXPECT_EQ(shortcutTip("Fit\nShows every note", b[1]), "Fit [Ctrl+0]\nShows every note");
    // A tip that already carries its mark is returned unchanged, not marked twice.
    EXPECT_EQ(shortcutTip("Idea [Ctrl+G]\nDrafts", b[0]), "Idea [Ctrl+G]\nDrafts");
    EXPECT_EQ(shortcutTip("", b[8]), "[Shift+Space]");
    EXPECT_EQ(shortcutTip("Mute", b[6]), "Mute\n[M] does it on the open Track.");
}

TEST(Shortcuts, HelpListsEachBoundControlByItsTitle) {
    // Only tag 909 gets a title, so the M and Shift+M lines expected below cannot come from this
    // lookup.
    const std::string help = instrumentShortcutHelp([](int tag) { return tag == 909 ? std::string("Fit") : ""; });
    EXPECT_NE(help.find("Ctrl+0 — Fit\n"), std::string::npos);
    EXPECT_EQ(help.find("Ctrl+G —"), std::string::npos) << "a control without a title has no line";
    EXPECT_NE(help.find("M (current track) — Mute current track"), std::string::npos);
    EXPECT_NE(help.find("Shift+M (current track) — Solo current track"), std::string::npos);
    EXPECT_NE(help.find("Ctrl+E — the Note panel's first control"), std::string::npos);
    EXPECT_NE(help.find("\n\nWRITING NOTES"), std::string::npos) << "the closing block starts after an empty line";
    const std::string whole = instrumentHelpText([](int) { return std::string(); });
    // Searching backwards from position 0 can only match at the start, so this checks that the
    // text begins with the note keys.
    EXPECT_EQ(whole.rfind("A W S E D F T G Y H U J K O L P ; ' — play notes (C up to the next F)", 0), 0u);
    EXPECT_NE(whole.find("\nCtrl+Shift+E — export audio (WAV, AIFF, FLAC, MP3 or AAC)"), std::string::npos);
}

}  // namespace shortcuts_test
}  // namespace kelvo::app
