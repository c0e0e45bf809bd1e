// The preset commands: shared readers, the listing, show, demo and the writes.
#include "cli/project/preset_commands.h"

#include <locale.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cli/core/arg_parser.h"
#include "cli/core/command_inputs.h"
#include "cli/core/failure.h"
#include "cli/core/project_writes.h"
#include "cli/core/run_state.h"
#include "cli/core/shared_routines.h"
#include "cli/project/macro_listing.h"
#include "cli/project/project_warnings.h"
#include "cli/project/sample_commands.h"
#include "drafts/preset_demo.h"
#include "edit/scales.h"
#include "files/offline_render.h"
#include "files/spec_error.h"
#include "files/spec_tracks.h"
#include "model/arena.h"
#include "model/defaults.h"
#include "model/names.h"
#include "model/registry.h"
#include "model/shown_input.h"
#include "model/validate.h"
#include "sound/factory_presets.h"
#include "sound/new_song.h"
#include "sound/preset_apply.h"
#include "sound/preset_text.h"

namespace kelvo::cli {

namespace {

// Loops cast 0 to 7 to preset::Role, so this has to match the enum. The hint in roleOption lists
// the same eight by hand.
constexpr int kRoleCount = 8;

std::vector<std::string> wordList(preset::Words words) { return {words.begin(), words.end()}; }

json::Json wordArray(const std::vector<std::string>& words) { return stringArray(words); }

// The union of every Role's Families, first occurrence kept.
std::vector<std::string> allFamilies() {
    std::vector<std::string> all;
    // Roles can share a Family, so each word is looked up before it is added; the order follows
    // the Roles and, within one, their own list.
    for (int r = 0; r < kRoleCount; ++r)
        for (std::string_view word : preset::families(preset::Role(r)))
            if (std::find(all.begin(), all.end(), word) == all.end()) all.emplace_back(word);
    return all;
}

// splitWords has already raised the words to capitals, so the comparison with the vocabulary is
// exact. The first unknown word throws, with the whole vocabulary as the hint; an option that was
// not given yields an empty list.
std::vector<std::string> checkedWords(const Args& args, const std::string& option,
                                      const std::vector<std::string>& vocabulary, const std::string& noun,
                                      const std::string& label) {
    std::vector<std::string> words = splitWords(args, option);
    for (const std::string& word : words)
        if (std::find(vocabulary.begin(), vocabulary.end(), word) == vocabulary.end())
            throw usageError("Unknown " + noun + " " + word, label + ": " + joinWords(vocabulary));
    return words;
}

}  // namespace

preset::Role roleOption(const Args& args) {
    const std::string text = optionValue(args, "role", "");
    // LEAD only initialises the variable. A text that parseRole refuses ends in a usage error, not
    // in this value.
    preset::Role role = preset::Role::LEAD;
    if (!preset::parseRole(text, role))
        throw usageError("Unknown role " + shownInput(text), "Roles: BASS, LEAD, PAD, KEYS, PLUCK, PERC, TEXTURE, FX");
    return role;
}

// Gathers the words of an option whether it was stored as a list or as a single value. Commas
// count as spaces and ASCII letters become capitals, so the values "warm,dark" and "soft" give
// WARM, DARK, SOFT. Nothing is checked against a vocabulary here; that is left to checkedWords.
std::vector<std::string> splitWords(const Args& args, const std::string& option) {
    std::vector<std::string> words;
    const auto it = args.lists.find(option);
    std::vector<std::string> values;
    // The list form wins when both maps hold the option.
    if (it != args.lists.end()) values = it->second;
    else if (args.options.count(option)) values.push_back(args.options.at(option));
    // Taken by value, because the loop below rewrites the characters and the arguments must stay
    // as given.
    for (std::string value : values) {
        for (char& c : value) {
            if (c == ',') c = ' ';
            else if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        }
        std::string word;
        // The added space closes the last word; without it "WARM DARK" would lose DARK.
        for (char c : value + " ") {
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
                // Skips the empty words that doubled separators leave, as in "A,,B".
                if (!word.empty()) words.push_back(word);
                word.clear();
            } else {
                word += c;
            }
        }
    }
    return words;
}

