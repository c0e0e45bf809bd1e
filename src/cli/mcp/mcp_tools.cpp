// The tool catalogue agents read to choose a tool; the names are the contract with the server.
#include "cli/mcp/mcp_tools.h"

#include <utility>

namespace kelvo::cli {

namespace {

// Builds the catalogue that tools/list returns. The property helpers make small JSON schemas,
// properties gathers them under their argument names, mcpTool wraps them with a name, a
// description and the required list, and mcpTools puts the tools in a fixed order. Tool and
// argument names must match the literals in runTool: an argument renamed only here would be read
// there as absent. The schemas inform the client; the server reads arguments without checking them
// against these.
json::Json properties(std::initializer_list<std::pair<const char*, json::Json>> rows) {
    json::Json out = json::Json::object();
    for (const auto& [name, schema] : rows) out.set(name, schema);
    return out;
}

}  // namespace

// Also serves arguments that are numbers in meaning, such as pad, because each one ends up as a
// word on a command line.
json::Json stringProperty(const char* description) {
    json::Json out = json::Json::object();
    out.set("type", "string").set("description", description);
    return out;
}

// The item type matters: toolStrings drops list items that are not strings.
json::Json stringListProperty(const char* description) {
    json::Json items = json::Json::object();
    items.set("type", "string");
    json::Json out = json::Json::object();
    out.set("type", "array").set("items", std::move(items)).set("description", description);
    return out;
}

// Must be listed under the key dry_run, the only one toolFlag reads. Sharing it keeps the wording
// the same for each tool that has it.
json::Json dryRunProperty() {
    json::Json out = json::Json::object();
    out.set("type", "boolean").set("description", "only list the changes");
    return out;
}

// The required names are given apart from props, so each one should also be a key of props; a
// change to one list needs the same change in the other.
json::Json mcpTool(const char* name, const char* description, json::Json props,
                   std::initializer_list<const char*> required) {
    json::Json requiredList = json::Json::array();
    for (const char* property : required) requiredList.append(property);
    json::Json schema = json::Json::object();
    schema.set("type", "object").set("properties", std::move(props)).set("required", std::move(requiredList));
    json::Json tool = json::Json::object();
    tool.set("name", name).set("description", description).set("inputSchema", std::move(schema));
    return tool;
}

// A tool needs both an entry here and a branch in runTool; one listed only here would be answered
// as an unknown tool.
json::Json mcpTools() {
    // Names no inner properties: the format is explained by the guide's "spec" topic, and the
    // build command does the checking.
    json::Json specProperty = json::Json::object();
    specProperty.set("type", "object").set("description", "the spec (tarvel_export output, edited)");

    json::Json tools = json::Json::array();
    // Nothing is required, since a missing topic runs the guide command without one.
    tools.append(mcpTool(
        "tarvel_guide",
        "Read a Tarvel agent guide. Start with topic \"start\" (what each tool is for) and \"rules\"; then recreate, "
        "edit, critique, techniques, vocabulary or spec.",
        properties({{"topic", stringProperty("start, rules, recreate, edit, critique, techniques, vocabulary, spec; "
                                             "empty lists them")}}),
        {}));
    tools.append(mcpTool(
        "tarvel_inspect",
        "Summarize a project: tracks (kind, engine, Preset, Macros, notes), Patterns, Clips (Patterns placed on the "
        "Song), Markers with their Sections, Lanes in use, the Song's length, warnings. \"@app\" is the project open "
        "in Tarvel.",
        properties({{"input", stringProperty("path.tarvel, spec.json or @app")}}), {"input"}));
    // runTool passes no --out, so the spec comes back inside the tool's text and no file is
    // written. For @app the result also carries the revision number.
    tools.append(mcpTool(
        "tarvel_export",
        "Export a project as a JSON spec that rebuilds it exactly (tracks with their Macros, patterns, clips, lanes, "
        "master, markers); edit it and pass it to tarvel_build. tarvel_guide topic \"spec\" explains the format.",
        properties({{"input", stringProperty("path.tarvel or @app")}}), {"input"}));
    // Each assignment becomes a word of its own after the input, so one call can set several keys
    // in a single edit.
    tools.append(mcpTool(
        "tarvel_set",
        "Set registry parameters (tarvel params) on a project or @app: values in the parameter's unit, enums by "
        "label; a track's Macro by its name (WARMTH=0.6). Writes in place (a snapshot or an app Undo step is kept) "
        "unless dry_run.",
        properties({{"input", stringProperty("path.tarvel or @app")},
                    {"assignments", stringListProperty("key=value, e.g. cutoff=900, or a Macro NAME=VALUE")},
                    {"track", stringProperty("track index or name, for track and pad keys")},
                    {"pad", stringProperty("pad 0..7, for pad keys")},
                    {"dry_run", dryRunProperty()}}),
        {"input", "assignments"}));
    // Takes the spec itself, not a path; runTool puts it in a temporary file for the command to
    // read.
    tools.append(mcpTool(
        "tarvel_build",
        "Build a JSON spec into a project file or @app (replacing it; snapshot or app Undo kept): how Notes, Locks, "
        "Lanes, Clips and Markers change. dry_run lists the changes.",
        properties(
            {{"spec", specProperty}, {"out", stringProperty("path.tarvel or @app")}, {"dry_run", dryRunProperty()}}),
        {"spec", "out"}));
    // range, section and stems are passed on as options of the same names, and only when not
    // empty. stems is one directory here, while tarvel_compare takes a list under the same name.
    tools.append(mcpTool(
        "tarvel_render",
        "Render a project to a 48 kHz WAV: the whole Song, or a range or Marker's Section of it looped (optionally "
        "one WAV per track).",
        properties({{"input", stringProperty("path.tarvel, spec.json or @app")},
                    {"out", stringProperty("path.wav")},
                    {"range", stringProperty("FROM:TO in Song steps, looped instead of the whole Song")},
                    {"section", stringProperty("a Marker's name: its Section looped instead of the whole Song")},
                    {"stems", stringProperty("directory for one WAV per track")}}),
        {"input", "out"}));
    tools.append(mcpTool(
        "tarvel_analyze",
        "Describe how audio or a project sounds in numbers: loudness, band balance, timbre, stereo, rhythm, attacks, "
        "key, timeline.",
        properties({{"input", stringProperty("audio file, project or @app")},
                    {"track", stringProperty("projects: one track (index or name)")},
                    {"range", stringProperty("projects: FROM:TO in Song steps instead of the whole Song")},
                    {"section", stringProperty("projects: a Marker's Section instead of the whole Song")}}),
        {"input"}));
    // Each stems item is handed over whole, as in --stem bass=stems/bass.wav=BASS; it is not split
    // on the way.
    tools.append(mcpTool(
        "tarvel_compare",
        "Compare a render with a reference: sub-scores, signed differences and the top issues as edits; per stem "
        "with stems.",
        properties({{"reference", stringProperty("reference audio")},
                    {"render", stringProperty("audio, project or @app")},
                    {"stems", stringListProperty("NAME=REF.wav=TRACKS, e.g. bass=stems/bass.wav=BASS")}}),
        {"reference", "render"}));
    // The accepted actions stand only in the description, not as an enum in the schema, so any
    // other word still reaches the app command, which has to judge it.
    tools.append(mcpTool("tarvel_app", "Control the running Tarvel app: status, undo, play, stop, save.",
                         properties({{"action", stringProperty("status, undo, play, stop or save")}}), {"action"}));
    // The arguments come already split, with no shell in between: ["params", "--key", "cutoff"]
    // runs as params --key cutoff --compact, and a value with spaces stays one word. A list
    // starting with mcp is refused.
    tools.append(mcpTool("tarvel",
                         "Run any tarvel command line (tarvel help lists them), e.g. [\"params\", \"--key\", "
                         "\"cutoff\"].",
                         properties({{"args", stringListProperty("the arguments after `tarvel`")}}), {"args"}));
    return tools;
}

}  // namespace kelvo::cli
