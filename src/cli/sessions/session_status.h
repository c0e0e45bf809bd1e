// session status: where a recreation session stands, and the next step the agent is to take.
#pragma once

#include "cli/core/command.h"
#include "files/json.h"

namespace kelvo::cli {

// The work text of a stage name; empty for a name outside the stage table.
const char* stageWorkText(const std::string& stage);

// {renders_left, complete, stage?, work?, instruction} from the plan; reads it and changes nothing.
// "Expected number" when budget_renders or renders is neither a number nor a boolean.
json::Json nextStep(const json::Json& plan);

// {project, reference, stages, renders, budget_renders, last?, next} of the plan in the folder.
json::Json runSessionStatus(const Args& args);

}  // namespace kelvo::cli
