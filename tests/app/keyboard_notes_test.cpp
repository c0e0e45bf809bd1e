// Auditions and the computer keyboard: one sound per held note whatever holds it, Pads struck on
// every press, the note map on both kinds of track, repeats, modifiers and the one-key controls.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/event_route.h"
#include "app/keyboard_notes.h"
#include "sound/new_song.h"
#include "support/plain_key_host.h"

namespace kelvo::app {
namespace keyboard_notes_test {

// Writes down what KeyboardNotes asks of its host, in order, so a test can compare the whole
// sequence of sounds. The third argument of noteOn is dropped and therefore not checked. Setting
// entry turns step entry on.
struct KeysHost : test::PlainKeyHost {
    std::vector<std::string> said;
    std::vector<int> performed;
    bool entry = false;
    int finished = 0;
    void noteOn(int track, int pitch, int) override {
        said.push_back("on " + std::to_string(track) + " " + std::to_string(pitch));
    }
    void noteOff(int track, int pitch) override {
        said.push_back("off " + std::to_string(track) + " " + std::to_string(pitch));
    }
    void panic() override { said.push_back("panic"); }
    void perform(int tag) override { performed.push_back(tag); }
    bool stepEntry() const override { return entry; }
    void finishInput() override { ++finished; }
    void followOff() override { ++followsOff; }
    int followsOff = 0;
};

// One open track, number 0, with the keyboard under test on top. The state and the host are
// declared before keys because keys is built from references to them, and members are initialised
// in declaration order.
struct KeysFixture {
    std::unique_ptr<ControllerState> state = std::make_unique<ControllerState>();
    KeysHost host;
    KeyboardNotes keys{*state, host};
    KeysFixture() {
        state->resetSelection();
        makeProject(state->project);
        // Eight tracks let the number keys 1 to 8 all find one; a test that needs fewer lowers the
        // count.
        state->project.trackCount = 8;
        state->project.tracks[0].kind = std::uint8_t(TrackKind::MELODIC);
    }
    void drums() { state->project.tracks[0].kind = std::uint8_t(TrackKind::DRUMS); }
    // Returns what key() reports, that is, whether the press was handled. A handled press may
    // still make no sound.
    bool press(std::uint16_t code, bool repeat = false, bool command = false) {
        KeyEvent e;
        e.code = code;
        e.repeat = repeat;
        e.command = command;
        return keys.key(e, true);
    }
    bool lift(std::uint16_t code) {
        KeyEvent e;
        e.code = code;
        return keys.key(e, false);
    }
};

// These codes stand for key positions and do not rise with pitch: the quote key is 39 yet plays
// higher than K at 40.
constexpr std::uint16_t kKeyA = 0, kKeyK = 40, kKeySemicolon = 41, kKeyQuote = 39, kKeyEscape = 53;

TEST(KeyboardNotes, NoteKeysPlayFromTheOctavesC) {
    struct Case {
        int octave;
        std::uint16_t key;
        int pitch;
    };
    // The pitch is 12 times the octave plus one, plus the key's offset. Octave 3 gives 48 for A,
    // and K is 12 higher at 60; in octave 7 the quote key adds 17 to 96, giving 113.
    const Case cases[] = {{3, kKeyA, 48}, {3, kKeyK, 60}, {0, kKeyA, 12}, {7, kKeyQuote, 113}};
    for (const Case& c : cases) {
        KeysFixture f;
        f.state->octave = c.octave;
        EXPECT_TRUE(f.press(c.key));
        EXPECT_EQ(f.host.said, std::vector<std::string>{"on 0 " + std::to_string(c.pitch)}) << c.key;
        EXPECT_EQ(f.state->currentPitch, c.pitch);
    }
}

TEST(KeyboardNotes, DrumsKeysStrikePadsAndTheTopTwoDoNothing) {
    KeysFixture f;
    f.drums();
    EXPECT_TRUE(f.press(kKeyA));
    EXPECT_TRUE(f.press(kKeyK));
    // K lies an octave above A, and on a Drums track both land on Pad 0. Each press strikes it
    // again and adds a hold.
    EXPECT_EQ(f.host.said, (std::vector<std::string>{"on 0 0", "on 0 0"})) << "a Pad is struck on every press";
    EXPECT_EQ(f.keys.holds(0, 0), 2);
    f.host.said.clear();
    // These two keys have no Pad, yet they still count as handled.
    EXPECT_TRUE(f.press(kKeySemicolon));
    EXPECT_TRUE(f.press(kKeyQuote));
    EXPECT_TRUE(f.host.said.empty());
    f.lift(kKeyA);
    EXPECT_TRUE(f.host.said.empty()) << "K still holds Pad 0";
    // The hold count drops from 1 to 0 here, and only then is the note-off sent.
    f.lift(kKeyK);
    EXPECT_EQ(f.host.said, std::vector<std::string>{"off 0 0"});
}

TEST(KeyboardNotes, ANoteHeldFromTwoSourcesSoundsOnceUntilBothLetGo) {
    KeysFixture f;
    // An audition and a key are counted together for the same track and pitch. On a melodic track
    // the second holder adds to the count without a second note-on.
    f.keys.audition(48, true);
    f.press(kKeyA);
    EXPECT_EQ(f.host.said, std::vector<std::string>{"on 0 48"});
    f.lift(kKeyA);
    EXPECT_EQ(f.host.said.size(), 1u);
    f.keys.audition(48, false);
    EXPECT_EQ(f.host.said.back(), "off 0 48");
    EXPECT_EQ(f.keys.holds(0, 48), 0);
}

TEST(KeyboardNotes, RepeatsAndCommandChordsStartNoNote) {
    KeysFixture f;
    EXPECT_TRUE(f.press(kKeyA));
    EXPECT_TRUE(f.press(kKeyA, true)) << "a repeat of a note key is swallowed";
    EXPECT_TRUE(f.press(kKeyA)) << "a second down of a held key";
    EXPECT_EQ(f.host.said.size(), 1u);
    // An unhandled key returns false, so that something else can act on it.
    EXPECT_FALSE(f.press(kKeyK, false, true)) << "Command belongs to the menu's shortcuts";
    EXPECT_FALSE(f.press(kKeyEscape, true)) << "a repeat of another key is not handled";
    EXPECT_EQ(f.host.said.size(), 1u);
    // K was refused above, so it was never recorded as held and its release is not handled either.
    EXPECT_FALSE(f.lift(kKeyK)) << "a key never held";
}

TEST(KeyboardNotes, EscapeStopsEverySound) {
    KeysFixture f;
    f.press(kKeyA);
    // Pitch 70 is held by the audition alone, which shows that Escape also ends sounds that no key
    // is holding.
    f.keys.audition(70, true);
    EXPECT_TRUE(f.press(kKeyEscape));
    // Every sounding note gets its own note-off first, and the panic comes last.
    EXPECT_EQ(f.host.said, (std::vector<std::string>{"on 0 48", "on 0 70", "off 0 48", "off 0 70", "panic"}));
    EXPECT_FALSE(f.keys.held(kKeyA));
    EXPECT_FALSE(f.lift(kKeyA)) << "the key was forgotten";
}

TEST(KeyboardNotes, ControlKeysPerformTheirControls) {
    struct Case {
        // The number keys send 200 plus the track's index, so key 1 gives 200 and key 8 gives 207.
        std::uint16_t key;
        std::vector<int> performed;
    };
    // Space, R, Z, X, 1, 8, 9, 0, -; the test song shows 8 tracks, so key 8 is track 7.
    const Case cases[] = {{49, {1}},   {15, {3}},   {6, {16}},   {7, {17}},  {18, {200}},
                          {28, {207}}, {25, {216}}, {29, {217}}, {27, {218}}};
    for (const Case& c : cases) {
        KeysFixture f;
        EXPECT_TRUE(f.press(c.key));
        EXPECT_EQ(f.host.performed, c.performed) << c.key;
    }
    KeysFixture few;
    few.state->project.trackCount = 4;
    // Key 5 means index 4, and four tracks end at index 3. The press is swallowed but no control
    // is performed.
    EXPECT_TRUE(few.press(23)) << "5 is handled";
    EXPECT_TRUE(few.host.performed.empty()) << "but track 4 is not shown";
}

TEST(KeyboardNotes, ReleasingTheLastKeyFinishesStepEntry) {
    KeysFixture f;
    f.host.entry = true;
    f.press(kKeyA);
    f.press(kKeyK);
    // The pitches gather while keys are down, so keys pressed one after another end up in one
    // chord.
    EXPECT_TRUE(f.keys.inputChord().test(48) && f.keys.inputChord().test(60));
    EXPECT_GT(f.host.followsOff, 0) << "playing a key for entry stops following the playhead";
    f.lift(kKeyA);
    // Letting go of one key does not finish the entry while K is down; the chord is complete when
    // the last one is up.
    EXPECT_EQ(f.host.finished, 0);
    f.lift(kKeyK);
    EXPECT_EQ(f.host.finished, 1);
}

TEST(KeyboardNotes, TheGatheredPitchesAreTheSharedSetAndHeldNotesReadBack) {
    KeysFixture f;
    std::bitset<128> editorChord;
    // Hands over the caller's own set to be written in place, which is why the address is compared
    // below and not just the content.
    f.keys.shareInputChord(editorChord);
    f.host.entry = true;
    f.press(kKeyA);
    f.press(kKeyK);
    // Both keys land in the editor's set, and step entry turned Follow off through the host.
    EXPECT_TRUE(editorChord.test(48) && editorChord.test(60));
    EXPECT_EQ(&f.keys.inputChord(), &editorChord);
    EXPECT_GE(f.host.followsOff, 1);
    // Each held note reads back as a pair of track and pitch, here with the lower pitch first.
    const std::vector<std::pair<int, int>> held = f.keys.heldNotes();
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[0], std::make_pair(0, 48));
    EXPECT_EQ(held[1], std::make_pair(0, 60));
    EXPECT_TRUE(f.keys.heldKeyPlays(0, 60));
    EXPECT_FALSE(f.keys.heldKeyPlays(0, 62));
    // The same pitch on another track does not count, since a hold belongs to a track and a pitch
    // together.
    EXPECT_FALSE(f.keys.heldKeyPlays(1, 60));
    // Letting every key go empties the one set.
    f.keys.releaseKeys();
    EXPECT_TRUE(editorChord.none());
    EXPECT_TRUE(f.keys.heldNotes().empty());
}

TEST(KeyboardNotes, ScanCodesMapToKeyPositions) {
    EXPECT_EQ(keyCodeOfScanCode(30), kKeyA);
    EXPECT_EQ(keyCodeOfScanCode(37), kKeyK);
    EXPECT_EQ(keyCodeOfScanCode(1), kKeyEscape);
    EXPECT_EQ(keyCodeOfScanCode(57), 49) << "Space";
    // An unknown code needs a value of its own, because 0 is a real key, the A.
    EXPECT_EQ(keyCodeOfScanCode(250), kNoKey);
    // The arrows reach the window's chain as the arrow positions the handlers read.
    EXPECT_EQ(keyCodeOfScanCode(105), 123) << "Left";
    EXPECT_EQ(keyCodeOfScanCode(106), 124) << "Right";
    EXPECT_EQ(keyCodeOfScanCode(108), 125) << "Down";
    EXPECT_EQ(keyCodeOfScanCode(103), 126) << "Up";
    EXPECT_TRUE(isArrowKey(keyCodeOfScanCode(103)));
    // Letters map without regard to case, so a capital finds the same key as its small letter.
    EXPECT_EQ(keyCodeOfCharacter('a'), kKeyA);
    EXPECT_EQ(keyCodeOfCharacter('K'), kKeyK);
    EXPECT_EQ(keyCodeOfCharacter(':'), kKeySemicolon) << "a shifted symbol is its key";
    EXPECT_EQ(keyCodeOfCharacter('?'), 44) << "the slash key";
    EXPECT_EQ(keyCodeOfCharacter(27), kKeyEscape);
    // A character that no key carries gives the same no-key answer as an unknown scan code.
    EXPECT_EQ(keyCodeOfCharacter(0x263A), kNoKey);
}

}  // namespace keyboard_notes_test
}  // namespace kelvo::app