std::vector<std::string> wordsOption(const Args& args, const std::string& option, preset::Words vocabulary,
                                     const std::string& noun, const std::string& label) {
    return checkedWords(args, option, wordList(vocabulary), noun, label);
}

std::string joinWords(std::span<const std::string> texts) {
    std::string joined;
    for (const std::string& text : texts) {
        if (!joined.empty()) joined += ", ";
        joined += text;
    }
    return joined;
}

std::string joinWords(preset::Words texts) { return joinWords(wordList(texts)); }

// The shared JSON form of a Preset. Listings and saves pass false for withValues and get only
// value_count; show passes true and gets the rows as well.
json::Json presetJson(const preset::Preset& p, bool withValues) {
    json::Json out = json::Json::object();
    out.set("name", p.name);
    out.set("role", preset::roleName(p.role));
    out.set("family", p.family);
    out.set("tags", wordArray(p.tags));
    out.set("style", wordArray(p.styles));
    out.set("engine", preset::engineName(p));
    // An all-zero hash stands for no sample, and the key is then left out.
    if (!sample::isZero(p.sampleHash)) {
        json::Json s = json::Json::object();
        s.set("hash", sample::hex(p.sampleHash));
        s.set("name", p.sampleName);
        out.set("sample", std::move(s));
    }
    out.set("value_count", p.values.size());
    // Null says the Preset brings no pins of its own; an empty array says it does, and that there
    // are none.
    out.set("pins", p.ownPins ? wordArray(p.pins) : json::Json(nullptr));
    if (!p.macros.empty()) {
        // spec::macrosJson reads Macros from a Track, so they are copied into a temporary one. The
        // count is capped first, since the Track's array holds kMaxMacros and no more.
        auto scratch = std::make_unique<Track>();
        const std::size_t count = std::min<std::size_t>(p.macros.size(), kMaxMacros);
        for (std::size_t m = 0; m < count; ++m) scratch->macros[m] = p.macros[m];
        scratch->macroCount = std::uint8_t(count);
        out.set("macros", spec::macrosJson(*scratch));
    }
    if (withValues) {
        json::Json rows = json::Json::array();
        for (const preset::Value& v : p.values) {
            const param::Info* row = param::find(v.key.c_str());
            // Values whose key has no registry row are skipped, so the array can be shorter than
            // value_count.
            if (!row) continue;
            json::Json r = json::Json::object();
            r.set("key", v.key);
            // A negative pad means the value belongs to no pad.
            if (v.pad >= 0) r.set("pad", v.pad);
            r.set("value", valueJson(*row, v.value));
            char buffer[64] = {};
            // A Preset stands outside any project, so the text is made with no project and track
            // -1.
            param::format(*row, v.value, buffer, int(sizeof buffer), nullptr, -1);
            r.set("shown", std::string(buffer));
            rows.append(std::move(r));
        }
        out.set("values", std::move(rows));
    }
    return out;
}

json::Json entryJson(const preset::Entry& entry) {
    json::Json out = presetJson(entry.preset, false);
    out.set("factory", entry.factory);
    if (!entry.factory) out.set("file", entry.path);
    return out;
}

// Has to run before a command first asks for presetLibrary(): it stores the folder from --library
// and drops the cached library, so that the next call opens the right one. A Preset reference must
// not be held across it. Without the option nothing changes.
void usePresetFolder(const Args& args) {
    const auto it = args.options.find("library");
    if (it == args.options.end()) return;
    presetFolderOverride = it->second;
    presetLibraryCache.reset();
}

std::vector<std::string> allPresetNames() {
    std::vector<std::string> names;
    for (const preset::Entry& entry : presetLibrary().listing()) names.push_back(entry.preset.name);
    return names;
}

// The reference points into the cached library, so it holds only as long as that cache does. A
// name that is not found throws with the closest name as a hint, or with the list command when
// nothing comes close.
const preset::Preset& findPreset(const std::string& name) {
    if (const preset::Preset* found = presetLibrary().resolve(name)) return *found;
    const std::vector<std::string> names = allPresetNames();
    std::string hint = didYouMean(name, std::span<const std::string>(names));
    if (hint.empty()) hint = "tarvel preset list shows them";
    throw Failure("unknown_preset", "No Preset named " + shownInput(name), hint, kExitInvalid);
}

