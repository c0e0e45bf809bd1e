// Export with its rebuild proof, build with its change list, diff and validate.
#include "cli/project/export_build.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "cli/core/command_inputs.h"
#include "cli/core/failure.h"
#include "cli/core/json_output.h"
#include "cli/core/output_folder.h"
#include "cli/core/project_writes.h"
#include "cli/core/run_state.h"
#include "cli/core/shared_routines.h"
#include "cli/project/project_warnings.h"
#include "files/project_file.h"
#include "files/spec_build.h"
#include "files/spec_write.h"
#include "model/validate.h"

namespace kelvo::cli {

// Moves projects between their file, the running app and a JSON spec, and compares or checks them.
// Export hands out a spec only after building it again and finding the same bytes. Build validates
// first, then lists changes and warnings, and writes only when it is no dry run. Along the way it
// sets shared run state, the edit label and the expected revision, which must be in place before
// writeProject is called.
void writeTextFile(const std::string& path, const std::string& content) {
    // Through a temporary sibling: a full disk or a kill leaves the old file, never a part.
    writeWholeFile(path, content + "\n");
}

// Compares the serialized bytes, so any difference in the saved form counts. An exception from the
// build becomes the reason too, which leaves the caller one failure path; reason is untouched on
// success.
bool exportRebuilds(const Project& project, const json::Json& spec, std::string& reason) {
    try {
        const std::unique_ptr<Project> rebuilt = spec::build(spec);
        if (projectBytes(*rebuilt) == projectBytes(project)) return true;
        reason = "the spec builds a different project";
    } catch (const std::exception& e) {
        reason = e.what();
    }
    return false;
}

json::Json runProjectExport(const Args& args) {
    const std::string& input = args.positionals.at(0);
    const std::unique_ptr<Project> project = loadInput(input);
    const json::Json spec = spec::write(*project, args.flags.count("full") != 0);
    std::string reason;
    // The proof comes before any output, so a spec that fails it is neither returned nor written.
    if (!exportRebuilds(*project, spec, reason))
        throw Failure("internal", "Export does not rebuild the project: " + reason, "Please report this project",
                      kExitInternal);
    json::Json result = json::Json::object();
    if (input == "@app") {
        result.set("revision", json::Json(ifRevision));
        result.set("note",
                   "pass --if-revision with this number to project build @app so a later edit in Tarvel is "
                   "not overwritten");
    }
    const auto out = args.options.find("out");
    // Without --out the spec travels in the result; with it, the result only names the file.
    if (out == args.options.end()) {
        result.set("spec", spec);
        return result;
    }
    refuseOverwrite(out->second, args.flags.count("force") != 0);
    requireRegularOutput(out->second);
    std::string text;
    writePrettyJson(text, spec, 0);
    writeTextFile(out->second, text);
    result.set("wrote", out->second);
    return result;
}

json::Json runProjectBuild(const Args& args) {
    const std::string& specPath = args.positionals.at(0);
    const std::string& out = args.positionals.at(1);
    const std::unique_ptr<Project> built = buildSpecText(readTextFile(specPath));
    // Only the file name goes into the label: songs/take/spec.json gives "BUILD spec.json".
    appEditLabel = "BUILD " + std::filesystem::path(specPath).filename().string();
    std::string message;
    // Comes before the dry-run exit, so a dry run also fails on an invalid project.
    if (!validateProject(*built, message))
        throw Failure("invalid_project", "The spec builds an invalid project: " + message, "", kExitInvalid);
    json::Json result = json::Json::object();
    if (out == "@app") {
        const std::unique_ptr<Project> current = loadFromApp();
        result.set("changes", changeSummary(*current, *built));
        if (args.options.count("if-revision")) {
            // Read after loadFromApp, so that the caller's number is the one in place when the
            // project is written. The bound of 1e15 lies below 2^53, where a double still holds
            // every whole number exactly.
            ifRevision = std::uint64_t(numberOption(args, "if-revision", 0, 0, 1e15));
            ifRevisionGiven = true;
        }
    } else {
        struct stat status {};
        // Only asks whether the name exists. For a new path, or a file that does not load as a
        // project, the result has no "changes" and the build goes on.
        if (::lstat(out.c_str(), &status) == 0) {
            auto old = std::make_unique<Project>();
            std::string error;
            if (loadProject(out, *old, error)) result.set("changes", changeSummary(*old, *built));
        }
    }
    result.set("warnings", projectWarnings(*built));
    // Returns ahead of the overwrite check, so changes to an existing file can be listed without
    // --force.
    if (args.flags.count("dry-run")) {
        result.set("dry_run", true);
        return result;
    }
    refuseOverwrite(out, args.flags.count("force") != 0);
    const std::string snapshot = writeProject(*built, out);
    return addWriteResult(std::move(result), out, snapshot);
}

// The order matters: the summary is taken from the first input to the second.
json::Json runProjectDiff(const Args& args) {
    const std::unique_ptr<Project> a = loadInput(args.positionals.at(0));
    const std::unique_ptr<Project> b = loadInput(args.positionals.at(1));
    return changeSummary(*a, *b);
}

json::Json runProjectValidate(const Args& args) {
    const std::unique_ptr<Project> project = loadInput(args.positionals.at(0));
    json::Json result = json::Json::object();
    // Reaching this point means loadInput returned a project; an input it refuses leaves as its
    // exception, so "valid" is never reported as false.
    result.set("valid", true);
    result.set("warnings", projectWarnings(*project));
    return result;
}

}  // namespace kelvo::cli
