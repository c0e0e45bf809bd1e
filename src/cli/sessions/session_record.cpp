// session record: one attempt at a stage checked (the brief) or measured (compare) and recorded.
#include "cli/sessions/session_record.h"

#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/core/failure.h"
#include "cli/core/runner.h"
#include "cli/sessions/session_brief.h"
#include "cli/sessions/session_plan.h"
#include "cli/sessions/session_scoring.h"
#include "cli/sessions/session_status.h"

namespace kelvo::cli {

namespace fs = std::filesystem;

namespace {

// An absent option and an empty one look the same to the caller. Code that must tell them apart,
// such as the analysis note, searches args.options itself.
std::string optionText(const Args& args, const char* name) {
    const auto found = args.options.find(name);
    return found == args.options.end() ? std::string() : found->second;
}

// The writable counterpart of planMember for members at the top of the plan. The reference points
// into `object`, so changes made through it land in the plan that is saved later.
json::Json& mutableMember(json::Json& object, const char* key) {
    json::Json* value = object.find(key);
    if (!value) refusePlan(key);
    return *value;
}

// The stage's attempt count one higher, its fraction dropped.
json::Json nextAttempts(const json::Json& entry, const std::string& where) {
    // A count of 2.7 is taken as 2 and gives 3. A missing count is refused by planMember under the
    // name in `where`.
    const double before = std::trunc(planMember(entry, "attempts", where).asNumber());
    return json::Json(before + 1);
}

// What a measured record relies on, refused before compare renders anything.
void checkMeasuredPlan(const json::Json& plan) {
    // Both values are later placed in the compare command as bare words, in this order.
    for (const char* key : {"reference", "project"}) {
        const json::Json& path = planMember(plan, key, "");
        // The paths become words of compare's command line: a word that starts with "-" would be
        // read as an option, and an empty one is no file.
        if (!path.isString() || path.text.empty() || path.text[0] == '-') refusePlan(std::string(key) + " as a path");
    }
    // For these two only presence is checked here. The render count is read as a number once
    // compare has run, and the budget is copied to the result as it stands.
    planMember(plan, "renders", "");
    planMember(plan, "budget_renders", "");
    const json::Json& stages = planMember(plan, "stages", "");
    // All stages are checked, not just the one being recorded, because a verdict can also close
    // others. measuredRecord then dereferences its stage lookups without a null test and depends
    // on this loop having passed.
    for (const SessionStage& stage : sessionStages()) {
        const json::Json& entry = planMember(stages, stage.name, "stages");
        planMember(entry, "status", std::string("stages.") + stage.name);
        planMember(entry, "attempts", std::string("stages.") + stage.name);
    }
    if (!planMember(plan, "history", "").isArray()) refusePlan("history as a list");
}

// compare's data must hold every score a stage is judged by, and the issues the result copies.
void checkComparison(const json::Json& data) {
    // Always throws, so the code after each call may use the value that was just tested.
    const auto refuse = [](const std::string& what) {
        throw Failure("invalid_session", "compare's result lacks " + what, "", kExitInvalid);
    };
    const json::Json* scores = data.isObject() ? data.find("scores") : nullptr;
    if (!scores || !scores->isObject()) refuse("scores");
    // Goes through the targets of every stage, whichever one is being recorded. The details stage
    // has "overall" as a target, so this also guarantees the overall score that measuredRecord
    // reads for its log row. A new target in the stage table is covered without a change here.
    for (const SessionStage& stage : sessionStages())
        for (const SessionTarget& target : stage.targets)
            if (!scores->find(target.score)) refuse(std::string("scores.") + target.score);
    if (!data.find("top_issues")) refuse("top_issues");
}

// Writes the plan, then the log's row. A log that cannot take the row puts the plan as it was
// back, so the attempt is either in both files or reported as not recorded.
void saveAttempt(const std::string& dir, const json::Json& before, const json::Json& plan, const std::string& row) {
    // If this write fails, the exception leaves before the log is touched, so neither file has the
    // attempt.
    writePlan(dir, plan);
    const std::string progress = (fs::path(dir) / "progress.md").string();
    if (appendSessionLine(progress, row)) return;
    std::string hint = "Nothing was recorded: check that progress.md can be written, then record again";
    try {
        // The rollback writes a file too and can fail as well. The hint then changes, since
        // telling the user that nothing was recorded would be untrue. In both cases the caller
        // gets a write_failed error.
        writePlan(dir, before);
    } catch (const Failure&) {
        hint = "plan.json holds the attempt, but progress.md lacks its row";
    }
    throw fileError("write_failed", "Cannot write " + progress, hint);
}

json::Json analysisRecord(const Args& args, const std::string& dir, json::Json plan) {
    // Copied before the first change: saveAttempt needs the old plan to undo a failed record.
    const json::Json before = plan;
    const std::string brief = (fs::path(dir) / "brief.md").string();
    std::error_code error;
    // Tested apart from the read so that a missing brief gets a hint about session init. A brief
    // that exists but is unreadable, oversized or not a regular file fails in the read below with
    // its own message.
    if (!fs::exists(fs::status(brief, error)))
        throw fileError("not_found", "No brief in " + dir, "tarvel session init writes brief.md; fill it in");
    std::string text;
    try {
        text = readBoundedText(brief, kMaxSessionFileBytes);
    } catch (const std::runtime_error& e) {
        throw fileError("not_found", e.what(), "Check the path; projects are .tarvel files, specs .json");
    }
    const TodoLines todo = todoLines(text);
    if (!todo.kept.empty())
        throw Failure("brief_incomplete", todoMessage(todo),
                      "Answer each from the listening notes, pictures and measurements (tarvel character, partials, "
                      "pitch, chords, spectrogram), with the evidence; then record again.",
                      kExitInvalid);

    json::Json& stages = mutableMember(plan, "stages");
    json::Json* entry = stages.isObject() ? stages.find("analysis") : nullptr;
    if (!entry || !entry->isObject()) refusePlan("stages.analysis");
    // Taken before the entry is changed, so a missing count is refused first.
    json::Json attempts = nextAttempts(*entry, "stages.analysis");
    json::Json& history = mutableMember(plan, "history");
    if (!history.isArray()) refusePlan("history as a list");

    entry->set("status", "done");
    entry->set("attempts", std::move(attempts));
    json::Json record = json::Json::object();
    record.set("time", timestamp());
    record.set("stage", "analysis");
    const auto note = args.options.find("note");
    // The default applies only when --note is absent; an empty note given by the user is stored as
    // empty.
    record.set("note", note == args.options.end() ? std::string("brief written") : note->second);
    record.set("status", "done");
    history.append(std::move(record));
    // Read after the append, so the first attempt of a session is number 1. Attempts at all stages
    // share this one sequence.
    const std::size_t number = history.items.size();
    // Before the write: a count that is not a number fails here and leaves the folder unchanged.
    json::Json next = nextStep(plan);

    saveAttempt(dir, before, plan, analysisRow(number));

    json::Json result = json::Json::object();
    result.set("stage", "analysis");
    result.set("status", "done");
    result.set("next", std::move(next));
    return result;
}

// Runs compare on the plan's reference and project, judges the scores against the stage's targets
// and records the outcome. The order matters: the plan is checked before the costly comparison,
// the comparison's result before the plan is changed, and the next step is worked out before
// anything is saved.
json::Json measuredRecord(const Args& args, const std::string& dir, const SessionStage& stage, json::Json plan) {
    const json::Json before = plan;
    const json::Json& stagesBefore = planMember(plan, "stages", "");
    // A plan without an analysis entry passes this gate and is refused by checkMeasuredPlan, which
    // names the missing member. An entry whose status is missing or is not text counts as open.
    if (const json::Json* analysis = stagesBefore.isObject() ? stagesBefore.find("analysis") : nullptr) {
        const json::Json* status = analysis->isObject() ? analysis->find("status") : nullptr;
        if (!status || !status->isString() || status->text != "done") {
            const std::string brief = (fs::path(dir) / "brief.md").string();
            throw Failure("brief_first", "Write the brief before building: the analysis stage is open",
                          "Fill " + brief + " (no TODO left), then tarvel session record " + dir + " --stage analysis",
                          kExitInvalid);
        }
    }
    checkMeasuredPlan(plan);

    // The words are passed as a list, so a path with spaces stays one argument. The direct `.text`
    // access relies on checkMeasuredPlan having confirmed that both are strings.
    std::vector<std::string> words = {"compare", planMember(plan, "reference", "").text,
                                      planMember(plan, "project", "").text, "--compact"};
    std::size_t stemCount = 0;
    if (const auto stems = args.lists.find("stem"); stems != args.lists.end()) {
        for (const std::string& value : stems->second) {
            words.push_back("--stem");
            words.push_back(value);
        }
        // Kept for the render count below, where each stem adds one.
        stemCount = stems->second.size();
    }
    for (const char* key : {"range", "section"}) {
        if (const auto value = args.options.find(key); value != args.options.end()) {
            words.push_back(std::string("--") + key);
            words.push_back(value->second);
        }
    }
    const RunResult run = cli::run(words);
    // Parsed before the exit code is looked at, because a failed run is expected to describe its
    // error as JSON too.
    const json::Json envelope = json::parse(run.text);
    if (run.exitCode != 0) {
        const json::Json* error = envelope.find("error");
        const json::Json* code = error ? error->find("code") : nullptr;
        const json::Json* message = error ? error->find("message") : nullptr;
        const json::Json* hint = error ? error->find("hint") : nullptr;
        // Passes compare's own code, message, hint and exit code on, so the user sees the same
        // failure as from running compare directly. An envelope without a message falls back to
        // the whole output. Nothing has been written yet, so a failed comparison uses up no
        // attempt.
        throw Failure(code && code->isString() ? code->text : "internal",
                      message && message->isString() ? message->text : run.text,
                      hint && hint->isString() ? hint->text : "", run.exitCode);
    }
    const json::Json* dataFound = envelope.find("data");
    if (!dataFound) throw Failure("invalid_session", "compare's result lacks data", "", kExitInvalid);
    const json::Json data = *dataFound;
    checkComparison(data);
    // Refers into `data`, which therefore has to live until the result is built. checkComparison
    // has already made sure that the member exists.
    const json::Json& scores = *data.find("scores");

    // Judged while the plan still shows the state before this attempt; the new status is set only
    // afterwards.
    const SessionVerdict verdict = judgeAttempt(plan, stage, scores);
    const double overall = scoreOf(scores, "overall", "scores");

    json::Json& stages = mutableMember(plan, "stages");
    json::Json& own = *stages.find(stage.name);
    json::Json attempts = nextAttempts(own, std::string("stages.") + stage.name);
    // A second copy for the result, since `attempts` is moved into the plan below.
    const json::Json attemptsNow = attempts;
    // One render for the whole mix and one for each stem: with 10 so far, a record with two --stem
    // options makes 13.
    const double renders = planMember(plan, "renders", "").asNumber() + 1 + double(stemCount);

    own.set("status", verdict.status);
    own.set("attempts", std::move(attempts));
    // One attempt can close further stages. Their status changes, but their attempt counts stay,
    // because the attempt belongs to the stage that was named.
    for (const std::string& name : verdict.alsoDone) stages.find(name)->set("status", "done");
    plan.set("renders", json::Json(renders));
    json::Json record = json::Json::object();
    record.set("time", timestamp());
    record.set("stage", stage.name);
    const std::string note = optionText(args, "note");
    record.set("note", note);
    // The history keeps the scores as compare gave them; only the row in progress.md is rounded.
    record.set("scores", scores);
    record.set("status", verdict.status);
    json::Json& history = mutableMember(plan, "history");
    history.append(std::move(record));
    const std::size_t number = history.items.size();
    // Needs the updated statuses, render count and history, yet must come before saveAttempt, so
    // that a failure here leaves both files untouched.
    json::Json next = nextStep(plan);

    saveAttempt(dir, before, plan, measuredRow(number, stage.name, note, overall, verdict.average, verdict.status));

    json::Json result = json::Json::object();
    result.set("stage", stage.name);
    result.set("status", verdict.status);
    result.set("attempts", attemptsNow);
    result.set("scores", scores);
    json::Json missing = json::Json::array();
    for (const std::string& text : verdict.missing) missing.append(text);
    result.set("missing", std::move(missing));
    result.set("top_issues", *data.find("top_issues"));
    result.set("renders", json::Json(renders));
    result.set("budget_renders", planMember(plan, "budget_renders", ""));
    if (const json::Json* stems = data.find("stems")) result.set("stems", *stems);
    // The member appears only when another stage was closed, so a reader of the result must treat
    // it as optional, like "stems".
    if (!verdict.alsoDone.empty()) {
        json::Json also = json::Json::array();
        for (const std::string& name : verdict.alsoDone) also.append(name);
        result.set("also_done", std::move(also));
    }
    result.set("next", std::move(next));
    return result;
}

}  // namespace

// The plan is read first, so a folder without a session is reported even when --stage is wrong as
// well. A missing --stage becomes empty text, matches no stage and gets the same usage error as an
// unknown name.
json::Json sessionRecord(const Args& args) {
    const std::string& dir = args.positionals.at(0);
    json::Json plan = readPlan(dir);
    const SessionStage* stage = findSessionStage(optionText(args, "stage"));
    if (!stage) throw usageError("--stage is analysis, draft, parts or details", "");
    // Analysis has no targets to score, so it takes its own path; the other stages share the
    // measured one.
    if (stage->id == SessionStageId::Analysis) return analysisRecord(args, dir, std::move(plan));
    return measuredRecord(args, dir, *stage, std::move(plan));
}

json::Json runSessionRecord(const Args& args) { return sessionRecord(args); }

}  // namespace kelvo::cli
