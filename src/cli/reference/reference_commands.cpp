// The registry listed for agents, and the versions with the Project's capacities.
#include "cli/reference/reference_commands.h"

#include "cli/core/help_text.h"
#include "files/project_file.h"
#include "model/names.h"
#include "model/project.h"
#include "model/registry.h"

namespace kelvo::cli {

namespace {

// Describes the command line to its callers as JSON. commandsJson walks the command registry, uses
// argJson for the arguments of each command, and adds the reply envelope and the exit codes;
// runVersion reports the versions and the model's limits. Names and limits come from the registry
// and the model's constants, while the envelope and exit code texts are written here.
json::Json argJson(const ArgSpec& arg) {
    json::Json out = json::Json::object();
    // Options and flags get their dashes here, since the registry stores them bare: "group" is
    // listed as "--group", while a positional keeps its plain name.
    out.set("name", arg.kind == ArgSpec::Positional ? std::string(arg.name) : std::string("--") + arg.name);
    out.set("kind", arg.kind == ArgSpec::Positional ? "positional" : arg.kind == ArgSpec::Flag ? "flag" : "option");
    out.set("type", arg.type);
    out.set("required", arg.required);
    out.set("help", arg.help);
    // Present only when true; a missing key means the argument is not repeatable.
    if (arg.repeatable) out.set("repeatable", true);
    return out;
}

}  // namespace

json::Json commandsJson() {
    json::Json list = json::Json::array();
    for (const Command& command : commandRegistry()) {
        json::Json entry = json::Json::object();
        entry.set("name", command.name);
        entry.set("summary", command.summary);
        entry.set("writes", command.writes);
        entry.set("output", command.output);
        json::Json args = json::Json::array();
        for (const ArgSpec& arg : command.args) args.append(argJson(arg));
        entry.set("args", std::move(args));
        json::Json examples = json::Json::array();
        for (const char* example : command.examples) examples.append(example);
        entry.set("examples", std::move(examples));
        list.append(std::move(entry));
    }
    json::Json exitCodes = json::Json::object();
    // JSON object keys are strings, so the numeric codes are quoted; set returns the object, which
    // allows the chain.
    exitCodes.set("0", "ok")
        .set("1", "internal error")
        .set("2", "usage")
        .set("3", "invalid input")
        .set("4", "file problem");

    json::Json out = json::Json::object();
    out.set("commands", std::move(list));
    out.set("envelope", "{ok, command, data} or {ok:false, command, error:{code, message, hint}}");
    out.set("exit_codes", std::move(exitCodes));
    return out;
}

json::Json runCommands(const Args&) { return commandsJson(); }

json::Json runVersion(const Args&) {
    json::Json engines = json::Json::array();
    // Uses the same name function as the engines list, so both commands spell an engine alike.
    for (int k = 0; k < kSynthKindCount; ++k) engines.append(synthKindName(static_cast<SynthKind>(k)));
    json::Json out = json::Json::object();
    out.set("cli", kCliVersion);
    out.set("format_version", projectFormatVersion());
    out.set("params", param::count());
    out.set("tracks", kMaxTracks);
    out.set("max_pattern_length", kMaxPatternLength);
    out.set("patterns", kMaxPatterns);
    out.set("clips", kMaxClips);
    out.set("notes", kMaxNotes);
    out.set("markers", kMaxMarkers);
    // The cast fixes the integer type handed to Json, whatever type the constant has.
    out.set("max_song_steps", static_cast<std::int64_t>(kSongEnd));
    out.set("engines", std::move(engines));
    return out;
}

}  // namespace kelvo::cli