// Applies --family, --tag and --style to the Preset and checks them. The families are judged
// against p.role and the KIT rule against p.kind, so callers set the role first. Options that were
// not given leave tags and styles alone.
void checkPresetWords(const Args& args, preset::Preset& p) {
    const std::string roleText = preset::roleName(p.role);
    if (args.options.count("family")) {
        const std::vector<std::string> words = splitWords(args, "family");
        // A Preset has one family, so only the first word counts; an option without words clears
        // it.
        p.family = words.empty() ? std::string() : words.front();
        if (!p.family.empty()) {
            if (preset::familyIndex(p.role, p.family) < 0)
                throw usageError("Unknown family " + p.family + " for " + roleText,
                                 roleText + " families: " + joinWords(preset::families(p.role)));
            // KIT and Drums go together both ways: a kit takes no other family, and no other
            // Preset takes KIT.
            const bool kit = p.kind == TrackKind::DRUMS;
            if (kit && p.family != "KIT") throw usageError("A Drums kit's family is KIT", "");
            if (!kit && p.family == "KIT") throw usageError("KIT is the family of Drums kits", "");
        }
    } else if (preset::familyIndex(p.role, p.family) < 0) {
        // Without --family, one that does not belong to the role is dropped instead of refused.
        // This happens when an import changes the role with --role and the file's family belongs
        // to the old one.
        p.family.clear();
    }
    // Both maps are tested because splitWords reads both. The given tags replace the old ones
    // rather than adding to them.
    if (args.options.count("tag") || args.lists.count("tag")) {
        p.tags = wordsOption(args, "tag", preset::characterTags(), "tag", "Tags");
        if (p.tags.size() > 4) throw usageError("Up to 4 tags", "");
    }
    if (args.options.count("style") || args.lists.count("style")) {
        p.styles = wordsOption(args, "style", preset::styles(), "style", "Styles");
        if (p.styles.size() > 2) throw usageError("Up to 2 styles", "");
    }
}

// Checks the filter words first, so a misspelt one is an error rather than an empty list, then
// walks the library and keeps the entries that pass every filter given.
json::Json runPresetList(const Args& args) {
    usePresetFolder(args);
    preset::PresetLibrary& library = presetLibrary();
    const bool byRole = args.options.count("role") != 0;
    // LEAD is only a filler here; the role is read when byRole is true.
    const preset::Role role = byRole ? roleOption(args) : preset::Role::LEAD;
    std::string engine = optionValue(args, "engine", "");
    // Makes "fm" match FM. The error below quotes the option as it was typed.
    for (char& c : engine)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (!engine.empty()) {
        bool known = engine == "DRUMS";
        // Tries the eleven engine kinds, 0 to 10; DRUMS is a track kind and is tested apart. A new
        // engine needs this bound and the hint below changed together.
        for (int k = 0; k <= 10 && !known; ++k) known = engine == synthKindName(SynthKind(k));
        if (!known)
            throw usageError("Unknown engine " + optionValue(args, "engine", ""),
                             "ANALOG, FM, TINE, ORGAN, WAVETABLE, SWARM, VOICE, MACHINE, RIFT, PERC, SAMPLER or DRUMS");
    }
    // With --role the words are checked against that role's families alone, so a family of another
    // role is an error; without it any role's family will do.
    const std::vector<std::string> families =
        byRole ? checkedWords(args, "family", wordList(preset::families(role)), "family",
                              std::string(preset::roleName(role)) + " families")
               : checkedWords(args, "family", allFamilies(), "family", "Families");
    const std::vector<std::string> tags = wordsOption(args, "tag", preset::characterTags(), "tag", "Tags");
    const std::vector<std::string> styles = wordsOption(args, "style", preset::styles(), "style", "Styles");
    auto contains = [](const std::vector<std::string>& list, const std::string& word) {
        return std::find(list.begin(), list.end(), word) != list.end();
    };
    json::Json presets = json::Json::array();
    for (const preset::Entry& entry : library.listing()) {
        const preset::Preset& p = entry.preset;
        if (byRole && p.role != role) continue;
        if (!engine.empty() && engine != preset::engineName(p)) continue;
        // A Preset has one family, so several given families mean any of them.
        if (!families.empty() && !contains(families, p.family)) continue;
        bool keep = true;
        // Tags narrow the list: with two given, a Preset needs both. Styles below widen it: one
        // match is enough.
        for (const std::string& tag : tags) keep = keep && contains(p.tags, tag);
        if (!keep) continue;
        if (!styles.empty() &&
            std::none_of(styles.begin(), styles.end(), [&](const std::string& s) { return contains(p.styles, s); }))
            continue;
        presets.append(entryJson(entry));
    }
    json::Json result = json::Json::object();
    result.set("directory", library.directory);
    result.set("presets", std::move(presets));
    // The key is there only when the library reported something while loading.
    if (!library.warnings.empty()) result.set("problems", stringArray(library.warnings));
    return result;
}

