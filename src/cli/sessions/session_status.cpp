// session status: where a recreation session stands, and the next step the agent is to take.
#include "cli/sessions/session_status.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "cli/sessions/session_plan.h"

namespace kelvo::cli {

namespace {

constexpr const char* kWorkTexts[] = {
    "Read listen/listen.md and every picture it lists, measure each part (tarvel character, partials, pitch, chords, "
    "spectrogram on stems and spans), and fill brief.md in the session folder until no TODO is left; then record "
    "it: tarvel session record (session folder) --stage analysis.",
    "Build every part from the brief for the whole clip: Patterns placed by Clips on the Song for the arrangement "
    "(Markers name its sections), notes from the harmony table and motifs (a script that writes the spec is "
    "easiest), an Engine per part from the brief. Compare with --per-bar and fix what is missing or misplaced.",
    "One part at a time, loudest first: measure your Track (--track) against its stem with tarvel character, "
    "partials and spectrogram --vs, apply the technique (tarvel guide techniques), tarvel match for fine values, "
    "Lanes and Locks for movement. Without stems (separate answers tool_missing), measure the part in the mix: "
    "tarvel character and partials of the reference over bars where the part stands out (--from, --bars, --time) "
    "against your Track alone (--track), then tarvel compare REFERENCE PROJECT --range over those bars and its band "
    "table (--per-bar) for the part's own range.",
    "Space and width (Sends, ENSEMBLE mod_side), the noise floor, ghost notes and fills, levels per stem, the "
    "Master; small steps, measured.",
};
// Entries are found by a stage's id, so their order must follow the ids. The assertion checks the
// count alone: two swapped texts would still compile.
static_assert(std::size(kWorkTexts) == kSessionStageCount, "one work text per session stage");

// Renders left as a whole number. A hand-edited count far out of range is held to a printable
// bound rather than converted to an integer it cannot fit.
std::int64_t rendersLeft(double budget, double renders) {
    // Truncation drops a started render: budget 10 and renders 7.5 leave 2. NaN has to be caught
    // before the clamp, which would pass it on to an integer conversion with no defined result;
    // the 0 then reads as a spent budget.
    const double left = std::trunc(budget - renders);
    if (std::isnan(left)) return 0;
    return std::int64_t(std::clamp(left, -1e15, 1e15));
}

bool statusIs(const json::Json& stages, const char* stage, const char* status) {
    const json::Json* entry = stages.isObject() ? stages.find(stage) : nullptr;
    const json::Json* value = entry && entry->isObject() ? entry->find("status") : nullptr;
    return value && value->isString() && value->text == status;
}

}  // namespace

const char* stageWorkText(const std::string& stage) {
    for (const SessionStage& row : sessionStages())
        if (stage == row.name) return kWorkTexts[std::size_t(row.id)];
    return "";
}

json::Json nextStep(const json::Json& plan) {
    const double budget = planMember(plan, "budget_renders", "").asNumber();
    const double renders = planMember(plan, "renders", "").asNumber();
    const json::Json& stages = planMember(plan, "stages", "");
    const SessionStage* open = nullptr;
    for (const SessionStage& stage : sessionStages()) {
        if (statusIs(stages, stage.name, "todo")) {
            open = &stage;
            break;
        }
    }
    const bool detailsMet = statusIs(stages, "details", "done");
    const std::int64_t left = rendersLeft(budget, renders);

    json::Json next = json::Json::object();
    // The shown count stops at 0 while the test below uses the raw one: budget 20 with 23 renders
    // gives -3, shown as 0 and complete.
    next.set("renders_left", std::max<std::int64_t>(left, 0));
    if (left <= 0) {
        next.set("complete", true);
        next.set("instruction",
                 "The render budget is used up: stop, report the scores (tarvel session status) and ask the user "
                 "before going on.");
    } else if (!detailsMet && open) {
        next.set("complete", false);
        next.set("stage", open->name);
        next.set("work", kWorkTexts[std::size_t(open->id)]);
        // The 4 attempts and 3 points repeat the limits in judgeAttempt: more than two stalled
        // attempts in the history, so at least three, plus the current one without gain. Change
        // the text together with those constants.
        next.set("instruction", std::string("The session is not finished: keep working on the ") + open->name +
                                    " stage (" + std::to_string(left) +
                                    " renders left). Do not stop or ask the user while a stage is open and renders "
                                    "remain. A stage closes when its targets are met, or as best_effort after 4 "
                                    "attempts without a 3-point gain.");
    } else {
        next.set("complete", true);
        next.set("instruction", detailsMet
                                    ? "The details target is met: report the scores and ask the user to listen."
                                    : "Every stage is done or best effort: report the scores and ask the user to "
                                      "listen.");
    }
    return next;
}

json::Json runSessionStatus(const Args& args) {
    const json::Json plan = readPlan(args.positionals.at(0));
    json::Json result = json::Json::object();
    for (const char* key : {"project", "reference", "stages", "renders", "budget_renders"})
        result.set(key, planMember(plan, key, ""));
    const json::Json& stages = planMember(plan, "stages", "");
    if (!stages.isObject()) refusePlan("stages as an object");
    // The result is dropped on purpose: the call refuses a plan without a details status, which
    // statusIs would quietly read as not done.
    planMember(planMember(stages, "details", "stages"), "status", "stages.details");
    const json::Json& history = planMember(plan, "history", "");
    if (!history.isArray()) refusePlan("history as a list");
    // "last" is left out for an empty history, where back() has nothing to refer to.
    if (!history.items.empty()) result.set("last", history.items.back());
    result.set("next", nextStep(plan));
    return result;
}

}  // namespace kelvo::cli
