// The session's scoring rules: compare's scores turned into the verdict on one attempt of a stage.
#include "cli/sessions/session_scoring.h"

#include <cmath>

namespace kelvo::cli {

namespace {

// A stage closes as best effort once this many attempts in a row failed to gain more than
// kGainPoints over the best earlier average.
constexpr double kGainPoints = 3;
constexpr int kStallLimit = 2;        // stalled when more attempts than this went without a gain
constexpr double kAttemptsAbove = 2;  // and the stage already has more attempts than this

}  // namespace

double scoreOf(const json::Json& scores, const char* name, const std::string& where) {
    return planMember(scores, name, where).asNumber();
}

double stageAverage(const SessionStage& stage, const json::Json& scores, const std::string& where) {
    if (stage.targets.empty()) return 0;
    double sum = 0;
    for (const SessionTarget& target : stage.targets) sum += scoreOf(scores, target.score, where);
    return sum / double(stage.targets.size());
}

bool targetsMet(const SessionStage& stage, const json::Json& scores, const std::string& where) {
    for (const SessionTarget& target : stage.targets)
        if (!(scoreOf(scores, target.score, where) >= target.minimum)) return false;
    return true;
}

SessionVerdict judgeAttempt(const json::Json& plan, const SessionStage& stage, const json::Json& scores) {
    SessionVerdict verdict;
    for (const SessionTarget& target : stage.targets) {
        const double score = scoreOf(scores, target.score, "scores");
        // Written as "not at least" so that a NaN from a hand-made file never counts as met.
        if (!(score >= target.minimum))
            verdict.missing.push_back(std::string(target.score) + " " + json::numberText(false, score) + " < " +
                                      json::numberText(false, target.minimum));
    }
    verdict.met = verdict.missing.empty();
    verdict.average = stageAverage(stage, scores, "scores");

    double best = -1;
    int stall = 0;
    const json::Json& history = planMember(plan, "history", "");
    for (std::size_t i = 0; i < history.items.size(); ++i) {
        const json::Json& entry = history.items[i];
        const std::string where = "history[" + std::to_string(i) + "]";
        const json::Json& name = planMember(entry, "stage", where);
        if (!name.isString() || name.text != stage.name) continue;
        const double average = stageAverage(stage, planMember(entry, "scores", where), where + ".scores");
        if (average > best + kGainPoints) {
            best = average;
            stall = 0;
        } else {
            ++stall;
        }
    }
    const double threshold = best + kGainPoints;
    const bool stalled = stall > kStallLimit;

    const json::Json& stages = planMember(plan, "stages", "");
    const json::Json& own = planMember(stages, stage.name, "stages");
    const double attempts = std::trunc(planMember(own, "attempts", std::string("stages.") + stage.name).asNumber());

    if (verdict.met) verdict.status = "done";
    else if (verdict.average <= threshold && attempts > kAttemptsAbove && stalled) verdict.status = "best_effort";
    else verdict.status = "todo";

    for (const SessionStage& other : sessionStages()) {
        if (other.id == stage.id || other.targets.empty()) continue;
        const json::Json& entry = planMember(stages, other.name, "stages");
        const json::Json& status = planMember(entry, "status", std::string("stages.") + other.name);
        if (!status.isString() || status.text != "todo") continue;
        if (targetsMet(other, scores, "scores")) verdict.alsoDone.emplace_back(other.name);
    }
    return verdict;
}

}  // namespace kelvo::cli
