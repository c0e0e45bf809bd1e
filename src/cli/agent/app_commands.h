// The `app` commands: status, undo, play, stop and save in the running application.
#pragma once

#include "cli/core/command.h"

namespace kelvo::cli {

json::Json runAppStatus(const Args& args);
json::Json runAppUndo(const Args& args);
json::Json runAppPlay(const Args& args);
json::Json runAppStop(const Args& args);
json::Json runAppSave(const Args& args);

}  // namespace kelvo::cli
