// The recreation session's files and rules in process: the plan's layout and reader, the scoring
// verdicts, the next step, the brief and log texts and the TODO check.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "cli/core/command.h"
#include "cli/core/failure.h"
#include "cli/core/shared_routines.h"
#include "cli/sessions/session_brief.h"
#include "cli/sessions/session_init.h"
#include "cli/sessions/session_plan.h"
#include "cli/sessions/session_scoring.h"
#include "cli/sessions/session_status.h"
#include "files/json.h"

namespace kelvo::cli {
namespace session_files_test {

namespace fs = std::filesystem;

std::vector<std::string> keys(const json::Json& object) {
    std::vector<std::string> out;
    for (const auto& member : object.members) out.push_back(member.first);
    return out;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return out;
        start = end + 1;
    }
}

json::Json freshPlan(int budget = 60) {
    json::Json grid = json::Json::object();
    grid.set("bpm", 120);
    return buildPlan("/ref.wav", "/song.tarvel", "2026-01-02 03:04:05", budget, grid);
}

json::Json scoresOf(std::initializer_list<std::pair<const char*, double>> values) {
    json::Json scores = json::Json::object();
    for (const char* name : {"overall", "spectral_balance", "timbre", "envelope", "rhythm", "pitch", "level_stereo"})
        scores.set(name, 0);
    for (const auto& [name, value] : values) scores.set(name, value);
    return scores;
}

// Appends a history entry of the stage and counts the attempt, as a record of it would.
void addAttempt(json::Json& plan, const std::string& stage, const json::Json& scores) {
    json::Json entry = json::Json::object();
    entry.set("time", "t");
    entry.set("stage", stage);
    entry.set("note", "");
    entry.set("scores", scores);
    entry.set("status", "todo");
    plan.find("history")->append(std::move(entry));
    json::Json* own = plan.find("stages")->find(stage);
    own->set("attempts", own->find("attempts")->number + 1);
}

void setStatus(json::Json& plan, const std::string& stage, const std::string& status) {
    plan.find("stages")->find(stage)->set("status", status);
}

template <typename F>
Failure failureOf(F&& f) {
    try {
        f();
    } catch (const Failure& failure) {
        return failure;
    }
    ADD_FAILURE() << "no Failure thrown";
    return Failure("", "", "", -1);
}

// The stage table.

TEST(SessionStages, TableHoldsTheFourStagesWithTheirTargetsInWorkingOrder) {
    const auto stages = sessionStages();
    ASSERT_EQ(stages.size(), 4u);
    std::string text;
    for (const SessionStage& stage : stages) {
        text += std::string(stage.name) + ":";
        for (const SessionTarget& target : stage.targets)
            text += std::string(" ") + target.score + "=" + std::to_string(target.minimum);
        text += ";";
    }
    EXPECT_EQ(text,
              "analysis:;draft: rhythm=85 pitch=80;parts: timbre=70 envelope=70 spectral_balance=75;"
              "details: overall=82;");
    EXPECT_EQ(findSessionStage("parts"), &stages[2]);
    EXPECT_EQ(findSessionStage("Parts"), nullptr);  // exact, case-sensitive
    EXPECT_EQ(findSessionStage("notes"), nullptr);
}

// The plan file.

TEST(SessionPlan, FreshPlanHasEveryMemberInOrderWithStagesOpen) {
    const json::Json plan = freshPlan();
    EXPECT_EQ(keys(plan), (std::vector<std::string>{"reference", "project", "created", "budget_renders", "renders",
                                                    "grid", "targets", "stages", "history", "rules"}));
    EXPECT_EQ(plan.find("renders")->number, 0);
    EXPECT_EQ(plan.find("budget_renders")->number, 60);
    EXPECT_TRUE(plan.find("history")->isArray());
    EXPECT_TRUE(plan.find("history")->items.empty());
    EXPECT_EQ(json::write(*plan.find("targets")),
              R"({"analysis":{},"draft":{"rhythm":85,"pitch":80},"parts":{"timbre":70,"envelope":70,)"
              R"("spectral_balance":75},"details":{"overall":82}})");
    EXPECT_EQ(json::write(*plan.find("stages")),
              R"({"analysis":{"status":"todo","attempts":0},"draft":{"status":"todo","attempts":0},)"
              R"("parts":{"status":"todo","attempts":0},"details":{"status":"todo","attempts":0}})");
    EXPECT_EQ(plan.find("rules")->text,
              "Do not edit targets or stages by hand: tarvel session record measures and updates them.");
}

TEST(SessionPlan, WrittenIndentedWithAFinalNewlineAndReadBackEqual) {
    const TempDir dir = makeTempDir();
    const json::Json plan = freshPlan();
    writePlan(dir.path(), plan);
    const std::string text = fileText(dir.path() + "/plan.json");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.substr(0, 2), "{\n");
    EXPECT_EQ(text.substr(text.size() - 2), "}\n");
    EXPECT_NE(text.find("\n  \"reference\": \"/ref.wav\",\n"), std::string::npos) << text;
    EXPECT_EQ(readPlan(dir.path()), plan);
    // No temporary is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(SessionPlan, ReaderErrors) {
    const TempDir dir = makeTempDir();
    const std::string folder = dir.path() + "/s";
    Failure missing = failureOf([&] { readPlan(folder); });
    EXPECT_EQ(missing.code, "not_found");
    EXPECT_EQ(std::string(missing.what()), "No session in " + folder);
    EXPECT_EQ(missing.hint, "Start one: tarvel session init REFERENCE");
    EXPECT_EQ(missing.exitCode, 4);

