// Voices' filters side by side give each voice what its filter alone, frame by frame, gives.
#include "engine/voice_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <vector>

namespace kelvo {
namespace voice_filter_test {

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct Rig {
    std::vector<Voice> voices = std::vector<Voice>(4);
    std::vector<std::array<float, kFilterRunFrames>> mid = std::vector<std::array<float, kFilterRunFrames>>(4);
    std::vector<std::array<float, kFilterRunFrames>> side = std::vector<std::array<float, kFilterRunFrames>>(4);
    std::unique_ptr<std::array<FilterRun, 4>> runs = std::make_unique<std::array<FilterRun, 4>>();
};

// A coefficient set for both filter designs, made from one tangent-like `g`.
FilterCoefs coefsFor(float g) {
    return {.G = g / (1 + g),
            .K = 3.5f,
            .norm = 0.8f,
            .out = 1.3f,
            .W = {0.01f, 0.05f, 0.2f, 0.6f},
            .A1 = 0.7f,
            .A2 = g * 0.7f,
            .A3 = g * g * 0.7f,
            .svfK = 0.6f};
}

// Lane l: its own coefficients, feeds, frame range and filter; a coefficient change mid-run.
void setUp(Rig& rig, bool ladder, int nanLane, int nanFrame) {
    for (int l = 0; l < 4; ++l) {
        Voice& v = rig.voices[std::size_t(l)];
        v.active = true;
        v.unisonGain = l == 1 ? 0.5f : 1.0f;
        v.ladderMid = {0.1f * float(l), -0.2f, 0.05f, 0.3f};
        v.ladderSide = {0, 0, 0, 0};
        v.ladderSideOut = 0;
        v.svfMid = {0.2f, -0.1f * float(l)};
        v.svfSide = {0, 0.01f};
        FilterRun& run = (*rig.runs)[std::size_t(l)];
        run.voice = &v;
        run.mid = rig.mid[std::size_t(l)].data();
        run.side = rig.side[std::size_t(l)].data();
        run.first = l;
        run.fed = kFilterRunFrames - 3 * l;
        run.ladder = ladder;
        run.filter = ladder ? 0 : std::uint8_t(1 + l);  // LOWPASS .. NOTCH
        run.drive = l == 2 ? 0.6f : 0.0f;
        run.velocityAmp = l == 3;
        for (int c = 0; c < 2; ++c) {
            const float g = 0.2f + 0.15f * float(l) + 0.1f * float(c);
            run.coefs[std::size_t(c)] = coefsFor(g);
        }
        for (int k = 0; k < kFilterRunFrames; ++k) {
            const float x = std::sin(0.37f * float(k * (l + 1)));
            FrameFeed f{.mid = x,
                        .side = l == 0 ? 0.0f : 0.3f * x,
                        .amp = 0.4f + 0.01f * float(k),
                        .scale = 1.2f,
                        .click = 0.05f,
                        .gain = k % 3 == 0 ? 1.0f : 0.9f,
                        .pan = l == 1 ? 0.4f : 0.0f,
                        .fade = l == 2 && k < 8 ? 0.5f : 0.0f,
                        .clicks = k % 5 == 0};
            if (l == nanLane && k == nanFrame) f.mid = std::numeric_limits<float>::quiet_NaN();
            run.put(k, f, k < 13 ? 0 : 1);
        }
    }
}

class FilterRuns : public testing::TestWithParam<bool> {};

TEST_P(FilterRuns, FourAtOnceMatchEachAlone) {
    Rig together, alone;
    setUp(together, GetParam(), -1, 0);
    setUp(alone, GetParam(), -1, 0);
    std::array<FilterRun*, 4> group{};
    for (int l = 0; l < 4; ++l) group[std::size_t(l)] = &(*together.runs)[std::size_t(l)];
    filterRuns(group.data(), 4);
    for (int l = 0; l < 4; ++l) {
        FilterRun* one = &(*alone.runs)[std::size_t(l)];
        filterRuns(&one, 1);
    }
    for (int l = 0; l < 4; ++l) {
        const FilterRun& run = (*together.runs)[std::size_t(l)];
        for (int k = run.first; k < run.fed; ++k) {
            EXPECT_TRUE(sameBits(together.mid[std::size_t(l)][std::size_t(k)], alone.mid[std::size_t(l)][std::size_t(k)]))
                << "lane " << l << " frame " << k;
            EXPECT_TRUE(
                sameBits(together.side[std::size_t(l)][std::size_t(k)], alone.side[std::size_t(l)][std::size_t(k)]))
                << "lane " << l << " frame " << k;
        }
        const Voice& a = together.voices[std::size_t(l)];
        const Voice& b = alone.voices[std::size_t(l)];
        EXPECT_EQ(std::memcmp(a.ladderMid.data(), b.ladderMid.data(), sizeof a.ladderMid), 0);
        EXPECT_EQ(std::memcmp(a.svfMid.data(), b.svfMid.data(), sizeof a.svfMid), 0);
        EXPECT_TRUE(sameBits(a.mid, run.mid[run.fed - 1]));
    }
}

// A lane whose frame blows up starts its filters afresh from that frame; the others never notice.
TEST_P(FilterRuns, ABlownLaneRestartsAloneAndSilently) {
    constexpr int kLane = 2, kFrame = 9;
    Rig blown, clean;
    setUp(blown, GetParam(), kLane, kFrame);
    setUp(clean, GetParam(), -1, 0);
    std::array<FilterRun*, 4> group{}, cleanGroup{};
    for (int l = 0; l < 4; ++l) {
        group[std::size_t(l)] = &(*blown.runs)[std::size_t(l)];
        cleanGroup[std::size_t(l)] = &(*clean.runs)[std::size_t(l)];
    }
    filterRuns(group.data(), 4);
    filterRuns(cleanGroup.data(), 4);
    EXPECT_EQ(blown.mid[kLane][kFrame], 0.0f);
    EXPECT_EQ(blown.side[kLane][kFrame], 0.0f);
    for (int l = 0; l < 4; ++l) {
        if (l == kLane) continue;
        EXPECT_EQ(std::memcmp(blown.mid[std::size_t(l)].data(), clean.mid[std::size_t(l)].data(), sizeof blown.mid[0]), 0);
    }

    // From the next frame on, the blown lane plays as a voice whose filters start at 0 there.
    Rig fresh;
    setUp(fresh, GetParam(), -1, 0);
    Voice& v = fresh.voices[kLane];
    v.ladderMid = v.ladderSide = {};
    v.svfMid = v.svfSide = {};
    FilterRun& run = (*fresh.runs)[kLane];
    run.first = kFrame + 1;
    FilterRun* one = &run;
    filterRuns(&one, 1);
    for (int k = kFrame + 1; k < run.fed; ++k)
        EXPECT_TRUE(sameBits(blown.mid[kLane][std::size_t(k)], fresh.mid[kLane][std::size_t(k)])) << "frame " << k;
}

INSTANTIATE_TEST_SUITE_P(Filters, FilterRuns, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "ladder" : "svf"; });

// Up to sixteen voices' runs of one kind of filter against each voice's frames through
// filterFrame one by one: every output, the frames outside each run left as they were, the filter
// memory and the last outputs.
struct GroupCase {
    const char* name;
    int count;
    bool ladder;
    bool sameFrames;  // every run from frame 0 to 32, else each its own frames
    bool sides;       // the side feeds sound (lane 0's stays 0 regardless when `sameFrames`)
    bool drive;       // one voice drives its filter
    int blownLane;    // -1, or the lane whose frame 9 blows up
    // Every side sounds from frame 0 on, its last output as well (lane 0's too)...
    bool soundingSides = false;
    int quietedLane = -1;     // ... and this lane's outputs fall to 0 from frame 29 (13 with `shortFrames`)
    bool quietSides = false;  // no side sounds, nor its last output
    // When 0 or more, only the sides of the lanes below it may move on: by turns one whose feed
    // sounds from frame 6 on, one whose last output alone sounds, one whose both sound throughout.
    int partSides = -1;
    bool shortFrames = false;  // with `sameFrames`: every run from frame 3 to 27 instead
    // With `partSides`: the last output of every one of those sides sounds, the first kind's too.
    bool partSounding = false;
    // With `partSides`: when not 0, the lanes (by bit) whose sides may move on, in place of the
    // lanes below it, so the chains gather them with gaps between.
    std::uint32_t partLanes = 0;
    bool reversed = false;  // the runs handed in, the last voice's first
    bool staggeredSets = false;  // each lane takes its later sets a frame or two apart from its neighbours'
    int drivenLane = 2;          // with `drive`, the voice that drives its filter
    // Every lane but each third has no click, no gain other than 1 and no fade at any frame.
    bool plainLanes = false;
    // The feeds and the ladders' memory this much smaller: near the flush's bound of 1e-20, each
    // stage's memory falls to 0 at some frames and not at others.
    float scale = 1.0f;
};

void PrintTo(const GroupCase& c, std::ostream* os) { *os << c.name; }

constexpr float kUntouched = 123.0f;  // what each voice's outputs hold outside its run's frames

struct GroupRig {
    int count;
    std::vector<Voice> voices = std::vector<Voice>(kFilterLanes);
    std::vector<std::array<float, kFilterRunFrames>> mid, side;
    std::unique_ptr<std::array<FilterRun, kFilterLanes>> runs = std::make_unique<std::array<FilterRun, kFilterLanes>>();

