// Note editor: the Feel attributes packed into a Note's nudge and flags.
#include <gtest/gtest.h>

#include "edit/editor.h"
#include "edit/editor_support.h"

namespace kelvo::edit::test {
namespace editor_feel_test {

using Feel = Editor::Feel;

// Checks how the note editor reads and writes the small performance attributes of a Note. feel()
// decodes one attribute from the nudge or the flag bits, and setFeel() applies a value to the
// selected Notes, either as it is or added to what they have. The tests select Notes in a Song
// fixture, call setFeel() and compare the stored bits, including neighbours that must not change.
TEST(EditorFeel, ReadsPackedFields) {
    Note n{};
    EXPECT_EQ(Editor::feel(n, Feel::Nudge), 0);
    // Empty flags are a plain Note: stored Chance 0 reads as the full 16, and ratchet is stored
    // one lower than it reads.
    EXPECT_EQ(Editor::feel(n, Feel::Chance), 16);
    EXPECT_EQ(Editor::feel(n, Feel::Ratchet), 1);
    EXPECT_EQ(Editor::feel(n, Feel::Slide), 0);
    EXPECT_EQ(Editor::feel(n, Feel::Accent), 0);
    n.nudge = -64;
    n.flags = 0x5F;  // Chance 5, ratchet 4, Slide, Accent
    EXPECT_EQ(Editor::feel(n, Feel::Nudge), -64);
    EXPECT_EQ(Editor::feel(n, Feel::Chance), 5);
    EXPECT_EQ(Editor::feel(n, Feel::Ratchet), 4);
    EXPECT_EQ(Editor::feel(n, Feel::Slide), 1);
    EXPECT_EQ(Editor::feel(n, Feel::Accent), 1);
}

TEST(EditorFeel, WritesLeaveOtherBits) {
    Song song;
    int id = song.put(1, 0, 60);
    song.select({id});
    Note start = song.at(1, 0);
    start.flags = 0x03;  // Slide and Accent
    // Written straight into the Pattern, so the flags are exactly 0x03 before the editor touches
    // them.
    ASSERT_TRUE(setNote(song.p(), kMelodic, song.pattern[kMelodic], 1, 0, start));
    struct Case {
        Feel feel;
        int value;
        int flags;
    } cases[] = {
        {Feel::Chance, 15, 0xF3}, {Feel::Chance, 16, 0x03}, {Feel::Ratchet, 4, 0x0F},
        {Feel::Ratchet, 1, 0x03}, {Feel::Accent, 0, 0x01},  {Feel::Slide, 0, 0x00},
    };
    // The rows build on each other: 03, F3, 03, 0F, 03, 01, 00. Chance 16 clears the upper four
    // bits and ratchet 4 sets bits 2 and 3.
    for (const Case& c : cases) {
        Result r = song.e().setFeel(song.p(), c.feel, c.value, false, false);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(song.at(1, 0).flags, c.flags) << static_cast<int>(c.feel) << " " << c.value;
    }
    expectUnchanged(song, "", [&] { return song.e().setFeel(song.p(), Feel::Slide, 0, false, false); });
    Editor::FeelRange range = song.e().feelRange(song.p(), Feel::Chance);
    EXPECT_EQ(range.low, 16);
    EXPECT_EQ(range.high, 16);
    EXPECT_EQ(range.count, 1);
}

TEST(EditorFeel, Refusals) {
    Song song;
    song.select({song.put(1, 0, 60)});
    struct Case {
        Feel feel;
        int value;
    } cases[] = {{Feel::Chance, 0},  {Feel::Chance, 17}, {Feel::Nudge, 64},        {Feel::Nudge, -65},
                 {Feel::Ratchet, 5}, {Feel::Slide, 2},   {static_cast<Feel>(9), 0}};
    // Values are checked as given and refused, not clamped; Nudge accepts -64 to 63.
    for (const Case& c : cases)
        expectRefused(song, "Value outside supported range",
                      [&] { return song.e().setFeel(song.p(), c.feel, c.value, false, false); });
    ASSERT_TRUE(song.e().setFeel(song.p(), Feel::Accent, 1, false, false).changed);
    // Adding to an Accent that is already 1 has no room left. That is reported as unchanged, not
    // as a refusal.
    expectUnchanged(song, "Selection reached its limit",
                    [&] { return song.e().setFeel(song.p(), Feel::Accent, 1, true, false); });
    song.select({});
    expectUnchanged(song, "Nothing selected",
                    [&] { return song.e().setFeel(song.p(), Feel::Accent, 1, false, false); });
    EXPECT_EQ(song.e().feelRange(song.p(), Feel::Accent).count, 0);
    // The selection is still empty here, so the message also shows that the context is checked
    // before the selection.
    song.e().state.pattern = 9;
    expectRefused(song, "Invalid editor context",
                  [&] { return song.e().setFeel(song.p(), Feel::Accent, 1, false, false); });

    song.edit(kDrums);
    song.select({song.put(1, 1, 1)});
    expectRefused(song, "Drum hits do not slide",
                  [&] { return song.e().setFeel(song.p(), Feel::Slide, 1, false, false); });
    expectApplied(song.e().setFeel(song.p(), Feel::Accent, 1, false, false));
    EXPECT_EQ(song.at(1, 1).flags, 0x02);
}

TEST(EditorFeel, NudgeTogetherOrEach) {
    Song together;
    together.select({together.put(1, 0, 60, 256, 100, 50), together.put(3, 0, 62, 256, 100, -20)});
    // The group moves by one common amount. The first Note has room for 63 - 50 = 13, so both move
    // by 13 and keep their distance: -20 becomes -7.
    expectApplied(together.e().setFeel(together.p(), Feel::Nudge, 20, true, false));
    EXPECT_EQ(together.at(1, 0).nudge, 63);
    EXPECT_EQ(together.at(3, 0).nudge, -7);

    Song each;
    each.select({each.put(1, 0, 60, 256, 100, 50), each.put(3, 0, 62, 256, 100, -20)});
    // With the last argument set, each Note is limited alone: 50 stops at 63, but -20 gets the
    // full 20.
    expectApplied(each.e().setFeel(each.p(), Feel::Nudge, 20, true, true));
    EXPECT_EQ(each.at(1, 0).nudge, 63);
    EXPECT_EQ(each.at(3, 0).nudge, 0);
    each.valid();
}

TEST(EditorFeel, NudgingLaterTrimsAgainstTheNextNote) {
    Song song;
    song.select({song.put(0, 0, 60, 256)});
    song.put(1, 0, 60, 256);
    // A nudge unit is two length units, so 32 starts the Note 64 later. The next Note of the same
    // pitch begins at 256, which leaves 256 - 64 = 192.
    expectApplied(song.e().setFeel(song.p(), Feel::Nudge, 32, false, false));
    EXPECT_EQ(song.at(0, 0).nudge, 32);
    EXPECT_EQ(song.at(0, 0).length, 192);
}

}  // namespace editor_feel_test
}  // namespace kelvo::edit::test
