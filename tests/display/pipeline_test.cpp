// The frame pipeline: skipped frames, dirty tile rectangles, scaled renders, advance, live values.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "display/core/display.h"
#include "display/core/frame_pipeline.h"
#include "display/core/ink.h"
#include "display/display_fixtures.h"
#include "display/pages/arrange_page.h"
#include "display/pages/compose_page.h"
#include "display/pages/page_drawer.h"
#include "display/pictures/sample_view.h"
#include "engine/telemetry.h"
#include "support/alloc_counter.h"

namespace kelvo::display {
namespace pipeline_test {

using test::levelAt;
using test::newSong;

// This is the state updateTiles works on: the 4-bit pixels of the screen, one hash per tile, and
// room for the rectangles it returns. The hashes carry over between calls, so each update reports
// what changed since the one before.
struct Tiles {
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kScreenBytes, 0);
    std::vector<std::uint32_t> hashes = std::vector<std::uint32_t>(kTileColumns * kTileRows, 0);
    Rect dirty[kMaxDirty];
    // The first call has to pass false: it reports the full screen and fills the hashes that later
    // calls compare with.
    int update(bool compare) { return updateTiles(pixels.data(), hashes.data(), compare, dirty); }
    // A tile is 16 by 16 pixels, or 8 bytes wide at two pixels per byte. Tile (2, 3) maps to row
    // 37, byte 27. The XOR changes both pixels of that byte, so touching a tile twice between
    // updates would cancel out.
    void touch(int tileRow, int tileColumn) { pixels[(tileRow * 16 + 5) * 240 + tileColumn * 8 + 3] ^= 0x11; }
};

bool same(const Rect& r, int x, int y, int w, int h) { return r.x == x && r.y == y && r.w == w && r.h == h; }

TEST(PipelineTiles, AFirstFrameIsOneFullRectangle) {
    Tiles t;
    ASSERT_EQ(t.update(false), 1);
    EXPECT_TRUE(same(t.dirty[0], 0, 0, 480, 240));
    EXPECT_EQ(t.update(true), 0);
}

TEST(PipelineTiles, ChangedTilesOfARowSpanFromFirstToLast) {
    Tiles t;
    t.update(false);
    t.touch(2, 3);
    t.touch(2, 7);
    ASSERT_EQ(t.update(true), 1);
    // Columns 3 to 7 give x 48 and a width of 5 * 16 = 80. The untouched tiles 4 to 6 are
    // included, since a row yields one span.
    EXPECT_TRUE(same(t.dirty[0], 48, 32, 80, 16));
}

TEST(PipelineTiles, RowsWithTheSameColumnsMergeDownwards) {
    Tiles t;
    t.update(false);
    for (int c = 3; c <= 7; ++c) t.touch(2, c), t.touch(3, c);
    ASSERT_EQ(t.update(true), 1);
    EXPECT_TRUE(same(t.dirty[0], 48, 32, 80, 32));
    // The update above stored the new hashes, so these touches count as fresh changes. Row 3 is
    // one column wider this time, and rows merge just when both ends agree.
    for (int c = 3; c <= 7; ++c) t.touch(2, c);
    for (int c = 3; c <= 8; ++c) t.touch(3, c);
    ASSERT_EQ(t.update(true), 2);
    EXPECT_TRUE(same(t.dirty[0], 48, 32, 80, 16));
    EXPECT_TRUE(same(t.dirty[1], 48, 48, 96, 16));
    t.touch(0, 0);
    t.touch(5, 0);  // not adjacent: two rectangles
    ASSERT_EQ(t.update(true), 2);
}

TEST(PipelineTiles, EveryOtherRowStaysWithinFifteenRectangles) {
    Tiles t;
    t.update(false);
    // This is the worst case: neighbouring rows change at opposite ends, so none can merge and
    // each of the 15 rows needs its own rectangle. The dirty array must hold that many.
    for (int r = 0; r < kTileRows; ++r) t.touch(r, r % 2 ? 0 : 29);
    EXPECT_EQ(t.update(true), 15);
}

TEST(Pipeline, FirstRenderDrawsAllThenAnUnchangedFrameIsSkipped) {
    auto p = newSong();
    auto d = std::make_unique<Display>();
    State s;
    s.project = p.get();
    s.track = 1;
    ASSERT_TRUE(d->render(s));
    ASSERT_EQ(d->dirtyCount(), 1);
    EXPECT_TRUE(same(d->dirty()[0], 0, 0, 480, 240));
    // The pixels are copied because the display goes on using the same buffer.
    std::vector<std::uint8_t> before(d->pixels(), d->pixels() + kScreenBytes);
    EXPECT_GT(test::litIn(d->pixels(), 240, 0, 0, 480, 24), 1000);  // the header band
    EXPECT_FALSE(d->render(s));
    EXPECT_EQ(d->dirtyCount(), 0);
    EXPECT_EQ(std::memcmp(before.data(), d->pixels(), kScreenBytes), 0);
}

TEST(Pipeline, AKnobValueChangeDirtiesOnlyTheTilesItTouches) {
    auto p = newSong();
    auto d = std::make_unique<Display>();
    State s;
    s.project = p.get();
    s.track = 1;
    s.page = kPageEnv;
    d->render(s);
    // The project is changed in place and the State still holds the same pointer, so render can
    // notice this just by reading the values behind it.
    p->tracks[1].sustain = 0.25f;  // the SUSTAIN cell, knob 2, columns 246..350
    ASSERT_TRUE(d->render(s));
    ASSERT_GE(d->dirtyCount(), 1);
    // The cell's tiles, and the picture's inset (12, 38, 456, 153) where the shape moves.
    bool cell = false;
    for (int i = 0; i < d->dirtyCount(); ++i) {
        const Rect& r = d->dirty()[i];
        if (r.y >= 192) {
            cell = true;
            // The cell's columns 246 to 350 widen to whole tiles, 240 to 352. In the same way the
            // inset's rows 38 to 190 become 32 to 192.
            EXPECT_GE(r.x, 240);
            EXPECT_LE(r.x + r.w, 352);
        } else {
            EXPECT_GE(r.y, 32);
            EXPECT_LE(r.y + r.h, 192);
        }
    }
    EXPECT_TRUE(cell);
}

TEST(Pipeline, ASignatureChangeWithoutNewPixelsReportsNothing) {
    auto p = newSong();
    auto d = std::make_unique<Display>();
    State s;
    s.project = p.get();
    s.track = 1;
    s.page = kPageMix;
    d->render(s);
    p->tracks[1].solo = true;  // counted by the MIX page; the only solo leaves the Track audible
    // The changed signature gets the page drawn again, but the tile hashes find no difference, and
    // the result of render follows the pixels.
    EXPECT_FALSE(d->render(s));
    EXPECT_EQ(d->dirtyCount(), 0);
}

TEST(Pipeline, AStillScreenSettlesWhileTheClockRuns) {
    auto p = newSong();
    auto t = std::make_unique<Telemetry>();
    t->frames = 480;
    t->envelopeStages[1] = 3;  // a held note at a steady level
    t->envelopes[1] = 0.6f;
    t->peaks[1] = 0.4f;
    auto d = std::make_unique<Display>();
    for (int page = 0; page < 6; ++page) {
        // The ANALOG families' pictures move while their sound is heard (the pile driver's winch turns
        // with the oscillators): on the SOUND page the still screen is the silent one.
        const bool sound = page == kPageSound;
        t->envelopeStages[1] = sound ? 0 : 3;
        t->envelopes[1] = sound ? 0.0f : 0.6f;
        t->peaks[1] = sound ? 0.0f : 0.4f;
        State s;
        s.project = p.get();
        s.telemetry = t.get();
        s.track = 1;
        s.page = static_cast<std::uint8_t>(page);
        int drawn = 0;
        for (int frame = 0; frame < 240; ++frame) {
            // Each page runs for 240 frames at 60 per second, and the first two seconds are left
            // for the picture to settle. The step of 10 between pages keeps the clock moving
            // forward in the one Display they share.
            s.clock = page * 10 + frame / 60.0;
            if (d->render(s) && frame > 120) ++drawn;
        }
        EXPECT_EQ(drawn, 0) << page;
    }
}

TEST(Pipeline, ScaledRendersDrawOncePerBufferScaleAndPicture) {
    auto p = newSong();
    auto d = std::make_unique<Display>();
    State s;
    s.project = p.get();
    s.track = 1;
    // At scale 2 both sides double, so the buffer needs four times the bytes and its rows are 480
    // bytes long.
    std::vector<std::uint8_t> one(kScreenBytes), two(kScreenBytes), big(kScreenBytes * 4);
    // A scale of 3 and a null buffer are refused. After that a call draws when its buffer, scale
    // or picture is new, so a second buffer is filled even though the State is the same.
    EXPECT_FALSE(d->renderScaled(s, one.data(), 3));
    EXPECT_FALSE(d->renderScaled(s, nullptr, 1));
    EXPECT_TRUE(d->renderScaled(s, one.data(), 1));
    EXPECT_FALSE(d->renderScaled(s, one.data(), 1));
    EXPECT_TRUE(d->renderScaled(s, two.data(), 1));
    EXPECT_TRUE(d->renderScaled(s, big.data(), 2));
    EXPECT_FALSE(d->renderScaled(s, big.data(), 2));
    ASSERT_TRUE(d->render(s));  // each entry point keeps its own signature
    EXPECT_EQ(std::memcmp(one.data(), d->pixels(), kScreenBytes), 0);
    // At 2x the header box and rule land on the doubled rows and columns.
    for (int y = 0; y < 240; y += 7)
        for (int x = 0; x < 480; x += 5) {
            const int level = levelAt(d->pixels(), 240, x, y);
            if (y < 24 && x < 30 && level == 14) {
                EXPECT_EQ(levelAt(big.data(), 480, 2 * x, 2 * y), 14) << x << "," << y;
            }
        }
    // The rule at row 24 becomes rows 48 and 49, unbroken over the doubled width of 960.
    for (int x = 0; x < 960; ++x) {
        EXPECT_EQ(levelAt(big.data(), 480, x, 48), 3) << x;
        EXPECT_EQ(levelAt(big.data(), 480, x, 49), 3) << x;
    }
}

TEST(Pipeline, AdvanceKeepsItsOwnSignature) {
    auto d = std::make_unique<Display>();
    State s;
    ASSERT_TRUE(d->render(s));
    EXPECT_TRUE(d->advance(s));
    EXPECT_FALSE(d->advance(s));
    s.page = kPageLfo;
    // Advancing to the new page must not use up the change: render still has to draw it on the
    // next line.
    EXPECT_TRUE(d->advance(s));
    EXPECT_TRUE(d->render(s));
}

TEST(Pipeline, NoTextDrawsLikePictureOnly) {
    auto p = newSong();
    auto a = std::make_unique<Display>();
    auto b = std::make_unique<Display>();
    State s;
    s.project = p.get();
    s.track = 2;
    s.noText = true;
    a->render(s);
    s.pictureOnly = true;
    b->render(s);
    EXPECT_EQ(std::memcmp(a->pixels(), b->pixels(), kScreenBytes), 0);
    EXPECT_EQ(test::litIn(a->pixels(), 240, 0, 0, 480, 24, 14), 0);  // no header box
}

TEST(PipelineLiveValues, TheSoundPageShowsTheEngineValues) {
    auto p = newSong();
    auto t = std::make_unique<Telemetry>();
    State in;
    in.project = p.get();
    in.track = 1;
    in.telemetry = t.get();
    t->frames = 480;
    t->playing = true;
    t->engineValues[1] = {0.1f, 0.2f, 0.3f, 0.4f};
    t->effectiveEngineParams[1] = {0.9f, 0.9f, 0.9f, 0.9f};
    State out = in;
    Track shown;
    liveEngineValues(in, out, shown);
    // out refers to shown rather than holding a copy, so shown must outlive the use of out.
    ASSERT_EQ(out.overrideTrack, &shown);
    EXPECT_FLOAT_EQ(shown.engineParams[2], 0.3f);
    // With an envelope stage other than 0 the effective parameters are shown instead of the engine
    // values: 0.9 in place of 0.3.
    t->envelopeStages[1] = 2;
    // out is reset before each call, so an override left by the previous one cannot decide the
    // next check.
    out = in;
    liveEngineValues(in, out, shown);
    EXPECT_FLOAT_EQ(shown.engineParams[2], 0.9f);
    t->envelopeStages[1] = 0;
    t->playing = false;
    out = in;
    liveEngineValues(in, out, shown);
    EXPECT_EQ(out.overrideTrack, nullptr);
    // With the transport stopped and the envelope idle there is no override, but shown still
    // receives the project's own values.
    EXPECT_FLOAT_EQ(shown.engineParams[2], p->tracks[1].engineParams[2]);
    // No frames means the telemetry holds nothing yet, so it is ignored even while playing is set.
    t->frames = 0;
    t->playing = true;
    out = in;
    liveEngineValues(in, out, shown);
    EXPECT_EQ(out.overrideTrack, nullptr);
    in.page = kPageEnv;
    t->frames = 480;
    out = in;
    liveEngineValues(in, out, shown);
    EXPECT_EQ(out.overrideTrack, nullptr);
    in.page = kPageSound;
    in.track = 0;  // the Drums track of the new song
    out = in;
    liveEngineValues(in, out, shown);
    EXPECT_EQ(out.overrideTrack, nullptr);
}

TEST(Pipeline, DrawingAllocatesNothing) {
    auto p = newSong();
    auto t = std::make_unique<Telemetry>();
    auto d = std::make_unique<Display>();
    std::vector<std::uint8_t> big(kScreenBytes * 4);
    State s;
    s.project = p.get();
    s.telemetry = t.get();
    s.track = 1;
    d->render(s);  // tables built on first use stay out of the count
    for (int page = 0; page < 7; ++page) {
        s.page = static_cast<std::uint8_t>(page);
        s.clock += 0.02;
        // The scope is opened anew for each page, so a failure names the page that allocated. The
        // buffers and the first render stay outside it.
        kelvo::test::AllocationScope scope;
        d->render(s);
        d->renderScaled(s, big.data(), 2);
        d->advance(s);
        EXPECT_EQ(scope.count(), 0u) << page;
    }
}

// Every field at an extreme: nothing may be written outside the buffers (the sanitizers watch).
TEST(Pipeline, ExtremeStatesStayInsideTheBuffers) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    auto p = newSong();
    for (Track& t : p->tracks) {
        t.engineParams = {nan, inf, -inf, 1e30f};
        t.cutoff = nan, t.attack = inf, t.decay = -inf, t.release = 1e38f, t.sustain = nan;
        t.level = nan, t.pan = inf, t.send1 = -inf, t.lfoRate = nan, t.lfoDepth = inf, t.transpose = nan;
        t.drumPitch.fill(nan);
        t.drumDecay.fill(inf);
        t.scene = 200;
        t.engine = 250;
    }
    // An invalid engine number alone might never reach the sampler's drawing, so track 3, which is
    // in the list below, gets a valid engine and scene.
    p->tracks[3].engine = static_cast<std::uint8_t>(SynthKind::SAMPLER);
    p->tracks[3].scene = 0;
    p->bpm = nan;
    p->master = inf;
    p->saturation = nan;
    p->sends[0].delay.time = inf;
    p->sends[0].delay.feedback = nan;
    p->sends[1].hall.decay = -inf;
    auto t = std::make_unique<Telemetry>();
    // Telemetry with 0 frames is ignored, so a single frame is enough to let the broken values
    // through.
    t->frames = 1;
    t->playing = true;
    t->step = INT_MAX;
    t->stepPhase = std::nan("");
    t->transportStep = 1e300;
    t->peaks.fill(nan);
    t->masterPeak = inf;
    t->delayPeak = nan;
    t->reverbPeak = -inf;
    t->envelopeStages.fill(3);
    for (auto& trace : t->trackTraces) trace.fill(inf);
    auto arrange = std::make_unique<ArrangeSnapshot>();
    // The counts go far beyond the clips array and below zero, so drawing has to bound them before
    // it uses them as limits.
    arrange->clipCount = INT_MAX;
    arrange->sectionCount = -5;
    arrange->trackCount = INT_MIN;
    arrange->selected = INT_MAX;
    arrange->songSteps = UINT_MAX;
    arrange->playhead = 1e300;
    arrange->loopFrom = 0;
    arrange->loopTo = UINT_MAX;
    arrange->loopOn = true;
    for (auto& c : arrange->clips) c = {255, 0, 65535, 65535, 0, UINT_MAX, UINT_MAX};
    auto compose = std::make_unique<ComposeSnapshot>();
    compose->track = INT_MIN;
    compose->pattern = INT_MAX;
    compose->songStep = INT_MAX;
    compose->trackMask = 0xFFFF;
    compose->change = nan, compose->feel = inf, compose->density = -inf;
    compose->key = INT_MAX;
    compose->scale = 0xFFFF;
    compose->reference = p.get();
    auto fx = std::make_unique<FxSnapshot>();
    fx->typeI = 255;
    fx->send = INT_MAX;
    auto sample = std::make_unique<SampleView>();
    sample->status = 2;
    sample->low.fill(-128);
    sample->high.fill(-128);
    auto record = std::make_unique<RecordView>();
    record->active = true;
    record->level = nan;

