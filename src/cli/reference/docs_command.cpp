// The `docs` command: every path is checked first, then each reference is written whole; a
// failure takes back what the run added.
#include "cli/reference/docs_command.h"

#include <array>
#include <filesystem>
#include <string>
#include <system_error>

#include "cli/core/failure.h"
#include "cli/core/output_folder.h"
#include "cli/core/shared_routines.h"
#include "cli/reference/reference_markdown.h"

namespace kelvo::cli {

json::Json runDocs(const Args& args) {
    const std::string& folder = args.positionals.at(0);
    const bool force = args.flags.count("force") != 0;
    const std::array<const char*, 4> names{"commands.md", "params.md", "targets.md", "engines.md"};
    // Every file is checked before any is written: a refusal leaves the folder as it was.
    std::error_code error;
    for (const char* name : names) {
        const std::string path = folder + (folder.ends_with('/') ? "" : "/") + name;
        refuseOverwrite(path, force);
        // A dangling link is in the way too: writing through it would land outside the folder.
        if (!force && std::filesystem::is_symlink(std::filesystem::symlink_status(path, error)))
            throw Failure("exists", path + " exists", "Pass --force to replace it (or write to another path)",
                          kExitFile);
    }
    OutputFolder out(folder);

    const std::string header = referenceHeader();
    const std::array<std::string, 4> documents{commandsMarkdown(), paramsMarkdown(), targetsMarkdown(),
                                               enginesMarkdown()};
    json::Json wrote = json::Json::array();
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string path = folder + (folder.ends_with('/') ? "" : "/") + names[i];
        out.entry(names[i]);
        writeWholeFile(path, header + documents[i]);
        wrote.append(path);
    }
    out.keep();
    json::Json result = json::Json::object();
    result.set("wrote", std::move(wrote));
    return result;
}

}  // namespace kelvo::cli