    fs::create_directories(folder);
    struct Case {
        const char* text;
        const char* messageStart;  // after "plan.json is unreadable: "
    };
    const Case cases[] = {
        {"{} {}", "Unexpected text after the JSON value"},
        {"{\"a\": ", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        writeFile(folder + "/plan.json", c.text);
        const Failure bad = failureOf([&] { readPlan(folder); });
        EXPECT_EQ(bad.code, "invalid_session") << c.text;
        EXPECT_EQ(bad.exitCode, 3);
        EXPECT_TRUE(bad.hint.empty());
        const std::string prefix = std::string("plan.json is unreadable: ") + c.messageStart;
        EXPECT_EQ(std::string(bad.what()).substr(0, prefix.size()), prefix) << bad.what();
    }
    // A comment after the value is read normally.
    writeFile(folder + "/plan.json", "{\"a\": 1} // written by hand\n");
    EXPECT_EQ(readPlan(folder).find("a")->number, 1);
}

TEST(SessionPlan, ReaderRefusesAFolderAFifoAndAnOversizedFile) {
    const TempDir dir = makeTempDir();
    const std::string folder = dir.path();
    fs::create_directories(folder + "/plan.json");
    Failure directory = failureOf([&] { readPlan(folder); });
    EXPECT_EQ(directory.code, "invalid_session");
    EXPECT_EQ(std::string(directory.what()), "plan.json is unreadable: Cannot read " + folder + "/plan.json");
    fs::remove(folder + "/plan.json");

    ASSERT_EQ(::mkfifo((folder + "/plan.json").c_str(), 0600), 0);
    EXPECT_EQ(failureOf([&] { readPlan(folder); }).code, "invalid_session");  // and does not hang
    fs::remove(folder + "/plan.json");

    {
        std::ofstream big(folder + "/plan.json", std::ios::binary);
        big << "{}";
        big.seekp(std::streamoff(kMaxSessionFileBytes) + 10);
        big << ' ';
    }
    const Failure large = failureOf([&] { readPlan(folder); });
    EXPECT_EQ(large.code, "invalid_session");
    EXPECT_NE(std::string(large.what()).find("larger than 16 MiB"), std::string::npos) << large.what();
}

TEST(SessionPlan, WriteFailureIsWriteFailedAndKeepsTheOldFile) {
    const TempDir dir = makeTempDir();
    const std::string missing = dir.path() + "/no/such/folder";
    const Failure failure = failureOf([&] { writePlan(missing, freshPlan()); });
    EXPECT_EQ(failure.code, "write_failed");
    EXPECT_EQ(std::string(failure.what()), "Cannot write " + missing + "/plan.json");
    EXPECT_EQ(failure.exitCode, 4);
    EXPECT_TRUE(failure.hint.empty());
}

TEST(SessionPlan, AppendedLinesFollowTheContentAndCreateTheFile) {
    const TempDir dir = makeTempDir();
    const std::string path = dir.path() + "/progress.md";
    EXPECT_TRUE(appendSessionLine(path, "| 1 |\n"));
    writeSessionText(dir.path() + "/other.md", "head");
    EXPECT_EQ(fileText(dir.path() + "/other.md"), "head\n");
    EXPECT_TRUE(appendSessionLine(path, "| 2 |\n"));
    EXPECT_EQ(fileText(path), "| 1 |\n| 2 |\n");
    EXPECT_FALSE(appendSessionLine(dir.path() + "/gone/progress.md", "x\n"));
}

TEST(SessionPlan, TimestampIsLocalTimeInTheFixedForm) {
    const std::string now = timestamp();
    ASSERT_EQ(now.size(), 19u);
    for (std::size_t i : {4u, 7u}) EXPECT_EQ(now[i], '-');
    EXPECT_EQ(now[10], ' ');
    for (std::size_t i : {13u, 16u}) EXPECT_EQ(now[i], ':');
}

// The scoring rules.

TEST(SessionScoring, TargetsMetAtTheirMinimumAndMissingWordedInTableOrder) {
    const json::Json plan = freshPlan();
    const SessionStage& draft = *findSessionStage("draft");
    SessionVerdict equal = judgeAttempt(plan, draft, scoresOf({{"rhythm", 85}, {"pitch", 80}}));
    EXPECT_TRUE(equal.met);
    EXPECT_TRUE(equal.missing.empty());
    EXPECT_EQ(equal.status, "done");
    EXPECT_EQ(equal.average, 82.5);

    SessionVerdict pitch = judgeAttempt(plan, draft, scoresOf({{"rhythm", 90}, {"pitch", 70}}));
    EXPECT_FALSE(pitch.met);
    EXPECT_EQ(pitch.missing, (std::vector<std::string>{"pitch 70 < 80"}));
    EXPECT_EQ(pitch.status, "todo");  // a first attempt cannot be stalled

    SessionVerdict both = judgeAttempt(plan, draft, scoresOf({{"rhythm", 72.5}, {"pitch", 1}}));
    EXPECT_EQ(both.missing, (std::vector<std::string>{"rhythm 72.5 < 85", "pitch 1 < 80"}));

    // A boolean reads as 0 or 1; a text is refused.
    json::Json odd = scoresOf({{"rhythm", 90}});
    odd.set("pitch", true);
    EXPECT_EQ(judgeAttempt(plan, draft, odd).missing, (std::vector<std::string>{"pitch 1 < 80"}));
    odd.set("pitch", "80");
    try {
        judgeAttempt(plan, draft, odd);
        ADD_FAILURE() << "a text score was read";
    } catch (const Failure&) {
        ADD_FAILURE() << "a text score is the internal error, not a Failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Expected number");
    }
}

