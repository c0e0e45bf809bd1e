// The Song board's content key, playhead line and hint rectangle, without a QApplication.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>

#include "app/board_content_key.h"
#include "app/controller_state.h"
#include "edit/board.h"
#include "edit/markers.h"
#include "edit/workspace.h"
#include "model/arena.h"

namespace kelvo::app {
namespace board_content_key_test {

// Checks the 64-bit key that tells one picture of the Song board from another, and two pieces of
// geometry worked out from the same state. The first tests pin the mixing functions; the following
// ones change one input at a time and ask whether boardContentKey moves with it. What is drawn
// must change the key, or an old picture could be taken for current, while what is not drawn must
// leave it alone. Board is the common setup: its geometry reads state, fields and follow by
// reference, so a change shows in the next key.
struct Board {
    std::unique_ptr<ControllerState> state = std::make_unique<ControllerState>();
    ArrangeFields fields;
    bool follow = true;
    // Declared after state, fields and follow because it is constructed from them.
    BoardGeometry board{*state, fields, follow};

    Board() {
        // The expected rectangles below rest on this size: with a height of 312 the playhead line
        // ends at 300.
        board.width = 416;
        board.height = 312;
    }
    Project& project() { return state->project; }
    std::uint64_t key(bool focused = false) const { return boardContentKey(board, focused); }
    workspace::ClipKey clip(int track, std::uint32_t start, std::uint32_t length) {
        workspace::ClipKey key;
        EXPECT_TRUE(board::createClip(project(), track, start, length, &key).ok);
        return key;
    }
};

TEST(BoardContentKey, WidthTaggedValuesAndRangesMix) {
    // The first step of the mix: (k xor v) × K, then t xor (t >> 31).
    const std::uint64_t t = (1ull ^ 2ull) * 0xbf58476d1ce4e5b9ull;
    EXPECT_EQ(mixKey(1, 2), t ^ (t >> 31));
    // The top byte holds the width in bytes, 1 here and 4 for the 32-bit form. Without it a 7
    // stored in 8 bits and a 7 stored in 16 would mix alike.
    EXPECT_EQ(mixKey8(5, 7), mixKey(5, 7 | (1ull << 56)));
    EXPECT_EQ(mixKey32(5, 7), mixKey(5, 7 | (4ull << 56)));
    EXPECT_NE(mixKey8(5, 7), mixKey16(5, 7));
    // Eight bytes fold as one little-endian word; a 3-byte tail carries its length.
    const unsigned char word[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(mixContentKey(9, word, 8), mixKey(9, 0x0807060504030201ull));
    EXPECT_EQ(mixContentKey(9, word, 3), mixKey(9, 0x030201ull ^ (3ull << 56)));
    // An empty range hands the key back unmixed.
    EXPECT_EQ(mixContentKey(9, word, 0), 9u);
}

TEST(BoardContentKey, A64ByteRangeAndA63ByteRangeDiffer) {
    std::array<unsigned char, 64> bytes{};
    // The 64 values all differ, so mixing words in the wrong place would not go unnoticed.
    for (int i = 0; i < 64; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 1);
    const std::uint64_t lanes = mixContentKey(0x9e3779b97f4a7c15ull, bytes.data(), 64);
    // One byte short of the lane path: seven whole words and a tail of 7 bytes.
    const std::uint64_t words = mixContentKey(0x9e3779b97f4a7c15ull, bytes.data(), 63);
    EXPECT_NE(lanes, words);
    // The lane path is not the word path over the same 64 bytes.
    std::uint64_t byWords = 0x9e3779b97f4a7c15ull;
    // Eight calls of 8 bytes give what a plain word-by-word pass over the range would give.
    for (int i = 0; i < 8; ++i) byWords = mixContentKey(byWords, bytes.data() + 8 * i, 8);
    EXPECT_NE(lanes, byWords);
    // And the last byte counts.
    bytes[63] ^= 1;
    EXPECT_NE(mixContentKey(0x9e3779b97f4a7c15ull, bytes.data(), 64), lanes);
}

TEST(BoardContentKey, StaysForNothingAndChangesForWhatTheBoardDraws) {
    Board b;
    const workspace::ClipKey key = b.clip(0, 0, 16);
    ASSERT_TRUE(board::addMarkerAt(b.project(), 8, "VERSE", nullptr).ok);
    const Clip& c = b.project().clips[workspace::clipIndex(b.project(), key)];
    Note note;
    note.velocity = 90;
    ASSERT_TRUE(setNote(b.project(), 0, c.pattern, 2, 0, note));
    // The reference for the cases below, which rebuild the same board and then change one thing.
    const std::uint64_t before = b.key();
    EXPECT_EQ(b.key(), before);

    struct Change {
        const char* what;
        // A plain function pointer is enough, as the lambdas below capture nothing.
        void (*apply)(Board&);
    };
    const Change changes[] = {
        {"velocity", [](Board& x) { x.project().notes[0].note.velocity = 91; }},
        {"marker name", [](Board& x) { x.project().markers[0].name[0] = 'W'; }},
        {"hover part", [](Board& x) { x.board.hover.part = kPartRight; }},
        {"playing", [](Board& x) { x.state->telemetry.playing = true; }},
        {"scroll", [](Board& x) { x.fields.boardScroll = 1; }},
        {"selection",
         [](Board& x) {
             x.state->boardSelection.clips.push_back({0, 0});
         }},
        {"time",
         [](Board& x) {
             x.fields.timeSelection = {0, 4};
         }},
        {"bus lane", [](Board& x) { x.project().lanes[130].enabled = true; }},
        {"track kind", [](Board& x) { x.project().tracks[15].kind = static_cast<std::uint8_t>(TrackKind::DRUMS); }},
        {"size", [](Board& x) { x.board.width += 1; }},
        {"open bus row", [](Board& x) { x.state->bus = 1; }},
    };
    // Each change gets a fresh board, so one that failed to move the key cannot hide behind an
    // earlier one.
    for (const Change& change : changes) {
        Board other;
        other.clip(0, 0, 16);
        ASSERT_TRUE(board::addMarkerAt(other.project(), 8, "VERSE", nullptr).ok);
        ASSERT_TRUE(setNote(other.project(), 0, c.pattern, 2, 0, note));
        // Two boards built by the same calls must agree before the change. This also shows that
        // the key does not depend on where the objects lie in memory.
        ASSERT_EQ(other.key(), before);
        change.apply(other);
        EXPECT_NE(other.key(), before) << change.what;
    }
    // Focus is an argument of the key and not part of the state, so it is checked outside the
    // table.
    EXPECT_NE(b.key(true), before) << "focus";
}

TEST(BoardContentKey, WhatTheBoardDoesNotDrawLeavesTheKey) {
    Board b;
    b.clip(0, 0, 16);
    // Set before the first key is taken, because starting to play changes the key by itself; here
    // only the step may move.
    b.state->telemetry.playing = true;
    b.state->telemetry.step = 3;
    const std::uint64_t before = b.key();
    // The playhead is its own layer; the name, tempo and the Tracks' own Lanes are not drawn.
    b.state->telemetry.step = 9;
    b.state->telemetry.stepPhase = 0.5;
    b.project().bpm = 90;
    b.project().name[0] = 'X';
    // A Track's own Lane; the test above uses lanes[130], a bus Lane, which does change the key.
    b.project().lanes[3].enabled = true;
    EXPECT_EQ(b.key(), before);
}

TEST(BoardContentKey, AddingAndRemovingAClipRestoresTheKey) {
    Board b;
    b.clip(0, 0, 16);
    const std::uint64_t before = b.key();
    // A copy that shares the first Clip's pattern and differs only in its start.
    Clip again = b.project().clips[0];
    again.start = 32;
    ASSERT_TRUE(addClip(b.project(), again));
    EXPECT_NE(b.key(), before);
    // Looked up by track and start, so the test does not assume where in the arena the new Clip
    // was put.
    const int index = workspace::clipIndex(b.project(), {0, 32});
    removeClips(b.project(), &index, 1);
    // Only the used part of the arena is mixed, whatever its free tail still holds.
    EXPECT_EQ(b.key(), before);
}

TEST(BoardContentKey, APendingJumpFollowsTheEndOfThePlayheadsSection) {
    Board b;
    b.clip(0, 0, 64);
    ASSERT_TRUE(board::addMarkerAt(b.project(), 16, "A", nullptr).ok);
    ASSERT_TRUE(board::addMarkerAt(b.project(), 32, "B", nullptr).ok);
    b.state->telemetry.playing = true;
    b.state->telemetry.step = 2;
    const std::uint64_t first = b.key();
    b.state->telemetry.step = 20;  // into the next Section: no pending jump, same picture
    EXPECT_EQ(b.key(), first);
    // From here the Section counts: at step 2 it ends at 16, at step 20 it ends at 32.
    b.state->telemetry.pendingMarker = 1;
    b.state->telemetry.step = 2;
    const std::uint64_t pending = b.key();
    b.state->telemetry.step = 5;  // the same Section
    EXPECT_EQ(b.key(), pending);
    // The pending Marker is the same, but the playhead's Section now ends at 32 instead of 16, so
    // the key must move.
    b.state->telemetry.step = 20;
    EXPECT_NE(b.key(), pending);
}

TEST(BoardContentKey, ThePlayheadLineRunsFromTheRulerDown) {
    Board b;
    // Neither playing nor paused: there is no line, and its x is given as -1.
    EXPECT_TRUE(playheadLine(b.board).empty());
    EXPECT_EQ(qaPlayheadX(b.board), -1);
    // Being paused is enough to show the line; playing stays off in this test.
    b.state->telemetry.paused = true;
    b.state->telemetry.step = 2;
    b.state->telemetry.stepPhase = 0.25;
    const shell::Rect line = playheadLine(b.board);
    // Step 2 and phase 0.25 make 2.25 steps, which falls at x = 27. The line starts under the
    // ruler at 18 and is 282 high.
    EXPECT_EQ(line, (shell::Rect{27, 18, 1.5, 300 - 18}));
    EXPECT_DOUBLE_EQ(qaPlayheadX(b.board), 27);
    b.state->telemetry.step = 200;  // beyond the content
    EXPECT_TRUE(playheadLine(b.board).empty());
}

TEST(BoardContentKey, TheHintRectFallsThroughATimeOutOfView) {
    Board b;
    b.clip(0, 0, 512);
    b.fields.boardZoom = 10;
    // At zoom 10 a step is 10 wide, so 4 to 8 gives x = 40 and a width of 40.
    b.fields.timeSelection = {4, 8};
    EXPECT_EQ(boardHintRect(b.board), (shell::Rect{40, 18, 40, 300 - 18}));
    b.fields.boardScroll = 1000;  // the time lies left of the view
    // Filled by hand, as no painting happens here; the hint takes the Marker's rectangle from this
    // list.
    b.board.drawn.markers = {{0, {5, 2, 30, 15}}};
    b.fields.markerPick = 0;
    EXPECT_EQ(boardHintRect(b.board), (shell::Rect{5, 2, 30, 15}));
    // With the pick gone the next choice is the rectangle drawn around the selected Clips.
    b.fields.markerPick = -1;
    b.state->boardSelection.clips = {{0, 0}};
    b.board.drawn.selection = {1, 43, 50, 40};
    EXPECT_EQ(boardHintRect(b.board), (shell::Rect{1, 43, 50, 40}));
    // Without selected Clips the open Clip is used, and its rectangle is worked out by clipRect,
    // not read from drawn.
    b.state->boardSelection.clips.clear();
    b.state->openClip = {0, 0};
    EXPECT_EQ(boardHintRect(b.board), b.board.clipRect(b.project().clips[0]));
    // With no time, Marker, selection or open Clip to point at, a fixed 1 by 1 spot is left as the
    // answer.
    Board empty;
    EXPECT_EQ(boardHintRect(empty.board), (shell::Rect{200, 43, 1, 1}));
}

}  // namespace board_content_key_test
}  // namespace kelvo::app
