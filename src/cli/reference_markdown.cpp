// The references, generated from the registry; the tables the commands list are read live.
#include "cli/reference_markdown.h"

#include "cli/command.h"
#include "cli/help_text.h"

namespace kelvo::cli {

std::string commandsMarkdown() {
    std::string out = "# tarvel commands\n\nEvery command prints one JSON envelope: {ok, command, data} or "
                      "{ok: false, command, error: {code, message, hint}}.\n";
    for (const Command& command : commandRegistry()) {
        const std::string help = helpText(&command);
        out += "\n## " + command.name + "\n\n" + command.summary + "\n\n```\n" + help.substr(0, help.find('\n')) +
               "\n```\n\nOutput: " + command.output + "\n";
    }
    return out;
}

std::string paramsMarkdown() {
    return "# Parameters\n\nThe registry parameters with their scope, unit, range, options and default: run "
           "`tarvel params` (one: `tarvel params --key KEY`).\n";
}

std::string targetsMarkdown() {
    return "# Lock and Lane targets\n\nThe track targets, bus row targets and Performance effects: run "
           "`tarvel targets`.\n";
}

std::string enginesMarkdown() {
    return "# Engines\n\nThe engines, factory Presets and drum pad models: run `tarvel engines`.\n";
}

}  // namespace kelvo::cli