// Statuses of consecutive attempts at one stage that all miss a target, by their averages.
std::vector<std::string> statusesFor(const std::vector<double>& averages) {
    json::Json plan = freshPlan();
    const SessionStage& parts = *findSessionStage("parts");
    std::vector<std::string> out;
    for (const double average : averages) {
        // timbre and envelope carry the average; spectral_balance stays equal so the mean is exact.
        const json::Json scores = scoresOf({{"timbre", average}, {"envelope", average}, {"spectral_balance", average}});
        const SessionVerdict verdict = judgeAttempt(plan, parts, scores);
        EXPECT_DOUBLE_EQ(verdict.average, average);
        out.push_back(verdict.status);
        addAttempt(plan, "parts", scores);
    }
    return out;
}

TEST(SessionScoring, BestEffortAfterFourAttemptsWithoutAGainOfMoreThanThree) {
    EXPECT_EQ(statusesFor({60, 61, 62, 62.5, 63}),
              (std::vector<std::string>{"todo", "todo", "todo", "todo", "best_effort"}));
    EXPECT_EQ(statusesFor({60, 61, 62, 62.5, 63.5}),
              (std::vector<std::string>{"todo", "todo", "todo", "todo", "todo"}));
    // 63 is exactly 3 above the best: no gain.
    EXPECT_EQ(statusesFor({60, 63, 63, 63, 63}),
              (std::vector<std::string>{"todo", "todo", "todo", "todo", "best_effort"}));
    // From the start, averages of 2 or less never beat the starting best of -1 by more than 3.
    EXPECT_EQ(statusesFor({0, 1, 2, 2}), (std::vector<std::string>{"todo", "todo", "todo", "best_effort"}));
    // A gain resets the count.
    EXPECT_EQ(statusesFor({10, 10, 10, 20, 20, 20, 20}),
              (std::vector<std::string>{"todo", "todo", "todo", "todo", "todo", "todo", "todo"}));
}