// Prints the fixed vocabulary that the list, save and import options are checked against. It needs
// neither arguments nor the Preset folder.
json::Json runPresetFamilies(const Args&) {
    json::Json roles = json::Json::array();
    for (int r = 0; r < kRoleCount; ++r) {
        json::Json row = json::Json::object();
        row.set("role", preset::roleName(preset::Role(r)));
        row.set("families", stringArray(wordList(preset::families(preset::Role(r)))));
        roles.append(std::move(row));
    }
    json::Json result = json::Json::object();
    result.set("roles", std::move(roles));
    result.set("tags", stringArray(wordList(preset::characterTags())));
    result.set("styles", stringArray(wordList(preset::styles())));
    return result;
}

namespace {

// The index is the pitch class, and the two tables agree on it: C# and DB are both 1. The flat
// names are in capitals because readKey raises its text before comparing.
constexpr const char* kSharpNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
constexpr const char* kFlatNames[12] = {"C", "DB", "D", "EB", "E", "F", "GB", "G", "AB", "A", "BB", "B"};

// Reads a root and an optional scale, such as "Db" or "A MINOR". The two outputs are written at
// the very end, so a refused text leaves the caller's values as they were.
void readKey(const std::string& given, std::int32_t& root, compose::Scale& scale) {
    std::string text = given;
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    const auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    // Cuts out the first word, which is the root; whatever follows it is the scale.
    std::size_t at = 0;
    while (at < text.size() && isSpace(text[at])) ++at;
    std::size_t end = at;
    while (end < text.size() && !isSpace(text[end])) ++end;
    const std::string word = text.substr(at, end - at);
    std::string rest = text.substr(end);
    // Only the rest of the first line counts as the scale.
    const std::size_t lineBreak = rest.find_first_of("\r\n");
    if (lineBreak != std::string::npos) rest.resize(lineBreak);
    // Strips the spaces before the scale name, so "A  MINOR" leaves MINOR. If there are only
    // spaces, everything goes and the key counts as given without a scale.
    rest.erase(0, rest.find_first_not_of(' ') == std::string::npos ? rest.size() : rest.find_first_not_of(' '));
    int found = -1;
    for (int i = 0; i < 12 && found < 0; ++i)
        if (word == kSharpNames[i] || word == kFlatNames[i]) found = i;
    if (found < 0) throw usageError("Unknown key root " + word, "C, C#, Db \xE2\x80\xA6 B, then a scale: \"A MINOR\"");
    // The scale used when only a root is given: "C" alone means C minor.
    compose::Scale chosen = compose::Scale::MINOR;
    if (!rest.empty()) {
        bool known = false;
        std::vector<std::string> names;
        // Starts at 1, so the scale numbered 0 is neither accepted nor offered in the hint. The
        // names are collected along the way for that hint.
        for (int k = 1; k < compose::kScaleCount; ++k) {
            names.emplace_back(compose::scaleName(compose::Scale(k)));
            if (rest == names.back()) {
                chosen = compose::Scale(k);
                known = true;
            }
        }
        if (!known) throw usageError("Unknown scale " + rest, joinWords(names));
    }
    root = found;
    scale = chosen;
}

double roundedAway(double value) { return std::round(value); }

}  // namespace

// Clamps to 0..127 and counts octaves from -1: 60 is "C4" (60 / 12 - 1 = 4), 0 is "C-1" and 127 is
// "G9".
std::string pitchName(int pitch) {
    const int p = std::clamp(pitch, 0, 127);
    return std::string(kSharpNames[p % 12]) + std::to_string(p / 12 - 1);
}

