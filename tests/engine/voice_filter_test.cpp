// Four voices' filters side by side give each voice what its filter alone gives.
#include "engine/voice_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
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
            run.coefs[std::size_t(c)] = {.G = g / (1 + g),
                                         .K = 3.5f,
                                         .norm = 0.8f,
                                         .out = 1.3f,
                                         .W = {0.01f, 0.05f, 0.2f, 0.6f},
                                         .A1 = 0.7f,
                                         .A2 = g * 0.7f,
                                         .A3 = g * g * 0.7f,
                                         .svfK = 0.6f};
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

}  // namespace voice_filter_test
}  // namespace kelvo