    explicit GroupRig(const GroupCase& c) : count(c.count) {
        const auto part = [&](int l) { return c.partLanes != 0 ? ((c.partLanes >> l) & 1) != 0 : l < c.partSides; };
        mid.assign(kFilterLanes, {});
        side.assign(kFilterLanes, {});
        for (int l = 0; l < count; ++l) {
            mid[std::size_t(l)].fill(kUntouched);
            side[std::size_t(l)].fill(kUntouched);
            Voice& v = voices[std::size_t(l)];
            v.active = true;
            v.unisonGain = l % 3 == 1 ? 0.5f : 1.0f;
            v.midResidual = 0.2f;
            v.sideResidual = -0.1f;
            v.ladderMid = {c.scale * 0.1f * float(l % 4), c.scale * -0.2f, c.scale * 0.05f, c.scale * 0.3f};
            // Side ladder memory that a silent side with a silent last output leaves standing.
            v.ladderSide = {c.scale * 0.03f, c.scale * 0.02f * float(l % 2), 0, 0};
            v.ladderSideOut = c.quietSides || (l % 2 == 0 && !c.soundingSides) ? 0.0f : 0.01f;
            if (c.partSides >= 0) v.ladderSideOut = part(l) && (c.partSounding || l % 3 != 0) ? 0.01f : 0.0f;
            v.svfMid = {0.2f, -0.1f * float(l % 4)};
            v.svfSide = {0, 0.01f};
            FilterRun& run = (*runs)[std::size_t(l)];
            run.voice = &v;
            run.mid = mid[std::size_t(l)].data();
            run.side = side[std::size_t(l)].data();
            run.first = c.sameFrames ? (c.shortFrames ? 3 : 0) : (l * 5) % 7;
            run.fed = c.sameFrames ? (c.shortFrames ? 27 : kFilterRunFrames) : kFilterRunFrames - (l * 3) % 6;
            run.ladder = c.ladder;
            run.filter = c.ladder ? 0 : std::uint8_t(1 + l % 4);  // LOWPASS .. NOTCH
            run.drive = c.drive && l == c.drivenLane ? 0.6f : 0.0f;
            run.velocityAmp = l % 4 == 3;
            run.setChanges = 0;
            for (int k = 0; k < 3; ++k) {
                const float g = 0.2f + 0.05f * float(l) + 0.1f * float(k);
                run.coefs[std::size_t(k)] = coefsFor(g);
            }
            if (l == c.quietedLane) run.coefs[c.shortFrames ? 1 : 2].out = 0;
            for (int k = run.first; k < run.fed; ++k) {
                const float x = std::sin(0.37f * float(k * (l + 1)));
                // A side that falls silent for a stretch: its ladder rests there once it has run out.
                bool sideSounds =
                    !c.quietSides &&
                    (c.soundingSides || (c.sides && !(c.sameFrames && l == 0) && (k < 10 || k > 20 || l % 2 == 1)));
                const bool partSounds = part(l) && (l % 3 == 2 || (l % 3 == 0 && k >= 6));
                if (c.partSides >= 0) sideSounds = partSounds;
                const bool plain = c.plainLanes && l % 3 != 2;
                FrameFeed f{.mid = c.scale * x,
                            .side = sideSounds ? c.scale * 0.3f * x : 0.0f,
                            .amp = 0.4f + 0.01f * float(k),
                            .scale = 1.2f,
                            .click = 0.05f,
                            .gain = plain || (k + l) % 3 == 0 ? 1.0f : 0.9f,
                            .pan = l % 2 == 1 ? 0.4f : 0.0f,
                            .fade = !plain && l % 5 == 2 && k < 8 ? 0.5f : 0.0f,
                            .clicks = !plain && (k + l) % 5 == 0};
                if (l == c.blownLane && k == 9) f.mid = std::numeric_limits<float>::quiet_NaN();
                const int stagger = c.staggeredSets ? l % 3 : 0;
                run.put(k, f, k < 13 + stagger ? 0 : k < 29 - stagger ? 1 : 2);
            }
        }
    }
};

class FilterGroups : public testing::TestWithParam<GroupCase> {};

void matchEachVoiceFrameByFrame(const GroupCase& c, bool wide);

// The ladders four lanes wide and, where the processor has them, eight wide.
TEST_P(FilterGroups, MatchEachVoiceFrameByFrame) {
    for (const bool wide : {false, true}) {
        if (wide && !wideFilterLanes()) continue;
        SCOPED_TRACE(wide ? "eight lanes wide" : "four lanes wide");
        matchEachVoiceFrameByFrame(GetParam(), wide);
    }
}

void matchEachVoiceFrameByFrame(const GroupCase& c, bool wide) {
    GroupRig together(c), alone(c);
    std::array<FilterRun*, kFilterLanes> group{};
    for (int l = 0; l < together.count; ++l)
        group[std::size_t(l)] = &(*together.runs)[std::size_t(c.reversed ? together.count - 1 - l : l)];
    filterRuns(group.data(), together.count, wide);
    for (int l = 0; l < alone.count; ++l) {
        const FilterRun& run = (*alone.runs)[std::size_t(l)];
        Voice& v = *run.voice;
        for (int k = run.first; k < run.fed; ++k)
            filterFrame(v, run.coefs[run.set[std::size_t(k)]], FilterType(run.filter), run.drive, run.velocityAmp,
                        run.feedAt(k), run.mid[k], run.side[k]);
    }
    for (int l = 0; l < together.count; ++l) {
        for (int k = 0; k < kFilterRunFrames; ++k) {
            const std::size_t i = std::size_t(l), j = std::size_t(k);
            EXPECT_TRUE(sameBits(together.mid[i][j], alone.mid[i][j])) << "lane " << l << " frame " << k;
            EXPECT_TRUE(sameBits(together.side[i][j], alone.side[i][j])) << "lane " << l << " frame " << k;
        }
        const Voice& a = together.voices[std::size_t(l)];
        const Voice& b = alone.voices[std::size_t(l)];
        EXPECT_EQ(std::memcmp(a.ladderMid.data(), b.ladderMid.data(), sizeof a.ladderMid), 0) << "lane " << l;
        EXPECT_EQ(std::memcmp(a.ladderSide.data(), b.ladderSide.data(), sizeof a.ladderSide), 0) << "lane " << l;
        EXPECT_EQ(std::memcmp(a.svfMid.data(), b.svfMid.data(), sizeof a.svfMid), 0) << "lane " << l;
        EXPECT_EQ(std::memcmp(a.svfSide.data(), b.svfSide.data(), sizeof a.svfSide), 0) << "lane " << l;
        EXPECT_TRUE(sameBits(a.ladderSideOut, b.ladderSideOut)) << "lane " << l;
        EXPECT_TRUE(sameBits(a.mid, b.mid) && sameBits(a.side, b.side)) << "lane " << l;
    }
    if (c.blownLane >= 0) {
        const std::size_t l = std::size_t(c.blownLane);
        EXPECT_EQ(together.mid[l][9], 0.0f);
        EXPECT_EQ(together.side[l][9], 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Filters, FilterGroups,
    testing::Values(
        // The lone run, four lanes with idle ones, two groups, three groups, four.
        GroupCase{"one_ladder", 1, true, false, true, true, -1},
        GroupCase{"one_svf_blown", 1, false, false, true, true, 0},
        // The lone ladder, its mid and side side by side: driven, its side falling quiet for a
        // stretch and sounding again; blown, so its filter starts again mid-run; over fewer frames;
        // its side never moving on, or only from frame 6.
        GroupCase{"one_ladder_driven_blown", 1, true, false, true, true, 0, false, -1, false, -1, false, false, 0,
                  false, false, 0},
        GroupCase{"one_ladder_driven_sounding_side_short_frames_staggered_sets", 1, true, true, true, true, -1, true,
                  -1, false, -1, true, false, 0, false, true, 0},
        GroupCase{"one_ladder_quiet_side", 1, true, true, false, false, -1, false, -1, true},
        GroupCase{"one_ladder_side_sounding_from_frame_six", 1, true, true, false, false, -1, false, -1, false, 1},
        GroupCase{"three_ladders_own_frames", 3, true, false, true, true, -1},
        GroupCase{"three_ladders_same_frames", 3, true, true, true, false, -1},
        GroupCase{"six_ladders_same_frames", 6, true, true, true, false, -1},
        GroupCase{"six_ladders_same_frames_driven", 6, true, true, true, true, -1},
        GroupCase{"seven_ladders_own_frames", 7, true, false, true, true, -1},
        GroupCase{"eight_ladders_silent_sides", 8, true, true, false, false, -1},
        GroupCase{"eight_ladders_blown", 8, true, true, true, false, 5},
        GroupCase{"eleven_ladders_same_frames", 11, true, true, true, true, -1},
        GroupCase{"twelve_ladders_own_frames_blown", 12, true, false, true, true, 10},
        // Past twelve: the wide ladders as one group of four, the rest as twelve and the others.
        GroupCase{"thirteen_ladders_same_frames", 13, true, true, true, false, -1},
        GroupCase{"fifteen_ladders_own_frames_driven", 15, true, false, true, true, -1},
        GroupCase{"sixteen_ladders_same_frames_blown", 16, true, true, true, true, 14},
        GroupCase{"sixteen_ladders_own_frames_silent_sides", 16, true, false, false, false, -1},
        // Every side sounding: the ladders move every lane on, unless a side's output falls to 0.
        GroupCase{"sixteen_ladders_sounding_sides", 16, true, true, true, false, -1, true},
        GroupCase{"fourteen_ladders_sounding_sides_driven", 14, true, true, true, true, -1, true},
        GroupCase{"ten_ladders_sounding_sides_one_quieted", 10, true, true, true, false, -1, true, 6},
        GroupCase{"five_ladders_sounding_sides_blown", 5, true, true, true, true, 3, true},
        GroupCase{"sixteen_ladders_sounding_sides_quieted_blown", 16, true, true, true, false, 2, true, 15},
        GroupCase{"fifteen_ladders_sounding_sides_short_frames", 15, true, true, true, false, -1, true, -1, false, -1,
                  true},
        GroupCase{"twelve_ladders_sounding_sides_short_frames_one_quieted", 12, true, true, true, false, -1, true, 5,
                  false, -1, true},
        // No side moving on: the mids eight lanes to a chain, the sides keeping their memory.
        GroupCase{"three_ladders_quiet_sides", 3, true, true, false, false, -1, false, -1, true},
        GroupCase{"eight_ladders_quiet_sides_driven", 8, true, true, false, true, -1, false, -1, true},
        GroupCase{"eleven_ladders_quiet_sides_blown", 11, true, true, false, false, 9, false, -1, true},
        GroupCase{"sixteen_ladders_quiet_sides_driven", 16, true, true, false, true, -1, false, -1, true},
        GroupCase{"fifteen_ladders_own_frames_quiet_sides", 15, true, false, false, false, -1, false, -1, true},
        // Only some sides moving on: the chains hold the mids and those sides alone.
        GroupCase{"six_ladders_two_moving_sides", 6, true, true, false, false, -1, false, -1, false, 2},
        GroupCase{"eight_ladders_three_moving_sides_driven", 8, true, true, false, true, -1, false, -1, false, 3},
        GroupCase{"ten_ladders_four_moving_sides", 10, true, true, false, false, -1, false, -1, false, 4},
        GroupCase{"twelve_ladders_nine_moving_sides_blown", 12, true, true, false, false, 10, false, -1, false, 9},
        GroupCase{"thirteen_ladders_six_moving_sides", 13, true, true, false, false, -1, false, -1, false, 6},
        GroupCase{"fourteen_ladders_two_moving_sides_driven", 14, true, true, false, true, -1, false, -1, false, 2},
        GroupCase{"fifteen_ladders_ten_moving_sides", 15, true, true, false, false, -1, false, -1, false, 10},
        GroupCase{"sixteen_ladders_four_moving_sides", 16, true, true, false, false, -1, false, -1, false, 4},
        GroupCase{"sixteen_ladders_eight_moving_sides_driven_blown", 16, true, true, false, true, 5, false, -1, false,
                  8},
        GroupCase{"sixteen_ladders_eleven_moving_sides", 16, true, true, false, false, -1, false, -1, false, 11},
        GroupCase{"sixteen_ladders_four_moving_sides_short_frames", 16, true, true, false, false, -1, false, -1, false,
                  4, true},
        GroupCase{"ten_ladders_three_moving_sides_short_frames_driven", 10, true, true, false, true, -1, false, -1,
                  false, 3, true},
        // ... and every moving side's last output sounding: the chains move every lane on, unless a
        // side's output falls to 0.
        GroupCase{"sixteen_ladders_five_sounding_sides", 16, true, true, false, false, -1, false, -1, false, 5, false,
                  true},
        GroupCase{"eleven_ladders_four_sounding_sides_driven", 11, true, true, false, true, -1, false, -1, false, 4,
                  false, true},
        GroupCase{"thirteen_ladders_seven_sounding_sides_blown", 13, true, true, false, false, 4, false, -1, false, 7,
                  false, true},
        GroupCase{"sixteen_ladders_six_sounding_sides_one_quieted", 16, true, true, false, false, -1, false, 1, false,
                  6, false, true},
        GroupCase{"fourteen_ladders_three_sounding_sides_short_frames", 14, true, true, false, false, -1, false, -1,
                  false, 3, true, true},
        GroupCase{"fifteen_ladders_four_sounding_sides_short_frames_one_quieted", 15, true, true, false, false, -1,
                  false, 2, false, 4, true, true},
        // ... with the moving sides' lanes apart and the runs handed in the other way round: the
        // chains gather their lanes out of order, the driven voice's mid among the last chains'.
        GroupCase{"sixteen_ladders_five_moving_sides_apart_reversed", 16, true, true, false, false, -1, false, -1,
                  false, 0, false, false, 0b1000'0100'1001'0010, true},
        GroupCase{"thirteen_ladders_five_sounding_sides_apart_reversed_driven_blown", 13, true, true, false, true, 9,
                  false, -1, false, 0, false, true, 0b1'0010'0010'1001, true},
        // Near the flush's bound: every lane moving on, four groups and three; each lane on its
        // own frames; only some sides moving on, all sounding; no side moving on.
        GroupCase{.name = "sixteen_ladders_sounding_sides_near_flush", .count = 16, .ladder = true, .sameFrames = true,
                  .sides = true, .drive = false, .blownLane = -1, .soundingSides = true, .scale = 1e-19f},
        GroupCase{.name = "ten_ladders_sounding_sides_near_flush_driven", .count = 10, .ladder = true,
                  .sameFrames = true, .sides = true, .drive = true, .blownLane = -1, .soundingSides = true,
                  .scale = 1e-19f},
        GroupCase{.name = "seven_ladders_own_frames_near_flush", .count = 7, .ladder = true, .sameFrames = false,
                  .sides = true, .drive = false, .blownLane = -1, .scale = 1e-19f},
        GroupCase{.name = "sixteen_ladders_five_sounding_sides_near_flush", .count = 16, .ladder = true,
                  .sameFrames = true, .sides = false, .drive = false, .blownLane = -1, .partSides = 5,
                  .partSounding = true, .scale = 1e-19f},
        GroupCase{.name = "eight_ladders_quiet_sides_near_flush", .count = 8, .ladder = true, .sameFrames = true,
                  .sides = false, .drive = false, .blownLane = -1, .quietSides = true, .scale = 1e-19f},
        GroupCase{"fourteen_svfs_own_frames_blown", 14, false, false, true, true, 13},
        GroupCase{"five_svfs_same_frames", 5, false, true, true, false, -1},
        GroupCase{"eight_svfs_own_frames_driven", 8, false, false, true, true, -1},
        GroupCase{"twelve_svfs_same_frames_blown", 12, false, true, true, true, 7},
        // The memory going straight back to the voices: handed in the other way round, with idle lanes.
        GroupCase{"seven_svfs_own_frames_reversed_blown", 7, false, false, true, true, 2, false, -1, false, -1, false,
                  false, 0, true},
        GroupCase{"six_ladders_own_frames_reversed_blown", 6, true, false, true, true, 4, false, -1, false, -1, false,
                  false, 0, true},
        // Every side sounding, the ladders' memory read from the voices and kept there lane by lane:
        // handed in the other way round with an idle lane, and with a side falling to 0, so the
        // memory goes through the other forms after all.
        GroupCase{.name = "eleven_ladders_sounding_sides_reversed",
                  .count = 11,
                  .ladder = true,
                  .sameFrames = true,
                  .sides = true,
                  .drive = false,
                  .blownLane = -1,
                  .soundingSides = true,
                  .reversed = true},
        GroupCase{.name = "fourteen_ladders_sounding_sides_reversed_one_quieted_driven",
                  .count = 14,
                  .ladder = true,
                  .sameFrames = true,
                  .sides = true,
                  .drive = true,
                  .blownLane = -1,
                  .soundingSides = true,
                  .quietedLane = 9,
                  .reversed = true},
        // The same frames, each lane taking its later sets at its own frames.
        GroupCase{"nine_ladders_same_frames_staggered_sets", 9, true, true, true, true, -1, false, -1, false, -1, false,
                  false, 0, false, true},
        GroupCase{"sixteen_ladders_sounding_sides_staggered_sets_blown", 16, true, true, true, false, 6, true, -1,
                  false, -1, false, false, 0, false, true},
        GroupCase{"fourteen_ladders_four_sounding_sides_staggered_sets", 14, true, true, false, false, -1, false, -1,
                  false, 4, false, true, 0, false, true},
        GroupCase{"ten_svfs_same_frames_staggered_sets", 10, false, true, true, true, -1, false, -1, false, -1, false,
                  false, 0, false, true},
        // Lanes with none of the rarer output steps over a run of every frame, among lanes with
        // them: one test of the run in place of one a block; a blown one among them, the other
        // kind of filter, and runs of their own frames.
        GroupCase{.name = "sixteen_ladders_sounding_sides_plain_lanes_blown",
                  .count = 16,
                  .ladder = true,
                  .sameFrames = true,
                  .sides = true,
                  .drive = false,
                  .blownLane = 4,
                  .soundingSides = true,
                  .plainLanes = true},
        GroupCase{.name = "one_ladder_plain_lanes",
                  .count = 1,
                  .ladder = true,
                  .sameFrames = true,
                  .sides = true,
                  .drive = true,
                  .blownLane = -1,
                  .plainLanes = true},
        GroupCase{.name = "eight_svfs_same_frames_driven_plain_lanes_blown",
                  .count = 8,
                  .ladder = false,
                  .sameFrames = true,
                  .sides = true,
                  .drive = true,
                  .blownLane = 3,
                  .plainLanes = true},
        GroupCase{.name = "eleven_ladders_own_frames_plain_lanes",
                  .count = 11,
                  .ladder = true,
                  .sameFrames = false,
                  .sides = true,
                  .drive = true,
                  .blownLane = -1,
                  .plainLanes = true}),
    [](const testing::TestParamInfo<GroupCase>& info) { return info.param.name; });

}  // namespace voice_filter_test
}  // namespace kelvo
