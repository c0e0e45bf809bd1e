// The grey page drawer: header, knob cells, locks, the FX picture page and the flags.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "display/core/display.h"
#include "display/display_fixtures.h"
#include "display/pages/compose_page.h"
#include "display/pages/page_drawer.h"
#include "display/pictures/sample_view.h"
#include "model/registry.h"
#include "model/targets.h"

namespace kelvo::display {
namespace page_drawer_test {

using test::levelAt;
using test::litIn;
using test::newSong;

// Owns the Display whose pixels draw hands out, so the returned pointer may only be used while the
// Screen lives.
struct Screen {
    std::unique_ptr<Display> display = std::make_unique<Display>();
    const std::uint8_t* draw(const State& s) {
        display->render(s);
        return display->pixels();
    }
};

// Each call renders on a new Display, so nothing left over from an earlier frame can enter a
// comparison. The bytes are copied out because that Display is destroyed on return.
std::vector<std::uint8_t> picture(const State& s) {
    Screen screen;
    const std::uint8_t* p = screen.draw(s);
    return std::vector<std::uint8_t>(p, p + kScreenBytes);
}

// Compares rows y0 up to but not including y1. A row takes 240 bytes for 480 pixels, two 4-bit
// grey levels to a byte, so rows 0 to 25 are the first 6000 bytes: the title band and the rule on
// row 24.
bool sameRows(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int y0, int y1) {
    return std::memcmp(a.data() + y0 * 240, b.data() + y0 * 240, (y1 - y0) * 240) == 0;
}

TEST(PageDrawer, EveryPageHasTheHeaderBandRuleAndKnobMarks) {
    auto p = newSong();
    for (int page = 0; page < 6; ++page) {
        State s;
        s.project = p.get();
        s.track = 1;
        s.page = static_cast<std::uint8_t>(page);
        const auto px = picture(s);
        EXPECT_EQ(levelAt(px.data(), 240, 2, 2), 14) << page;  // title box
        for (int x = 0; x < 480; x += 37) EXPECT_EQ(levelAt(px.data(), 240, x, 24), 3) << page;
        EXPECT_EQ(levelAt(px.data(), 240, 20, 201), 5) << page;           // knob 0's colour mark
        // Cells start at x 12 and repeat every 117 pixels, so knob 3's begins at 12 + 3 * 117 =
        // 363 and x 400 lies inside its mark.
        EXPECT_EQ(levelAt(px.data(), 240, 400, 201), 14) << page;         // knob 3's
        EXPECT_GT(litIn(px.data(), 240, 12, 208, 117, 240), 20) << page;  // name and value
    }
}

TEST(PageDrawer, TrackIndexesAreClampedInTheHeader) {
    auto p = newSong();
    p->tracks[0].kind = static_cast<std::uint8_t>(TrackKind::MELODIC);  // -3 never counts as Drums
    State s;
    s.project = p.get();
    s.track = -3;
    State first = s;
    first.track = 0;
    EXPECT_TRUE(sameRows(picture(s), picture(first), 0, 240));
    s.track = 20;
    State last = s;
    last.track = 15;
    // Only the header rows are held equal here, while track -3 above has to match track 0 over the
    // whole screen.
    EXPECT_TRUE(sameRows(picture(s), picture(last), 0, 25));
}

// Steps count from 0, so index 1023 is the step named 1024, and 2000 has to give the same header.
// The step 4 and lockMode = false pictures must differ; without them a header that ignored the
// step or the mode would pass too.
TEST(PageDrawer, LockModeNamesTheStepClampedTo1024) {
    auto p = newSong();
    State s;
    s.project = p.get();
    s.track = 1;
    s.page = kPageEnv;
    s.lockMode = true;
    s.step = 2000;
    State top = s;
    top.step = 1023;
    State other = s;
    other.step = 4;
    State track = s;
    track.lockMode = false;
    const auto a = picture(s);
    EXPECT_TRUE(sameRows(a, picture(top), 0, 25));
    EXPECT_FALSE(sameRows(a, picture(other), 0, 25));
    EXPECT_FALSE(sameRows(a, picture(track), 0, 25));
}

TEST(PageDrawer, ADecayLockLightsTheCellNameAndItsMark) {
    auto p = newSong();
    const param::Info* decay = automation::targetInfo(17);
    ASSERT_NE(decay, nullptr);
    // This is a copy of the stored step: the edits below reach the project only through setStep.
    Step step = stepAt(*p, 1, firstPattern(*p, 1), 0);
    step.notes[0].velocity = 100;
    // The lock holds its target's number plus one, so 18 addresses target 17, the decay looked up
    // above. The value 40000 is a share of 65535, about 0.61 of the normalized range.
    step.notes[0].locks[0] = {18, 0, 40000};
    setStep(*p, 1, firstPattern(*p, 1), 0, step);
    State s;
    s.project = p.get();
    s.track = 1;
    s.lockMode = true;
    EXPECT_FLOAT_EQ(stepLockValue(s, LockedValue::DECAY, -1), param::fromNormalized(*decay, 40000 / 65535.0f));
    // The step has no cutoff lock, so the fallback passed as the last argument comes back.
    EXPECT_EQ(stepLockValue(s, LockedValue::CUTOFF, -1), -1);
    // Decay sits in the fourth cell: 12 + 351 + 99 = 462. The name is counted only up to x 460, so
    // the mark's own pixels can't pass for a bright name.
    const int markX = 12 + 117 * 3 + 99;
    auto locked = picture(s);
    EXPECT_EQ(levelAt(locked.data(), 240, markX + 1, 208), 15);
    EXPECT_GE(litIn(locked.data(), 240, 363, 208, 460, 217, 15), 5);  // the bright name
    // A Lock that equals the track's own value shows neither.
    p->tracks[1].decay = param::fromNormalized(*decay, 40000 / 65535.0f);
    // The State still points at the same project, so the changed track decay shows without setting
    // the lock or the State again.
    auto plain = picture(s);
    EXPECT_EQ(levelAt(plain.data(), 240, markX + 1, 208), 0);
    EXPECT_EQ(litIn(plain.data(), 240, 363, 208, 460, 217, 15), 0);
}

TEST(PageDrawer, NoTextAndPictureOnlyLeaveOnlyThePicture) {
    auto p = newSong();
    for (int page = 0; page < 6; ++page) {
        State s;
        s.project = p.get();
        s.track = 1;
        s.page = static_cast<std::uint8_t>(page);
        s.noText = true;
        s.pictureOnly = true;
        const auto px = picture(s);
        EXPECT_EQ(litIn(px.data(), 240, 0, 0, 30, 6, 14), 0) << page;      // no title box
        // The rule alone would light all 480 pixels of row 24 at level 3. A limit of 100 still
        // lets the picture cross that row.
        EXPECT_LT(litIn(px.data(), 240, 0, 24, 480, 25, 3), 100) << page;  // no rule
        // No knob mark: the whole-screen pictures of ENV, FILTER, LFO and MIX draw their own axes there.
        if (page == kPageSound || page == kPageFx) {
            EXPECT_EQ(litIn(px.data(), 240, 20, 201, 100, 202, 5), 0) << page;
        }
    }
}

// Page 7 lies past the six real pages: its header falls back to MIX, but no picture or cell is
// drawn from row 25 down.
TEST(PageDrawer, PageSevenShowsTheMixHeaderAndNothingBelow) {
    auto p = newSong();
    State s;
    s.project = p.get();
    s.track = 1;
    s.page = 7;
    State mix = s;
    mix.page = kPageMix;
    const auto seven = picture(s);
    EXPECT_TRUE(sameRows(seven, picture(mix), 0, 25));
    EXPECT_EQ(litIn(seven.data(), 240, 0, 25, 480, 240), 0);
}

TEST(PageDrawer, AnOffSendShowsHeaderAndPictureWithoutCells) {
    auto p = newSong();
    // Type 6 is the effect named OFF. Its bus still gets a pin below, so the missing cells come
    // from the type and not from an empty pin list.
    p->sends[1].type = 6;
    p->busPins[1].pins[0] = 501;
    p->busPins[1].pinCount = 1;
    p->busPins[1].ownPins = 1;
    p->busPins[0].pins[0] = 401;
    p->busPins[0].pinCount = 1;
    p->busPins[0].ownPins = 1;
    auto fx = std::make_unique<FxSnapshot>();
    fx->typeI = p->sends[0].type;
    fx->typeII = 6;
    fx->send = 1;
    State s;
    s.project = p.get();
    s.page = kPageFx;
    s.fx = fx.get();
    auto off = picture(s);
    EXPECT_EQ(levelAt(off.data(), 240, 2, 2), 14);
    EXPECT_EQ(litIn(off.data(), 240, 12, 201, 468, 202), 0);
    // The State holds a pointer to the snapshot, so changing the send here is enough for the next
    // picture.
    fx->send = 0;  // send I with a Pin on knob 0
    auto on = picture(s);
    EXPECT_EQ(levelAt(on.data(), 240, 20, 201), 5);
    EXPECT_EQ(litIn(on.data(), 240, 129, 201, 468, 202), 0);
}

TEST(PageDrawer, ComposeShowsTheOrbitTicksAndKeyboard) {
    auto p = newSong();
    auto c = std::make_unique<ComposeSnapshot>();
    c->track = 1;
    c->key = 12;        // "OFF" in the KEY cell, while the keyboard still shows root B
    // One bit per pitch class, counted from C at bit 0: 0x0AB5 sets bits 0, 2, 4, 5, 7, 9 and 11,
    // which are C D E F G A B.
    c->scale = 0x0AB5;  // C major
    State s;
    s.project = p.get();
    s.compose = c.get();
    const auto px = picture(s);
    EXPECT_GT(litIn(px.data(), 240, 384, 42, 468, 68), 1000);   // keyboard
    EXPECT_GT(litIn(px.data(), 240, 100, 100, 380, 190), 300);  // ring and ticks
    EXPECT_EQ(levelAt(px.data(), 240, 20, 201), 5);
    // With no class in the scale the keyboard is left out altogether.
    c->scale = 0;
    const auto without = picture(s);
    EXPECT_EQ(litIn(without.data(), 240, 384, 42, 468, 68), 0);
}

TEST(PageDrawer, ARecordingSamplerShowsTheRecordStripInsteadOfTheCells) {
    auto p = newSong();
    p->tracks[1].engine = static_cast<std::uint8_t>(SynthKind::SAMPLER);
    p->tracks[1].scene = 0;
    auto r = std::make_unique<RecordView>();
    r->active = true;
    State s;
    s.project = p.get();
    s.track = 1;
    s.recordView = r.get();
    const auto strip = picture(s);
    EXPECT_NE(levelAt(strip.data(), 240, 20, 201), 5);
    EXPECT_GE(levelAt(strip.data(), 240, 24, 216), 14);
    // The record view stays attached, so it is the active flag and not the pointer that swaps the
    // cells for the strip.
    r->active = false;
    const auto cells = picture(s);
    EXPECT_EQ(levelAt(cells.data(), 240, 20, 201), 5);
}

TEST(PageDrawer, ComposeWithoutTextPutsTheKeyboardInTheCorner) {
    auto p = newSong();
    auto c = std::make_unique<ComposeSnapshot>();
    c->track = 1;
    c->key = 2;
    c->scale = 0x0AB5;
    State s;
    s.project = p.get();
    s.compose = c.get();
    s.noText = true;
    const auto px = picture(s);
    // The corner area holds 84 * 30 = 2520 pixels, so over 1000 lit means a keyboard and not stray
    // picture lines. Its place beside the text has to be empty at the same time.
    EXPECT_GT(litIn(px.data(), 240, 10, 10, 94, 40), 1000);
    EXPECT_EQ(litIn(px.data(), 240, 384, 42, 468, 68), 0);
    // Level 5 is that of knob 0's mark; dimmer ink from the picture may still reach this band.
    EXPECT_EQ(litIn(px.data(), 240, 12, 201, 468, 240, 5), 0);  // no knob cells
}

}  // namespace page_drawer_test
}  // namespace kelvo::display
