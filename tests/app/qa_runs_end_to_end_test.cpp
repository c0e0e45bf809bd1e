// The app's unattended runs, started as the real program offscreen on the null device: the QA
// run's report, timing log, project and picture; a perf run's report and pictures; a still; and
// runs whose files cannot be written, which end non-zero saying what failed.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "files/json.h"
#include "support/run_process.h"
#include "support/scoped_env.h"
#include "support/unique_folder.h"

namespace kelvo::app {
namespace qa_runs_end_to_end_test {

// Launches the desktop program as a child process and judges it by its exit code, its output and
// the files it leaves. Each launch goes through an AppRun, whose temporary home has to outlive the
// process and the reading of its files. The scenario tests share perfOf, which runs one scenario
// and parses its perf.json, and sectionCount, which reads how often a named section was timed.
// Pictures are tested with pngcheck for a well-formed file and, in some tests, with
// distinctColours for real content.
std::string appPath() {
    const std::string cli = TARVEL_EXE;
    // The app is looked for beside the command-line program: with TARVEL_EXE as /build/bin/tarvel,
    // everything before the last slash is kept and the result is /build/bin/Tarvel. The two names
    // differ only in the capital letter, so the folder must be on a case-sensitive file system.
    return cli.substr(0, cli.rfind('/')) + "/Tarvel";
}

// A file that cannot be opened gives an empty string, not an error, so a missing report or log
// shows up in the checks made on the text. Binary mode keeps the bytes as written.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The app in a home of its own, offscreen.
struct AppRun {
    // Must stay the first member: the initialisers below read its path, and members are built in
    // the order they are declared. It is also destroyed last, after the variables that point into
    // it.
    test::TempFolder home{"tarvel-qa-home-"};
    test::ScopedEnv homeVar{"HOME", home.path().string()};
    test::ScopedEnv data{"XDG_DATA_HOME", home / "data"};
    test::ScopedEnv config{"XDG_CONFIG_HOME", home / "config"};
    test::ScopedEnv runtime{"XDG_RUNTIME_DIR", home.path().string()};
    // Qt's offscreen platform draws into memory, so the runs need no display server.
    test::ScopedEnv platform{"QT_QPA_PLATFORM", std::string("offscreen")};

