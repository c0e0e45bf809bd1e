// session init, status and record through the real `tarvel` on a reference rendered from an example
// song: the files they write, the stages they move, and the errors they answer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/core/shared_routines.h"
#include "cli/sessions/session_brief.h"
#include "cli/sessions/session_plan.h"
#include "cli/sessions/session_scoring.h"
#include "files/json.h"
#include "support/fixture_cache.h"
#include "support/run_process.h"

namespace kelvo::cli {
namespace session_command_test {

namespace fs = std::filesystem;

// Result of one `tarvel` child process: its exit code, its parsed JSON envelope and the raw text
// the envelope came from. The two lookups answer with a null value or empty text when a member is
// absent, so a test that expected it fails on a comparison and not on a null pointer. The raw text
// is kept for failure messages and for searches the parsed form would hide.
struct CommandRun {
    int exitCode = -1;
    json::Json envelope;
    std::string out;
    // Returns a reference into this run's envelope, so the run must be held in a named variable
    // for as long as the data is used. The fallback is static because a local null value would be
    // gone when the caller reads it.
    const json::Json& data() const {
        static const json::Json none;
        const json::Json* d = envelope.find("data");
        return d ? *d : none;
    }
    // An absent error object and an error without this key both give empty text, so a run that
    // succeeded compares unequal to an expected code or message.
    std::string error(const char* key) const {
        const json::Json* e = envelope.find("error");
        const json::Json* v = e ? e->find(key) : nullptr;
        return v ? v->text : "";
    }
};

// Output that isn't JSON is recorded as a non-fatal failure along with stdout and stderr. The run
// is still returned with its exit code and an envelope left at its default, so the calling test
// goes on to its own checks.
CommandRun parsed(const test::ProcessResult& r) {
    CommandRun run;
    run.exitCode = r.exitCode;
    run.out = r.out;
    try {
        run.envelope = json::parse(r.out);
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what() << "\n" << r.out << r.err;
    }
    return run;
}

CommandRun tarvel(const std::vector<std::string>& args) { return parsed(test::runTarvel(args)); }

// The command run from another working folder.
CommandRun tarvelIn(const std::string& folder, std::vector<std::string> args) {
    // The `-C` option makes env change into the folder before it starts the executable, so only
    // the child's working folder moves and the test process stays where it is. The four words go
    // in front of the command's own arguments.
    args.insert(args.begin(), {"/usr/bin/env", "-C", folder, TARVEL_EXE});
    return parsed(test::runProcess(args));
}

// Lists member names in stored order, so comparing the result checks the order of a JSON object as
// well as which members it has.
std::vector<std::string> keys(const json::Json& object) {
    std::vector<std::string> out;
    for (const auto& member : object.members) out.push_back(member.first);
    return out;
}

// Reads in binary, so comparisons are byte for byte. A file that can't be opened gives empty text
// and no error, so tests that need the file to be there compare it with known content.
std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces whatever the file held. The stream closes when the function returns, so the text is on
// its way to the file before the next child process opens it.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Reads the plan from disk on each call: the commands change it in another process, so a value
// parsed earlier remains a snapshot of the state before them.
json::Json planIn(const std::string& dir) { return json::parse(fileText(dir + "/plan.json")); }

constexpr const char* kFilledBrief =
    "# Brief: ref.wav\n\n## Grid\n\n- Tempo checked, bar 1 on the first kick.\n\n## Open questions\n\n- none\n";

// One reference for every test: two bars of an example song, rendered by `tarvel render`. The
// measured records compare the same two bars (kBars) of the song; short, as every record renders them.
constexpr const char* kBars = "0:32";

// Fills the folder with the example song and its rendering. The ASSERT macros need a function
// returning void and leave only this function when they fail, so the caller has to look for a
// fatal failure itself.
void makeReference(const fs::path& folder) {
    const std::string song = folder / "ref.tarvel";
    const CommandRun made = tarvel({"project", "new", song, "--example", "0"});
    ASSERT_EQ(made.exitCode, 0) << made.out;
    const CommandRun rendered = tarvel({"render", song, folder / "ref.wav", "--range", kBars, "--tail", "0.5"});
    ASSERT_EQ(rendered.exitCode, 0) << rendered.out;
}

// Fixture whose folder, song and reference are shared by the tests of one process. Each test that
// starts a session does so in a subfolder of its own, and the song and reference must stay
// unchanged, since later tests measure against them.
class SessionCommand : public ::testing::Test {
protected:
    // Sets the paths before any copying, so the tests and the teardown find the shared state in
    // place. It is static, as googletest requires for suite setup, which is why the members it
    // fills are static too.
    static void SetUpTestSuite() {
        work = new TempDir(makeTempDir());
        song = work->path() + "/ref.tarvel";
        reference = work->path() + "/ref.wav";
        // Made once per build: every case is a process of its own and would render it again.
        const fs::path made =
            test::cachedFixture(std::string("session reference: example 0, steps ") + kBars, makeReference);
        // A failed ASSERT in makeReference doesn't stop this function, so leave here before
        // copying files that may not have been made.
        if (HasFatalFailure()) return;
        // Tests work on copies in their own folder, so nothing a command does to the song or the
        // reference can reach the cached fixture.
        fs::copy_file(made / "ref.tarvel", song);
        fs::copy_file(made / "ref.wav", reference);
    }
    static void TearDownTestSuite() {
        delete work;
        work = nullptr;
    }

