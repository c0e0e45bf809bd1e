// Registry entries of the core commands: help, guides, references, app, agents and mcp serve.
#include "cli/agent/agents_install.h"
#include "cli/agent/agents_setup.h"
#include "cli/agent/app_commands.h"
#include "cli/core/command_table.h"
#include "cli/reference/docs_command.h"
#include "cli/reference/engine_reference.h"
#include "cli/reference/examples_command.h"
#include "cli/reference/param_reference.h"
#include "cli/reference/reference_commands.h"
#include "cli/reference/spec_schema.h"
#include "cli/reference/target_reference.h"

namespace kelvo::cli {

namespace {

// Holds the definitions of the core commands as constant data, pairing help text and argument rows
// with the function that runs each command. When a command is needed, the registry finds its entry
// by exact name and makeCommand turns it into a Command. Fields left out take the defaults of
// EntryDef, so an entry without .writes is registered as not writing. No entry here sets .compose,
// so the argument rows are used as they stand and in this order. help, guide and mcp serve have no
// handler and must keep their .served value: with the default they would get the "not built yet"
// answer.
constexpr EntryDef kCoreEntries[] = {
    {.name = "help",
     .summary = "Show the commands, or one command's arguments and examples (text).",
     .args = {positional("command", "string", "command name, e.g. \"project export\"")},
     .output = "text",
     .examples = {"tarvel help", "tarvel help project set"},
     .served = Served::Runner},
    {.name = "guide",
     .summary = "Print the agent guides (text): start (the tool map), rules, the recreate / edit / critique "
                "workflows, techniques, the sound vocabulary and the spec guide.",
     .args = {positional("topic", "start|rules|recreate|edit|critique|techniques|vocabulary|spec",
                         "omit to list the topics")},
     .output = "text",
     .examples = {"tarvel guide", "tarvel guide start", "tarvel guide techniques"},
     .served = Served::Runner},
    {.name = "commands",
     .summary = "List every command with its arguments as JSON (for agents).",
     .output = "{commands: [...]}",
     .examples = {"tarvel commands"},
     .handler = runCommands},
    {.name = "version",
     .summary = "Versions of the CLI, the project format and the model, with the model's limits (tracks, "
                "Pattern length, Patterns, Clips, Notes, Markers, Song steps).",
     .output = "{cli, format_version, params, tracks, max_pattern_length, patterns, clips, notes, markers, "
               "max_song_steps, engines}",
     .examples = {"tarvel version"},
     .handler = runVersion},
    {.name = "params",
     .summary = "List registry parameters: key, scope, unit, range, options, default and the Lock/Lane target "
                "that moves it.",
     .args = {exactWords(option("scope", "project|track|pad", "only this scope")),
              option("group", "string", "only this group (e.g. FILTER)"), option("key", "string", "one parameter"),
              exactWords(option("applies", "drums|melodic", "only parameters that work on this kind of track"))},
     .output = "{count, params: [...]}",
     .examples = {"tarvel params --scope track --group FILTER", "tarvel params --key cutoff"},
     .handler = runParams},
    {.name = "targets",
     .summary = "List Lock and Lane targets (track), bus row Lane targets and Performance effects (master lanes).",
     .output = "{track_targets, bus_targets, master_targets}",
     .examples = {"tarvel targets"},
     .handler = runTargets},
    {.name = "schema",
     .summary = "Print the spec format as JSON Schema, with every parameter's range and options.",
     .output = "JSON Schema",
     .examples = {"tarvel schema"},
     .handler = runSchema},
    {.name = "examples",
     .summary = "List the built-in example projects.",
     .output = "{examples: [...]}",
     .examples = {"tarvel examples"},
     .handler = runExamples},
    {.name = "engines",
     .summary = "List the engines (concept, description, the names of engine1..engine4), the factory Presets and "
                "drum pad models.",
     .output = "{engines, factory_presets, pad_models}",
     .examples = {"tarvel engines"},
     .handler = runEngines},
    {.name = "docs",
     .summary = "Write Markdown references generated from this binary: commands.md, params.md, targets.md, "
                "engines.md (for agent skills).",
     .args = {required(positional("dir", "dir", "where to write")), flag("force", "replace existing files")},
     .output = "{wrote: [...]}",
     .writes = true,
     .examples = {"tarvel docs agents/skills/tarvel/references"},
     .handler = runDocs},
    {.name = "app status",
     .summary = "Is Tarvel running, which project is open (path, unsaved changes, revision), is it playing.",
     .output = "{app, version, revision, path, dirty, name, playing, busy}",
     .examples = {"tarvel app status"},
     .handler = runAppStatus},
    {.name = "app undo",
     .summary = "Undo the last change in Tarvel (the same as Ctrl-Z there): reverts an agent's write into @app.",
     .output = "{revision, ...}",
     .writes = true,
     .examples = {"tarvel app undo"},
     .handler = runAppUndo},
    {.name = "app play",
     .summary = "Start playback in Tarvel so the user hears the open project.",
     .output = "{playing, ...}",
     .examples = {"tarvel app play"},
     .handler = runAppPlay},
    {.name = "app stop",
     .summary = "Stop playback in Tarvel.",
     .output = "{playing, ...}",
     .examples = {"tarvel app stop"},
     .handler = runAppStop},
    {.name = "app save",
     .summary = "Save the project open in Tarvel to its file (or --path, which becomes its file). Ask the user "
                "before saving over their file.",
     .args = {option("path", "path.tarvel", "save here instead")},
     .output = "{path, dirty, ...}",
     .writes = true,
     .examples = {"tarvel app save", "tarvel app save --path song.tarvel"},
     .handler = runAppSave},
    {.name = "agents install",
     .summary = "Set up coding agents: link this tarvel into PATH (--cli), write the tarvel skill for Claude Code "
                "and other agents (--skills), register the MCP server (--mcp claude|codex). Default: --cli "
                "--skills.",
     .args = {flag("cli", "link the CLI into /usr/local/bin (when writable) or ~/.local/bin"),
              flag("skills", "write ~/.claude/skills/tarvel and ~/.agents/skills/tarvel"),
              repeatable(exactWords(option("mcp", "claude|codex", "also register `tarvel mcp serve` with that agent"))),
              option("bin", "dir", "link the CLI here"), option("home", "dir", "install under this home (tests)"),
              flag("force", "replace files that are not ours"), flag("dry-run", "list what would happen")},
     .output = "{actions: [...], next}",
     .writes = true,
     .examples = {"tarvel agents install", "tarvel agents install --skills --mcp claude",
                  "tarvel agents install --dry-run"},
     .handler = runAgentsInstall},
    {.name = "agents init",
     .summary = "Put the agent rules into a folder of Tarvel projects: AGENTS.md (Codex, Cursor and others) and "
                "CLAUDE.md importing it (Claude Code).",
     .args = {required(positional("dir", "dir", "the music folder")), flag("force", "replace existing files")},
     .output = "{wrote: [...]}",
     .writes = true,
     .examples = {"tarvel agents init ~/Music/Tarvel"},
     .handler = runAgentsInit},
    {.name = "agents doctor",
     .summary = "Check the agent setup: tarvel on PATH, the skill installed and current, the app reachable, Claude "
                "Code and Codex present.",
     .args = {option("home", "dir", "check this home (tests)")},
     .output = "{ok, checks: [{name, ok, detail, fix}]}",
     .examples = {"tarvel agents doctor"},
     .handler = runAgentsDoctor},
    {.name = "mcp serve",
     .summary = "Serve the tarvel commands to an agent over MCP (stdio): tarvel_guide, tarvel_inspect, tarvel_set, "
                "tarvel_build, tarvel_render, tarvel_analyze, tarvel_compare, tarvel_app and tarvel (any command).",
     .output = "MCP over stdin/stdout",
     .examples = {"claude mcp add --scope user tarvel -- tarvel mcp serve"},
     .served = Served::Entry},
};

}  // namespace

// The span views a table with static storage, so it stays valid for the whole run and nothing is
// copied here. definition() searches this family first and takes the first exact match, so a later
// family's entry with the same name would not be reached. The order of entries does not show in
// listings, which follow kRegistryOrder. A name in that list without an entry in a family throws
// std::logic_error, while an entry whose name is missing there is not registered, so adding or
// renaming a command means changing both places.
std::span<const EntryDef> coreEntries() { return kCoreEntries; }

}  // namespace kelvo::cli
