// The constant definitions the registry is filled from: entries, argument rows and shared row groups.
#pragma once

#include <initializer_list>
#include <span>

#include "cli/core/command.h"

namespace kelvo::cli {

using HandlerFunction = json::Json (*)(const Args&);

// How registration composes an entry's argument table from its own rows.
enum class Compose {
    None,       // the rows as they stand
    MacroEdit,  // input, the rows, --track, the write rows
    Windowed,   // the first row (input), the audio window rows, the other rows
};

// Who serves the command.
enum class Served {
    Handler,  // `handler`, or the not-built answer while it is null
    Runner,   // help and guide, served by the runner itself
    Entry,    // mcp serve, started by the command-line entry
};

struct EntryDef {
    const char* name = "";
    const char* summary = "";
    std::initializer_list<ArgSpec> args = {};
    const char* output = "";
    bool writes = false;
    std::initializer_list<const char*> examples = {};
    Compose compose = Compose::None;
    Served served = Served::Handler;
    HandlerFunction handler = nullptr;
};

constexpr ArgSpec positional(const char* name, const char* type, const char* help) {
    return {.kind = ArgSpec::Positional, .name = name, .type = type, .help = help};
}
constexpr ArgSpec option(const char* name, const char* type, const char* help) {
    return {.kind = ArgSpec::Option, .name = name, .type = type, .help = help};
}
constexpr ArgSpec flag(const char* name, const char* help) {
    return {.kind = ArgSpec::Flag, .name = name, .help = help};
}
constexpr ArgSpec required(ArgSpec arg) {
    arg.required = true;
    return arg;
}
constexpr ArgSpec repeatable(ArgSpec arg) {
    arg.repeatable = true;
    return arg;
}
// An option whose value is one of the words its type lists, compared as typed.
constexpr ArgSpec exactWords(ArgSpec arg) {
    arg.exactWords = true;
    return arg;
}

// Shared rows: the write rows end every Macro edit table.
inline constexpr ArgSpec kWriteRows[] = {
    option("out", "path.tarvel", "write here"),
    flag("in-place", "overwrite the input"),
    flag("force", "replace an existing --out"),
    flag("dry-run", "show the changes only"),
};

// The audio window rows follow the input of every windowed analysis table.
inline constexpr ArgSpec kAudioWindowRows[] = {
    option("time", "A..B", "seconds, e.g. 12.5..16"),
    option("from", "bar", "first bar on the fitted grid"),
    option("bars", "int", "bars from --from (default 4)"),
    option("bpm", "number", "fix the tempo of the grid"),
    option("downbeat", "seconds", "fix bar 1"),
    option("range", "FROM:TO", "projects: loop Song steps [FROM, TO) instead of the whole Song"),
    option("section", "NAME",
           "projects: loop a Marker's Section (from it to the next Marker) instead of the whole Song"),
    option("track", "index|name", "projects: only this track"),
    option("pad", "int", "projects: only this Pad of the Drums --track"),
    option("library", "dir", "projects: SAMPLER Samples from this Library"),
};

inline constexpr ArgSpec kMacroInputRow = required(positional("input", "path.tarvel|@app", "project"));
inline constexpr ArgSpec kMacroTrackRow =
    required(option("track", "index|name", "the track whose sound has the Macro"));

// The entries by family; registration takes them in registry order.
std::span<const EntryDef> coreEntries();       // help, guides, references, app, agents, mcp serve
std::span<const EntryDef> projectEntries();    // project, Macro, Sample and Preset commands
std::span<const EntryDef> listeningEntries();  // listening, phrase and session commands

}  // namespace kelvo::cli