TEST(SessionScoring, AttemptsOfOtherStagesAndTheStoredCountWeigh) {
    json::Json plan = freshPlan();
    const SessionStage& parts = *findSessionStage("parts");
    const json::Json low = scoresOf({{"timbre", 50}});
    // Other stages' history entries are skipped.
    for (int i = 0; i < 5; ++i) addAttempt(plan, "draft", low);
    EXPECT_EQ(judgeAttempt(plan, parts, low).status, "todo");
    for (int i = 0; i < 4; ++i) addAttempt(plan, "parts", low);
    EXPECT_EQ(judgeAttempt(plan, parts, low).status, "best_effort");
    // The stage's own count with its fraction dropped must be above 2.
    plan.find("stages")->find("parts")->set("attempts", 2.9);
    EXPECT_EQ(judgeAttempt(plan, parts, low).status, "todo");
    plan.find("stages")->find("parts")->set("attempts", 3.0);
    EXPECT_EQ(judgeAttempt(plan, parts, low).status, "best_effort");
}

TEST(SessionScoring, OtherOpenStagesMetAlongTheWayInTableOrder) {
    json::Json plan = freshPlan();
    const SessionStage& draft = *findSessionStage("draft");
    const json::Json all = scoresOf(
        {{"rhythm", 90}, {"pitch", 90}, {"timbre", 70}, {"envelope", 71}, {"spectral_balance", 75}, {"overall", 82}});
    EXPECT_EQ(judgeAttempt(plan, draft, all).alsoDone, (std::vector<std::string>{"parts", "details"}));
    setStatus(plan, "parts", "best_effort");
    EXPECT_EQ(judgeAttempt(plan, draft, all).alsoDone, (std::vector<std::string>{"details"}));
    setStatus(plan, "details", "done");
    EXPECT_TRUE(judgeAttempt(plan, draft, all).alsoDone.empty());
    // A stage's own targets never count it as met along the way.
    json::Json fresh = freshPlan();
    EXPECT_EQ(judgeAttempt(fresh, *findSessionStage("details"), all).alsoDone,
              (std::vector<std::string>{"draft", "parts"}));
    const json::Json partsOnly = scoresOf({{"timbre", 70}, {"envelope", 70}, {"spectral_balance", 74}});
    EXPECT_TRUE(judgeAttempt(fresh, draft, partsOnly).alsoDone.empty());
}

TEST(SessionScoring, PlanWithoutWhatTheRulesReadIsAnInvalidSession) {
    const SessionStage& draft = *findSessionStage("draft");
    const json::Json scores = scoresOf({{"rhythm", 1}});
    json::Json noHistory = freshPlan();
    noHistory.members.erase(noHistory.members.begin() + 8);
    EXPECT_EQ(failureOf([&] { judgeAttempt(noHistory, draft, scores); }).code, "invalid_session");

    json::Json noScores = freshPlan();
    json::Json entry = json::Json::object();
    entry.set("stage", "draft");
    noScores.find("history")->append(entry);
    const Failure failure = failureOf([&] { judgeAttempt(noScores, draft, scores); });
    EXPECT_EQ(failure.code, "invalid_session");
    EXPECT_EQ(failure.exitCode, 3);
    EXPECT_EQ(std::string(failure.what()), "plan.json lacks history[0].scores");
}

