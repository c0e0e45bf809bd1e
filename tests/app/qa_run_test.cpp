// The QA and performance runs' arithmetic with an injected clock: the once-a-second edits, the
// deadline of a run without audio, the reports' keys, the frame and busy statistics, and what
// each perf scenario does frame by frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/perf_list_steps.h"
#include "app/perf_run.h"
#include "app/qa_run.h"
#include "files/json.h"
#include "sound/new_song.h"
#include "support/unique_folder.h"

namespace kelvo::app {
namespace qa_run_test {

// A set drops repeats, so a report whose members.size() equals keysOf().size() has written no key
// twice.
std::set<std::string> keysOf(const json::Json& j) {
    std::set<std::string> keys;
    for (const auto& [k, v] : j.members) keys.insert(k);
    return keys;
}

// Typing step k falls on frame 4 * k, as the search text moves on every fourth frame. due starts
// out false, so the check proves that the call itself set it.
std::vector<std::string> typedTexts(std::uint64_t fromStep, std::uint64_t steps) {
    std::vector<std::string> texts;
    for (std::uint64_t k = fromStep; k < fromStep + steps; ++k) {
        bool due = false;
        texts.push_back(perfSearchText(4 * k, due));
        EXPECT_TRUE(due) << k;
    }
    return texts;
}

TEST(QARun, CutoffFollowsTheSine) {
    // The expected values are whole numbers, hence a tolerance of 1; second 0 gives 1900 almost
    // exactly.
    EXPECT_NEAR(qaCutoff(2), 2747, 1);
    EXPECT_NEAR(qaCutoff(3), 3075, 1);
    EXPECT_NEAR(qaCutoff(0), 1900, 1e-9);
}

TEST(QARun, AThreeSecondRunStepsOnceAtSecondTwo) {
    auto state = std::make_unique<ControllerState>();
    makeProject(state->project);
    QARun run;
    run.seconds = 3;
    run.started = 100;
    std::vector<int> stepped;
    // The steps come at 0.9, 1.9, 2.9 and 3.9 s into the run. Staying off whole seconds keeps
    // floating-point error from moving a step into the neighbouring second. The third one is in
    // second 2 and makes the single edit; by 3.9 s the three-second length is over.
    for (double t = 100.9; t < 104; t += 1.0) {
        const QAAction a = run.step(*state, t, true);
        if (a == QAAction::Stepped) stepped.push_back(run.stage);
        if (a == QAAction::Finish) break;
    }
    EXPECT_EQ(stepped, std::vector<int>{2}) << "second 1 never counts";
    EXPECT_TRUE(state->playing);
    EXPECT_TRUE(state->dirty);
    EXPECT_TRUE(state->pendingSubmit);
    EXPECT_EQ(state->track, 0);
    // The edit of second 2 writes the sine's value for that second, the same 2747 as qaCutoff(2).
    EXPECT_NEAR(state->project.tracks[0].cutoff, 2747, 1);
}

TEST(QARun, EditsOfALaterSecond) {
    auto state = std::make_unique<ControllerState>();
    makeProject(state->project);
    // The revision is compared with its value after makeProject, so the check doesn't depend on
    // where the count starts. One edit must raise it by exactly one.
    const std::uint64_t before = state->editRevision;
    QARun::edit(*state, 15);
    EXPECT_EQ(state->track, 2);
    EXPECT_EQ(state->editRevision, before + 1);
    // The focus changes between code 11 and -1 on successive multiples of three: 11 at 3, -1 at 6,
    // 11 again at 9.
    EXPECT_EQ(QARun::focusCode(3), 11);
    EXPECT_EQ(QARun::focusCode(6), -1);
    EXPECT_EQ(QARun::focusCode(9), 11);
}

TEST(QARun, WithoutAudioItWaitsThenGivesUpPastItsLengthAndTheGrace) {
    auto state = std::make_unique<ControllerState>();
    QARun run;
    run.seconds = 5;
    run.started = 0;
    // Ten seconds is already past the run's length of 5, yet without audio the run goes on
    // waiting. The limit is the length plus 60 s of grace: 64.9 still waits and 65 itself gives
    // up.
    EXPECT_EQ(run.step(*state, 10, false), QAAction::Nothing);
    EXPECT_EQ(run.step(*state, 64.9, false), QAAction::Nothing);
    EXPECT_EQ(run.stage, 0) << "nothing moves without an engine";
    EXPECT_EQ(run.step(*state, 65, false), QAAction::GiveUp);
}

TEST(QARun, TheReportHasItsTwentyTwoKeys) {
    QAMeasures m;
    m.seconds = 5;
    m.cpuSeconds = 2;
    // The byte 0xFF can't occur in UTF-8, so the report must put "?" in place of the name to stay
    // valid JSON text.
    m.deviceName = "\xff";
    const json::Json r = qaReport(m);
    EXPECT_EQ(r.members.size(), 22u);
    EXPECT_EQ(keysOf(r).size(), 22u);
    // 2 CPU seconds over a run of 5 seconds is 40 percent of one core.
    EXPECT_EQ(r.find("average_cpu_percent_one_core")->number, 40);
    EXPECT_EQ(r.find("device_name")->text, "?");
    EXPECT_EQ(r.find("workload")->text, kQAWorkload);
    // The pretty text reads back as the same value.
    const json::Json back = json::parse(prettyJson(r, false));
    EXPECT_EQ(back.members.size(), 22u);
    EXPECT_EQ(back.find("seconds")->number, 5);
}

TEST(QARun, PrettyJsonSortsWhenAsked) {
    // "b" goes in before "a" so that insertion order and sorted order differ. The expected text
    // also fixes the two-space indent per level, an empty array on one line, 1 without decimals
    // and a newline at the end.
    json::Json j = json::Json::object();
    j.set("b", 1);
    j.set("a", json::Json::array());
    json::Json inner = json::Json::object();
    inner.set("z", "x");
    j.set("c", inner);
    EXPECT_EQ(prettyJson(j, true), "{\n  \"a\": [],\n  \"b\": 1,\n  \"c\": {\n    \"z\": \"x\"\n  }\n}\n");
}

TEST(QARun, OsVersionAndMemoryAreRead) {
    test::TempFolder folder;
    // The stream is a temporary: it is flushed and closed at the end of this statement, before
    // osVersion opens the file. The quotes around the value must not reach the result, and a
    // missing file falls back to "Linux".
    std::ofstream(folder / "os-release") << "NAME=Debian\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n";
    EXPECT_EQ(osVersion(folder / "os-release"), "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(osVersion(folder / "missing"), "Linux");
    std::ofstream(folder / "status") << "VmRSS:\t  2048 kB\nRssAnon:\t  1024 kB\nRssShmem:\t 16 kB\n";
    const ProcessMemory m = processMemory(folder / "status");
    EXPECT_TRUE(m.valid);
    EXPECT_EQ(m.resident, 2048u * 1024);
    // The footprint is RssAnon plus RssShmem, 1024 + 16 = 1040 kB, while resident is VmRSS alone.
    // Both are converted from kB to bytes.
    EXPECT_EQ(m.footprint, 1040u * 1024);
    EXPECT_FALSE(processMemory(folder / "missing").valid);
    const ProcessMemory self = processMemory();
    EXPECT_TRUE(self.valid);
    // The live process has a different size on each run, so this is a loose comparison of the two
    // readings and not a fixed number.
    EXPECT_GT(self.resident, self.footprint / 2);
}

TEST(QARun, AFileThatCannotBeWrittenSaysWhy) {
    test::TempFolder folder;
    std::string error;
    EXPECT_TRUE(writeFileAtomically(folder / "a.json", "{}", error));
    // A directory already holds this name, so the write has to fail and fill in the error. The
    // last case shows that absent parent folders are not created.
    std::filesystem::create_directory(folder / "taken");
    EXPECT_FALSE(writeFileAtomically(folder / "taken", "{}", error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(writeFileAtomically(folder / "no/such/folder/a.json", "{}", error));
}

TEST(PerfRun, SampleStatistics) {
    const json::Json empty = sampleStats({}, 10);
    EXPECT_EQ(empty.members.size(), 8u);
    // With no samples the percentiles and the maximum have no element to read, so the eight
    // members must all come out as 0.
    for (const auto& [k, v] : empty.members) EXPECT_EQ(v.number, 0) << k;
    std::vector<float> samples;
    // The samples run from 100 down to 1, so the percentiles come out right only if sampleStats
    // sorts. Once sorted, index i holds i + 1.
    for (int i = 1; i <= 100; ++i) samples.push_back(float(101 - i));
    const json::Json s = sampleStats(samples, 10);
    EXPECT_EQ(s.find("count")->number, 100);
    EXPECT_EQ(s.find("per_second")->number, 10);
    EXPECT_EQ(s.find("total_ms")->number, 5050);
    EXPECT_EQ(s.find("p50_ms")->number, 51) << "index 50 of the sorted samples";
    // Index 94 holds 95 and index 98 holds 99, which fits rounding the fraction times the last
    // index: 0.95 * 99 = 94.05 and 0.99 * 99 = 98.01. The median's 49.5 goes up to 50.
    EXPECT_EQ(s.find("p95_ms")->number, 95);
    EXPECT_EQ(s.find("p99_ms")->number, 99);
    EXPECT_EQ(s.find("max_ms")->number, 100);
}

TEST(PerfRun, MeasuresFromTheWarmUpAndCountsMissedFrames) {
    PerfRun run;
    run.began = 0;
    EXPECT_EQ(run.frame(0.5, 0.5, 0), PerfRun::Frame::Drive);
    EXPECT_EQ(run.frames, 0u) << "the warm-up measures nothing";
    // The warm-up lasts one second from began, and the frame that ends it is the first one
    // measured. The half second since the previous frame is not counted as missed.
    EXPECT_EQ(run.frame(1.0, 1.0, 0.01), PerfRun::Frame::BeginMeasuring);
    run.frame(1.024, 1.024, 0.01);  // 2.4 budgets: one missed
    // The gap is rounded to whole budgets and one is taken off for the frame that did arrive:
    // 0.024 / 0.01 = 2.4 gives 2, so 1 missed. The next gap of 2.6 gives 3, so 2 more.
    EXPECT_EQ(run.missedFrames, 1);
    run.frame(1.050, 1.050, 0.01);  // 2.6 budgets: two missed
    EXPECT_EQ(run.missedFrames, 3);
    EXPECT_EQ(run.frames, 3u);
    // Three measured frames have two gaps between them, as the first has no measured frame before
    // it.
    EXPECT_EQ(run.frameGaps.size(), 2u);
    // 11.0 is one second of warm-up plus ten of measuring.
    EXPECT_EQ(run.frame(11.0, 11.0, 0.01), PerfRun::Frame::Finish);
}

TEST(PerfRun, WithoutADisplayLinkTheBudgetIsA120HzFrame) {
    PerfRun run;
    // An interval of 0 stands for an unknown frame rate, and the run then takes 1/120 s. The
    // report turns it into 120 Hz and about 8.33 ms.
    run.frame(2, 2, 0);
    EXPECT_DOUBLE_EQ(run.frameBudget, 1.0 / 120);
    PerfEnd end;
    end.seconds = 10;
    const json::Json r = perfReport(run, end);
    EXPECT_DOUBLE_EQ(r.find("display_hz")->number, 120);
    EXPECT_DOUBLE_EQ(r.find("frame_budget_ms")->number, 1000.0 / 120);
}

TEST(PerfRun, ALoopAtItsOwnRateMissesNoFramesAndALateOneCountsItsSlots) {
    struct Case {
        const char* what;
        std::vector<double> gaps;     // s between frames
        std::vector<double> budgets;  // the interval each frame was due at
        std::int64_t missed;
        double hz;
    };
    // The longest of these gaps, 0.0175 s, is 1.05 budgets of 1/60 s and the shortest about 0.95,
    // so each rounds to one budget and nothing is missed.
    const std::vector<double> jitter60 = {0.0167, 0.0159, 0.0175, 0.0166, 0.0170, 0.0162};
    const Case cases[] = {
        {"60 Hz with timer jitter", jitter60, std::vector<double>(6, 1.0 / 60), 0, 60},
        {"30 Hz at rest", std::vector<double>(6, 1.0 / 30), std::vector<double>(6, 1.0 / 30), 0, 30},
        // The loop rests after the third frame and wakes after the fifth: each change of rate
        // leaves one gap at the other interval.
        {"resting and waking",
         {1.0 / 60, 1.0 / 60, 1.0 / 30, 1.0 / 30, 1.0 / 60, 1.0 / 60},
         {1.0 / 60, 1.0 / 60, 1.0 / 30, 1.0 / 30, 1.0 / 60, 1.0 / 60},
         0,
         60},
        {"a stall of three intervals at 60 Hz", {1.0 / 60, 3.0 / 60, 1.0 / 60}, std::vector<double>(3, 1.0 / 60), 2, 60},
    };
    for (const Case& c : cases) {
        PerfRun run;
        // This first frame sets the starting time and has no gap of its own, so gap i is judged
        // against budget i in the loop below. A gap of 3/60 s against 1/60 s is three slots, two
        // of them missed.
        run.frame(1.0, 1.0, c.budgets[0]);
        double t = 1.0;
        for (std::size_t i = 0; i < c.gaps.size(); ++i) {
            t += c.gaps[i];
            run.frame(t, t, c.budgets[i]);
        }
        EXPECT_EQ(run.missedFrames, c.missed) << c.what;
        PerfEnd end;
        end.seconds = t - 1.0;
        const json::Json r = perfReport(run, end);
        // In the resting case two of the six budgets are 1/30 s, yet the reported rate stays 60
        // Hz.
        EXPECT_NEAR(r.find("display_hz")->number, c.hz, 1e-9) << c.what;
        EXPECT_EQ(r.find("missed_frames")->number, double(c.missed)) << c.what;
    }
}

TEST(PerfRun, TheTwoHundredFirstSpikeIsCountedButNotKept) {
    PerfRun run;
    // Set by hand to skip the warm-up, so no frame() call gives a budget and the initial one
    // applies. The 20 ms slices count as over two budgets, so that budget is under 10 ms; the 1 ms
    // slice is over neither limit.
    run.measuring = true;
    for (int i = 0; i < 201; ++i) run.busy(20, 5, json::Json::object());
    run.busy(1, 5, json::Json::object());
    // The list stops growing at kMaxSpikes while the counters go on to 201. The slice statistics
    // also include the short slice, which makes 202.
    EXPECT_EQ(run.spikes.items.size(), kMaxSpikes);
    PerfEnd end;
    end.seconds = 10;
    const json::Json r = perfReport(run, end);
    EXPECT_EQ(r.find("busy_over_budget")->number, 201);
    EXPECT_EQ(r.find("busy_over_two_budgets")->number, 201);
    EXPECT_EQ(r.find("busy_slices")->find("count")->number, 202);
}

TEST(PerfRun, TheReportHasItsTwentyFiveMembers) {
    PerfRun run;
    run.scenario = "idle";
    run.measuring = true;
    // The callback's time is in nanoseconds and its length in audio frames: 480 at 48000 Hz is a
    // 10 ms period. Two callbacks of 1 and 3 ms use 4 of 20 ms, the 20 percent expected below.
    run.audio(1'000'000, 480);
    run.audio(3'000'000, 480);
    PerfEnd end;
    end.seconds = 10;
    end.sampleRate = 48000;
    end.windowWidth = 1180;
    end.windowHeight = 860;
    const json::Json r = perfReport(run, end);
    EXPECT_EQ(r.members.size(), 25u);
    EXPECT_EQ(keysOf(r).size(), 25u);
    EXPECT_EQ(r.find("window_points")->text, "{1180, 860}");
    EXPECT_EQ(r.find("audio_callbacks")->number, 2);
    EXPECT_DOUBLE_EQ(r.find("audio_max_callback_ms")->number, 3);
    EXPECT_DOUBLE_EQ(r.find("audio_max_callback_period_ms")->number, 10);
    EXPECT_DOUBLE_EQ(r.find("audio_render_percent")->number, 20);
    // No frame was measured here, so the percentage must be 0 and not the result of dividing by
    // zero.
    EXPECT_EQ(r.find("missed_percent")->number, 0);
    // 0xC3 opens a two-byte UTF-8 sequence that is cut off here, so the text is invalid and
    // becomes "?".
    run.scenario = "\xc3";
    EXPECT_EQ(perfReport(run, end).find("scenario")->text, "?");
    const json::Json stalled = perfStalledReport("idle");
    EXPECT_EQ(keysOf(stalled), (std::set<std::string>{"scenario", "error"}));
}

TEST(PerfRun, TheWatchdogWaitsThreeSeconds) {
    PerfRun run;
    run.lastFrame = 10;
    // The limit is strict: exactly 3 s after the last frame is still in time, 3.01 s is not.
    EXPECT_FALSE(run.watchdogDue(13));
    EXPECT_TRUE(run.watchdogDue(13.01));
}

TEST(PerfRun, ItsOwnTimeLimitEndsARunWhoseFramesComeButThatNeverFinishes) {
    PerfRun run;
    run.began = 100;
    // 171 is exactly began plus the limit of 71 and does not yet end the run; anything later does.
    // A limit of 0 turns the deadline off, however late it is.
    EXPECT_FALSE(run.deadlineDue(171, 71));
    EXPECT_TRUE(run.deadlineDue(171.01, 71));
    EXPECT_FALSE(run.deadlineDue(1e9, 0)) << "no limit";
    const json::Json late = perfErrorReport("knob", "the run did not finish within 71 s");
    EXPECT_EQ(late.find("error")->text, "the run did not finish within 71 s");
    EXPECT_EQ(perfStalledReport("idle").find("error")->text, kPerfStalled);
}

TEST(PerfRun, TheKnobIsPressedDraggedOnASineAndReleasedEvery240Frames) {
    using Kind = PerfStep::Kind;
    struct Case {
        std::uint64_t n;
        bool dragging;
        Kind kind;
        double dy;
    };
    // The drag is a sine of 60 points with a period of 220 frames. Frame 55 is a quarter of it, so
    // top is 60; frames 110 and 220 are back at 0, and frame 165 is at -60.
    const double top = 60 * std::sin(6.283185307179586 * 55 / 220);
    for (const Case& c :
         {Case{0, false, Kind::KnobPress, 0}, Case{55, true, Kind::KnobDrag, top}, Case{110, true, Kind::KnobDrag, 0},
          Case{220, true, Kind::KnobDrag, 0}, Case{221, true, Kind::KnobRelease, 0}, Case{222, false, Kind::None, 0},
          Case{55, false, Kind::None, 0}, Case{240, false, Kind::KnobPress, 0},
          Case{240 + 165, true, Kind::KnobDrag, -top}}) {
        // The cycle repeats every 240 frames, so 240 + 165 acts like frame 165. The dragging flag
        // matters as well: frame 55 without a press before it gives no drag, and frame 221
        // releases a knob that is held.
        const PerfStep step = perfStep("knob", c.n, 1, c.dragging);
        EXPECT_EQ(step.kind, c.kind) << c.n;
        EXPECT_NEAR(step.dy, c.dy, 1e-9) << c.n;
        EXPECT_EQ(step.dx, 0) << c.n;
    }
}

TEST(PerfRun, TheRollCirclesFor200FramesThenEndsItsGestureAndRests) {
    using Kind = PerfStep::Kind;
    const PerfStep first = perfStep("scroll", 0, 1, false);
    EXPECT_EQ(first.kind, Kind::RollScroll);
    EXPECT_TRUE(first.began);
    // One circle takes 200 frames, 6 points wide and 4 high: frame 0 moves by (6, 0) and frame 50,
    // a quarter round, by (0, 4).
    EXPECT_NEAR(first.dx, 6, 1e-9);
    EXPECT_NEAR(first.dy, 0, 1e-9);
    const PerfStep quarter = perfStep("scroll", 50, 1, false);
    EXPECT_FALSE(quarter.began);
    EXPECT_NEAR(quarter.dx, 0, 1e-9);
    EXPECT_NEAR(quarter.dy, 4, 1e-9);
    const PerfStep end = perfStep("scroll", 200, 1, false);
    EXPECT_EQ(end.kind, Kind::RollScroll);
    // The gesture is closed by a step of its own with no movement, so ending it doesn't shift the
    // roll. Frame 239 is still at rest and frame 240 begins the next gesture.
    EXPECT_TRUE(end.ended);
    EXPECT_EQ(end.dx, 0);
    EXPECT_EQ(end.dy, 0);
    EXPECT_EQ(perfStep("scroll", 239, 1, false).kind, Kind::None);
    EXPECT_TRUE(perfStep("scroll", 240, 1, false).began);
}

TEST(PerfRun, AllTurnsTheKnobThenScrollsTheRollTwoSecondsEach) {
    using Kind = PerfStep::Kind;
    // The frame number stays 0 in these calls, so the seconds alone pick the half: 0 to 2 turns
    // the knob, 2 to 4 scrolls. 4.0 starts the next round with the knob, and 7.9 is 3.9 s into it.
    EXPECT_EQ(perfStep("all", 0, 0.5, false).kind, Kind::KnobPress);
    EXPECT_EQ(perfStep("all", 0, 2.5, false).kind, Kind::RollScroll);
    EXPECT_EQ(perfStep("all", 0, 4.0, false).kind, Kind::KnobPress);
    EXPECT_EQ(perfStep("all", 0, 7.9, false).kind, Kind::RollScroll);
}

TEST(PerfRun, HoverSweepsTheBoardThenTheRoll) {
    using Kind = PerfStep::Kind;
    const PerfStep start = perfStep("hover", 0, 1, false);
    EXPECT_EQ(start.kind, Kind::HoverBoard);
    EXPECT_NEAR(start.fx, 0.05, 1e-12);
    EXPECT_NEAR(start.fy, 0.5, 1e-12);
    const PerfStep crest = perfStep("hover", 15, 1, false);
    // The height swings by 0.45 around 0.5, so its crest at frame 15 is 0.95, still inside the
    // board.
    EXPECT_NEAR(crest.fy, 0.95, 1e-12);
    const PerfStep last = perfStep("hover", 239, 1, false);
    // The sweep across takes 240 frames: frame 239 reaches 0.95 and frame 240 starts at 0.05
    // again, now over the roll. Frame 480 is back on the board.
    EXPECT_NEAR(last.fx, 0.95, 1e-12);
    const PerfStep roll = perfStep("hover", 240, 1, false);
    EXPECT_EQ(roll.kind, Kind::HoverRoll);
    EXPECT_NEAR(roll.fx, 0.05, 1e-12);
    EXPECT_EQ(perfStep("hover", 480, 1, false).kind, Kind::HoverBoard);
}

TEST(PerfRun, IdleRoomAndUnknownScenariosDriveNothing) {
    // dragging is passed as true and 221 is the frame on which "knob" releases, so even a held
    // knob gets no step in these scenarios. An unknown or empty name is treated like "idle".
    for (const char* name : {"idle", "room", "nonsense", ""})
        for (const std::uint64_t n : {0u, 1u, 100u, 221u})
            EXPECT_EQ(perfStep(name, n, 1, true).kind, PerfStep::Kind::None) << name << " " << n;
}

TEST(PerfListSteps, FindDragsTheSixthRowSidewaysOnASine) {
    struct Case {
        std::uint64_t n;
        bool dragging;
        int kind;
        double dx;
    };
    // Kind 1 starts the drag, 2 moves it, 3 ends it and 0 does nothing. The sideways sine peaks at
    // 40 points at frame 55 and at -40 at frame 165, and frame 221 ends a drag only if one is
    // under way.
    for (const Case& c : {Case{0, false, 1, 0}, Case{55, true, 2, 40}, Case{165, true, 2, -40}, Case{221, true, 3, 0},
                          Case{221, false, 0, 0}, Case{230, false, 0, 0}, Case{480, false, 1, 0}}) {
        const PerfListDrag step = perfFindStep(c.n, c.dragging);
        EXPECT_EQ(step.kind, c.kind) << c.n;
        EXPECT_NEAR(step.dx, c.dx, 1e-9) << c.n;
    }
}

TEST(PerfListSteps, TypingWalksEachWordUpLetterByLetterAndBackDown) {
    // due starts out true so that the call has to clear it.
    bool due = true;
    EXPECT_EQ(perfSearchText(1, due), "");
    EXPECT_FALSE(due) << "only every fourth frame types";
    // A word of n letters takes 2n + 1 steps, counting the empty text at both ends: "cutoff" takes
    // 13, steps 0 to 12, so "warm" begins at step 13.
    const std::vector<std::string> cutoff = typedTexts(0, 13);
    EXPECT_EQ(cutoff, (std::vector<std::string>{"", "c", "cu", "cut", "cuto", "cutof", "cutoff", "cutof", "cuto", "cut",
                                                "cu", "c", ""}));
    EXPECT_EQ(typedTexts(13, 5), (std::vector<std::string>{"", "w", "wa", "war", "warm"}));
    // "resonanse" starts at step 13 + 9, "tail space" 19 steps later, "lfo rate" 21 after that.
    EXPECT_EQ(typedTexts(22 + 9, 1).front(), "resonanse");
    EXPECT_EQ(typedTexts(41 + 10, 1).front(), "tail space");
    EXPECT_EQ(typedTexts(62 + 8, 1).front(), "lfo rate");
    // "lfo rate" starts at step 62 and takes 2 * 8 + 1 = 17 steps, so the whole list is 79 steps
    // long and step 79 is the first word's empty text again.
    EXPECT_EQ(typedTexts(79, 2), (std::vector<std::string>{"", "c"})) << "round and round";
}

TEST(PerfListSteps, TheListScrollsDownAndUpThreePointsAFrameWithinItsRoom) {
    // -1 can't be mistaken for a scroll position, since 0 is a valid one.
    EXPECT_EQ(perfListScroll(5, 0), -1) << "nothing to scroll";
    // 10 points hidden: period 2 × 3 + 2 = 8; up to 12 on the way, capped at 10.
    const double want[] = {0, 3, 6, 9, 10, 9, 6, 3, 0};
    for (std::uint64_t n = 0; n <= 8; ++n) EXPECT_EQ(perfListScroll(n, 10), want[n]) << n;
}

TEST(PerfListSteps, TheWheelScrollsUpThenDownAndRestsTwentyFramesEachHalf) {
    // A round is 240 frames: 100 at -9, 20 at rest, 100 at 9, 20 at rest. The two halves cancel
    // out, so a round's wheel steps add up to 0.
    EXPECT_EQ(perfListWheel(0), -9);
    EXPECT_EQ(perfListWheel(99), -9);
    EXPECT_EQ(perfListWheel(100), 0);
    EXPECT_EQ(perfListWheel(119), 0);
    EXPECT_EQ(perfListWheel(120), 9);
    EXPECT_EQ(perfListWheel(219), 9);
    EXPECT_EQ(perfListWheel(220), 0);
    EXPECT_EQ(perfListWheel(240), -9);
}

TEST(PerfListSteps, OpenTogglesFromTwoAndAHalfSecondsAfterTheWarmUpEveryThirtiethFrame) {
    // -1 means that the cycle has not started. The call stores the starting frame here, so the
    // same variable has to be passed each time.
    std::int64_t start = -1;
    EXPECT_FALSE(perfListToggles(100, 3.4, 1, start));
    EXPECT_EQ(start, -1);
    // With the warm-up ending at 1 s, the cycle may start from 1 + 2.5 = 3.5 s, and that time
    // itself counts.
    EXPECT_TRUE(perfListToggles(101, 3.5, 1, start)) << "the first frame starts the cycle and toggles";
    EXPECT_EQ(start, 101);
    EXPECT_FALSE(perfListToggles(102, 3.6, 1, start));
    EXPECT_FALSE(perfListToggles(130, 3.8, 1, start));
    // From here frames decide and not time: 130 and 131 share the time 3.8, but only 131 is 30
    // frames after 101. Frame 161 is 60 after it and toggles again.
    EXPECT_TRUE(perfListToggles(131, 3.8, 1, start));
    EXPECT_TRUE(perfListToggles(161, 4.1, 1, start));
}

}  // namespace qa_run_test
}  // namespace kelvo::app
