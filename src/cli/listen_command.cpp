// The listen command: the whole listening battery on a reference, written into one folder with
// its notes (listen.md).
#include "cli/listen_command.h"

#include "cli/failure.h"

namespace kelvo::cli {

json::Json runListen(const Args&) { throw Failure("not_built", "listen is not built yet", "", 1); }

void writeListenFolder(json::Json& result, const analysis::Audio&, const std::string&, const std::string& folder,
                       const Args&, bool, std::string& listenText, double) {
    result = json::Json::object();
    result.set("dir", folder);
    listenText.clear();
    throw Failure("not_built", "listen is not built yet", "", 1);
}

std::string stringMember(const json::Json& object, const std::string& name) {
    for (const auto& [key, value] : object.members) {
        if (key == name) return value.isString() ? value.text : std::string();
    }
    return {};
}

}  // namespace kelvo::cli
