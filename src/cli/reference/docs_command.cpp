// The `docs` command: every reference is generated first, then written file by file behind the overwrite guard.
#include "cli/reference/docs_command.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "cli/core/failure.h"
#include "cli/core/shared_routines.h"
#include "cli/reference/reference_markdown.h"

namespace kelvo::cli {

json::Json runDocs(const Args& args) {
    const std::string& folder = args.positionals.at(0);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder, error))
        throw Failure("write_failed", "Cannot create " + folder, "", kExitFile);

    const std::string header = referenceHeader();
    const std::array<std::pair<const char*, std::string>, 4> documents{{
        {"commands.md", commandsMarkdown()},
        {"params.md", paramsMarkdown()},
        {"targets.md", targetsMarkdown()},
        {"engines.md", enginesMarkdown()},
    }};
    const bool force = args.flags.count("force") != 0;
    json::Json wrote = json::Json::array();
    for (const auto& [name, text] : documents) {
        const std::string path = folder + (folder.ends_with('/') ? "" : "/") + name;
        refuseOverwrite(path, force);
        // A dangling link is in the way too: writing through it would land outside the folder.
        if (!force && std::filesystem::is_symlink(std::filesystem::symlink_status(path, error)))
            throw Failure("exists", path + " exists", "Pass --force to replace it (or write to another path)",
                          kExitFile);
        requireRegularOutput(path);  // a FIFO would hold the command forever, a device swallow the text
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        if (!file) throw Failure("write_failed", "Cannot write " + path, "", kExitFile);
        file << header << text;
        file.close();
        if (!file) throw Failure("write_failed", "Cannot write " + path, "", kExitFile);
        wrote.append(path);
    }
    json::Json out = json::Json::object();
    out.set("wrote", std::move(wrote));
    return out;
}

}  // namespace kelvo::cli