    // Takes the list by value, so putting the program's path in front changes only this copy.
    test::ProcessResult start(std::vector<std::string> args) {
        args.insert(args.begin(), appPath());
        return test::runProcess(args);
    }
};

// Only the tool's exit code counts; -q keeps it quiet about good files. The path is absolute, so
// the tool has to be installed exactly there.
bool pngcheck(const std::string& path) { return test::runProcess({"/usr/bin/pngcheck", "-q", path}).exitCode == 0; }

// Looks at every second pixel of every second row, a quarter of the picture: of a 4x4 image it
// reads (0,0), (2,0), (0,2) and (2,2). The result is therefore a lower bound on the colours
// present. A picture that does not load gives 0, which fails each "more than" check made on it.
std::size_t distinctColours(const std::string& path) {
    QImage image;
    if (!image.load(QString::fromStdString(path), "PNG")) return 0;
    // RGB32 has no transparency, so pixels that differ only in alpha count as one colour.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    std::set<QRgb> colours;
    for (int y = 0; y < rgb.height(); y += 2)
        for (int x = 0; x < rgb.width(); x += 2) colours.insert(rgb.pixel(x, y));
    return colours.size();
}

TEST(QARunsEndToEnd, HelpPrintsTheLaunchOptionsAndStartsNothing) {
    for (const char* asked : {"--help", "-h"}) {
        // A new home for each spelling, so the folder checks below see what this launch alone
        // created.
        AppRun run;
        const test::ProcessResult r = run.start({asked});
        EXPECT_EQ(r.exitCode, 0) << asked << r.err;
        // With a start position of 0, rfind can match only at the very beginning: it returns 0
        // when the text starts with the usage line and npos otherwise.
        EXPECT_EQ(r.out.rfind("Usage: Tarvel", 0), 0u) << asked << r.out;
        for (const char* option : {"--qa-seconds", "--background-qa", "--perf-seconds", "tarvel help"})
            EXPECT_NE(r.out.find(option), std::string::npos) << asked << " " << option;
        // Nothing launched: no per-user folders, no recovery copy, no agent socket.
        EXPECT_FALSE(std::filesystem::exists(run.home / "data")) << asked;
        EXPECT_FALSE(std::filesystem::exists(run.home / "config")) << asked;
    }
}

TEST(QARunsEndToEnd, AQARunWritesItsReportTimingsProjectAndPicture) {
    AppRun run;
    // The folder is not created here, so the run has to make it itself.
    const std::string out = run.home / "qa";
    const test::ProcessResult r = run.start({"--background-qa", "--qa-seconds", "5", "--qa-output", out});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    const json::Json report = json::parse(readText(out + "/native-qa.json"));
    // Fatal, because the checks below look up members and follow the pointers they get.
    ASSERT_TRUE(report.isObject()) << r.err;
    const char* keys[] = {"seconds",
                          "sample_rate",
                          "device_sample_rate",
                          "device_name",
                          "device_latency_frames",
                          "device_safety_offset_frames",
                          "callback_frames",
                          "callbacks",
                          "callback_overruns",
                          "timing_samples_dropped",
                          "max_render_ms",
                          "save_load",
                          "engine_owned_bytes",
                          "display_owned_bytes",
                          "process_cpu_seconds",
                          "average_cpu_percent_one_core",
                          "memory_sample_valid",
                          "physical_footprint_bytes",
                          "resident_bytes",
                          "os",
                          "workload",
                          "metric_note"};
    for (const char* key : keys) EXPECT_NE(report.find(key), nullptr) << key;
    // All 22 names above are looked up one by one, so an equal count means the report holds
    // nothing else. A new report key has to be added to the list and to this number.
    EXPECT_EQ(report.members.size(), 22u);
    // A missing key reads as -1, which fails every lower bound below without following a null
    // pointer. An upper bound alone would let it through, so "seconds" is checked from both sides.
    auto number = [&](const char* key) { return report.find(key) ? report.find(key)->number : -1; };
    // Five seconds were asked for: the run may not stop early, and may run over by less than
    // three.
    EXPECT_GE(number("seconds"), 5);
    EXPECT_LT(number("seconds"), 8);
    EXPECT_EQ(number("sample_rate"), 48000);
    EXPECT_GT(number("callbacks"), 0);
    EXPECT_GT(number("callback_frames"), 0);
    EXPECT_GE(number("max_render_ms"), 0);
    EXPECT_TRUE(report.find("save_load")->boolean);
    EXPECT_GT(number("engine_owned_bytes"), 0);
    EXPECT_GT(number("display_owned_bytes"), 100000) << "the renderer alone is larger";
    EXPECT_NE(number("display_owned_bytes"), 116656) << "measured, not a constant";
    EXPECT_GT(number("process_cpu_seconds"), 0);
    EXPECT_TRUE(report.find("memory_sample_valid")->boolean);
    EXPECT_GT(number("resident_bytes"), 0);
    EXPECT_FALSE(report.find("os")->text.empty());

    const std::string timings = readText(out + "/callback-timings.csv");
    EXPECT_EQ(timings.rfind("callback,host_ns,sample_time,frames,render_ns\n", 0), 0u);
    // The header's newline is counted too, so more than 10 newlines means at least ten logged
    // callbacks.
    EXPECT_GT(std::count(timings.begin(), timings.end(), '\n'), 10);
    // file_size throws when the file is missing, which the test framework reports as a failure, so
    // no separate check for existence is needed.
    EXPECT_GT(std::filesystem::file_size(out + "/native-qa.tarvel"), 0u);
    EXPECT_TRUE(std::filesystem::exists(out + "/qa-recovery.tarvel"));
    // Fatal, so colours are counted only in a picture known to be well formed.
    ASSERT_TRUE(pngcheck(out + "/native-window.png"));
    EXPECT_GT(distinctColours(out + "/native-window.png"), 40u) << "the instrument, not a blank window";
}

TEST(QARunsEndToEnd, APerfRunWritesItsReportAndPictures) {
    AppRun run;
    const std::string out = run.home / "perf";
    const test::ProcessResult r =
        run.start({"--background-qa", "--perf", "idle", "--perf-seconds", "2", "--qa-output", out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json::Json report = json::parse(readText(out + "/perf.json"));
    // The list below has 25 names, so together the two checks allow no missing key and no extra
    // one. The scenario tests further down check the same total.
    EXPECT_EQ(report.members.size(), 25u);
    for (const char* key : {"scenario",
                            "seconds",
                            "display_hz",
                            "frames",
                            "expected_frames",
                            "missed_frames",
                            "missed_percent",
                            "frame_gap_ms",
                            "busy_slices",
                            "busy_over_budget",
                            "busy_over_two_budgets",
                            "frame_budget_ms",
                            "audio_render_percent",
                            "audio_max_callback_ms",
                            "audio_max_callback_period_ms",
                            "audio_callbacks",
                            "main_thread_cpu_percent",
                            "process_cpu_percent",
                            "process_ginstructions_per_second",
                            "process_gcycles_per_second",
                            "sections",
                            "spikes",
                            "list_scrolled_max",
                            "window_points",
                            "backing_scale"})
        EXPECT_NE(report.find(key), nullptr) << key;
    EXPECT_EQ(report.find("scenario")->text, "idle");
    EXPECT_GE(report.find("seconds")->number, 2);
    EXPECT_GT(report.find("frames")->number, 10);
    // The frame timer's own rate: 60 Hz, or 30 once the loop rests; an idle loop misses (almost) none.
    const double hz = report.find("display_hz")->number;
    // Comparing doubles with == works here because 60 and 30 are whole numbers and are held
    // exactly.
    EXPECT_TRUE(hz == 60 || hz == 30) << hz;
    EXPECT_LT(report.find("missed_percent")->number, 25);
    EXPECT_NE(report.find("sections")->find("frame"), nullptr) << "the frame probe was timed";

    // The audio figures come from the same callbacks the timing log lists.
    std::istringstream log(readText(out + "/callback-timings.csv"));
    std::string line;
    // Reads the header away, so that rows counts callbacks only.
    std::getline(log, line);
    std::size_t rows = 0;
    double maxRenderNs = 0;
    std::set<double> periods;
    while (std::getline(log, line)) {
        std::vector<std::string> cells;
        std::istringstream fields(line);
        // Splits at commas. Nothing is added for an empty field at the end of a line, so a row
        // without its last value gives four cells and fails the check below.
        for (std::string cell; std::getline(fields, cell, ',');) cells.push_back(cell);
        ASSERT_EQ(cells.size(), 5u) << line;
        ++rows;
        // Column 4 is render_ns. The maximum is taken over the whole log, warm-up included.
        maxRenderNs = std::max(maxRenderNs, std::stod(cells[4]));
        // Column 3 is the frame count, turned into milliseconds at 48000 frames a second: 480
        // frames last 10 ms. The set is searched for an exact double later, so changing the order
        // of this arithmetic could change the rounding and miss the match.
        periods.insert(std::stod(cells[3]) / 48000 * 1000);
    }
    const double callbacks = report.find("audio_callbacks")->number;
    EXPECT_GT(callbacks, 0);
    EXPECT_LE(callbacks, double(rows)) << "only the measured seconds of the logged callbacks";
    // Two measured seconds of the three the log spans, give or take a timer's slack.
    EXPECT_GE(callbacks, double(rows) * 0.3);
    EXPECT_GT(report.find("audio_render_percent")->number, 0);
    EXPECT_GT(report.find("audio_max_callback_ms")->number, 0);
    // The report covers part of the logged callbacks, so its maximum cannot exceed the log's.
    // Dividing by 1e6 turns nanoseconds into milliseconds, 2500000 into 2.5, and 1e-9 allows for
    // rounding.
    EXPECT_LE(report.find("audio_max_callback_ms")->number, maxRenderNs / 1e6 + 1e-9);
    // The reported period has to be that of a block size that really occurs in the log.
    EXPECT_EQ(periods.count(report.find("audio_max_callback_period_ms")->number), 1u);
    for (const char* picture : {"layers.png", "grid-drawn.png", "grid-layers.png", "snapshot.png"})
        EXPECT_TRUE(pngcheck(out + "/" + picture)) << picture;
}

// A perf run of `seconds` measured seconds of `scenario` on the first example song: its report.
json::Json perfOf(AppRun& run, const std::string& scenario, const std::string& seconds = "1") {
    // The folder takes the scenario's name, and callers rely on it: the scroll test opens
    // scroll/grid-drawn.png under the same home.
    const std::string out = run.home / scenario;
    const test::ProcessResult r = run.start(
        {"--background-qa", "--perf", scenario, "--perf-seconds", seconds, "--perf-example", "1", "--qa-output", out});
    // Not an ASSERT, which returns without a value and so cannot be used in a function that
    // returns one. After a failure the checks go on and the report is still parsed.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    for (const char* picture : {"layers.png", "grid-drawn.png", "grid-layers.png", "snapshot.png"})
        EXPECT_TRUE(pngcheck(out + "/" + picture)) << picture;
    return json::parse(readText(out + "/perf.json"));
}

// Gives 0 when the sections, the named section or its count is missing, so a section that was
// never timed fails an "at least 1" check instead of crashing the test.
double sectionCount(const json::Json& report, const char* section) {
    const json::Json* sections = report.find("sections");
    const json::Json* s = sections ? sections->find(section) : nullptr;
    return s && s->find("count") ? s->find("count")->number : 0;
}

TEST(QARunsEndToEnd, APerfRunOfTheKnobTurnsTheFirstTopKnob) {
    AppRun run;
    const json::Json knob = perfOf(run, "knob");
    EXPECT_EQ(knob.find("scenario")->text, "knob");
    // Nothing draws a knob in a run that drives none. A loaded machine gives few frames, so
    // the counts are not asked to follow the display's rate.
    EXPECT_GE(sectionCount(knob, "knob_draw"), 1) << "the knob redraws as it turns";
}

TEST(QARunsEndToEnd, APerfRunOfTheScrollCirclesTheRollsView) {
    AppRun run;
    const json::Json scroll = perfOf(run, "scroll");
    EXPECT_GE(sectionCount(scroll, "grid_motion"), 1) << "the roll's view moves frame by frame";
    EXPECT_GE(sectionCount(scroll, "grid_draw"), 1) << "and draws again as it moves";
    // The roll's own drawing of itself shows the notes, not a blank view.
    EXPECT_GT(distinctColours(run.home / "scroll/grid-drawn.png"), 4u);
}

TEST(QARunsEndToEnd, APerfRunOfTheHoverSweepsTheBoardAndTheRoll) {
    AppRun run;
    const json::Json hover = perfOf(run, "hover");
    EXPECT_EQ(hover.find("scenario")->text, "hover");
    // At least two frames, a low bar that a slow machine can still reach.
    EXPECT_GT(hover.find("frames")->number, 1);
}

// The parameter list's scenarios open it over Track 3 and drive it through its own views.
// "find" presses, drags and lets go of the sixth row's value line; what the row does with the drag
// is the row view's own.
TEST(QARunsEndToEnd, APerfRunOfFindDragsTheSixthListRow) {
    AppRun run;
    const json::Json find = perfOf(run, "find");
    EXPECT_EQ(find.members.size(), 25u);
    EXPECT_EQ(find.find("scenario")->text, "find");
    EXPECT_GE(find.find("frames")->number, 1);
}

TEST(QARunsEndToEnd, APerfRunOfTypeSearchesTheListWordByWord) {
    AppRun run;
    // A letter every fourth frame: a busy machine needs a few seconds for the first ones.
    const json::Json type = perfOf(run, "type", "3");
    EXPECT_EQ(type.members.size(), 25u);
    EXPECT_GE(sectionCount(type, "list_build"), 1) << "a new search text builds the rows again";
}

TEST(QARunsEndToEnd, PerfRunsOfListAndWheelScrollTheList) {
    for (const char* scenario : {"list", "wheel"}) {
        AppRun run;
        // A few frames are enough; a busy machine gives few in a second.
        const json::Json report = perfOf(run, scenario, "2");
        EXPECT_EQ(report.members.size(), 25u) << scenario;
        EXPECT_GT(report.find("list_scrolled_max")->number, 0) << scenario;
    }
}

// The run is given four measured seconds, which leaves about 1.5 s of toggling. With perfOf's
// default of one second it would end before the list first opened.
TEST(QARunsEndToEnd, APerfRunOfOpenOpensAndClosesTheList) {
    AppRun run;
    // Its toggling begins 2.5 s after the warm-up.
    const json::Json open = perfOf(run, "open", "4");
    EXPECT_EQ(open.members.size(), 25u);
    EXPECT_GE(sectionCount(open, "list_build"), 1) << "an opening builds the rows";
    EXPECT_GE(sectionCount(open, "list_layout"), 1);
}

TEST(QARunsEndToEnd, AStillRunSaysWhereItSavedThePicture) {
    AppRun run;
    const std::string still = run.home / "still.png";
    const test::ProcessResult r = run.start({"--background-qa", "--still-output", still, "--still-example", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The newline is part of the text searched for, so the printed path must end exactly where the
    // requested one does.
    EXPECT_NE(r.err.find("still saved: " + still + "\n"), std::string::npos) << r.err;
    ASSERT_TRUE(pngcheck(still));
    EXPECT_GT(distinctColours(still), 40u);
}

TEST(QARunsEndToEnd, RunsWhoseFilesCannotBeWrittenEndNonZeroSayingWhat) {
    {
        AppRun run;
        // A folder where the picture goes: the rename onto it fails.
        const std::string still = run.home / "taken.png";
        // Creates both levels, so the picture's own path becomes a folder that is not empty.
        // Neither renaming a file onto it nor a plain remove can then clear the way.
        std::filesystem::create_directories(still + "/inside");
        const test::ProcessResult r = run.start({"--background-qa", "--still-output", still});
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.err.find("still FAILED: " + still), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("Cannot write " + still), std::string::npos) << r.err;
    }
    {
        AppRun run;
        const std::string out = run.home / "qa";
        // This also creates the output folder, but blocks only the picture, so the run can write
        // its other files and the error has to name this one.
        std::filesystem::create_directories(out + "/native-window.png/inside");
        const test::ProcessResult r = run.start({"--background-qa", "--qa-seconds", "2", "--qa-output", out});
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.err.find("Cannot write " + out + "/native-window.png"), std::string::npos) << r.err;
    }
}

TEST(QARunsEndToEnd, APerfRunWhoseReportOrPictureCannotBeWrittenEndsNonZeroSayingWhich) {
    for (const char* blocked : {"perf.json", "grid-drawn.png"}) {
        // One file is blocked per run, in a new home, so the message can be tied to that file and
        // no blocking folder is left over from the previous pass.
        AppRun run;
        const std::string out = run.home / "perf";
        // A folder where the file goes: the rename onto it fails.
        std::filesystem::create_directories(out + "/" + blocked + "/inside");
        const test::ProcessResult r =
            run.start({"--background-qa", "--perf", "idle", "--perf-seconds", "1", "--qa-output", out});
        EXPECT_NE(r.exitCode, 0) << blocked;
        EXPECT_NE(r.err.find("Cannot write " + out + "/" + blocked), std::string::npos) << r.err;
    }
}

}  // namespace qa_runs_end_to_end_test
}  // namespace kelvo::app