// The next step.

TEST(SessionNextStep, FreshSessionKeepsWorkingOnTheAnalysis) {
    const json::Json next = nextStep(freshPlan());
    EXPECT_EQ(keys(next), (std::vector<std::string>{"renders_left", "complete", "stage", "work", "instruction"}));
    EXPECT_EQ(next.find("renders_left")->number, 60);
    EXPECT_FALSE(next.find("complete")->boolean);
    EXPECT_EQ(next.find("stage")->text, "analysis");
    EXPECT_EQ(next.find("work")->text, stageWorkText("analysis"));
    EXPECT_EQ(next.find("instruction")->text,
              "The session is not finished: keep working on the analysis stage (60 renders left). Do not stop or "
              "ask the user while a stage is open and renders remain. A stage closes when its targets are met, or "
              "as best_effort after 4 attempts without a 3-point gain.");
}

TEST(SessionNextStep, CasesByBudgetAndStatuses) {
    const std::string budgetText =
        "The render budget is used up: stop, report the scores (tarvel session status) and ask the user before "
        "going on.";
    const std::string detailsText = "The details target is met: report the scores and ask the user to listen.";
    const std::string everyText = "Every stage is done or best effort: report the scores and ask the user to listen.";
    struct Case {
        double budget, renders;
        std::vector<std::pair<const char*, const char*>> statuses;
        double left;
        bool complete;
        const char* stage;        // "" when none
        std::string instruction;  // "" for the not-finished text
    };
    const std::vector<Case> cases = {
        {60, 60, {}, 0, true, "", budgetText},
        {60, 75, {}, 0, true, "", budgetText},
        {10.5, 3, {{"analysis", "done"}}, 7, false, "draft", ""},
        {60, 0, {{"analysis", "done"}, {"details", "done"}}, 60, true, "", detailsText},
        {60,
         0,
         {{"analysis", "done"}, {"draft", "done"}, {"parts", "done"}, {"details", "best_effort"}},
         60,
         true,
         "",
         everyText},
        {60, 0, {{"analysis", "done"}, {"draft", "best_effort"}}, 60, false, "parts", ""},
        {60, 59, {{"analysis", "done"}, {"draft", "done"}, {"parts", "done"}}, 1, false, "details", ""},
        {1e300, 0, {}, 1e15, false, "analysis", ""},
    };
    for (const Case& c : cases) {
        json::Json plan = freshPlan();
        plan.set("budget_renders", c.budget);
        plan.set("renders", c.renders);
        for (const auto& [stage, status] : c.statuses) setStatus(plan, stage, status);
        const json::Json next = nextStep(plan);
        SCOPED_TRACE(json::write(next));
        EXPECT_EQ(next.find("renders_left")->number, c.left);
        EXPECT_EQ(next.find("complete")->boolean, c.complete);
        if (*c.stage) {
            EXPECT_EQ(next.find("stage")->text, c.stage);
            EXPECT_EQ(next.find("work")->text, stageWorkText(c.stage));
            EXPECT_NE(next.find("instruction")
                          ->text.find("keep working on the " + std::string(c.stage) + " stage (" +
                                      std::to_string(std::int64_t(c.left)) + " renders left)"),
                      std::string::npos);
        } else {
            EXPECT_EQ(next.find("stage"), nullptr);
            EXPECT_EQ(next.find("work"), nullptr);
            EXPECT_EQ(next.find("instruction")->text, c.instruction);
        }
    }
}

TEST(SessionNextStep, CountsReadAsNumbers) {
    json::Json plan = freshPlan();
    plan.set("renders", true);
    EXPECT_EQ(nextStep(plan).find("renders_left")->number, 59);
    plan.set("renders", "3");
    EXPECT_THROW(nextStep(plan), std::runtime_error);
    // A stage missing from stages is passed over.
    json::Json partial = freshPlan();
    partial.find("stages")->members.erase(partial.find("stages")->members.begin());
    EXPECT_EQ(nextStep(partial).find("stage")->text, "draft");
}