// For kits the number is a pad, not a pitch, so it is shown as it stands.
std::string demoNoteName(bool isKit, int value) { return isKit ? "pad " + std::to_string(value) : pitchName(value); }

// Describes the demo of a Preset, and with --render also plays it into a WAV file. The description
// is complete before the render part starts, so without --render the command returns early and
// writes nothing.
json::Json runPresetDemo(const Args& args) {
    usePresetFolder(args);
    const preset::Preset& p = findPreset(args.positionals.at(0));
    const bool withProject = args.options.count("project") != 0;
    std::unique_ptr<Project> project = withProject ? loadInput(optionValue(args, "project", "")) : makeProject();
    std::int32_t root = 0;
    compose::Scale scale = compose::Scale::MINOR;
    // The key comes from the project first, and --key then overrides it.
    preset::demoKey(*project, root, scale);
    if (args.options.count("key")) readKey(optionValue(args, "key", ""), root, scale);
    const bool kit = p.kind == TrackKind::DRUMS;
    // A kit has no key, so root and scale are fixed. This comes after --key is read, so a
    // malformed key is still an error for a kit.
    if (kit) {
        root = 0;
        scale = compose::Scale::MINOR;
    }
    // A render plays the demo in a Project, which holds only the tempos of its bpm row.
    const param::Info* tempo = param::find("bpm");
    const bool render = args.options.count("render") != 0 && tempo != nullptr;
    // The default is the project's tempo with --project and 120 without. A plain description
    // accepts 20 to 400; a render is held to the limits of the bpm row.
    const float bpm = float(numberOption(args, "bpm", withProject ? double(project->bpm) : 120.0,
                                         render ? double(tempo->min) : 20, render ? double(tempo->max) : 400));
    const preset::Demo record = preset::demo(p, root, scale, bpm);

    json::Json result = json::Json::object();
    result.set("preset", p.name);
    result.set("role", preset::roleName(p.role));
    result.set("family", p.family);
    result.set("engine", preset::engineName(p));
    result.set("pattern", preset::demoPatternName(record.pattern));
    // The double modulo keeps the index in 0..11 for a negative root too: -1 becomes 11, which is
    // B. A kit gets an empty text.
    result.set("key",
               kit ? std::string()
                   : std::string(kSharpNames[((record.root % 12) + 12) % 12]) + " " + compose::scaleName(record.scale));
    result.set("bpm", double(bpm));
    result.set("steps", record.steps);
    // A step lasts 15000 / bpm milliseconds: 32 steps at 120 are 32 * 125 = 4000, shown as 4.
    // Rounding happens on whole milliseconds, so at most three decimals remain.
    result.set("seconds", roundedAway(double(record.steps) * 15000.0 / double(bpm)) / 1000.0);
    json::Json range = json::Json::object();
    range.set("low", demoNoteName(kit, record.low));
    range.set("high", demoNoteName(kit, record.high));
    range.set("centre", demoNoteName(kit, record.centre));
    result.set("range", std::move(range));
    json::Json notes = json::Json::array();
    // Keeps the loop inside the notes array whatever count the record holds.
    const int count = std::clamp(int(record.count), 0, preset::kDemoNotes);
    for (int n = 0; n < count; ++n) {
        const preset::DemoNote& note = record.notes[std::size_t(n)];
        json::Json row = json::Json::object();
        row.set("step", note.step);
        // Lengths are stored in 256ths: 256 comes out as 1 and 384 as 1.5.
        row.set("length", double(note.length) / 256.0);
        row.set("pitch", note.pitch);
        // In a kit's demo the pitch field holds the pad number.
        if (kit) row.set("pad", note.pitch);
        else row.set("note", pitchName(note.pitch));
        row.set("velocity", note.velocity);
        notes.append(std::move(row));
    }
    result.set("notes", std::move(notes));
    if (args.options.count("render") == 0) return result;

    // In a fresh project a kit plays on track 0 and any other Preset on track 1; with --project
    // the user has to name the track.
    int track = kit ? 0 : 1;
    if (withProject) {
        if (args.options.count("track") == 0)
            throw usageError("--render with --project needs --track: the track the demo plays on", "");
        track = trackArgument(*project, optionValue(args, "track", ""));
        if (track >= activeTrackCount(*project))
            throw usageError("Track " + std::to_string(track) + " is not active", "");
    } else {
        // Only the fresh project is made dry, with both sends at 0 and a set level for melodic
        // tracks. A project given by the user keeps its own mix settings here.
        Track& dry = project->tracks[std::size_t(track)];
        dry.send1 = 0;
        dry.send2 = 0;
        if (!kit) dry.level = 0.64f;
    }
    Library library(args.options.count("samples") ? optionValue(args, "samples", "") : Library::defaultDirectory());
    std::string message;
    // The samples have to be loaded before the lookup below and before the render, which is handed
    // the same Library.
    if (!library.reload(message)) throw fileError("read_failed", "Cannot read the Library: " + message, "");
    if (args.options.count("sample")) {
        const std::string given = optionValue(args, "sample", "");
        sample::Hash hash{};
        // A hash of zeros parses but stands for no sample, so it is refused like malformed text.
        if (!sample::parseHex(given, hash) || sample::isZero(hash))
            throw usageError("A sample hash is 64 hex characters", "tarvel sample list");
        const LibraryEntry* entry = library.find(hash);
        if (entry == nullptr)
            throw Failure("unknown_sample", "No Sample " + given + " in " + library.directory(), "", kExitInvalid);
        // Turns the demo track into a SAMPLER playing the chosen sample, with the root and tune
        // stored in the Library, before the demo is placed on it.
        Track& t = project->tracks[std::size_t(track)];
        setSynthKind(t, SynthKind::SAMPLER);
        assignSample(t, entry->hash, entry->name, entry->root, entry->tune);
    }
    if (!preset::placeDemo(*project, track, p, record, bpm))
        throw Failure("internal", "The demo does not fit the project", "", kExitInternal);
    // Runs after the sample and the demo are in place, so it judges the project exactly as it will
    // be rendered.
    if (!validateProject(*project, message))
        throw Failure("invalid_project", "The demo project is invalid: " + message, "", kExitInvalid);
    const std::string wav = optionValue(args, "render", "");
    // The output path is checked before rendering starts, so a refused path costs no render.
    refuseOverwrite(wav, hasFlag(args, "force"));
    requireOutputPath(wav);
    const double tail = numberOption(args, "tail", 2, 0, 12);
    WavSink sink(wav);
    if (!renderSong(*project, 1, sink, message, tail, &library)) {
        // A failed render has two causes. A non-zero error in the sink means the file could not be
        // written; otherwise the renderer gave up and left its reason in message.
        if (sink.writeError() != 0)
            throw fileError("write_failed", "Cannot write " + wav + ": " + systemError(sink.writeError()), "");
        throw Failure("render_failed", "Render failed: " + message, "", kExitInternal);
    }
    // The levels are measured from the finished file, and just these three members are copied into
    // the result, each if present.
    const json::Json summary = addWavSummary(wav, measureWav(wav));
    for (const char* key : {"wav", "peak_dbfs", "rms_dbfs"})
        if (const json::Json* member = summary.find(key)) result.set(key, *member);
    json::Json warnings = samplerWarnings(*project);
    if (!warnings.items.empty()) result.set("warnings", std::move(warnings));
    return result;
}