    auto d = std::make_unique<Display>();
    std::vector<std::uint8_t> big(kScreenBytes * 4);
    std::vector<std::uint8_t> rgba(4 * 300 * 100);
    // Besides the extremes these are the values around both ends of the sixteen tracks: -1 and 0,
    // 15 and 16.
    const int tracks[] = {INT_MIN, -1, 0, 3, 15, 16, INT_MAX};
    for (int track : tracks) {
        for (int page = 0; page < 8; ++page) {
            // The views share out what cannot be combined: 1 has the NaN clock and the recording,
            // 2 hides the text, and 3 shows compose on page 0 and arrange on page 1. The FX
            // snapshot is left out in view 0, so that page is also drawn without one.
            for (int view = 0; view < 4; ++view) {
                State s;
                s.project = p.get();
                s.telemetry = t.get();
                s.track = track;
                s.pad = track;
                s.step = INT_MAX;
                s.pattern = INT_MIN;
                s.lockMode = true;
                s.page = static_cast<std::uint8_t>(page);
                s.clock = view == 1 ? std::nan("") : 1e300;
                s.noText = view == 2;
                s.focusedKnob = 100;
                s.fx = page == kPageFx && view != 0 ? fx.get() : nullptr;
                s.compose = view == 3 && page == 0 ? compose.get() : nullptr;
                s.arrange = view == 3 && page == 1 ? arrange.get() : nullptr;
                s.sampleView = sample.get();
                s.recordView = view == 1 ? record.get() : nullptr;
                d->render(s);
                d->renderScaled(s, big.data(), 2);
                d->advance(s);
                // The target is 300 by 100 at four bytes per pixel, so a row takes 1200 bytes and
                // the buffer has no spare room for a write past its end.
                d->paint(s, rgba.data(), 300, 100, 1200, ScreenInk::COLOUR);
                (void)d->gripAt(s, 480, 240, 1e30f, -1e30f);
                (void)d->gripValue(s, ScreenGrip::Fade, 480, 240, std::nanf(""), 3);
            }
        }
    }
    SUCCEED();
}

}  // namespace pipeline_test
}  // namespace kelvo::display
