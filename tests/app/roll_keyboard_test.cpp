// The keyboard beside the roll: key geometry and hits, names and letters, and what a press plays.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/roll_keyboard.h"
#include "model/names.h"
#include "sound/new_song.h"

namespace kelvo::app {
namespace roll_keyboard_test {

// 600 points over the 15 white keys of two octaves and a closing C make 40 points a key, so the
// expected widths come out whole.
constexpr double kWidth = 600, kHeight = 64;

// Plays the host's part: plain flags answer the keyboard's questions, counters and containers
// record its calls. A test sets a mode, presses a key and reads what came back.
struct KeyboardFixture : KeyboardHost {
    // Declared before keys, which is built with a reference to *state; members are initialised in
    // this order.
    std::unique_ptr<ControllerState> state = std::make_unique<ControllerState>();
    RollKeyboard keys{*state, *this};
    bool entry = false, chords = false, writing = false, chordAccepted = true;
    int target = -1, finishes = 0, follows = 0;
    std::vector<std::pair<int, bool>> inputs;  // pitch, toggled
    std::vector<int> toggled, auditioned;
    // A multiset, so a pitch started twice needs two releases before it falls silent.
    std::multiset<int> sounding;
    std::set<int> lit;

    KeyboardFixture() {
        state->resetSelection();
        makeProject(state->project);
        state->track = 1;  // melodic
    }
    bool stepEntry() const override { return entry; }
    bool chordInput() const override { return chords; }
    bool writeChord() const override { return writing; }
    int stepTarget() const override { return target; }
    bool chordKey(int) override { return chordAccepted; }
    // A major triad on the pressed key: 48 gives {48, 52, 55}.
    std::vector<int> configuredChord(int pitch) override { return {pitch, pitch + 4, pitch + 7}; }
    void followOff() override { ++follows; }
    void setInputPitch(int pitch, bool toggle) override { inputs.emplace_back(pitch, toggle); }
    void toggleStepPitch(int pitch) override { toggled.push_back(pitch); }
    void holdAuditionPitch(int pitch, int) override { sounding.insert(pitch); }
    void releaseAuditionPitch(int pitch, int) override {
        // Erasing by iterator drops one copy; erasing by value would silence every copy of the
        // pitch. The check for end() keeps an unmatched release harmless.
        if (const auto it = sounding.find(pitch); it != sounding.end()) sounding.erase(it);
    }
    // Only the down call changes sounding. An up call leaves it as it is, so a test sees silence
    // only when the pitch is let go through releaseAuditionPitch.
    void audition(int pitch, bool down) override {
        if (down) {
            auditioned.push_back(pitch);
            sounding.insert(pitch);
        }
    }
    void finishInput() override { ++finishes; }
    bool pitchLit(int pitch) const override { return lit.count(pitch) != 0; }
    void redraw() override {}

