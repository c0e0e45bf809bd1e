// What the band strip draws is what plays: a Lane clicked into the strip, rendered offline.
#include <gtest/gtest.h>

#include <cmath>

#include "app/band_editing.h"
#include "files/audio_sink.h"
#include "files/offline_render.h"
#include "model/targets.h"
#include "model/validate.h"
#include "support/band_rig.h"

namespace band_sound_test {

using namespace kelvo;
using kelvo::bandtest::BandRig;

constexpr int kTrack = 1;
constexpr int kLevel = int(automation::TrackTarget::LEVEL);

struct Sink : AudioSink {
    std::vector<float> left;
    void open(std::uint32_t, std::uint64_t) override {}
    void write(const float* l, const float*, std::uint32_t frames) override { left.insert(left.end(), l, l + frames); }
    void finish() override {}
    double rms(double from, double to) const {
        const std::size_t a = std::size_t(from * double(left.size())), b = std::size_t(to * double(left.size()));
        double sum = 0;
        for (std::size_t i = a; i < b; ++i) sum += double(left[i]) * left[i];
        return std::sqrt(sum / double(std::max<std::size_t>(1, b - a)));
    }
};

// One Pattern of sixteen held notes on the melodic track, looped by one Clip at the Song's start.
void sixteenNotes(BandRig& t) {
    Project& p = t.project();
    p.clipCount = p.noteCount = p.patternCount = 0;
    p.patterns.fill(Pattern{});
    p.clips.fill(Clip{});
    p.notes.fill(PatternNote{});
    const int pattern = addPattern(p, kTrack, 16);
    ASSERT_GE(pattern, 0);
    Note n;
    n.pitch = 60, n.velocity = 110, n.length = 256;
    for (int s = 0; s < 16; ++s) ASSERT_TRUE(setNote(p, kTrack, pattern, s, 0, n));
    Clip clip;
    clip.track = kTrack, clip.pattern = std::uint16_t(pattern), clip.length = 16;
    ASSERT_TRUE(addClip(p, clip));
    t.owner.open(kTrack);
    std::string why;
    ASSERT_TRUE(validateProject(p, why)) << why;
}

TEST(BandSound, ALevelLaneClickedIntoTheStripMovesTheSound) {
    BandRig t;
    sixteenNotes(t);
    t.choose(2, kLevel);
    t.state().viewStart = 0;
    t.roll.geometry();
    ASSERT_EQ(t.state().rollOrigin(), 0);
    const int b = t.visible(2, kLevel);
    ASSERT_GE(b, 0);
    // Silent for the first half, full for the second: three clicks into the band, each clear of
    // the notes' Lock handles near the Steps' left edges (the clicks snap to whole Steps).
    for (const auto& [step, value] : {std::pair{0.4, 0.0}, std::pair{6.6, 0.0}, std::pair{7.6, 1.0}}) {
        t.band.clearPicked();
        t.gesture({t.at(b, step, value)});
    }
    const std::vector<LanePoint> points = t.points(kLevel);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[2].time, 8u * 16);
    EXPECT_EQ(points[2].value, 65535);
    std::string why;
    ASSERT_TRUE(validateProject(t.project(), why)) << why;

    Sink sink;
    ASSERT_TRUE(renderSong(t.project(), 1, sink, why, 0)) << why;
    const double quiet = sink.rms(0.05, 0.4), loud = sink.rms(0.55, 0.95);
    EXPECT_GT(loud, 0.01);
    EXPECT_LT(quiet, loud * 0.1) << "quiet " << quiet << " loud " << loud;

    // Dragging the first two points up in the strip brings the first half up with them.
    t.roll.geometry();
    t.band.pickPoints(t.strip().bands[b], {0, 1});
    const app::Point from = t.at(b, 7, 0), to = t.at(b, 7, 1);  // on the point: it wins over the handle
    t.gesture({from, to});
    Sink after;
    ASSERT_TRUE(renderSong(t.project(), 1, after, why, 0)) << why;
    EXPECT_GT(after.rms(0.05, 0.4), loud * 0.5);
}

}  // namespace band_sound_test
