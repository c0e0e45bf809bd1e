// The timing probes: named sections, samples only while a run measures, and a scope that times
// the stage it lives in.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "app/perf_probe.h"

namespace kelvo::perf {
namespace perf_probe_test {

// The probe is the process's one record: every case leaves it off and empty.
struct ProbeReset {
    // Clearing on entry drops samples left by earlier tests, and clearing in the destructor still
    // happens when a failed ASSERT returns early.
    ProbeReset() { reset(); }
    ~ProbeReset() { reset(); }
    static void reset() {
        probe().enabled = false;
        probe().clear();
    }
};

TEST(PerfProbe, SectionsAreNamedInTheirOrder) {
    struct Case {
        int section;
        const char* name;
    };
    // Indexes just past either end, 16 and -1, must give an empty string, since EXPECT_STREQ tells
    // a null pointer from "".
    for (const Case& c :
         {Case{0, "frame"}, Case{1, "present_screen"}, Case{6, "tick"}, Case{7, "refresh"}, Case{8, "submit_project"},
          Case{11, "knob_draw"}, Case{15, "list_layout"}, Case{16, ""}, Case{-1, ""}})
        EXPECT_STREQ(sectionName(c.section), c.name) << c.section;
    EXPECT_STREQ(sectionName(int(Section::KnobDraw)), "knob_draw");
}

TEST(PerfProbe, AScopeAddsItsTimeOnlyWhileEnabled) {
    ProbeReset reset;
    { const Scope off(Section::Tick); }
    // The inner braces end the Scope first, because its time is added on destruction.
    EXPECT_TRUE(probe().samples[int(Section::Tick)].empty());
    probe().enabled = true;
    {
        const Scope on(Section::Tick);
        // sleep_for blocks for at least the time asked but may overrun, so the sample gets a lower
        // bound of 2 ms and no upper one.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(probe().samples[int(Section::Tick)].size(), 1u);
    EXPECT_GE(probe().samples[int(Section::Tick)][0], 2.0f);
    EXPECT_FLOAT_EQ(float(probe().totals[int(Section::Tick)]), probe().samples[int(Section::Tick)][0]);
    EXPECT_TRUE(probe().samples[int(Section::Refresh)].empty()) << "only its own section";
}

TEST(PerfProbe, TotalsSumTheSamplesAndClearForgetsThem) {
    ProbeReset reset;
    // add() records even though the reset left the probe disabled: the enabled flag gates Scope,
    // not add(). 0.25 and 0.5 are exact in binary, so the sum is too.
    probe().add(Section::KnobDraw, 0.25);
    probe().add(Section::KnobDraw, 0.5);
    EXPECT_EQ(probe().samples[int(Section::KnobDraw)].size(), 2u);
    EXPECT_DOUBLE_EQ(probe().totals[int(Section::KnobDraw)], 0.75);
    probe().clear();
    EXPECT_TRUE(probe().samples[int(Section::KnobDraw)].empty());
    EXPECT_DOUBLE_EQ(probe().totals[int(Section::KnobDraw)], 0);
}

TEST(PerfProbe, MillisecondsBetweenClockReadings) {
    // A fixed time point keeps the real clock out of it: 1500 µs is 1.5 ms, fraction kept.
    const Clock::time_point t0{};
    EXPECT_DOUBLE_EQ(msBetween(t0, t0 + std::chrono::microseconds(1500)), 1.5);
    EXPECT_DOUBLE_EQ(msBetween(t0, t0), 0);
}

}  // namespace perf_probe_test
}  // namespace kelvo::perf
