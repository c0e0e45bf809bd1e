// The Key menu and the File menu: marks, the guessed Key, one edit per real change, the examples.
#include <gtest/gtest.h>

#include "app/key_menu.h"
#include "field_fixture.h"
#include "sound/example_songs.h"

namespace kelvo::app {
namespace key_menu_test {

using field_fixture::FieldFixture;

// An A minor line on the open Track: A, C and E held long, the rest passing.
void aMinor(FieldFixture& f) {
    // Root 0 means Auto, so the menu has to guess. Steps 0, 4, 8 and 12 are all pitch 57 and get
    // 1024 where the others get 256, which puts the weight on A.
    f.state->project.keyRoot = 0;
    const int pitches[16] = {57, 60, 64, 69, 57, 60, 64, 67, 57, 62, 65, 69, 57, 60, 64, 59};
    for (int step = 0; step < 16; ++step) f.put(step, 0, pitches[step], step % 4 == 0 ? 1024 : 256);
    f.state->editor.clearSelection();
}

// Searches the top level only and returns null when no tag matches. The pointer leads into the
// caller's vector, so that vector must be kept in a variable while the entry is read.
const MenuEntry* find(const std::vector<MenuEntry>& items, int tag) {
    for (const MenuEntry& e : items)
        if (e.tag == tag) return &e;
    return nullptr;
}

TEST(KeyMenu, AutoShowsTheGuessAndARootKeepsTheGuessedScale) {
    FieldFixture f;
    aMinor(f);
    KeyMenu menu(*f.state);
    const compose::ProjectKey guess = menu.openKey();
    ASSERT_TRUE(guess.guessed);
    // The guessed root is a pitch class counted from C as 0: 57 modulo 12 is 9, which is A.
    ASSERT_EQ(guess.root, 9);
    ASSERT_EQ(guess.scale, std::uint8_t(compose::Scale::MINOR));
    const std::vector<MenuEntry> items = menu.items();
    EXPECT_EQ(find(items, kKeyAuto)->title, "Auto (A minor)");
    EXPECT_TRUE(find(items, kKeyAuto)->checked);
    EXPECT_FALSE(find(items, 200)->checked) << "no scale is checked on Auto";
    EXPECT_EQ(menu.closedTitle(), "Key A min");

    EXPECT_TRUE(menu.choose(kFirstRootItem + 2));  // D
    // The stored root is the pitch class plus 2, because 0 is Auto and 1 is off. D is 2, so it is
    // stored as 4.
    EXPECT_EQ(f.state->project.keyRoot, 4);
    EXPECT_EQ(f.state->project.keyScale, 1);
    EXPECT_EQ(menu.closedTitle(), "Key D min");
    // The root and the scale taken from the guess are written as one edit, so one undo reverts
    // both.
    EXPECT_EQ(f.state->undoStack.size(), 1u);

    // Back to Auto, so that the scale choice also starts from the guess: A is 9, stored as 11.
    f.state->projectUndo(false);
    EXPECT_TRUE(menu.choose(kFirstScaleItem + 2));  // Dorian
    EXPECT_EQ(f.state->project.keyRoot, 11) << "A, the guessed root";
    EXPECT_EQ(f.state->project.keyScale, 2);
    const std::vector<MenuEntry> chosen = menu.items();
    EXPECT_TRUE(find(chosen, kFirstRootItem + 9)->checked);
    EXPECT_TRUE(find(chosen, kFirstScaleItem + 2)->checked);
    EXPECT_EQ(find(chosen, kKeyAuto)->title, "Auto");
}

TEST(KeyMenu, ReChoosingTheCheckedItemOpensNoEdit) {
    FieldFixture f;
    f.state->project.keyRoot = 2;
    f.state->project.keyScale = 0;
    KeyMenu menu(*f.state);
    EXPECT_EQ(menu.closedTitle(), "Key C maj");
    // The song is already in C major, so both tags name the current choice. choose reports false
    // and leaves neither an undo step nor an open gesture.
    for (int tag : {kFirstRootItem, kFirstScaleItem}) {
        EXPECT_FALSE(menu.choose(tag));
        EXPECT_TRUE(f.state->undoStack.empty());
        EXPECT_FALSE(f.state->gesture);
    }
    EXPECT_TRUE(menu.choose(kKeyOff));
    EXPECT_EQ(menu.closedTitle(), "Key off");
    EXPECT_FALSE(menu.choose(kKeyOff));
    // Still one: the first choice of off was a real change, the second was not.
    EXPECT_EQ(f.state->undoStack.size(), 1u);
}

TEST(KeyMenu, AScaleChosenWithTheKeyOffTakesTheGuessedRoot) {
    FieldFixture f;
    aMinor(f);
    // Root 1 is the off state. Choosing a scale has to turn the key on, and the root comes from
    // the notes.
    f.state->project.keyRoot = 1;
    KeyMenu menu(*f.state);
    EXPECT_TRUE(menu.choose(kFirstScaleItem + 5));  // Lydian
    EXPECT_EQ(f.state->project.keyRoot, 11);
    EXPECT_EQ(f.state->project.keyScale, 5);
}

TEST(KeyMenu, TheGuessRunsAgainOnlyWhenTheNotesChange) {
    FieldFixture f;
    aMinor(f);
    KeyMenu menu(*f.state);
    // Five lookups over unchanged notes share one guess, so the result is kept between calls.
    for (int i = 0; i < 5; ++i) menu.keyName();
    EXPECT_EQ(menu.guesses(), 1);
    f.put(3, 1, 70);
    menu.keyName();
    EXPECT_EQ(menu.guesses(), 2);
    // The two lookups at root 5 add one guess between them: the count goes from 2 to 3, and
    // writing the same value again costs nothing.
    f.state->project.keyRoot = 5;
    menu.keyName();
    f.state->project.keyRoot = 5;
    menu.keyName();
    EXPECT_EQ(menu.guesses(), 3);
}

TEST(FileMenu, ItemsAndTheExamplesOneToFiveThenZero) {
    const std::vector<MenuEntry> items = fileMenuItems();
    ASSERT_EQ(items.size(), 6u);
    const std::pair<int, const char*> fixed[] = {
        {6, "New project"}, {7, "Open…"}, {8, "Save"}, {9, "Export Audio…"}, {18, "Restart audio"}};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(items[i].tag, fixed[i].first);
        EXPECT_EQ(items[i].title, fixed[i].second);
    }
    const MenuEntry& examples = items[5];
    EXPECT_EQ(examples.title, "Examples");
    ASSERT_EQ(int(examples.submenu.size()), exampleCount());
    // The tags are 1200 plus the example's number, with number 0 listed last.
    const int tags[] = {1201, 1202, 1203, 1204, 1205, 1200};
    for (std::size_t i = 0; i < examples.submenu.size(); ++i) EXPECT_EQ(examples.submenu[i].tag, tags[i]);
    // Example 1 is the first entry, tag 1201, so its name and style must open that title, and the
    // tempo closes it.
    const ExampleInfo* first = exampleInfo(1);
    EXPECT_TRUE(examples.submenu[0].title.starts_with(std::string(first->name) + " · " + first->style + " · "));
    EXPECT_TRUE(examples.submenu[0].title.ends_with(" BPM"));
}

}  // namespace key_menu_test
}  // namespace kelvo::app
