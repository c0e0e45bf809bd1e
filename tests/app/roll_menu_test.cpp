/*
 * Opens the roll's context menu at a point, reads the items it lists, then chooses one and checks
 * what became of the notes, the view or the owner's record. Opening the menu can already change
 * the selection, and the returned menu carries the Step and pitch under the pointer, so a later
 * choice acts on that place. Some choices change the editing state directly, while others reach
 * the owner as numbered actions. Each test builds its own Roll, so no selection or clipboard
 * carries over unless a test copies it.
 */
#include "app/roll_menu.h"

#include <gtest/gtest.h>

#include "edit/board_edges.h"
#include "support/roll_owner.h"

namespace roll_menu_test {

using namespace kelvo;
using namespace kelvo::rolltest;

// A roll with its owner, laid out at 800 × 400 before a test asks for a point on it. Track 1 is
// melodic and track 0 holds drums.
struct Roll {
    explicit Roll(int track = 1) : owner(track) { roll.setBounds(800, 400); }
    TestRollOwner owner;
    // Must come after owner, since it is constructed from it.
    app::RollGestures roll{owner};
};

// Separators carry an empty title and are listed as "-", so one comparison covers both the items
// and their grouping.
std::vector<std::string> titles(const app::RollMenu& menu) {
    std::vector<std::string> out;
    for (const app::RollMenuItem& item : menu.items) out.push_back(item.title.empty() ? "-" : item.title);
    return out;
}

// Gives the first item with this title, or null. The pointer leads into menu.items, so it is valid
// only while that menu lives; with a temporary menu, use it within the same expression.
const app::RollMenuItem* find(const app::RollMenu& menu, const std::string& title) {
    for (const app::RollMenuItem& item : menu.items)
        if (item.title == title) return &item;
    return nullptr;
}

TEST(RollMenu, NoteMenuSelectsAnUnselectedNoteAndKeepsASelection) {
    Roll t;
    t.owner.addNote(2, 60);
    t.owner.addNote(6, 64);
    app::ControllerState& s = t.owner.state();
    const app::RollMenu menu = app::rollMenuAt(t.roll, noteCenter(t.roll, 2, 0));
    // Notes are numbered eight to a Step: Step 2, note 0 is 2 × 8 + 0 = 16, and Step 6, note 0 is
    // 48.
    EXPECT_TRUE(s.editor.state.selected.test(16));
    EXPECT_FALSE(s.editor.state.selected.test(48));
    EXPECT_EQ(titles(menu), (std::vector<std::string>{"Copy", "Cut", "Paste", "Delete", "-", "Reset locks", "Deselect",
                                                      "-", "Show whole pattern", "-", "Fold", "Fit rows to notes",
                                                      "12 rows", "17 rows", "24 rows", "36 rows", "48 rows"}));
    EXPECT_EQ(find(menu, "Copy")->key, "Ctrl+C");
    EXPECT_EQ(find(menu, "Delete")->key, "Backspace");
    EXPECT_FALSE(find(menu, "Paste")->enabled);
    EXPECT_FALSE(find(menu, "Reset locks")->enabled);
    EXPECT_TRUE(find(menu, "17 rows")->checked);
    EXPECT_TRUE(find(menu, "Show whole pattern")->checked);

    s.editor.selectAll(s.project);
    // Called for its effect on the selection alone: the clicked note is already selected, so the
    // other one must stay selected too.
    app::rollMenuAt(t.roll, noteCenter(t.roll, 2, 0));
    EXPECT_TRUE(s.editor.state.selected.test(48));
}

TEST(RollMenu, EmptyCellOffersAddNoteWhichAddsThere) {
    Roll t;
    const app::RollMenu menu = app::rollMenuAt(t.roll, gridPoint(t.roll, 5, 62));
    ASSERT_EQ(menu.items.front().title, "Add Note");
    EXPECT_EQ(menu.menuStep, 5);
    EXPECT_EQ(menu.menuPitch, 62);
    const std::size_t undo = t.owner.state().undoStack.size();
    app::chooseRollItem(t.roll, menu, menu.items.front());
    EXPECT_EQ(t.owner.noteAt(5, 0).pitch, 62);
    // Adding from the menu is one undo entry, and the gesture behind it must be closed again.
    EXPECT_EQ(t.owner.state().undoStack.size(), undo + 1);
    EXPECT_FALSE(t.owner.state().gesture);
}

TEST(RollMenu, WidthItemsFollowTheRollLength) {
    Roll t;
    app::ControllerState& s = t.owner.state();
    workspace::ClipKey key = s.openClip;
    ASSERT_TRUE(board::setEnd(s.project, key, 64, false, false).ok);
    t.owner.editing().viewSteps = 48;
    const app::RollMenu menu = app::rollMenuAt(t.roll, {t.roll.left + 10, 14});
    std::vector<std::string> widths;
    // Filtered by command and not by title, which shows that "Show whole pattern" is a width
    // choice too.
    for (const app::RollMenuItem& item : menu.items)
        if (item.command == app::RollCommand::Width) widths.push_back(item.title + (item.checked ? " *" : ""));
    // With 64 Steps the list offers 16, 32 and 48; the full 64 appears only as the whole pattern.
    EXPECT_EQ(widths,
              (std::vector<std::string>{"Show whole pattern", "Show 16 steps", "Show 32 steps", "Show 48 steps *"}));
    app::chooseRollItem(t.roll, menu, *find(menu, "Show 16 steps"));
    EXPECT_EQ(t.owner.editing().viewSteps, 16);
}

TEST(RollMenu, DrumsHaveNoFoldOrRowItems) {
    Roll t(0);
    const app::RollMenu menu = app::rollMenuAt(t.roll, gridPoint(t.roll, 1, 3));
    EXPECT_EQ(find(menu, "Fold"), nullptr);
    EXPECT_EQ(find(menu, "24 rows"), nullptr);
    EXPECT_EQ(menu.items.back().title, "Show whole pattern");
}

TEST(RollMenu, RowsItemKeepsTheMiddlePitchAndUnfolds) {
    Roll t;
    app::NoteEditing& e = t.owner.editing();
    // Twelve rows from 54 put the middle at 54 + 6 = 60.
    e.pitchLow = 54, e.pitchCount = 12, e.folded = true;
    const app::RollMenu menu = app::rollMenuAt(t.roll, gridPoint(t.roll, 1, 60));
    app::chooseRollItem(t.roll, menu, *find(menu, "24 rows"));
    EXPECT_FALSE(e.folded);
    EXPECT_EQ(e.pitchCount, 24);
    EXPECT_EQ(e.pitchLow, 48);  // 54 + 6 - 12: pitch 60 stays in the middle
    app::chooseRollItem(t.roll, menu, *find(menu, "Fold"));
    app::chooseRollItem(t.roll, menu, *find(menu, "Fit rows to notes"));
    // The list is compared whole, so it also shows that "24 rows" sent the owner no action.
    EXPECT_EQ(t.owner.actions, (std::vector<int>{908, 909}));
}

TEST(RollMenu, PasteNeedsAClipboardOfTheTracksKind) {
    Roll drums(0);
    drums.owner.addNote(1, 2);
    app::ControllerState& d = drums.owner.state();
    d.editor.selectAll(d.project);
    ASSERT_TRUE(d.editor.copy(d.project).ok);

    Roll melodic;
    // The melodic owner gets a filled clipboard, so Paste is off because of the kind of its notes
    // and not because it is empty.
    melodic.owner.state().editor.clipboard = d.editor.clipboard;
    EXPECT_FALSE(find(app::rollMenuAt(melodic.roll, gridPoint(melodic.roll, 3, 60)), "Paste")->enabled);
    d.editor.clearSelection();
    EXPECT_TRUE(find(app::rollMenuAt(drums.roll, gridPoint(drums.roll, 3, 5)), "Paste")->enabled);
}

TEST(RollMenu, CutCopiesBeforeItDeletes) {
    Roll t;
    t.owner.addNote(2, 60);
    const app::RollMenu menu = app::rollMenuAt(t.roll, noteCenter(t.roll, 2, 0));
    app::chooseRollItem(t.roll, menu, *find(menu, "Cut"));
    // 13 copies and 15 deletes. In the other order the notes would be gone before they could be
    // copied.
    EXPECT_EQ(t.owner.actions, (std::vector<int>{13, 15}));
}

TEST(RollMenu, EscapeKeyCancelsTheGesture) {
    Roll t;
    t.owner.addNote(4, 60);
    const app::Point from = noteCenter(t.roll, 4, 0);
    t.roll.press(at(from));
    // No release follows, so the drag is still open when Escape arrives, and the note must be
    // found at Step 4 again.
    t.roll.drag(at(offset(from, 2 * t.roll.cellWidth, 0)));
    app::RollKey escape;
    escape.code = app::kKeyEscape;
    EXPECT_TRUE(app::rollKeyDown(t.roll, escape));
    EXPECT_EQ(t.owner.noteAt(4, 0).velocity, 100);
    EXPECT_EQ(t.roll.gestureKind, 0);
}

}  // namespace roll_menu_test