// Takes either a Preset file or a Preset name and answers with the same JSON form; the file branch
// adds parse warnings, the name branch says whether it is a factory Preset.
json::Json runPresetShow(const Args& args) {
    usePresetFolder(args);
    const std::string& a = args.positionals.at(0);
    const bool extension = std::filesystem::path(a).extension() == ".preset";
    struct stat status;
    // lstat does not follow links, so a link whose target is gone still counts as existing and
    // goes to the file reader.
    const bool exists = ::lstat(a.c_str(), &status) == 0;
    // The .preset extension always means a file, even a missing one. Any other existing path is
    // read as a file only when no Preset has that name, so a file called FOUNDATION in the working
    // folder does not hide the Preset.
    if (extension || (exists && presetLibrary().resolve(a) == nullptr)) {
        const std::string text = readTextFile(a);
        preset::Preset p;
        std::vector<std::string> warnings;
        std::string error;
        if (!preset::parse(text, p, warnings, error))
            throw Failure("invalid_preset", a + ": " + error,
                          "The format is described in core/Preset; tarvel preset show FOUNDATION prints an example",
                          kExitInvalid);
        json::Json result = presetJson(p, true);
        result.set("file", a);
        // Written anew from the parsed Preset, so it can differ from the file's own text.
        result.set("text", preset::write(p));
        result.set("warnings", stringArray(warnings));
        return result;
    }
    const preset::Preset& p = findPreset(a);
    json::Json result = presetJson(p, true);
    const preset::Entry* user = presetLibrary().find(a);
    // The factory Preset wins a name, so the shown one is the user's only when no factory one has it.
    const bool factory = preset::findFactory(a) != nullptr || user == nullptr;
    // factory is true whenever user is null, so the dereference below has an entry behind it.
    result.set("factory", factory);
    if (!factory) result.set("file", user->path);
    result.set("text", preset::write(p));
    return result;
}