// The brief and the log.

BriefFacts facts(double bpm, double downbeat, double confidence, bool triplet, long bars) {
    BriefFacts f;
    f.referenceName = "ref.wav";
    f.dir = "/tmp/s1";
    f.listen = "/tmp/s1/listen";
    f.grid.bpm = bpm;
    f.grid.downbeat = downbeat;
    f.grid.bar1Confidence = confidence;
    f.grid.tripletFeel = triplet;
    f.bars = bars;
    f.chordRows = json::Json::array();
    return f;
}

TEST(SessionBrief, GridLineRoundsAndWritesShortestNumbers) {
    struct Case {
        double bpm, downbeat, confidence;
        bool triplet;
        long bars;
        const char* line;
    };
    const Case cases[] = {
        {120, 0.07, 0.5, false, 8, "- Tempo 120 BPM, bar 1 at 0.07 s (confidence 0.5), 8 bars."},
        {127.456, 1.23456, 0.876, true, 1,
         "- Tempo 127.46 BPM, bar 1 at 1.235 s (confidence 0.88), 1 bars, triplet or swing feel."},
        {99.996, 0.0006, 1, false, 0, "- Tempo 100 BPM, bar 1 at 0.001 s (confidence 1), 0 bars."},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> text =
            lines(briefText(facts(c.bpm, c.downbeat, c.confidence, c.triplet, c.bars)));
        ASSERT_GT(text.size(), 7u);
        EXPECT_EQ(text[6], c.line);
    }
}

TEST(SessionBrief, FullTextLineByLine) {
    BriefFacts f = facts(120, 0, 1, false, 2);
    for (const auto& [bar, chord, bass] : {std::tuple{"1", "Am", "A"}, std::tuple{"2", "F", "F"}}) {
        json::Json row = json::Json::object();
        row.set("bar", bar);
        row.set("chord", chord);
        row.set("fit", 0.9);
        row.set("bass", bass);
        f.chordRows.append(row);
    }
    json::Json odd = json::Json::object();
    odd.set("bar", 3);  // not a text: shown empty
    f.chordRows.append(odd);
    const std::string text = briefText(f);
    EXPECT_NE(text.back(), '\n');  // the writer adds the last line feed
    const std::vector<std::string> l = lines(text);
    ASSERT_EQ(l.size(), 45u);
    EXPECT_EQ(l[0], "# Brief: ref.wav");
    EXPECT_EQ(l[2],
              "Fill every TODO before writing notes; `tarvel session record /tmp/s1 --stage analysis` refuses while "
              "one is left. Give evidence for each answer: the command and what it showed. Facts measured so far: "
              "`/tmp/s1/listen/listen.md`.");
    EXPECT_EQ(l[4], "## Grid");
    EXPECT_EQ(l[14], "| Bar | Chord | Bass | Voicing and top voice | Evidence |");
    EXPECT_EQ(l[16], "| 1 | Am | A | TODO | |");
    EXPECT_EQ(l[17], "| 2 | F | F | TODO | |");
    EXPECT_EQ(l[18], "|  |  |  | TODO | |");
    EXPECT_EQ(l[19], "");
    EXPECT_EQ(l[20], "## Parts");
    EXPECT_EQ(l[26], "| TODO | | | | | | |");
    EXPECT_EQ(l[32], "| TODO | | |");
    EXPECT_EQ(l[34], "## Sound plan");
    EXPECT_EQ(l[38], "- TODO");
    EXPECT_EQ(l[42], "What you could not settle, and what Tarvel cannot express (write \"none\" if nothing).");
    EXPECT_EQ(l[44], "- TODO");
    // Every line that asks for work holds TODO: line 3, 8, 9, the three chord rows, the two tables, two lists.
    EXPECT_EQ(todoLines(text).total, 10u);
}

