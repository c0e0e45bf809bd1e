// A sleep noticed from the clocks, and where the settings live.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/sleep_watch.h"
#include "app/stored_settings.h"

namespace kelvo::app {
namespace sleep_watch_test {

TEST(SleepWatch, AJumpOfTheBootClockIsOneSleep) {
    struct Step {
        double boot, mono;
        bool woke;
    };
    // The boot clock runs on through a suspend; the monotonic clock stands still meanwhile.
    const Step steps[] = {
        {100, 50, false},      // first reading
        {101, 51, false},      // both moved
        {102.5, 51.5, false},  // a second of drift is no sleep
        {140, 52, true},       // 36.5 s more on the boot clock
        {141, 53, false},      // seen once
        {143.5, 53.4, true},   // just over two seconds
    };
    SleepWatch watch;
    for (const Step& s : steps) EXPECT_EQ(watch.woke(s.boot, s.mono), s.woke) << s.boot;
}

TEST(SleepWatch, TheClocksAreRead) {
    const double boot = boottimeSeconds(), mono = monotonicSeconds();
    EXPECT_GT(mono, 0);
    EXPECT_GE(boot + 0.5, mono) << "the boot clock counts at least what the monotonic one does";
}

TEST(StoredSettings, FileFollowsTheConfigHome) {
    struct Case {
        const char* config;  // null: unset
        const char* expected;
    };
    const Case cases[] = {
        {"/cfg", "/cfg/Tarvel/Tarvel.conf"},
        {nullptr, "/home/u/.config/Tarvel/Tarvel.conf"},
        {"relative/cfg", "/home/u/.config/Tarvel/Tarvel.conf"},
        {"", "/home/u/.config/Tarvel/Tarvel.conf"},
    };
    const char* home = std::getenv("HOME");
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string savedHome = home ? home : "", savedConfig = config ? config : "";
    setenv("HOME", "/home/u", 1);
    for (const Case& c : cases) {
        if (c.config) setenv("XDG_CONFIG_HOME", c.config, 1);
        else unsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(settingsFile(), c.expected) << (c.config ? c.config : "unset");
    }
    if (home) setenv("HOME", savedHome.c_str(), 1);
    else unsetenv("HOME");
    if (config) setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
}

}  // namespace sleep_watch_test
}  // namespace kelvo::app