    shell::Point at(int key) const { return keys.keyPoint(key, kWidth, kHeight); }
    void press(int key) { keys.press(at(key), kWidth, kHeight); }
};

TEST(RollKeyboard, TwoOctavesFromTheCurrentOctave) {
    KeyboardFixture f;
    // The expected pitches fit 12 × (octave + 1) + key: 12 × 4 + 0 = 48 here, and 12 × 6 + 0 = 72
    // once the octave is 5.
    EXPECT_EQ(f.keys.pitchOf(0), 48) << "key 0 at octave 3";
    EXPECT_EQ(f.keys.label(0), "C3");
    EXPECT_EQ(f.keys.label(24), "C5");
    EXPECT_EQ(f.keys.pitchOf(24), 72);
    EXPECT_EQ(f.keys.label(6), "F#3");
    EXPECT_EQ(f.keys.keysOf(0), "A");
    EXPECT_EQ(f.keys.keysOf(17), "'") << "F4";
    EXPECT_EQ(f.keys.keysOf(18), "") << "F#4 to C5 have no letter";
    EXPECT_EQ(f.keys.keysOf(24), "");
    f.state->octave = 5;
    EXPECT_EQ(f.keys.label(0), "C5");
    EXPECT_EQ(f.keys.pitchOf(0), 72);
}

TEST(RollKeyboard, DrumsShowEightPadsWithTwoLetters) {
    KeyboardFixture f;
    f.state->track = 0;
    ASSERT_TRUE(f.keys.drums());
    EXPECT_EQ(f.keys.keysOf(0), "A Y");
    EXPECT_EQ(f.keys.keysOf(7), "G P");
    const char* name = padName(f.state->project.tracks[0], 2);
    // padName may give null, and a std::string must not be built from null; the label is then "?".
    EXPECT_EQ(f.keys.label(2), name ? std::string(name) : "?");
    // Pads are keys 0 to 7, so 8 is the first one past the end and gets an empty rectangle.
    EXPECT_EQ(f.keys.keyRect(8, kWidth, kHeight).width, 0);
    const shell::Rect first = f.keys.keyRect(0, kWidth, kHeight), second = f.keys.keyRect(1, kWidth, kHeight);
    EXPECT_EQ(second.x - first.right(), 6) << "Pads stand 6 points apart";
    EXPECT_EQ(f.keys.keyAt({first.right() + 3, 10}, kWidth, kHeight), -1) << "a gap between Pads is no Pad";
    EXPECT_EQ(f.keys.pitchOf(5), 5);
}

TEST(RollKeyboard, HitsFavourBlackKeysAndGapsPlayTheLeftKey) {
    KeyboardFixture f;
    const double w = kWidth / 15;
    const shell::Rect c = f.keys.keyRect(0, kWidth, kHeight);
    const shell::Rect cs = f.keys.keyRect(1, kWidth, kHeight);
    EXPECT_EQ(c.x, 0);
    // The slot is 40 points and the key 37; the last 3 are the gap that still belongs to this key.
    EXPECT_EQ(c.width, std::round(w) - 3);
    // 64 × 0.54 = 34.56, rounded to 35 points.
    EXPECT_EQ(cs.height, std::round(kHeight * 0.54));
    EXPECT_EQ(f.keys.keyAt({cs.midX(), 5}, kWidth, kHeight), 1);
    EXPECT_EQ(f.keys.keyAt({cs.midX(), cs.bottom() + 2}, kWidth, kHeight), 0) << "below the black key";
    EXPECT_EQ(f.keys.keyAt({c.right() + 1, kHeight - 2}, kWidth, kHeight), 0) << "the 3-point gap";
    EXPECT_EQ(f.keys.keyAt({kWidth + 40, 2}, kWidth, kHeight), 24) << "never -1 on a melodic Track";
    EXPECT_EQ(f.keys.keyAt(f.at(23), kWidth, kHeight), 23);
    // keyPoint and keyAt must agree for each key, black ones included, because press() below
    // relies on that point to reach the key it names.
    for (int key = 0; key < RollKeyboard::kKeys; ++key)
        EXPECT_EQ(f.keys.keyAt(f.at(key), kWidth, kHeight), key) << "key " << key;
}

TEST(RollKeyboard, APressSoundsAndEntersByMode) {
    KeyboardFixture f;
    f.press(4);
    EXPECT_EQ(f.auditioned, std::vector<int>{52});
    EXPECT_TRUE(f.keys.noteHeld());
    EXPECT_TRUE(f.keys.held(4));
    f.keys.release();
    EXPECT_TRUE(f.sounding.empty());
    EXPECT_FALSE(f.keys.noteHeld());

    f.entry = true;
    f.press(0);
    f.keys.release();
    // Step entry hands the pitch over with toggle false; chord writing further down uses true.
    EXPECT_EQ(f.inputs, (std::vector<std::pair<int, bool>>{{48, false}}));
    EXPECT_EQ(f.finishes, 1) << "step entry writes on release";
    // The count runs from the start of the test, so the plain press above and this one together
    // turned follow off once.
    EXPECT_EQ(f.follows, 1);

    f.entry = false;
    f.writing = true;
    // Key 2 stays down from here, so the press of key 7 has a held note (pitch 50) to let go.
    f.press(2);
    EXPECT_EQ(f.inputs.back(), (std::pair<int, bool>{50, true}));
    f.writing = false;
    f.target = 3;
    f.press(7);
    EXPECT_EQ(f.toggled, std::vector<int>{55});
    EXPECT_EQ(f.sounding.count(50), 0u) << "a new press releases the key still held";
}

TEST(RollKeyboard, ChordInputHoldsTheVoicesOrDropsTheKey) {
    KeyboardFixture f;
    f.chords = true;
    f.press(0);
    // The voices leave out the root 48, which sounds as the pressed note itself. The multiset
    // below would show 48 twice if it were also started as a voice.
    EXPECT_EQ(f.keys.chordVoices(), (std::vector<int>{52, 55}));
    EXPECT_EQ(f.sounding, (std::multiset<int>{48, 52, 55}));
    EXPECT_EQ(f.keys.label(0), "C") << "the chord's name replaces the note";
    f.keys.releaseNote();
    EXPECT_TRUE(f.sounding.empty());

    f.chordAccepted = false;
    f.press(2);
    EXPECT_FALSE(f.keys.noteHeld());
    EXPECT_TRUE(f.sounding.empty()) << "a refused key neither sounds nor stays pressed";
}

TEST(RollKeyboard, RedrawsOnlyWhenWhatIsShownChanged) {
    KeyboardFixture f;
    EXPECT_TRUE(f.keys.needsRedraw());
    f.keys.markDrawn();
    // markDrawn takes the present look as the one on screen; needsRedraw then stays false until a
    // lit key or a name differs from it, or forceRedraw is called.
    EXPECT_FALSE(f.keys.needsRedraw());
    f.lit.insert(50);
    EXPECT_TRUE(f.keys.needsRedraw()) << "a lit key";
    f.keys.markDrawn();
    f.state->octave = 4;
    EXPECT_TRUE(f.keys.needsRedraw()) << "new names";
    f.keys.markDrawn();
    f.keys.forceRedraw();
    EXPECT_TRUE(f.keys.needsRedraw());
}

TEST(RollKeyboard, WideTextsShrinkOneStepButNotBelowSeven) {
    EXPECT_EQ(fittedTextSize(12, 20, 40), 12);
    EXPECT_EQ(fittedTextSize(12, 72, 40), 7) << "floor(12 × 36 / 72) = 6 → 7";
    // The text gets the room less 4 points: 12 × 36 / 48 = 9.
    EXPECT_EQ(fittedTextSize(12, 48, 40), 9);
    EXPECT_EQ(fittedTextSize(7, 100, 20), 7);
}

}  // namespace roll_keyboard_test
}  // namespace kelvo::app