    // A session on the reference whose project is the reference's own song.
    static CommandRun init(const std::string& dir, std::vector<std::string> extra = {}) {
        // The project named here already exists, so init has to adopt it and not create one. Extra
        // options go last, which lets a test add a budget without repeating the rest.
        std::vector<std::string> args = {"session", "init",      reference, "--dir",
                                         dir,       "--project", song,      "--no-separate"};
        args.insert(args.end(), extra.begin(), extra.end());
        return tarvel(args);
    }

    static TempDir* work;
    static std::string song;
    static std::string reference;
};

TempDir* SessionCommand::work = nullptr;
std::string SessionCommand::song;
std::string SessionCommand::reference;

TEST_F(SessionCommand, InitStatusRecordStatusEndToEnd) {
    const std::string dir = work->path() + "/s1";
    // Taken before init runs, to show afterwards that an adopted project keeps its bytes.
    const std::string songBefore = fileText(song);

    // init
    const CommandRun started = init(dir, {"--budget", "12"});
    ASSERT_EQ(started.exitCode, 0) << started.out;
    const json::Json& result = started.data();
    EXPECT_EQ(keys(result),
              (std::vector<std::string>{"dir", "project", "grid", "listen", "brief", "read_first", "next"}));
    EXPECT_EQ(result.find("dir")->text, dir);
    EXPECT_EQ(result.find("project")->text, song);
    EXPECT_EQ(result.find("brief")->text, dir + "/brief.md");
    EXPECT_EQ(keys(*result.find("grid")),
              (std::vector<std::string>{"bpm", "tempo_confidence", "downbeat_s", "bar1_confidence", "bar_s", "step_s",
                                        "triplet_feel", "loop_bars", "loop_similarity", "alternatives"}));
    const json::Json& readFirst = *result.find("read_first");
    // The first three entries are fixed, and anything after them must be an image that exists.
    // With exactly three entries the loop below checks nothing.
    ASSERT_GE(readFirst.items.size(), 3u);
    EXPECT_EQ(readFirst.items[0].text, "tarvel guide recreate");
    EXPECT_EQ(readFirst.items[1].text, "tarvel guide techniques");
    EXPECT_EQ(readFirst.items[2].text, dir + "/listen/listen.md");
    for (std::size_t i = 3; i < readFirst.items.size(); ++i) {
        EXPECT_EQ(fs::path(readFirst.items[i].text).extension(), ".png");
        EXPECT_TRUE(fs::exists(readFirst.items[i].text)) << readFirst.items[i].text;
    }
    EXPECT_EQ(result.find("next")->text,
              "Read everything in read_first (open the PNGs with your image reader), measure the parts, fill " + dir +
                  "/brief.md, then tarvel session record " + dir + " --stage analysis.");
    EXPECT_EQ(fileText(song), songBefore) << "an existing project is kept";

    // The three files.
    const json::Json plan = planIn(dir);
    EXPECT_EQ(plan.find("reference")->text, reference);
    EXPECT_EQ(plan.find("project")->text, song);
    EXPECT_EQ(plan.find("budget_renders")->number, 12);
    // The grid printed by init and the one stored in the plan must be the same object, member for
    // member.
    EXPECT_EQ(*plan.find("grid"), *result.find("grid"));
    EXPECT_EQ(fileText(dir + "/plan.json").back(), '\n');
    const std::string brief = fileText(dir + "/brief.md");
    // 18 characters is the whole heading: 9 for "# Brief: ", 7 for the file name and 2 line
    // breaks.
    EXPECT_EQ(brief.substr(0, 18), "# Brief: ref.wav\n\n");
    EXPECT_EQ(brief.substr(brief.size() - 8), "\n- TODO\n");
    // Formats the tempo with the same number writer as JSON, so the search text doesn't depend on
    // how many decimals the measured value has.
    const std::string bpmText = json::numberText(false, plan.find("grid")->find("bpm")->number);
    EXPECT_NE(brief.find("\n- Tempo " + bpmText + " BPM, bar 1 at "), std::string::npos) << brief;
    EXPECT_NE(brief.find("\n| 1 | "), std::string::npos) << "a chord row for bar 1";
    const std::string header = fileText(dir + "/progress.md");
    EXPECT_EQ(header.substr(0, 22), "# Recreating ref.wav\n\n");
    EXPECT_NE(header.find("\nProject: " + song + "\n"), std::string::npos);
    // The header ends with the separator row of a five-column table, 21 characters between two
    // line breaks, so rows can be appended straight after it. The full text is kept to check the
    // finished log later.
    EXPECT_EQ(header.substr(header.size() - 23), "\n|---|---|---|---|---|\n");

    // status of the fresh session
    const CommandRun fresh = tarvel({"session", "status", dir});
    ASSERT_EQ(fresh.exitCode, 0) << fresh.out;
    // There is no "last" member yet, because the history is empty. It appears between the budget
    // and "next" once an attempt is recorded.
    EXPECT_EQ(keys(fresh.data()),
              (std::vector<std::string>{"project", "reference", "stages", "renders", "budget_renders", "next"}));
    EXPECT_EQ(*fresh.data().find("stages"), *plan.find("stages"));
    EXPECT_EQ(fresh.data().find("next")->find("stage")->text, "analysis");
    EXPECT_EQ(fresh.data().find("next")->find("renders_left")->number, 12);

    // A measured stage before the brief, then the brief as init wrote it.
    const CommandRun early = tarvel({"session", "record", dir, "--stage", "draft"});
    EXPECT_EQ(early.exitCode, 3);
    EXPECT_EQ(early.error("code"), "brief_first");
    EXPECT_EQ(early.error("message"), "Write the brief before building: the analysis stage is open");
    EXPECT_EQ(early.error("hint"),
              "Fill " + dir + "/brief.md (no TODO left), then tarvel session record " + dir + " --stage analysis");
    const CommandRun open = tarvel({"session", "record", dir, "--stage", "analysis"});
    EXPECT_EQ(open.exitCode, 3);
    EXPECT_EQ(open.error("code"), "brief_incomplete");
    EXPECT_EQ(open.error("message").substr(0, 41), "brief.md still has TODO on 8+ lines:\n  3:");
    EXPECT_EQ(planIn(dir), plan) << "nothing recorded";

    // The filled brief closes the analysis stage without a render.
    writeFile(dir + "/brief.md", kFilledBrief);
    const CommandRun analysis = tarvel({"session", "record", dir, "--stage", "analysis"});
    ASSERT_EQ(analysis.exitCode, 0) << analysis.out;
    EXPECT_EQ(keys(analysis.data()), (std::vector<std::string>{"stage", "status", "next"}));
    EXPECT_EQ(analysis.data().find("next")->find("stage")->text, "draft");
    // This snapshot is also the input for judging the draft below. It must be read before the
    // draft is recorded, because afterwards the history already holds that attempt.
    json::Json afterAnalysis = planIn(dir);
    EXPECT_EQ(json::write(*afterAnalysis.find("stages")->find("analysis")), R"({"status":"done","attempts":1})");
    // Closing the analysis counts as an attempt but not as a render, so the whole budget is still
    // there for the measured stages.
    EXPECT_EQ(afterAnalysis.find("renders")->number, 0);
    ASSERT_EQ(afterAnalysis.find("history")->items.size(), 1u);
    const json::Json& first = afterAnalysis.find("history")->items[0];
    EXPECT_EQ(keys(first), (std::vector<std::string>{"time", "stage", "note", "status"}));
    EXPECT_EQ(first.find("note")->text, "brief written");

    // A measured attempt: compare's scores judged by the rules, against the plan as it was.
    const CommandRun draft =
        tarvel({"session", "record", dir, "--stage", "draft", "--note", "bass from transcribe", "--range", kBars});
    ASSERT_EQ(draft.exitCode, 0) << draft.out;
    const json::Json& d = draft.data();
    const json::Json& scores = *d.find("scores");
    // The verdict is worked out in this process from the scores the command reported. The test
    // therefore checks that the command applies the rules, without fixing a status that depends on
    // how the song happens to score.
    const SessionVerdict expected = judgeAttempt(afterAnalysis, *findSessionStage("draft"), scores);
    std::vector<std::string> expectedKeys = {"stage",   "status",     "attempts", "scores",
                                             "missing", "top_issues", "renders",  "budget_renders"};
    // This member is present only when the attempt closed other stages as well, so the expected
    // key list has to follow the verdict. It stands just before "next".
    if (!expected.alsoDone.empty()) expectedKeys.push_back("also_done");
    expectedKeys.push_back("next");
    EXPECT_EQ(keys(d), expectedKeys);
    EXPECT_EQ(d.find("status")->text, expected.status);
    EXPECT_EQ(d.find("attempts")->number, 1);
    EXPECT_EQ(d.find("missing")->items.size(), expected.missing.size());
    EXPECT_EQ(d.find("renders")->number, 1);
    EXPECT_EQ(d.find("budget_renders")->number, 12);
    // The budget of 12 less the one render just made.
    EXPECT_EQ(d.find("next")->find("renders_left")->number, 11);

    const json::Json afterDraft = planIn(dir);
    EXPECT_EQ(keys(afterDraft), keys(plan)) << "members keep their order";
    EXPECT_EQ(afterDraft.find("renders")->number, 1);
    EXPECT_EQ(afterDraft.find("stages")->find("draft")->find("status")->text, expected.status);
    EXPECT_EQ(afterDraft.find("stages")->find("draft")->find("attempts")->number, 1);
    for (const std::string& name : expected.alsoDone)
        EXPECT_EQ(afterDraft.find("stages")->find(name)->find("status")->text, "done") << name;
    ASSERT_EQ(afterDraft.find("history")->items.size(), 2u);
    const json::Json& second = afterDraft.find("history")->items[1];
    // A measured entry carries its scores between the note and the status. The analysis entry
    // above has no such member.
    EXPECT_EQ(keys(second), (std::vector<std::string>{"time", "stage", "note", "scores", "status"}));
    EXPECT_EQ(second.find("note")->text, "bass from transcribe");
    EXPECT_EQ(*second.find("scores"), scores);

    const std::string progress = fileText(dir + "/progress.md");
    // The row number is the position in the history: the analysis took 1, so the draft is 2. The
    // scores cell joins the overall score and the stage's average, both rounded to whole numbers.
    const std::string draftRow =
        "| 2 | draft | bass from transcribe | overall " + roundedText(scores.find("overall")->number, 0) +
        ", draft: " + roundedText(expected.average, 0) + " | " + expected.status + " |\n";
    // Comparing the whole file shows that a record only appends: the header and the earlier row
    // must come through unchanged.
    EXPECT_EQ(progress, header + "| 1 | analysis | brief written | - | done |\n" + draftRow);

    // status after the record
    const CommandRun later = tarvel({"session", "status", dir});
    ASSERT_EQ(later.exitCode, 0) << later.out;
    EXPECT_EQ(keys(later.data()), (std::vector<std::string>{"project", "reference", "stages", "renders",
                                                            "budget_renders", "last", "next"}));
    EXPECT_EQ(*later.data().find("last"), second);
    EXPECT_EQ(later.data().find("renders")->number, 1);
    EXPECT_EQ(*later.data().find("next"), *d.find("next"));
}

TEST_F(SessionCommand, RecordPassesCompareErrorsOnAndChangesNothing) {
    const std::string dir = work->path() + "/s2";
    ASSERT_EQ(init(dir).exitCode, 0);
    writeFile(dir + "/brief.md", kFilledBrief);
    ASSERT_EQ(tarvel({"session", "record", dir, "--stage", "analysis"}).exitCode, 0);
    // Taken after the analysis is recorded, since that step itself changes both files.
    const std::string planBefore = fileText(dir + "/plan.json");
    const std::string progressBefore = fileText(dir + "/progress.md");

    struct Case {
        std::vector<std::string> options;
    };
    // Three ways to make compare fail: a stem without its equals sign, a range that ends before it
    // starts, and a marker name the song doesn't have.
    const Case cases[] = {
        {{"--range", kBars, "--stem", "no-equals-sign"}},
        {{"--range", "9:3"}},
        {{"--section", "NO SUCH MARKER"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> direct = {"compare", reference, song};
        direct.insert(direct.end(), c.options.begin(), c.options.end());
        const CommandRun compare = tarvel(direct);
        // Guards the case itself: if compare accepted these options, there would be no error to
        // pass on.
        ASSERT_NE(compare.exitCode, 0) << compare.out;
        std::vector<std::string> record = {"session", "record", dir, "--stage", "parts"};
        record.insert(record.end(), c.options.begin(), c.options.end());
        const CommandRun recorded = tarvel(record);
        SCOPED_TRACE(recorded.out);
        EXPECT_EQ(recorded.exitCode, compare.exitCode);
        EXPECT_EQ(recorded.envelope.find("command")->text, "session record");
        // The whole error object must match the one from compare, while the envelope still names
        // session record as the command that was run.
        EXPECT_EQ(*recorded.envelope.find("error"), *compare.envelope.find("error"));
    }
    EXPECT_EQ(fileText(dir + "/plan.json"), planBefore);
    EXPECT_EQ(fileText(dir + "/progress.md"), progressBefore);
}

// A log that cannot take the row fails the record, and the plan stays as it was.
TEST_F(SessionCommand, RecordThatCannotWriteTheLogFailsAndChangesNothing) {
    const std::string dir = work->path() + "/s7";
    ASSERT_EQ(init(dir).exitCode, 0);
    writeFile(dir + "/brief.md", kFilledBrief);
    const std::string progress = dir + "/progress.md";
    const std::string header = fileText(progress);
    // The log must go first, since a directory can't be created where a file stands. A directory
    // at that path makes opening it for writing fail whatever the user's permissions are, which a
    // read-only file would not do for root.
    fs::remove(progress);
    fs::create_directory(progress);  // stands in for a log that cannot be written
    // The order matters: the draft is refused while the analysis is open, so the analysis has to
    // fail first and then be recorded properly before the draft is tried.
    for (const std::string stage : {"analysis", "draft"}) {
        // Read again on each pass, because the analysis is recorded for real between the two and
        // changes the plan.
        const std::string planBefore = fileText(dir + "/plan.json");
        const CommandRun run = tarvel({"session", "record", dir, "--stage", stage, "--range", kBars});
        SCOPED_TRACE(run.out);
        EXPECT_EQ(run.exitCode, 4);
        EXPECT_EQ(run.error("code"), "write_failed");
        EXPECT_EQ(run.error("message"), "Cannot write " + progress);
        EXPECT_EQ(run.error("hint"), "Nothing was recorded: check that progress.md can be written, then record again");
        EXPECT_EQ(fileText(dir + "/plan.json"), planBefore);
        if (stage == "analysis") {
            // The draft needs the analysis recorded: with the log back, it is.
            fs::remove(progress);
            writeFile(progress, header);
            ASSERT_EQ(tarvel({"session", "record", dir, "--stage", "analysis"}).exitCode, 0);
            // Blocks the log again, so the draft pass meets the same obstacle as the analysis did.
            fs::remove(progress);
            fs::create_directory(progress);
        }
    }
}

TEST_F(SessionCommand, StemsCountAsRendersAndReachTheResult) {
    const std::string dir = work->path() + "/s3";
    ASSERT_EQ(init(dir).exitCode, 0);
    writeFile(dir + "/brief.md", kFilledBrief);
    ASSERT_EQ(tarvel({"session", "record", dir, "--stage", "analysis", "--note", "done by hand"}).exitCode, 0);
    EXPECT_EQ(planIn(dir).find("history")->items[0].find("note")->text, "done by hand");
    // Recorded again: both count, and the log shows two rows.
    ASSERT_EQ(tarvel({"session", "record", dir, "--stage", "analysis"}).exitCode, 0);
    const json::Json twice = planIn(dir);
    EXPECT_EQ(twice.find("stages")->find("analysis")->find("attempts")->number, 2);
    EXPECT_EQ(twice.find("history")->items.size(), 2u);
    const std::string log = fileText(dir + "/progress.md");
    // Each row is 44 characters with its line break, so the last 88 are exactly the two rows.
    EXPECT_EQ(log.substr(log.size() - 88),
              "| 1 | analysis | brief written | - | done |\n| 2 | analysis | brief written | - | done |\n");

    const CommandRun parts = tarvel({"session", "record", dir, "--stage", "parts", "--range", kBars, "--stem",
                                     "all=" + reference + "=" + reference, "--stem", "drums=" + reference + "=0"});
    ASSERT_EQ(parts.exitCode, 0) << parts.out;
    // One render for the attempt itself and one for each of the two stems, 1 + 2 = 3. The two
    // analysis records before it added none.
    EXPECT_EQ(parts.data().find("renders")->number, 3);
    ASSERT_NE(parts.data().find("stems"), nullptr);
    EXPECT_EQ(parts.data().find("stems")->items.size(), 2u);
    EXPECT_EQ(planIn(dir).find("renders")->number, 3);
}

TEST_F(SessionCommand, RecordRefusesBadStagesBeforeTouchingAnything) {
    const std::string dir = work->path() + "/s4";
    ASSERT_EQ(init(dir, {"--budget", "5"}).exitCode, 0);
    const std::string planBefore = fileText(dir + "/plan.json");

    const CommandRun notes = tarvel({"session", "record", dir, "--stage", "notes"});
    EXPECT_EQ(notes.exitCode, 2);
    EXPECT_EQ(notes.error("code"), "usage");
    EXPECT_EQ(notes.error("message"), "--stage is analysis, draft, parts or details");

    const std::string nowhere = work->path() + "/nowhere";
    // Both the folder and the stage are wrong here. The answer is the missing session, so the
    // session is looked up before the stage name is judged.
    const CommandRun none = tarvel({"session", "record", nowhere, "--stage", "notes"});
    EXPECT_EQ(none.exitCode, 4);
    EXPECT_EQ(none.error("code"), "not_found");
    EXPECT_EQ(none.error("message"), "No session in " + nowhere);

    fs::remove(dir + "/brief.md");
    const CommandRun noBrief = tarvel({"session", "record", dir, "--stage", "analysis"});
    EXPECT_EQ(noBrief.exitCode, 4);
    EXPECT_EQ(noBrief.error("code"), "not_found");
    EXPECT_EQ(noBrief.error("message"), "No brief in " + dir);
    EXPECT_EQ(noBrief.error("hint"), "tarvel session init writes brief.md; fill it in");
    // After the bad stage and the missing brief, the plan must still be byte for byte what init
    // wrote.
    EXPECT_EQ(fileText(dir + "/plan.json"), planBefore);

    // A plan edited into something the commands cannot use.
    json::Json plan = json::parse(planBefore);
    plan.set("renders", "many");
    writeFile(dir + "/plan.json", json::write(plan));
    const CommandRun text = tarvel({"session", "status", dir});
    EXPECT_EQ(text.exitCode, 1);
    EXPECT_EQ(text.error("message"), "Expected number");
    // Makes the count a number again, so the next refusal can only come from the reference, which
    // now reads like a command-line option.
    plan.set("renders", 0);
    plan.set("reference", "--png");
    writeFile(dir + "/plan.json", json::write(plan));
    writeFile(dir + "/brief.md", kFilledBrief);
    // With the brief filled and the analysis marked done, the draft gets past the check on the
    // brief, and the refusal below is about the plan's reference.
    plan.find("stages")->find("analysis")->set("status", "done");
    writeFile(dir + "/plan.json", json::write(plan));
    const CommandRun option = tarvel({"session", "record", dir, "--stage", "draft"});
    EXPECT_EQ(option.exitCode, 3);
    EXPECT_EQ(option.error("code"), "invalid_session");
    // Removes by position, so this index has to move if the plan gains or loses a member ahead of
    // the stages. The message expected below confirms that the right one went.
    plan.members.erase(plan.members.begin() + 7);  // stages
    writeFile(dir + "/plan.json", json::write(plan));
    const CommandRun noStages = tarvel({"session", "status", dir});
    EXPECT_EQ(noStages.exitCode, 3);
    EXPECT_EQ(noStages.error("code"), "invalid_session");
    EXPECT_EQ(noStages.error("message"), "plan.json lacks stages");

    writeFile(dir + "/plan.json", "{} {}");
    const CommandRun two = tarvel({"session", "status", dir});
    EXPECT_EQ(two.exitCode, 3);
    EXPECT_EQ(two.error("code"), "invalid_session");
    // The first 61 characters cover the prefix and the parser's reason; whatever follows them is
    // not compared.
    EXPECT_EQ(two.error("message").substr(0, 61), "plan.json is unreadable: Unexpected text after the JSON value");
}

TEST_F(SessionCommand, SpentBudgetCompletesTheSession) {
    const std::string dir = work->path() + "/s5";
    ASSERT_EQ(init(dir, {"--budget", "5"}).exitCode, 0);
    writeFile(dir + "/brief.md", kFilledBrief);
    ASSERT_EQ(tarvel({"session", "record", dir, "--stage", "analysis"}).exitCode, 0);
    json::Json plan = planIn(dir);
    // Editing the count stands in for four real renders. The draft below is the fifth of a budget
    // of 5, the smallest that init accepts, so none are left.
    plan.set("renders", 4);
    writeFile(dir + "/plan.json", json::write(plan));
    const CommandRun last = tarvel({"session", "record", dir, "--stage", "draft", "--range", kBars});
    ASSERT_EQ(last.exitCode, 0) << last.out;
    const json::Json& next = *last.data().find("next");
    // A completed session names no stage to work on next: only the count, the flag and the
    // instruction remain.
    EXPECT_EQ(keys(next), (std::vector<std::string>{"renders_left", "complete", "instruction"}));
    EXPECT_TRUE(next.find("complete")->boolean);
    EXPECT_EQ(next.find("renders_left")->number, 0);
    EXPECT_EQ(next.find("instruction")->text,
              "The render budget is used up: stop, report the scores (tarvel session status) and ask the user "
              "before going on.");
}

TEST_F(SessionCommand, RepeatedAttemptsWithoutAGainCloseTheStageAsBestEffort) {
    const std::string dir = work->path() + "/s6";
    ASSERT_EQ(init(dir).exitCode, 0);
    writeFile(dir + "/brief.md", kFilledBrief);
    ASSERT_EQ(tarvel({"session", "record", dir, "--stage", "analysis"}).exitCode, 0);
    const CommandRun first = tarvel({"session", "record", dir, "--stage", "draft", "--range", kBars});
    ASSERT_EQ(first.exitCode, 0) << first.out;
    const json::Json& scores = *first.data().find("scores");
    // If the song already meets the draft targets, the stage closes as done and there is no
    // stalled attempt to test.
    if (first.data().find("missing")->items.empty()) GTEST_SKIP() << "the draft targets are met by the song itself";

    // Three more attempts of the same scores, as if recorded: the render is deterministic, so the
    // next attempt gains nothing either.
    json::Json plan = planIn(dir);
    // Copied by value, because appending to the list it came from could move the elements under a
    // reference.
    const json::Json entry = plan.find("history")->items.back();
    for (int i = 0; i < 3; ++i) plan.find("history")->append(entry);
    plan.find("stages")->find("draft")->set("attempts", 4);
    plan.find("stages")->find("draft")->set("status", "todo");
    writeFile(dir + "/plan.json", json::write(plan));

    const CommandRun fifth = tarvel({"session", "record", dir, "--stage", "draft", "--range", kBars});
    ASSERT_EQ(fifth.exitCode, 0) << fifth.out;
    EXPECT_EQ(*fifth.data().find("scores"), scores);
    EXPECT_EQ(fifth.data().find("status")->text, "best_effort");
    EXPECT_EQ(fifth.data().find("attempts")->number, 5);
    // The same rules applied here to the plan as it stood before the fifth attempt must reach the
    // same verdict as the command.
    EXPECT_EQ(judgeAttempt(plan, *findSessionStage("draft"), scores).status, "best_effort");
    EXPECT_EQ(planIn(dir).find("stages")->find("draft")->find("status")->text, "best_effort");
    // Row 6 is the analysis plus five drafts. The attempt had no note, so its cell is empty and
    // leaves two spaces between the bars.
    EXPECT_NE(fileText(dir + "/progress.md").find("| 6 | draft |  | overall "), std::string::npos);
}

TEST_F(SessionCommand, DefaultsLiveInTheWorkingFolderAndExistingSessionsAreKept) {
    const std::string here = work->path() + "/here";
    fs::create_directories(here);
    // Neither a session folder nor a project is given, so both defaults come from the name. The
    // spaces and the slash each become a hyphen: "My Song/Take 2" turns into "My-Song-Take-2".
    const std::vector<std::string> start = {"session", "init", reference, "--name", "My Song/Take 2", "--no-separate"};
    const std::string dir = ".tarvel-agent/My-Song-Take-2";
    const std::string project = here + "/My-Song-Take-2.tarvel";

    // A bad budget is refused before any work: no project, no session folder.
    std::vector<std::string> badBudget = start;
    badBudget.insert(badBudget.end(), {"--budget", "3"});
    const CommandRun refused = tarvelIn(here, badBudget);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.error("message"), "--budget must be an integer 5..1000, got 3");
    EXPECT_FALSE(fs::exists(project));
    EXPECT_FALSE(fs::exists(here + "/.tarvel-agent"));

    // So running again needs no --force.
    std::vector<std::string> withExample = start;
    withExample.insert(withExample.end(), {"--example", "1"});
    const CommandRun made = tarvelIn(here, withExample);
    ASSERT_EQ(made.exitCode, 0) << made.out;
    // The session folder is reported relative to the working folder, while the project is reported
    // with its full path.
    EXPECT_EQ(made.data().find("dir")->text, dir);
    EXPECT_EQ(made.data().find("project")->text, project);
    EXPECT_EQ(made.data().find("listen")->find("dir")->text, dir + "/listen");
    EXPECT_TRUE(fs::exists(here + "/" + dir + "/brief.md"));
    const CommandRun inspect = tarvel({"project", "inspect", project});
    ASSERT_EQ(inspect.exitCode, 0) << inspect.out;
    EXPECT_NE(inspect.out.find("\"My-Song-Take-2\""), std::string::npos) << inspect.out;
    const std::string projectBytes = fileText(project);

    const CommandRun again = tarvelIn(here, start);
    EXPECT_EQ(again.exitCode, 4);
    EXPECT_EQ(again.error("code"), "exists");
    EXPECT_EQ(again.error("message"), "A session already exists in " + dir);
    EXPECT_EQ(again.error("hint"), "tarvel session status " + dir + ", or --force to start over");

    // --force starts the plan over and keeps the project; a bad --example is refused before that.
    writeFile(here + "/" + dir + "/brief.md", kFilledBrief);
    // Puts an entry in the history, so the test can tell a plan that was kept from one that was
    // started over.
    ASSERT_EQ(tarvelIn(here, {"session", "record", dir, "--stage", "analysis"}).exitCode, 0);
    std::vector<std::string> force = start;
    force.push_back("--force");
    std::vector<std::string> badExample = force;
    badExample.insert(badExample.end(), {"--example", "99"});
    const CommandRun badForce = tarvelIn(here, badExample);
    EXPECT_EQ(badForce.exitCode, 2);
    EXPECT_EQ(badForce.error("message"), "--example must be an integer 0..5, got 99");
    // The entry is still there, so the bad example number was refused before --force reset
    // anything.
    EXPECT_FALSE(planIn(here + "/" + dir).find("history")->items.empty());
    const CommandRun forced = tarvelIn(here, force);
    ASSERT_EQ(forced.exitCode, 0) << forced.out;
    // Starting over resets the plan and the brief, but the project must keep every byte.
    EXPECT_EQ(fileText(project), projectBytes);
    const json::Json plan = planIn(here + "/" + dir);
    EXPECT_TRUE(plan.find("history")->items.empty());
    EXPECT_EQ(plan.find("stages")->find("analysis")->find("status")->text, "todo");
    EXPECT_NE(fileText(here + "/" + dir + "/brief.md").find("TODO"), std::string::npos);
}

TEST_F(SessionCommand, InitRefusals) {
    const std::string missing = work->path() + "/missing.wav";
    const CommandRun none = tarvel({"session", "init", missing, "--dir", work->path() + "/x", "--no-separate"});
    EXPECT_EQ(none.exitCode, 4);
    EXPECT_EQ(none.error("code"), "not_found");
    EXPECT_EQ(none.error("message"), "No such file: " + missing);

    // As a folder name, two dots would mean the parent folder, so this name is refused as a usage
    // error.
    const CommandRun dots = tarvel({"session", "init", reference, "--name", "..", "--no-separate"});
    EXPECT_EQ(dots.exitCode, 2);
    EXPECT_EQ(dots.error("code"), "usage");

    const CommandRun bpm = tarvel({"session", "init", reference, "--dir", work->path() + "/x", "--bpm", "400"});
    EXPECT_EQ(bpm.exitCode, 2);
    EXPECT_EQ(bpm.error("message"), "--bpm must be a number 30..300, got 400");
    // Neither refusal that named this folder may have created it. The status check at the end of
    // the test relies on that too.
    EXPECT_FALSE(fs::exists(work->path() + "/x"));

    // A session folder where a file stands.
    const CommandRun blocked = tarvel({"session", "init", reference, "--dir", reference + "/s", "--no-separate"});
    EXPECT_EQ(blocked.exitCode, 4);
    EXPECT_EQ(blocked.error("code"), "write_failed");
    EXPECT_EQ(blocked.error("message"), "Cannot create " + reference + "/s");

    for (const char* option : {"--dir", "--project"}) {
        // An empty value is a usage error. It isn't treated like an option left out, which would
        // fall back to the default location.
        const CommandRun empty = tarvel({"session", "init", reference, option, "", "--no-separate"});
        EXPECT_EQ(empty.exitCode, 2) << option;
        EXPECT_EQ(empty.error("code"), "usage") << option;
    }
    const CommandRun noReference = tarvel({"session", "init", "", "--dir", work->path() + "/x"});
    EXPECT_EQ(noReference.exitCode, 4);
    EXPECT_EQ(noReference.error("message"), "No such file: ");

    const CommandRun status = tarvel({"session", "status", work->path() + "/x"});
    EXPECT_EQ(status.exitCode, 4);
    EXPECT_EQ(status.error("code"), "not_found");
    EXPECT_EQ(status.error("hint"), "Start one: tarvel session init REFERENCE");
}

}  // namespace session_command_test
}  // namespace kelvo::cli
