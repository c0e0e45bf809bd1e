// session init: a recreation session started from a reference: the battery, the project and the
// session's plan, brief and log.
#pragma once

#include <string>

#include "cli/core/command.h"
#include "files/json.h"

namespace kelvo::cli {

// The session name from --name or the reference's stem, every slash and white-space character a
// hyphen. A usage error when what is left cannot name a folder: empty, or holding "..", or ".".
std::string sessionName(const Args& args, const std::string& reference);

// The tempo a new session project starts at: the fitted one held to 40..240 BPM (120 for a grid
// without a finite tempo).
float projectTempo(double fittedBpm);

// {dir, project, grid, listen, brief, read_first, next}. A failure leaves what earlier steps wrote.
json::Json sessionInit(const Args& args);

json::Json runSessionInit(const Args& args);

}  // namespace kelvo::cli
