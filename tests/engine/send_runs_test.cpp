// The send cores over a run against the same core frame by frame: the same samples, bit for bit,
// with the settings gliding, runs of every length and rates where the lines get short.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/dsp.h"
#include "engine/hall_reverb.h"
#include "model/project.h"

namespace kelvo {
namespace send_runs_test {

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

HallValues hall(float size, float decay, float damping, float predelay, float mod, float width) {
    HallValues v{};
    v.size = size;
    v.decay = decay;
    v.damping = damping;
    v.predelay = predelay;
    v.mod = mod;
    v.width = width;
    return v;
}

struct HallCase {
    const char* name;
    double rate;
    HallValues first, second;  // the second set arrives half-way, so the core glides between them
};

class HallRuns : public testing::TestWithParam<HallCase> {};

TEST_P(HallRuns, RunMatchesFrameByFrame) {
    const HallCase& c = GetParam();
    auto fast = std::make_unique<HallCore>(c.rate);
    auto reference = std::make_unique<HallCore>(c.rate);
    dsp::Xorshift noise{0x5eed1234u}, lengths{0x0badf00du};
    const int total = int(c.rate / 2);
    float inL[HallCore::kMaxRun], inR[HallCore::kMaxRun], l[HallCore::kMaxRun], r[HallCore::kMaxRun];
    float peak = 0;
    for (int i = 0; i < total;) {
        // Mostly whole runs, now and then a short one, so the runs fall across the control steps.
        const int n = lengths.next() % 4 == 0 ? 1 + int(lengths.next() % HallCore::kMaxRun) : HallCore::kMaxRun;
        if (i / 256 != (i + n) / 256 || i == 0) {
            const HallValues& v = i < total / 2 ? c.first : c.second;
            fast->setValues(v);
            reference->setValues(v);
        }
        for (int k = 0; k < n; ++k) {
            // A quiet start, then bursts and silence: the tail runs on its own in between.
            const bool burst = i + k > 300 && ((i + k) / 3000) % 2 == 0;
            inL[k] = burst ? 0.5f * noise.bipolar() : 0;
            inR[k] = burst ? 0.5f * noise.bipolar() : 0;
        }
        fast->run(inL, inR, l, r, n);
        for (int k = 0; k < n; ++k) {
            float rl = 0, rr = 0;
            reference->frame(inL[k], inR[k], rl, rr);
            ASSERT_TRUE(sameBits(l[k], rl) && sameBits(r[k], rr)) << "frame " << i + k;
            if (i + k > total - 3000) peak = std::max({peak, std::fabs(l[k]), std::fabs(r[k])});
        }
        i += n;
    }
    EXPECT_GT(peak, 1e-4f) << "the tail should still ring";
}

INSTANTIATE_TEST_SUITE_P(
    Settings, HallRuns,
    testing::Values(HallCase{"defaults", 48000, HallValues{}, HallValues{}},
                    HallCase{"small_to_huge", 48000, hall(0, 0.1f, 0, 0, 0, 0), hall(1, 1, 1, 0.25f, 1, 1)},
                    HallCase{"huge_to_small", 48000, hall(1, 0.9f, 0.2f, 0.1f, 1, 0.5f),
                             hall(0.1f, 0.3f, 0.8f, 0.01f, 0.2f, 1)},
                    // At 8 kHz the diffusers are shorter than a run: the run splits its passes.
                    HallCase{"short_lines", 8000, hall(0, 0.6f, 0.3f, 0, 1, 0.7f), hall(0.2f, 0.9f, 0.6f, 0.001f, 0.5f, 1)},
                    HallCase{"high_rate", 96000, hall(0.7f, 0.8f, 0.4f, 0.03f, 0.6f, 0.9f),
                             hall(0.3f, 0.5f, 0.9f, 0.2f, 0, 0.2f)}),
    [](const testing::TestParamInfo<HallCase>& info) { return std::string(info.param.name); });

}  // namespace send_runs_test
}  // namespace kelvo
