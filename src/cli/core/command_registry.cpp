// The registry: filled once in registry order from the family tables, then only read.
#include <array>
#include <cstring>
#include <stdexcept>

#include "cli/core/command.h"
#include "cli/core/command_table.h"
#include "cli/core/failure.h"

namespace kelvo::cli {

namespace {

// The order every listing shows.
constexpr std::array<const char*, 65> kRegistryOrder = {
    "help",
    "guide",
    "commands",
    "version",
    "params",
    "targets",
    "schema",
    "examples",
    "project new",
    "engines",
    "docs",
    "project history",
    "project restore",
    "app status",
    "app undo",
    "app play",
    "app stop",
    "app save",
    "agents install",
    "agents init",
    "agents doctor",
    "mcp serve",
    "project inspect",
    "project export",
    "project build",
    "project set",
    "project diff",
    "project validate",
    "macro list",
    "macro add",
    "macro rename",
    "macro remove",
    "macro map",
    "macro unmap",
    "macro set",
    "analyze",
    "grid",
    "spectrogram",
    "partials",
    "character",
    "pitch",
    "chords",
    "listen",
    "project grid",
    "transcribe",
    "match",
    "phrase",
    "phrase fixtures",
    "session init",
    "session status",
    "session record",
    "separate",
    "compare",
    "render",
    "sample import",
    "sample list",
    "preset list",
    "preset families",
    "preset demo",
    "preset show",
    "preset save",
    "preset apply",
    "preset import",
    "preset rename",
    "preset delete",
};

const EntryDef& definition(const char* name) {
    for (auto family : {coreEntries(), projectEntries(), listeningEntries()})
        for (const EntryDef& def : family)
            if (std::strcmp(def.name, name) == 0) return def;
    throw std::logic_error(std::string("No registry definition for ") + name);
}

std::vector<ArgSpec> composeArgs(const EntryDef& def) {
    std::vector<ArgSpec> args;
    switch (def.compose) {
        case Compose::None: args.assign(def.args.begin(), def.args.end()); break;
        case Compose::MacroEdit:
            args.push_back(kMacroInputRow);
            args.insert(args.end(), def.args.begin(), def.args.end());
            args.push_back(kMacroTrackRow);
            args.insert(args.end(), std::begin(kWriteRows), std::end(kWriteRows));
            break;
        case Compose::Windowed:
            args.push_back(*def.args.begin());
            args.insert(args.end(), std::begin(kAudioWindowRows), std::end(kAudioWindowRows));
            args.insert(args.end(), def.args.begin() + 1, def.args.end());
            break;
    }
    return args;
}

// Commands whose handler belongs to work not done yet answer plainly instead of pretending.
Handler notBuilt(const std::string& name) {
    return [name](const Args&) -> json::Json {
        throw Failure("not_built", name + " is not built yet", "", kExitInternal);
    };
}

}  // namespace

std::vector<Command>& commandRegistry() {
    static std::vector<Command> registry;
    return registry;
}

void registerCommands() {
    std::vector<Command>& registry = commandRegistry();
    // Every start fills it: grown one entry at a time, its copies would touch twice the memory.
    registry.reserve(registry.size() + kRegistryOrder.size());
    for (const char* name : kRegistryOrder) {
        const EntryDef& def = definition(name);
        Command command{
            .name = def.name,
            .summary = def.summary,
            .args = composeArgs(def),
            .output = def.output,
            .writes = def.writes,
            .examples = {def.examples.begin(), def.examples.end()},
        };
        if (def.served == Served::Handler)
            command.handler = def.handler ? Handler(def.handler) : notBuilt(command.name);
        registry.push_back(std::move(command));
    }
}

const Command* findCommand(const std::string& name) {
    for (const Command& command : commandRegistry())
        if (command.name == name) return &command;
    return nullptr;
}

std::vector<std::string> commandNames() {
    std::vector<std::string> names;
    for (const Command& command : commandRegistry()) names.push_back(command.name);
    return names;
}

}  // namespace kelvo::cli
