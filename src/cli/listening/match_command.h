// The match command: search a Track's (or one Pad's) sound against a target stem.
#pragma once

#include "analysis/sound_match.h"
#include "cli/core/command.h"
#include "files/json.h"

namespace kelvo::cli {

json::Json runMatch(const Args& args);
json::Json matchSound(const Args& args);
json::Json matchParamsJson(const match::Result& result, const Project& project, const match::Options& options,
                           const match::Candidate& candidate);
json::Json measuresJson(const match::Measures& measures);

}  // namespace kelvo::cli
