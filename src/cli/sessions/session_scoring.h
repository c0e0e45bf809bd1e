// The session's scoring rules: compare's scores turned into the verdict on one attempt of a stage.
#pragma once

#include <string>
#include <vector>

#include "cli/sessions/session_plan.h"
#include "files/json.h"

namespace kelvo::cli {

struct SessionVerdict {
    std::vector<std::string> missing;   // "rhythm 72 < 85", one per target not met, in table order
    bool met = false;                   // every target of the stage is met
    double average = 0;                 // the stage average of the current scores, not rounded
    std::string status;                 // "done", "best_effort" or "todo"
    std::vector<std::string> alsoDone;  // other stages still "todo" whose targets these scores meet
};

// A score or count: a number as it is, a boolean as 0 or 1; "Expected number" for anything else.
// A missing member is refused as an invalid session naming `where`.
double scoreOf(const json::Json& scores, const char* name, const std::string& where);

// The mean of the scores over the stage's target names; 0 for a stage without targets.
double stageAverage(const SessionStage& stage, const json::Json& scores, const std::string& where);

// Whether every target of the stage is met by the scores.
bool targetsMet(const SessionStage& stage, const json::Json& scores, const std::string& where);

// The verdict on an attempt at a measured stage, judged against the plan as it was before it:
// its history, the stage's earlier attempts and the other stages' statuses. Changes nothing.
SessionVerdict judgeAttempt(const json::Json& plan, const SessionStage& stage, const json::Json& scores);

}  // namespace kelvo::cli