namespace {

// Shared by save and import; the import flag changes only the hints. The library makes the attempt
// first, and a failure is then sorted in order: a factory name, an existing Preset without
// --force, and anything else as a write error.
json::Json savePreset(const Args& args, const preset::Preset& p, bool import) {
    preset::PresetLibrary& library = presetLibrary();
    preset::Entry saved;
    std::string error;
    if (!library.save(p, hasFlag(args, "force"), saved, error)) {
        if (preset::findFactory(p.name) != nullptr)
            throw Failure("reserved_name", error,
                          import ? "Pass --name to import it under another name"
                                 : "Factory Presets keep their names; choose another",
                          kExitInvalid);
        // Only a refusal is "exists": with --force nothing is refused, so a failure is the write's.
        if (!hasFlag(args, "force") && library.find(p.name) != nullptr)
            throw fileError(
                "exists", error,
                import ? "Pass --force to replace it, or --name for another name" : "Pass --force to replace it");
        throw fileError("write_failed", error, "");
    }
    // Reports the entry the library handed back, not the Preset passed in.
    json::Json result = json::Json::object();
    result.set("wrote", saved.path);
    result.set("preset", presetJson(saved.preset, false));
    return result;
}

}  // namespace

// Captures the sound of one track as a Preset of the user's. The role is set before
// checkPresetWords, which judges the family by it, and the name is checked before anything is
// written.
json::Json runPresetSave(const Args& args) {
    usePresetFolder(args);
    const std::unique_ptr<Project> project = loadInput(args.positionals.at(0));
    const int track = trackArgument(*project, optionValue(args, "track", ""));
    preset::Preset p = preset::capture(*project, track);
    const std::string name = optionValue(args, "name", "");
    p.name = name;
    p.role = roleOption(args);
    checkPresetWords(args, p);
    // The name goes through the fixed-size field only as a test: if nothing readable is left of
    // it, it is refused. The Preset itself keeps the text as given.
    Name24 field{};
    setName(field, name);
    if (nameText(field).empty()) throw usageError("--name needs at least one character", "");
    // size() counts bytes, so letters outside ASCII use up more than one of the 20.
    if (name.size() > 20) throw usageError("--name is up to 20 characters", "");
    return savePreset(args, p, false);
}

json::Json runPresetImport(const Args& args) {
    usePresetFolder(args);
    const std::string& file = args.positionals.at(0);
    const std::string text = readTextFile(file);
    preset::Preset p;
    std::vector<std::string> warnings;
    std::string error;
    if (!preset::parse(text, p, warnings, error))
        throw Failure("invalid_preset", file + ": " + error, "", kExitInvalid);
    // Both overrides come before checkPresetWords, so the file's family is judged against the
    // final role.
    if (args.options.count("name")) p.name = args.options.at("name");
    if (args.options.count("role")) p.role = roleOption(args);
    checkPresetWords(args, p);
    json::Json result = savePreset(args, p, true);
    result.set("warnings", stringArray(warnings));
    return result;
}

