// The launch options: the scan, values that look like options, and the kinds of run they make.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/launch_options.h"

namespace kelvo::app {
namespace launch_options_test {

// Puts a program name in front, so the arguments of a test start at index 1 as they do in main.
// That first entry is never the file to open: a run without a bare argument expects an empty
// openFile.
LaunchOptions read(std::vector<std::string> args) {
    args.insert(args.begin(), "Tarvel");
    return readLaunchOptions(args);
}

// The three flags are not each other's opposites. "--qa-seconds -1" and "--background-qa" make
// neither a QA run nor a default agent server, so each case states all of them.
struct RunCase {
    std::vector<std::string> args;
    int qaSeconds;
    bool qaRun;
    bool perf;
    bool defaultAgent;
};

TEST(LaunchOptions, KindsOfRun) {
    // Seconds are read from the leading digits, so "12abc" gives 12 and "soon" gives 0, which
    // leaves a normal run. A perf run sets the length itself and drops the fraction: 2.5 + 1 + 60
    // = 63.5 becomes 63, and "--qa-seconds 3" beside "--perf" still gives 71.
    const RunCase cases[] = {
        {{}, 0, false, false, true},
        {{"--qa-seconds", "5"}, 5, true, false, false},
        {{"--qa-seconds", "0"}, 0, false, false, true},
        {{"--qa-seconds", "soon"}, 0, false, false, true},
        {{"--qa-seconds", "12abc"}, 12, true, false, false},
        // Negative: a normal run that loads the recovery copy but starts no default agent server.
        {{"--qa-seconds", "-1"}, -1, false, false, false},
        // A default perf run: (10 s + 1 s warm-up) + 60.
        {{"--perf", "scroll"}, 71, true, true, false},
        {{"--perf", "scroll", "--perf-seconds", "2.5"}, 63, true, true, false},
        {{"--perf", "scroll", "--qa-seconds", "3"}, 71, true, true, false},
        {{"--background-qa"}, 0, false, false, false},
        // The value after --qa-output is taken even when it looks like an option.
        {{"--qa-output", "--perf"}, 0, false, false, true},
        // An option without its value as the last argument is ignored.
        {{"--qa-seconds"}, 0, false, false, true},
    };
    for (const RunCase& c : cases) {
        const LaunchOptions o = read(c.args);
        // The cases share the lines below, so a failure prints its arguments to tell which case it
        // was.
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        EXPECT_EQ(o.qaSeconds, c.qaSeconds) << shown;
        EXPECT_EQ(o.qaRun(), c.qaRun) << shown;
        EXPECT_EQ(o.perf, c.perf) << shown;
        EXPECT_EQ(o.defaultAgentServer(), c.defaultAgent) << shown;
    }
}

TEST(LaunchOptions, QaOutputAndPerfTogether) {
    const LaunchOptions o = read({"--qa-output", "out/qa", "--perf", "board"});
    EXPECT_EQ(o.qaOutput, "out/qa");
    EXPECT_TRUE(o.perf);
    EXPECT_EQ(o.perfScenario, "board");
    EXPECT_EQ(o.qaSeconds, 71);

    // "--perf" is taken here as the folder name, so it no longer counts as an option and no perf
    // run starts.
    const LaunchOptions swallowed = read({"--qa-output", "--perf"});
    EXPECT_EQ(swallowed.qaOutput, "--perf");
    EXPECT_FALSE(swallowed.perf);
}

TEST(LaunchOptions, ValuesAndDefaults) {
    const LaunchOptions d = read({});
    EXPECT_EQ(d.perfSeconds, 10);
    EXPECT_EQ(d.perfExample, 0);
    // Exact comparison holds because 0.5, like 1.25 below, has an exact binary form.
    EXPECT_EQ(d.perfAt, 0.5);
    EXPECT_EQ(d.perfTrack, -1);
    EXPECT_FALSE(d.perfNoLanes);

    // "--perf-no-lanes" takes no value: if it took one, it would swallow "--perf-at" and perfAt
    // would not become 1.25. The perf settings are also kept without "--perf" itself.
    const LaunchOptions o = read({"--perf-window", "1400x900", "--perf-track", "3", "--perf-no-lanes", "--perf-at",
                                  "1.25", "--still-example", "4", "--session-dir", "/s", "--agent-socket", "/a.sock",
                                  "--still-output", "x.png", "--promo", "hello"});
    EXPECT_EQ(o.perfWindowWidth, 1400);
    EXPECT_EQ(o.perfWindowHeight, 900);
    EXPECT_EQ(o.perfTrack, 3);
    EXPECT_TRUE(o.perfNoLanes);
    EXPECT_EQ(o.perfAt, 1.25);
    EXPECT_EQ(o.stillExample, 4);
    EXPECT_EQ(o.sessionDir, "/s");
    EXPECT_EQ(o.agentSocket, "/a.sock");
    EXPECT_EQ(o.stillOutput, "x.png");
    EXPECT_EQ(o.promo, "hello");

    // A size without an "x" sets the width alone and leaves the height at 0.
    const LaunchOptions half = read({"--perf-window", "800"});
    EXPECT_EQ(half.perfWindowWidth, 800);
    EXPECT_EQ(half.perfWindowHeight, 0);
}

TEST(LaunchOptions, PhraseOutputAndTheFileToOpen) {
    // Of two bare arguments the first is the file to open; the second does not replace it.
    const LaunchOptions o = read({"--phrase-qa-output", "p/out", "song.tarvel", "other.tarvel"});
    EXPECT_TRUE(o.hasPhraseQAOutput);
    EXPECT_EQ(o.phraseQAOutput, "p/out");
    EXPECT_EQ(o.openFile, "song.tarvel");

    // Values of options are never the file to open.
    EXPECT_EQ(read({"--qa-output", "folder", "--perf-no-lanes"}).openFile, "");
    // The flag is set only once a value has been read, so an option standing last without one
    // leaves it false.
    EXPECT_FALSE(read({"--phrase-qa-output"}).hasPhraseQAOutput);
}

TEST(LaunchOptions, HelpIsAskedWhereAnOptionStandsNotAsAValue) {
    struct Case {
        std::vector<std::string> args;
        bool help;
    };
    const Case cases[] = {
        {{"--help"}, true},
        {{"-h"}, true},
        {{"song.tarvel", "--help"}, true},
        {{"--perf", "idle", "--help"}, true},
        {{"--qa-output", "--help"}, false},
        {{"--perf", "-h"}, false},
        {{"help"}, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        EXPECT_EQ(read(c.args).help, c.help) << shown;
    }
    // Asking for help does not stop the file name from being read.
    EXPECT_EQ(read({"song.tarvel", "--help"}).openFile, "song.tarvel");
    // Every option the scan knows is listed.
    const std::string text = launchHelp();
    // The space after "--perf" matters: without it the text "--perf-seconds" would satisfy the
    // search even if "--perf" itself were not listed.
    for (const char* option : {"--help", "--qa-seconds", "--qa-output", "--background-qa", "--editor-qa-output",
                               "--phrase-qa-output", "--still-output", "--still-example", "--session-dir",
                               "--agent-socket", "--promo", "--perf ", "--perf-seconds", "--perf-example",
                               "--perf-at", "--perf-track", "--perf-no-lanes", "--perf-window", "tarvel help"})
        EXPECT_NE(text.find(option), std::string::npos) << option;
}

TEST(LaunchOptions, NumbersIgnoreTheProcessLocale) {
    EXPECT_EQ(leadingNumber("2.5x"), 2.5);
    EXPECT_EQ(leadingNumber("x"), 0);
    // The C library's strtod accepts "nan" as a number; here it counts as no number and gives 0.
    EXPECT_EQ(leadingNumber("nan"), 0);
    EXPECT_EQ(leadingInt(" 42 "), 42);
    // A value past the int range stops at the largest int instead of wrapping.
    EXPECT_EQ(leadingInt("99999999999"), 2147483647);
}

TEST(LaunchOptions, AnUnboundedPerfLengthIsClampedBeforeItOverflowsTheRunsSeconds) {
    struct Case {
        const char* seconds;
        double perfSeconds;
        int qaSeconds;
    };
    // The limit has to come before the conversion to int, since converting a double such as 1e300
    // to int is undefined in C++. A negative length becomes 0, which still leaves 0 + 1 + 60 = 61
    // seconds.
    const Case cases[] = {
        {"1e300", kMaxPerfSeconds, int(kMaxPerfSeconds) + 61},
        {"99999999999", kMaxPerfSeconds, int(kMaxPerfSeconds) + 61},
        {"-5", 0, 61},
        {"2", 2, 63},
    };
    for (const Case& c : cases) {
        const LaunchOptions o = read({"--perf", "idle", "--perf-seconds", c.seconds});
        EXPECT_EQ(o.perfSeconds, c.perfSeconds) << c.seconds;
        EXPECT_EQ(o.qaSeconds, c.qaSeconds) << c.seconds;
    }
}

}  // namespace launch_options_test
}  // namespace kelvo::app
