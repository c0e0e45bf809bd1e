// The command registry: one entry per command with its argument table, and the parsed arguments.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "files/json.h"

namespace kelvo::cli {

// One argument of a command.
struct ArgSpec {
    enum Kind : int { Positional = 0, Option = 1, Flag = 2 };

    int kind = Positional;
    const char* name = "";  // a positional's placeholder, or an option's name without "--"
    const char* type = "";  // the value form ("path.tarvel|@app"); empty for flags
    bool required = false;  // enforced for positionals only; shown for options
    const char* help = "";  // one phrase, often with the default
    bool repeatable = false;
    bool exactWords = false;  // the type lists the very words taken, case counting: help shows them as written
};

// The parsed arguments a handler receives.
struct Args {
    std::vector<std::string> positionals;                   // in the order given
    std::map<std::string, std::string> options;             // the last value of each option
    std::map<std::string, bool> flags;                      // every flag given
    std::map<std::string, std::vector<std::string>> lists;  // every value of each option, in order
};

// Whether a flag, or an option with a value, was given.
inline bool hasFlag(const Args& args, const char* name) { return args.flags.count(name) != 0; }
inline bool hasOption(const Args& args, const char* name) { return args.options.count(name) != 0; }

using Handler = std::function<json::Json(const Args&)>;

// One registry entry.
struct Command {
    std::string name;  // one word, or two joined by one blank
    const char* summary = "";
    std::vector<ArgSpec> args = {};  // positionals first, then options and flags
    const char* output = "";         // what the handler's data holds
    bool writes = false;
    std::vector<const char*> examples = {};
    Handler handler = {};  // empty for help, guide and mcp serve
};

// The process-wide registry of the 65 entries in registry order, made on the first call.
std::vector<Command>& commandRegistry();

// Makes the registry now (later calls do nothing).
void registerCommands();

// The first entry whose name is exactly `name`, or null. Before the registry is made, the entry
// is made alone from its own definition, once, and stays valid for the process.
const Command* findCommand(const std::string& name);

// The names of all entries in registry order.
std::vector<std::string> commandNames();

}  // namespace kelvo::cli