// Works on a copy, so the loaded project stays as it was for the change summary, and validates the
// copy before anything is written.
json::Json runPresetApply(const Args& args) {
    usePresetFolder(args);
    const std::string& input = args.positionals.at(0);
    // Refused before anything is loaded or locked, with a hint at the way to do it in a spec.
    if (isSpecSource(input))
        throw usageError(
            "preset apply edits .tarvel files or @app; put \"preset\" on the spec's track and run project build", "");
    const preset::Preset& p = findPreset(args.positionals.at(1));
    // Taken before the project is loaded and held until the command returns, so with --in-place
    // the reading and the writing fall under one lock.
    const ProjectLock lock(hasFlag(args, "in-place") ? input : "");
    const std::unique_ptr<Project> before = loadInput(input);
    auto after = std::make_unique<Project>(*before);
    const int track = trackArgument(*after, optionValue(args, "track", ""));
    const int active = activeTrackCount(*after);
    // Track indexes start at 0: with 3 active tracks, 0 to 2 are accepted.
    if (track >= active)
        throw usageError(
            "Track " + std::to_string(track) + " is not active (the project has " + std::to_string(active) + ")", "");
    // Built before the Preset is applied, so it shows the track name as loaded.
    appEditLabel = "PRESET " + p.name + " ON " + nameText(after->tracks[std::size_t(track)].name);
    preset::apply(*after, track, p);
    std::string message;
    if (!validateProject(*after, message))
        throw Failure("invalid_project", "The Preset makes the project invalid: " + message, "", kExitInvalid);
    json::Json result = changeSummary(*before, *after);
    result.set("warnings", projectWarnings(*after));
    // Needs both versions: the kind in before is the old one, the kind in after the one the Preset
    // brought.
    if (before->tracks[std::size_t(track)].kind != after->tracks[std::size_t(track)].kind)
        result.set("note", "The track changed kind: its Patterns and Lanes were cleared");
    // Leaves before a destination is chosen, so a dry run shows the validated changes and writes
    // nothing.
    if (hasFlag(args, "dry-run")) {
        result.set("dry_run", true);
        return result;
    }
    const std::string destination = chosenDestination(args, input);
    const std::string snapshot = writeProject(*after, destination);
    return addWriteResult(std::move(result), destination, snapshot);
}

json::Json runPresetRename(const Args& args) {
    usePresetFolder(args);
    preset::PresetLibrary& library = presetLibrary();
    const std::string& from = args.positionals.at(0);
    const std::string& to = args.positionals.at(1);
    // Worked out before the rename, because afterwards the old name is no longer there to look up.
    const bool userFrom = library.find(from) != nullptr && preset::findFactory(from) == nullptr;
    std::string error;
    if (!library.rename(from, to, error)) {
        // A file that cannot be written or removed is a write failure, like every writer's.
        if (userFrom && error.rfind("Cannot ", 0) == 0) throw fileError("write_failed", error, "");
        throw Failure(userFrom ? "exists" : "unknown_preset", error, "", kExitInvalid);
    }
    // Looked up again under the new name, so the answer shows the entry as the library now holds
    // it.
    const preset::Entry* renamed = library.find(to);
    if (renamed == nullptr)
        throw Failure("internal", "The renamed Preset " + to + " was not read back", "", kExitInternal);
    // A copy, so the flag can be set without touching the library's entry; entryJson then includes
    // the file path.
    preset::Entry row = *renamed;
    row.factory = false;
    json::Json result = json::Json::object();
    result.set("renamed", row.path);
    result.set("preset", entryJson(row));
    return result;
}

json::Json runPresetDelete(const Args& args) {
    usePresetFolder(args);
    preset::PresetLibrary& library = presetLibrary();
    const std::string& name = args.positionals.at(0);
    // A factory name leaves this null, even when the user has a Preset of the same name.
    const preset::Entry* user = preset::findFactory(name) == nullptr ? library.find(name) : nullptr;
    // Copied before the removal, since the entry it comes from may be gone afterwards.
    const std::string path = user ? user->path : std::string();
    std::string error;
    if (!library.remove(name, error))
        throw Failure("unknown_preset", error, "tarvel preset list shows your Presets (factory: false)", kExitInvalid);
    json::Json result = json::Json::object();
    result.set("deleted", path);
    return result;
}

}  // namespace kelvo::cli
