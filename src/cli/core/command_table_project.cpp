// Registry entries of the project, Macro, Sample and Preset commands.
#include "cli/core/command_table.h"
#include "cli/project/export_build.h"
#include "cli/project/macro_commands.h"
#include "cli/project/new_and_inspect.h"
#include "cli/project/preset_commands.h"
#include "cli/project/project_set.h"
#include "cli/project/sample_commands.h"
#include "cli/project/snapshot_commands.h"

namespace kelvo::cli {

namespace {

// Describes the project, macro, sample and preset commands as constant data: each entry pairs a
// command's name, help text, arguments, result shape and examples with the handler function that
// runs it. Nothing is parsed or executed here; the table only stores the handlers, which come from
// the included project headers. The table has internal linkage, so other code reaches it through
// the span returned by the single public function at the end. A new command therefore needs its
// handler declared in one of those headers and an entry in the table.
constexpr const char* kRoles = "BASS|LEAD|PAD|KEYS|PLUCK|PERC|TEXTURE|FX";

constexpr EntryDef kProjectEntries[] = {
    {.name = "project new",
     .summary = "Write a new project: blank (four tracks) or a built-in example.",
     .args = {required(positional("out", "path.tarvel", "where to write")),
              option("example", "int", "example index (tarvel examples)"), option("name", "string", "project name"),
              flag("force", "replace an existing file")},
     .output = "{wrote, project}",
     .writes = true,
     .examples = {"tarvel project new song.tarvel", "tarvel project new demo.tarvel --example 2"},
     .handler = runProjectNew},
    {.name = "project history",
     .summary = "List the snapshots kept before each write of a project (newest first).",
     .args = {required(positional("input", "path.tarvel", "project"))},
     .output = "{snapshots: [{path, changes}]}",
     .examples = {"tarvel project history song.tarvel"},
     .handler = runProjectHistory},
    {.name = "project restore",
     .summary = "Put a snapshot back (default: the newest). The current file is kept as a snapshot first, so a "
                "restore can be undone too.",
     .args = {required(positional("input", "path.tarvel", "project")),
              option("snapshot", "path.tarvel", "which snapshot (tarvel project history)"),
              flag("dry-run", "show the changes only")},
     .output = "{wrote?, restored, changes}",
     .writes = true,
     .examples = {"tarvel project restore song.tarvel",
                  "tarvel project restore song.tarvel --snapshot .tarvel-history/song-20261009-120000.tarvel"},
     .handler = runProjectRestore},
    {.name = "project inspect",
     .summary = "Summarize a project or spec: tempo, the Song's length, tracks (kind, engine, notes, clips), "
                "Patterns, Clips, Markers (with their Sections' ends), Lanes in use and warnings.",
     .args = {required(positional("input", "path.tarvel|spec.json", "project or spec"))},
     .output = "{name, bpm, song_steps, song_seconds, tracks, patterns, clips, markers, lanes, warnings}",
     .examples = {"tarvel project inspect song.tarvel"},
     .handler = runProjectInspect},
    {.name = "project export",
     .summary = "Write a project as a spec that builds back to the same file byte for byte (sparse: only what "
                "differs from a new project).",
     .args = {required(positional("input", "path.tarvel|spec.json", "project")),
              flag("full", "every parameter, not only changed ones"),
              option("out", "spec.json", "write the spec to a file instead of data"), flag("force", "replace --out")},
     .output = "{spec} or {wrote}",
     .examples = {"tarvel project export song.tarvel --out song.json", "tarvel project export song.tarvel --full"},
     .handler = runProjectExport},
    {.name = "project build",
     .summary = "Build a spec into a .tarvel project. With --dry-run nothing is written and the result lists the "
                "changes against OUT.",
     .args = {required(positional("spec", "spec.json", "spec (tarvel schema)")),
              required(
                  positional("out", "path.tarvel|@app", "project to write, or @app for the project open in Tarvel")),
              flag("force", "replace an existing project"), flag("dry-run", "validate and diff only"),
              option("if-revision", "int",
                     "@app: refuse (exit 5) if Tarvel's project changed since this revision (from project export "
                     "@app)")},
     .output = "{wrote?, changes, warnings}",
     .writes = true,
     .examples = {"tarvel project build song.json song.tarvel --dry-run",
                  "tarvel project build song.json song.tarvel --force"},
     .handler = runProjectBuild},
    {.name = "project set",
     .summary = "Set registry parameters: project keys alone, track keys with --track, pad keys with --track and "
                "--pad. Writes --out, or the input with --in-place.",
     .args = {required(positional("input", "path.tarvel", "project")),
              required(repeatable(
                  positional("assignments", "KEY=VALUE", "values in the parameter's unit, or option labels"))),
              option("track", "index|name", "track index 0..15 or name (BASS, synth-a)"),
              option("pad", "int", "pad 0..7 (pad parameters)"), option("out", "path.tarvel", "write here"),
              flag("in-place", "overwrite the input"), flag("force", "replace an existing --out"),
              flag("dry-run", "show the changes only")},
     .output = "{wrote?, changes}",
     .writes = true,
     .examples = {"tarvel project set song.tarvel --track 1 cutoff=900 resonance=0.4 --in-place",
                  "tarvel project set song.tarvel bpm=128 --dry-run"},
     .handler = runProjectSet},
    {.name = "project diff",
     .summary = "List the changes from one project or spec to another in spec terms.",
     .args = {required(positional("a", "path.tarvel|spec.json", "before")),
              required(positional("b", "path.tarvel|spec.json", "after"))},
     .output = "{count, changes}",
     .examples = {"tarvel project diff before.tarvel after.tarvel"},
     .handler = runProjectDiff},
    {.name = "project validate",
     .summary = "Check a project or spec: it loads or builds, and the editor could make it (warnings).",
     .args = {required(positional("input", "path.tarvel|spec.json", "project or spec"))},
     .output = "{valid, warnings}",
     .examples = {"tarvel project validate song.json"},
     .handler = runProjectValidate},
    {.name = "macro list",
     .summary = "List a track's Macros (every track's without --track): polarity, value, targets with their "
                "amounts (in the target's perceptual unit: oct, dB, × for times) and windows, and what each "
                "target plays now (its value -> with the Macros).",
     .args = {required(positional("input", "path.tarvel|spec.json|@app", "project or spec")),
              option("track", "index|name", "one track")},
     .output = "{tracks: [{index, name, macros}]}",
     .examples = {"tarvel macro list song.tarvel --track BASS"},
     .handler = runMacroList},
    {.name = "macro add",
     .summary = "Add a Macro to a track's sound: a one-word name unique in the sound (DISTANCE, BITE), unipolar "
                "(0..100 %) or --bipolar (-100..+100 %), at --value (default 0: its targets as they are). Then map "
                "targets onto it. Only when asked: to make a sound warmer, turn the Macro it has or the "
                "parameters.",
     .args = {required(positional("name", "NAME", "the Macro's name")), flag("bipolar", "-100..+100 %"),
              option("value", "number", "its value (0..1, bipolar -1..1)")},
     .output = "{wrote?, changes, macros}",
     .writes = true,
     .examples = {"tarvel macro add song.tarvel DISTANCE --track LEAD --in-place"},
     .compose = Compose::MacroEdit,
     .handler = runMacroAdd},
    {.name = "macro rename",
     .summary = "Rename a Macro (Pins, Lanes and Locks follow it: they name it by its place).",
     .args = {required(positional("name", "NAME", "the Macro")), required(positional("new", "NAME", "its new name"))},
     .output = "{wrote?, changes, macros}",
     .writes = true,
     .examples = {"tarvel macro rename song.tarvel DISTANCE FAR --track LEAD --in-place"},
     .compose = Compose::MacroEdit,
     .handler = runMacroRename},
    {.name = "macro remove",
     .summary = "Delete a Macro with its Lanes, Locks and Pin; its targets play their own values again.",
     .args = {required(positional("name", "NAME", "the Macro"))},
     .output = "{wrote?, changes, macros}",
     .writes = true,
     .examples = {"tarvel macro remove song.tarvel DISTANCE --track LEAD --in-place"},
     .compose = Compose::MacroEdit,
     .handler = runMacroRemove},
    {.name = "macro map",
     .summary = "Make a parameter a target of a Macro, or change its amount: the offset at +100 % in the target's "
                "perceptual unit (octaves for frequencies, dB for levels, ×N for times, the parameter's own "
                "unit otherwise); a bipolar Macro also takes --down (the offset at -100 %, default the mirror); "
                "--window A..B: no offset below A, all of it from B. Continuous sound values and the Sends only.",
     .args = {required(positional("name", "NAME", "the Macro")),
              required(positional("key", "KEY", "registry key (tarvel params)")),
              required(positional("amount", "number|×N", "offset at +100 %")),
              option("down", "number|×N", "offset at -100 % (bipolar)"),
              option("window", "A..B", "the Macro's travel that moves it (0..1)"),
              option("pad", "int", "pad 0..7 (Pad values)")},
     .output = "{wrote?, changes, macros}",
     .writes = true,
     .examples = {"tarvel macro map song.tarvel DISTANCE cutoff -1.5 --track LEAD --in-place",
                  "tarvel macro map song.tarvel DISTANCE room_mix 0.6 --window 0.4..1 --track LEAD --in-place",
                  "tarvel macro map kit.tarvel TIGHT pad_decay -0.3 --pad 3 --track DRUMS --in-place"},
     .compose = Compose::MacroEdit,
     .handler = runMacroMap},
    {.name = "macro unmap",
     .summary = "Remove a target from a Macro.",
     .args = {required(positional("name", "NAME", "the Macro")), required(positional("key", "KEY", "registry key")),
              option("pad", "int", "pad 0..7 (Pad values)")},
     .output = "{wrote?, changes, macros}",
     .writes = true,
     .examples = {"tarvel macro unmap song.tarvel DISTANCE cutoff --track LEAD --in-place"},
     .compose = Compose::MacroEdit,
     .handler = runMacroUnmap},
    {.name = "macro set",
     .summary = "Turn a Macro: its value (0..1, a bipolar one -1..1) is part of the sound, saved with it. Also: "
                "tarvel project set FILE --track T NAME=VALUE.",
     .args = {required(positional("name", "NAME", "the Macro")),
              required(positional("value", "number", "0..1 (bipolar -1..1)"))},
     .output = "{wrote?, changes, macros}",
     .writes = true,
     .examples = {"tarvel macro set song.tarvel DISTANCE 0.6 --track LEAD --in-place"},
     .compose = Compose::MacroEdit,
     .handler = runMacroSet},
    {.name = "sample import",
     .summary = "Put an audio file into the Library as a SAMPLER Sample: mono, 48 kHz, silence trimmed, faded, "
                "peak at -1 dBFS, at most 20 s; detects ROOT and TUNE. Prints the hash a spec's track \"sample\" "
                "names.",
     .args = {required(positional("file", "audio", "WAV (MP3, AAC, AIFF, FLAC here)")),
              option("name", "string", "Library name, up to 12 characters (default: the file's name)"),
              option("library", "dir", "the Library (default: the app's)"),
              flag("keep-silence", "do not trim silence at the ends")},
     .output = "{hash, name, frames, seconds, root, tune_cents, pitched, file, new}",
     .writes = true,
     .examples = {"tarvel sample import vox.wav --name VOX", "tarvel sample import loop.wav --library samples/"},
     .handler = runSampleImport},
    {.name = "sample list",
     .summary = "List the Library's Samples, oldest first.",
     .args = {option("library", "dir", "the Library (default: the app's)")},
     .output = "{directory, samples: [{hash, name, root, tune_cents, pitched, created, file}]}",
     .examples = {"tarvel sample list"},
     .handler = runSampleList},
    {.name = "preset list",
     .summary = "List Presets: the user's (the Preset library) and the factory ones, by Role, then Family in the "
                "Role's order (none first), the user's first within a Family, then by name. Filters combine: any "
                "of the --family or --style words, every --tag word.",
     .args = {option("role", kRoles, "only this Role"),
              repeatable(option("family", "FAMILY", "only these Families (any; e.g. SUB, WARM, KIT)")),
              repeatable(option("tag", "TAG", "only Presets with every one of these Character tags (e.g. DARK SOFT)")),
              repeatable(option("style", "STYLE", "only these Styles (any; e.g. TECHNO)")),
              option("engine", "ANALOG..SAMPLER|DRUMS", "only this Engine (DRUMS: kits)"),
              option("library", "dir", "the Preset library (default: the app's)")},
     .output = "{directory, presets: [{name, role, family, tags, style, engine, factory, file?, value_count}], "
               "problems}",
     .examples = {"tarvel preset list", "tarvel preset list --role BASS --family SUB",
                  "tarvel preset list --tag DARK --tag LONG", "tarvel preset list --engine DRUMS"},
     .handler = runPresetList},
    {.name = "preset families",
     .summary = "The Preset vocabularies: each Role's Families in browser order, the Character tags (up to four a "
                "Preset) and the Styles (up to two). Factory Presets have a Family of their Role; KIT holds the "
                "Drums kits only.",
     .output = "{roles: [{role, families}], tags, styles}",
     .examples = {"tarvel preset families"},
     .handler = runPresetFamilies},
    {.name = "preset demo",
     .summary = "The Preset demo: what a Preset plays in the app's Preset browser while the transport is stopped "
                "(docs/presets/README.md, Demo). A pattern by Role and Family (a bass line, slow notes for BASS > "
                "DEEP, chords, an arp, a beat for a kit, a long note for TEXTURE and risers ...) in the Role's "
                "register, at most two bars (a long note about 4 s, a kit one bar on its Pads), in the project's "
                "Key (the one set in the top bar, else the one detected from its first melodic Clip with Notes and "
                "what plays beside it, C minor without Notes) and at its tempo. --render writes it to a WAV: on "
                "--project's --track with that track's mix and the project's effects, or without --project on a "
                "dry track of a new project (sends 0, level 64 %).",
     .args = {required(positional("preset", "NAME", "a Preset name (tarvel preset list)")),
              option("project", "path.tarvel|spec.json|@app",
                     "take the Key and tempo (and, with --render, the track's mix) from this project"),
              option("track", "index|name", "with --project and --render: the track it plays on"),
              option("key", "ROOT [SCALE]", "the Key instead, e.g. \"A MINOR\", \"F# DORIAN\" (scale default MINOR)"),
              option("bpm", "number", "the tempo instead (default: the project's, else 120)"),
              option("render", "path.wav", "also render the demo to this WAV"),
              option("tail", "seconds", "render: the tail after it, 0..12 (default 2)"),
              option("sample", "hash",
                     "render: put this Library Sample on the track first (a SAMPLER Preset "
                     "without one)"),
              option("samples", "dir", "render: the Sample Library (default: the app's)"),
              option("library", "dir", "the Preset library (default: the app's)"),
              flag("force", "replace an existing WAV")},
     .output = "{preset, role, family, engine, pattern, key, bpm, steps, seconds, range: {low, high, centre}, "
               "notes: [{step, length, pitch, note|pad, velocity}], wav?, peak_dbfs?, rms_dbfs?, warnings?}",
     .writes = true,
     .examples = {"tarvel preset demo BEDROCK", "tarvel preset demo \"MELODIC TECHNO KIT\" --render kit.wav",
                  "tarvel preset demo GLASS --project song.tarvel --track 3 --render glass.wav"},
     .handler = runPresetDemo},
    {.name = "preset show",
     .summary = "Show one Preset: header, every value it holds (in the parameter's unit and as shown) and its "
                "text. A .preset file is read and its warnings listed.",
     .args = {required(
                  positional("preset", "NAME|file.preset", "a Preset name (tarvel preset list) or a .preset file")),
              option("library", "dir", "the Preset library (default: the app's)")},
     .output = "{name, role, family, tags, style, engine, pins, factory?, values: [{key, pad?, value, shown}], "
               "text, warnings?}",
     .examples = {"tarvel preset show FOUNDATION", "tarvel preset show my-lead.preset"},
     .handler = runPresetShow},
    {.name = "preset save",
     .summary = "Save a Track's sound as a Preset in the Preset library: its Engine (or Drums kit), sound values "
                "that differ from that Engine's INIT, its Sample and its own Pins; not its mix, name, Notes, Locks "
                "or Lanes. The project is not changed.",
     .args = {required(positional("input", "path.tarvel|spec.json|@app", "project")),
              required(option("track", "index|name", "the track whose sound to save")),
              required(option("name", "string", "Preset name, up to 20 characters")),
              required(option("role", kRoles, "what the Preset is for")),
              option("family", "FAMILY", "its Family within the Role (tarvel preset families)"),
              repeatable(option("tag", "TAG", "a Character tag, up to four (repeat, or space-separated)")),
              repeatable(option("style", "STYLE", "a Style, up to two")),
              option("library", "dir", "the Preset library (default: the app's)"),
              flag("force", "replace your Preset of that name")},
     .output = "{wrote, preset}",
     .writes = true,
     .examples = {"tarvel preset save song.tarvel --track BASS --name \"RUBBER BASS\" --role BASS",
                  "tarvel preset save song.tarvel --track 3 --name \"DUB FOG\" --role PAD --family DARK --tag DARK "
                  "--tag LONG --style TECHNO"},
     .handler = runPresetSave},
    {.name = "preset apply",
     .summary = "Load a Preset onto a track: its sound values return to the Preset's Engine INIT and take the "
                "Preset's; mix (mute, solo, level, pan, sends, duck), name, Locks and Lanes stay. A kit onto a "
                "melodic track (or the reverse) changes the track's kind and clears its Patterns. Writes --out, or "
                "the input with --in-place.",
     .args = {required(positional("input", "path.tarvel|@app", "project")),
              required(positional("preset", "NAME", "a Preset name (tarvel preset list)")),
              required(option("track", "index|name", "the track to load it onto")),
              option("library", "dir", "the Preset library (default: the app's)"),
              option("out", "path.tarvel", "write here"), flag("in-place", "overwrite the input"),
              flag("force", "replace an existing --out"), flag("dry-run", "show the changes only")},
     .output = "{wrote?, changes, warnings}",
     .writes = true,
     .examples = {"tarvel preset apply song.tarvel FOUNDATION --track BASS --in-place",
                  "tarvel preset apply song.tarvel GLASS --track 3 --dry-run"},
     .handler = runPresetApply},
    {.name = "preset import",
     .summary = "Copy a .preset file into the Preset library (checked and rewritten in the current format, its "
                "Family, tags and Style kept; --name, --role, --family, --tag and --style override its header).",
     .args = {required(positional("file", "file.preset", "Preset file")),
              option("name", "string", "save under this name"), option("role", kRoles, "save with this Role"),
              option("family", "FAMILY", "save with this Family"),
              repeatable(option("tag", "TAG", "save with these Character tags")),
              repeatable(option("style", "STYLE", "save with these Styles")),
              option("library", "dir", "the Preset library (default: the app's)"),
              flag("force", "replace your Preset of that name")},
     .output = "{wrote, preset, warnings}",
     .writes = true,
     .examples = {"tarvel preset import ~/Downloads/acid-lead.preset"},
     .handler = runPresetImport},
    {.name = "preset rename",
     .summary = "Rename one of your Presets (factory Presets keep their names). Tracks that loaded it keep the old "
                "name.",
     .args = {required(positional("from", "NAME", "current name")), required(positional("to", "NAME", "new name")),
              option("library", "dir", "the Preset library (default: the app's)")},
     .output = "{renamed, preset}",
     .writes = true,
     .examples = {"tarvel preset rename \"MY LEAD\" \"ACID LEAD\""},
     .handler = runPresetRename},
    {.name = "preset delete",
     .summary = "Delete one of your Presets from the Preset library (its file). Factory Presets cannot be deleted; "
                "tracks that loaded it keep their sound.",
     .args = {required(positional("preset", "NAME", "a Preset name")),
              option("library", "dir", "the Preset library (default: the app's)")},
     .output = "{deleted}",
     .writes = true,
     .examples = {"tarvel preset delete \"OLD LEAD\""},
     .handler = runPresetDelete},
};

}  // namespace

// The span takes its length from the array, so adding or removing an entry needs no count to be
// updated. It refers to the table without copying it; the table has static storage duration, so
// callers may keep the span, and pointers to its entries, for as long as the program runs. Entries
// come in table order and are const, so a caller that wants another order must sort a copy or a
// list of pointers.
std::span<const EntryDef> projectEntries() { return kProjectEntries; }

}  // namespace kelvo::cli
