// The parameter list agents read before writing specs, Locks and Lanes.
#include "cli/reference/param_reference.h"

#include <memory>
#include <string>
#include <vector>

#include "cli/core/arg_parser.h"
#include "cli/core/failure.h"
#include "files/spec_error.h"
#include "model/defaults.h"
#include "model/shown_input.h"
#include "model/targets.h"
#include "sound/new_song.h"

namespace kelvo::cli {

namespace {

// Turns registry rows into JSON and filters them for the params command. runParams checks its
// options, walks the registry and hands the rows that pass to paramJson, which translates the
// enums to words and asks defaultValue for the default. Defaults are read through the row's own
// getter from two songs built once, so they follow what a new project really holds.
const char* scopeName(param::Scope scope) {
    switch (scope) {
        case param::Scope::PROJECT: return "project";
        case param::Scope::TRACK: return "track";
        case param::Scope::PAD: return "pad";
    }
    return "project";
}

// The words returned here are also what --applies is compared with, so changing one changes the
// filter. ANY takes the default branch.
const char* appliesName(param::Applies applies) {
    switch (applies) {
        case param::Applies::PADS: return "drums";
        case param::Applies::MELODIC: return "melodic";
        default: return "any";
    }
}

// OPTIONS is shown as "enum"; a curve without a case of its own reads as "linear".
const char* curveName(param::Curve curve) {
    switch (curve) {
        case param::Curve::LOG: return "log";
        case param::Curve::INTEGER: return "integer";
        case param::Curve::OPTIONS: return "enum";
        default: return "linear";
    }
}

// A new song whose first track is of the kind; built once, since a song is a megabyte and every row asks.
const Project& newSongWithFirstTrack(TrackKind kind) {
    // Slot 0 holds the song with a melodic first track, slot 1 the one with drums. The first call
    // builds both, whichever kind it asks for.
    static const std::unique_ptr<Project> songs[2] = {[] {
                                                          std::unique_ptr<Project> song = makeProject();
                                                          song->tracks[0] = defaultTrack(TrackKind::MELODIC);
                                                          return song;
                                                      }(),
                                                      [] {
                                                          std::unique_ptr<Project> song = makeProject();
                                                          song->tracks[0] = defaultTrack(TrackKind::DRUMS);
                                                          return song;
                                                      }()};
    return *songs[kind == TrackKind::DRUMS ? 1 : 0];
}

// The getter is called for track 0 and pad 0, which is why the song must have the right kind of
// track in first place. Project rows that are not for pads read the melodic song.
json::Json defaultValue(const param::Info& row) {
    const bool drums = row.applies == param::Applies::PADS || row.scope == param::Scope::PAD;
    const float v = row.get(newSongWithFirstTrack(drums ? TrackKind::DRUMS : TrackKind::MELODIC), 0, 0);
    const bool options = row.curve == param::Curve::OPTIONS;
    if (options && row.options) {
        // Shows an option by name only when the stored float is exactly a valid index: 2.0 gives
        // options[2], while 2.5 truncates to 2, differs from it and falls through to a number.
        const auto n = json::truncatedNumber(v, 0, static_cast<std::int64_t>(row.optionCount) - 1);
        if (n && static_cast<float>(*n) == v) return json::Json(row.options[*n]);
    }
    // Writes whole values as JSON integers, so an integer parameter does not appear as a float.
    if ((options || row.curve == param::Curve::INTEGER) && json::wholeNumber(v))
        return json::Json(*json::wholeNumber(v));
    return json::Json(v);
}

}  // namespace

json::Json paramJson(const param::Info& row) {
    json::Json out = json::Json::object();
    out.set("key", row.key);
    out.set("label", row.label);
    out.set("group", row.group);
    out.set("scope", scopeName(row.scope));
    out.set("applies", appliesName(row.applies));
    out.set("unit", row.unit);
    out.set("curve", curveName(row.curve));
    out.set("min", row.min);
    out.set("max", row.max);
    // True for track and pad values outside the mix, the ones a Preset carries.
    out.set("preset", row.scope != param::Scope::PROJECT && !row.mix);
    if (row.optionCount > 0 && row.options) {
        json::Json names = json::Json::array();
        for (int i = 0; i < row.optionCount; ++i) names.append(row.options[i]);
        out.set("options", std::move(names));
    }
    out.set("default", defaultValue(row));
    // A negative result means the row is no automation target; the key is then left out.
    const int target = automation::targetOf(&row);
    if (target >= 0) out.set("target", automation::targetName(target));
    return out;
}

json::Json runParams(const Args& args) {
    const std::string scope = optionValue(args, "scope", "");
    std::string group = optionValue(args, "group", "");
    const std::string key = optionValue(args, "key", "");
    const std::string applies = optionValue(args, "applies", "");
    // Upper-cases ASCII letters so that "filter" matches a group spelled "FILTER". The other
    // filters compare exactly as typed.
    for (char& c : group)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');

    if (!scope.empty() && scope != "project" && scope != "track" && scope != "pad")
        throw usageError("--scope is project, track or pad", "");
    if (!applies.empty() && applies != "drums" && applies != "melodic")
        throw usageError("--applies is drums or melodic", "");

    json::Json list = json::Json::array();
    int kept = 0;
    for (int i = 0; i < param::count(); ++i) {
        const param::Info& row = param::info(i);
        if (!scope.empty() && scope != scopeName(row.scope)) continue;
        if (!group.empty() && group != row.group) continue;
        if (!key.empty() && key != row.key) continue;
        // Rows that apply to any track pass both filters: "drums" keeps the drums and any rows and
        // drops the melodic ones.
        if (!applies.empty() && row.applies != param::Applies::ANY && applies != appliesName(row.applies)) continue;
        list.append(paramJson(row));
        ++kept;
    }
    // Only a --key search fails on an empty result; other filters that match nothing return count
    // 0 and an empty list.
    if (!key.empty() && kept == 0) {
        std::vector<std::string> keys;
        for (int i = 0; i < param::count(); ++i) keys.emplace_back(param::info(i).key);
        throw Failure("unknown_parameter", "Unknown parameter " + shownInput(key), didYouMean(key, keys), kExitInvalid);
    }
    json::Json out = json::Json::object();
    out.set("count", kept);
    out.set("params", std::move(list));
    return out;
}

}  // namespace kelvo::cli