TEST(SessionBrief, ProgressHeaderAndRows) {
    const std::string header = progressHeader("ref.wav", "/w/song.tarvel", "/tmp/s1/listen", "/tmp/s1/brief.md");
    EXPECT_EQ(header,
              "# Recreating ref.wav\n\nProject: /w/song.tarvel\nListening: /tmp/s1/listen/listen.md\nBrief: "
              "/tmp/s1/brief.md\n\nRounds: analysis (the brief) -> draft (every part, whole clip) -> parts (each "
              "part's sound) -> details (space, width, small things). About an hour in all; record every attempt."
              "\n\n## Attempts\n\n| # | stage | change | scores | status |\n|---|---|---|---|---|");
    EXPECT_EQ(analysisRow(1), "| 1 | analysis | brief written | - | done |\n");
    EXPECT_EQ(measuredRow(2, "draft", "bass line", 71, 77.5, "todo"),
              "| 2 | draft | bass line | overall 71, draft: 78 | todo |\n");
    EXPECT_EQ(measuredRow(3, "parts", "", 80, 215.0 / 3, "best_effort"),
              "| 3 | parts |  | overall 80, parts: 72 | best_effort |\n");
}

TEST(SessionBrief, TodoLinesCountCapitalsAnywhereAndKeepEightOfAHundredBytes) {
    const TodoLines none = todoLines("answered\ntodo in small letters\n");
    EXPECT_TRUE(none.kept.empty());

    const TodoLines one = todoLines("# Brief\nthe bass is a TODO for later\n");
    EXPECT_EQ(one.kept, (std::vector<std::string>{"2: the bass is a TODO for later"}));
    EXPECT_EQ(todoMessage(one), "brief.md still has TODO on 1 lines:\n  2: the bass is a TODO for later");

    std::string three, eight, twelve;
    for (int i = 1; i <= 12; ++i) {
        const std::string line = "- TODO " + std::to_string(i) + "\n";
        if (i <= 3) three += line;
        if (i <= 8) eight += line;
        twelve += line;
    }
    EXPECT_EQ(todoMessage(todoLines(three)),
              "brief.md still has TODO on 3 lines:\n  1: - TODO 1\n  2: - TODO 2\n  3: - TODO 3");
    const std::string eightMessage = todoMessage(todoLines(eight));
    EXPECT_EQ(eightMessage.substr(0, 35), "brief.md still has TODO on 8+ lines");
    EXPECT_EQ(todoMessage(todoLines(twelve)), eightMessage);
    EXPECT_EQ(todoLines(twelve).total, 12u);

    const std::string longLine = "TODO" + std::string(200, 'x');
    const TodoLines cut = todoLines("\n\n" + longLine);
    ASSERT_EQ(cut.kept.size(), 1u);
    EXPECT_EQ(cut.kept[0], "3: " + longLine.substr(0, 100));
}

// The session name.

TEST(SessionName, SlashesAndSpacesBecomeHyphensAndUnsafeNamesAreRefused) {
    Args args;
    EXPECT_EQ(sessionName(args, "/music/reference.mp3"), "reference");
    EXPECT_EQ(sessionName(args, "/music/take one.wav"), "take-one");
    args.options["name"] = "My Song/Take 2";
    EXPECT_EQ(sessionName(args, "/music/reference.mp3"), "My-Song-Take-2");
    for (const char* bad : {"", ".", "..", "../x", "a..b", "/../"}) {
        args.options["name"] = bad;
        const Failure failure = failureOf([&] { sessionName(args, "/music/reference.mp3"); });
        EXPECT_EQ(failure.code, "usage") << bad;
        EXPECT_EQ(failure.exitCode, 2);
    }
}

TEST(SessionInit, NewProjectTempoIsTheFittedOneWithinTheProjectRange) {
    EXPECT_EQ(projectTempo(250), 240.0f);
    EXPECT_EQ(projectTempo(35), 40.0f);
    EXPECT_EQ(projectTempo(127.46), 127.46f);
    EXPECT_EQ(projectTempo(std::numeric_limits<double>::quiet_NaN()), 120.0f);
}

}  // namespace session_files_test
}  // namespace kelvo::cli
