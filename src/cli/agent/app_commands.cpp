// Each `app` command is one request to the running application.
#include "cli/agent/app_commands.h"

#include <filesystem>

#include "cli/agent/agent_client.h"
#include "cli/agent/agent_socket.h"

namespace kelvo::cli {

namespace {

// Turns each command into one callApp request and returns its reply as the command's data. Play
// and stop share the "transport" request and differ only in its action word; status also adds the
// socket path to the reply.
json::Json transport(const char* action) {
    json::Json params = json::Json::object();
    params.set("action", action);
    return callApp("transport", params);
}

}  // namespace

json::Json runAppStatus(const Args&) {
    json::Json report = callApp("hello", json::Json::object());
    // Only an object can take the extra field; any other reply passes through unchanged.
    if (report.isObject()) report.set("socket", agentSocketPath());
    return report;
}

json::Json runAppUndo(const Args&) { return callApp("undo", json::Json::object()); }

json::Json runAppPlay(const Args&) { return transport("play"); }

json::Json runAppStop(const Args&) { return transport("stop"); }

json::Json runAppSave(const Args& args) {
    json::Json params = json::Json::object();
    if (const auto path = args.options.find("path"); path != args.options.end()) {
        // Joined, not resolved: the file need not exist yet.
        const std::filesystem::path given(path->second);
        // The application may have a different current folder, so a relative name is anchored to
        // this one: song.tarvel given in /home/u/music is sent as /home/u/music/song.tarvel.
        params.set("path", (given.is_absolute() ? given : std::filesystem::current_path() / given).string());
    }
    return callApp("save", params);
}

}  // namespace kelvo::cli
