// The perf run's busy slices of the main loop under a real event loop: a stall in a timer's
// callback is one slice as long as the stall and so a spike; the loop's waits are in no slice.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <numeric>
#include <thread>
#include <vector>

#include "app/perf_probe.h"
#include "app/perf_run.h"
#include "app/perf_slices.h"
#include "files/json.h"

namespace kelvo::app {
namespace perf_slices_test {

void startQt() {
    if (QCoreApplication::instance()) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "Tarvel";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

TEST(PerfSlices, AStallInATimerIsASliceAndASpikeAndTheWaitsAreInNone) {
    startQt();
    PerfRun run;
    run.measuring = true;
    run.frame(2, 2, 1.0 / 60);  // a 16.7 ms budget
    std::vector<double> slices;
    int opened = 0;
    const auto began = perf::Clock::now();
    {
        PerfSlices watch(
            nullptr, [&] { ++opened; },
            [&](double ms) {
                slices.push_back(ms);
                run.busy(ms, 3, json::Json::object());
            });
        QEventLoop loop;
        // Idle for 60 ms, then a 40 ms stall on the main thread, then idle again.
        QTimer::singleShot(60, [] { std::this_thread::sleep_for(std::chrono::milliseconds(40)); });
        QTimer::singleShot(200, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const double elapsed = perf::msBetween(began, perf::Clock::now());
    ASSERT_FALSE(slices.empty());
    EXPECT_GE(opened, int(slices.size()));
    const double longest = *std::max_element(slices.begin(), slices.end());
    EXPECT_GE(longest, 40) << "the stall is inside one slice";
    const double total = std::accumulate(slices.begin(), slices.end(), 0.0);
    EXPECT_LT(total, elapsed - 60) << "the waits before and after the stall are not busy time";
    EXPECT_GE(run.busySpikes, 1u);
    PerfEnd end;
    end.seconds = 0.2;
    const json::Json report = perfReport(run, end);
    EXPECT_GE(report.find("busy_over_budget")->number, 1);
    EXPECT_GE(report.find("busy_over_two_budgets")->number, 1);
    ASSERT_GE(report.find("spikes")->items.size(), 1u);
    EXPECT_GE(report.find("busy_slices")->find("max_ms")->number, 40);
}

}  // namespace perf_slices_test
}  // namespace kelvo::app
