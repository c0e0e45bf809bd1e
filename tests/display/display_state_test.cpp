// The screen State's defaults, the renderer's construction and the grey expansion.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "display/core/display.h"

namespace kelvo::display {
namespace display_state_test {

// Covers what can be asked without rendering: the State's defaults, the rules that pick the shown
// track and its picture, a new Display's contents, grey expansion and knob colours. The track
// helpers take a State or a Track and are tried with indices on both sides of the valid range.
// Expansion is checked in its static form on small hand-made bytes, and in its member form on a
// Display that has drawn nothing, whose pixels are therefore all zero. Destination buffers start
// with a marker value so that unwritten bytes can be recognised.
TEST(DisplayState, DefaultsMatchAStateMadeWithoutArguments) {
    const State s;
    EXPECT_EQ(s.page, 0);
    EXPECT_EQ(s.pattern, -1);
    EXPECT_EQ(s.focusedKnob, -1);
    EXPECT_EQ(s.colourMask, 15);
    EXPECT_EQ(s.highlightMask, 0);
    EXPECT_FALSE(s.lockMode || s.pictureOnly || s.noText);
    EXPECT_EQ(s.project, nullptr);
    EXPECT_EQ(s.overrideTrack, nullptr);
    EXPECT_EQ(s.telemetry, nullptr);
    EXPECT_EQ(s.compose, nullptr);
    EXPECT_EQ(s.arrange, nullptr);
    EXPECT_EQ(s.fx, nullptr);
    EXPECT_EQ(s.motion, nullptr);
    EXPECT_EQ(s.sampleView, nullptr);
    EXPECT_EQ(s.recordView, nullptr);
}

TEST(DisplayState, ShownTrackFollowsOverrideThenClampedProjectTrackThenDefault) {
    auto p = std::make_unique<Project>();
    p->tracks[0].level = 0.1f;
    p->tracks[15].level = 0.2f;
    State s;
    // Without a project the answer comes from a default Track, so callers get a usable track even
    // from an empty State.
    EXPECT_FLOAT_EQ(shownTrack(s).level, Track{}.level);
    s.project = p.get();
    s.track = -3;
    EXPECT_FLOAT_EQ(shownTrack(s).level, 0.1f);
    // Index 20 is held at the last track, 15, just as -3 was held at 0. The override set below
    // wins although the project and index are still there.
    s.track = 20;
    EXPECT_FLOAT_EQ(shownTrack(s).level, 0.2f);
    Track other;
    other.level = 0.3f;
    s.overrideTrack = &other;
    EXPECT_FLOAT_EQ(shownTrack(s).level, 0.3f);
}

TEST(DisplayState, OnlyATrackInsideTheRangeCountsAsDrums) {
    auto p = std::make_unique<Project>();
    p->tracks[15].kind = static_cast<std::uint8_t>(TrackKind::DRUMS);
    State s;
    s.project = p.get();
    s.track = 15;
    EXPECT_TRUE(shownIsDrums(s));
    // shownTrack would hold 20 at track 15, which is a drum track here, but this question is not
    // clamped and answers false. The two helpers therefore disagree for an index out of range.
    s.track = 20;
    EXPECT_FALSE(shownIsDrums(s));
}

TEST(DisplayState, PictureKindComesFromTheSceneThenTheEngine) {
    Track t;
    t.engine = 4;
    EXPECT_EQ(pictureKind(t), 4);
    // Scenes 8 and 16 give 1 and 9, seven less than their number, while scene 3 gives 0. Scene 18
    // selects no picture of its own, so the result falls back to engine 4, as it did before a
    // scene was set.
    t.scene = 8;
    EXPECT_EQ(pictureKind(t), 1);
    t.scene = 16;
    EXPECT_EQ(pictureKind(t), 9);
    t.scene = 3;
    EXPECT_EQ(pictureKind(t), 0);
    t.scene = 18;
    EXPECT_EQ(pictureKind(t), 4);
}

TEST(DisplayConstruction, ComposerFramesStartEmptyAndNothingIsDrawn) {
    auto d = std::make_unique<Display>();
    EXPECT_EQ(d->composerFrom().count, 0);
    // The same 16 steps and -1 bounds that buildFrame leaves for an empty scope, so a new Display
    // needs no special case. A progress of 1 means that no morph is under way.
    EXPECT_EQ(d->composerTo().steps, 16);
    EXPECT_EQ(d->composerTo().low, -1);
    EXPECT_EQ(d->composerTo().high, -1);
    EXPECT_FLOAT_EQ(d->composerProgress(), 1.0f);
    EXPECT_FALSE(d->composerActive());
    EXPECT_EQ(d->dirtyCount(), 0);
    for (int i = 0; i < kScreenBytes; ++i) ASSERT_EQ(d->pixels()[i], 0);
}

TEST(GreyExpansion, EachNibbleBecomesItsLevelTimesSeventeenHighNibbleFirst) {
    // The factor 17 is 255 / 15, which maps level 15 exactly to full white. The byte 0x3F holds
    // levels 3 and 15, giving 51 and 255.
    const std::uint8_t src[2] = {0x3F, 0xA0};
    std::uint8_t dst[4] = {};
    Display::expandGray8(src, 4, 1, dst, 4);
    EXPECT_EQ(dst[0], 51);
    EXPECT_EQ(dst[1], 255);
    EXPECT_EQ(dst[2], 170);
    EXPECT_EQ(dst[3], 0);
}

TEST(GreyExpansion, EveryLevelExpandsExactly) {
    std::uint8_t src[8];
    // Byte i holds the levels 2i and 2i + 1, for example 0x67 for i = 3, so eight bytes run
    // through all sixteen levels in order.
    for (int i = 0; i < 8; ++i) src[i] = static_cast<std::uint8_t>((2 * i) << 4 | (2 * i + 1));
    std::uint8_t dst[16];
    Display::expandGray8(src, 16, 1, dst, 16);
    for (int v = 0; v < 16; ++v) EXPECT_EQ(dst[v], v * 17);
}

TEST(GreyExpansion, StaticFormRefusesBadArgumentsAndKeepsBytesPastTheWidth) {
    const std::uint8_t src[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    std::vector<std::uint8_t> dst(16, 7);
    Display::expandGray8(src, 4, 2, dst.data(), 3);  // stride below the width
    Display::expandGray8(src, 0, 2, dst.data(), 8);
    Display::expandGray8(src, 4, 0, dst.data(), 8);
    Display::expandGray8(nullptr, 4, 2, dst.data(), 8);
    Display::expandGray8(src, 4, 2, nullptr, 8);
    for (auto b : dst) EXPECT_EQ(b, 7);
    // The valid call comes last, so the buffer still holds its 7s and columns 4 to 7 show that the
    // rest of each row is skipped, not cleared.
    Display::expandGray8(src, 4, 2, dst.data(), 8);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(dst[y * 8 + x], x < 4 ? 255 : 7) << x << "," << y;
}

TEST(GreyExpansion, MemberFormNeedsAStrideOf480AndLeavesTheRestOfEachRow) {
    auto d = std::make_unique<Display>();
    std::vector<std::uint8_t> dst(512 * 240, 9);
    d->expandGray8(dst.data(), 479);
    for (auto b : dst) ASSERT_EQ(b, 9);
    // A null destination must be a quiet no-op; the call after it then fills the buffer as usual.
    d->expandGray8(nullptr, 512);
    d->expandGray8(dst.data(), 512);
    // The first 480 bytes of a row become 0 because nothing has been rendered, and the 32 beyond
    // them keep their 9.
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 512; ++x) ASSERT_EQ(dst[y * 512 + x], x < 480 ? 0 : 9);
}

TEST(EngineInk, KnobColoursFollowTheTrackKind) {
    auto p = std::make_unique<Project>();
    p->tracks[1].kind = static_cast<std::uint8_t>(TrackKind::DRUMS);
    // Track 0 keeps its default kind and track 1 is set to drums, so the same two ids give
    // opposite answers on them. Indices outside the project, 16 and -1, give 0 and are not clamped
    // to a real track.
    EXPECT_EQ(Display::engineInk(*p, 0, 102), 2);
    EXPECT_EQ(Display::engineInk(*p, 0, 301), 0);
    EXPECT_EQ(Display::engineInk(*p, 1, 301), 2);
    EXPECT_EQ(Display::engineInk(*p, 1, 102), 0);
    EXPECT_EQ(Display::engineInk(*p, 16, 102), 0);
    EXPECT_EQ(Display::engineInk(*p, -1, 102), 0);
    // The kind of track 0 is unchanged, so the colour that id 102 had above is lost through the
    // engine alone.
    p->tracks[0].engine = 11;
    EXPECT_EQ(Display::engineInk(*p, 0, 102), 0);
}

}  // namespace display_state_test
}  // namespace kelvo::display
