// The separate command: a mix split into stems by the outside separator.
#include "cli/listening/separate_command.h"

#include <filesystem>

#include "cli/core/command_inputs.h"
#include "cli/core/failure.h"
#include "cli/listening/outside_tools.h"

namespace kelvo::cli {

namespace fs = std::filesystem;

namespace {

// Falls back only when the option is absent; an option given with empty text returns that empty
// text.
std::string optionOr(const Args& args, const std::string& name, const std::string& fallback) {
    const auto found = args.options.find(name);
    return found == args.options.end() ? fallback : found->second;
}

}  // namespace

json::Json runSeparate(const Args& args) {
    // Made absolute because runTool starts the separator in a temporary folder, where a relative
    // path would point elsewhere.
    const std::string input = fs::absolute(args.positionals.at(0)).string();
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(input, ec))) throw fileError("not_found", "No such file: " + input, "");
    const std::string model = optionOr(args, "model", "htdemucs_6s");
    const int shifts = int(intOption(args, "shifts", 5, 1, 20));
    const auto out = args.options.find("out");
    if (out == args.options.end()) throw usageError("--out is required", "");
    // Absolute for the same reason: a relative folder would be created inside the temporary one
    // and vanish with it.
    const std::string outFolder = fs::absolute(out->second).string();
    const std::string device = optionOr(args, "device", "cpu");

    std::string commandLine;
    // runDemucs fills commandLine before it starts the tool, and the result passes it on so the
    // user can repeat the run by hand.
    json::Json stems = runDemucs(input, outFolder, model, shifts, device, &commandLine);
    json::Json result = json::Json::object();
    result.set("stems", std::move(stems));
    result.set("command", commandLine);
    result.set("note",
               "Stems carry bleed: use them for timing and balance; judge layered melodic parts on the full mix.");
    return result;
}

}  // namespace kelvo::cli
