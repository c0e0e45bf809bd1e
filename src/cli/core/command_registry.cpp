// The registry: filled once in registry order from the family tables when first listed, then only
// read; a command looked up before that is made from its own entry alone.
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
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

Command makeCommand(const EntryDef& def) {
    Command command{
        .name = def.name,
        .summary = def.summary,
        .args = composeArgs(def),
        .output = def.output,
        .writes = def.writes,
        .examples = {def.examples.begin(), def.examples.end()},
    };
    if (def.served == Served::Handler) command.handler = def.handler ? Handler(def.handler) : notBuilt(command.name);
    return command;
}

std::atomic<bool> registryMade{false};

// Commands made one by one, for a run that names its command before anything lists them all;
// each on the heap of its own, so a pointer handed out stays put. Constant-initialised: nothing
// here runs at start-up.
std::array<std::atomic<const Command*>, kRegistryOrder.size()> looseCommands{};
std::mutex looseMaking;

}  // namespace

std::vector<Command>& commandRegistry() {
    static std::vector<Command> registry = [] {
        std::vector<Command> all;
        all.reserve(kRegistryOrder.size());
        for (const char* name : kRegistryOrder) all.push_back(makeCommand(definition(name)));
        registryMade.store(true, std::memory_order_release);
        return all;
    }();
    return registry;
}

void registerCommands() { (void)commandRegistry(); }

const Command* findCommand(const std::string& name) {
    if (registryMade.load(std::memory_order_acquire)) {
        for (const Command& command : commandRegistry())
            if (command.name == name) return &command;
        return nullptr;
    }
    // A single command needs only its own entry: the whole registry (65 entries with their
    // argument tables) was a third of the instructions of a `tarvel version`.
    for (std::size_t i = 0; i < kRegistryOrder.size(); ++i) {
        if (name != kRegistryOrder[i]) continue;
        const Command* made = looseCommands[i].load(std::memory_order_acquire);
        if (made != nullptr) return made;
        const std::lock_guard<std::mutex> lock(looseMaking);
        made = looseCommands[i].load(std::memory_order_relaxed);
        if (made == nullptr) {
            made = new Command(makeCommand(definition(kRegistryOrder[i])));
            looseCommands[i].store(made, std::memory_order_release);
        }
        return made;
    }
    return nullptr;
}

std::vector<std::string> commandNames() {
    std::vector<std::string> names;
    for (const Command& command : commandRegistry()) names.push_back(command.name);
    return names;
}

}  // namespace kelvo::cli
