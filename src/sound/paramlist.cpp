// The sound panel's parameter list: rows of a Track and of the buses.
#include "sound/paramlist.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <set>
#include <string_view>

#include "model/names.h"
#include "model/targets.h"
#include "sound/knobs.h"
#include "sound/layers.h"
#include "sound/macros.h"
#include "sound/pins.h"
#include "sound/preset.h"
#include "sound/sendfx.h"

namespace kelvo::paramlist {
namespace {

// Gathers the rows of the sound panel's parameter list, for a Track and for the buses. For a Track
// the knob layers come first and give captions and sections, the registry then adds what the
// layers left out, and the last steps attach Macro names and sort by the section order below. Bus
// rows go through a filter of their own and are not sorted, so the order of the calls is the order
// shown. In both, the set of keys seen so far lets the first row for a parameter win.
constexpr const char* kSectionOrder[] = {
    "MACROS", "ENGINE", "OSC B", "SAMPLE", "DRAWBARS", "PAD",        "PAD TONE",   "PAD SWEEP", "PAD MIX",  "PAD GATE",
    "SOURCE", "PITCH",  "VOICE", "UNISON", "AMP ENV",  "FILTER",     "FILTER ENV", "TIMBRE",    "VELOCITY", "LFO 1",
    "LFO 2",  "DRIVE",  "EQ",    "MOD FX", "ROOM",     "STEREO/OUT", "MIX",        "DUCK",
};
static_assert(std::size(kSectionOrder) == 28);

// A section missing from the list gets position 28, so its rows come last.
int sectionPosition(const std::string& section) {
    for (int i = 0; i < static_cast<int>(std::size(kSectionOrder)); ++i)
        if (section == kSectionOrder[i]) return i;
    return static_cast<int>(std::size(kSectionOrder));
}

// The section a parameter takes from the registry.
std::string registrySection(const param::Info& info) {
    const std::string_view key = info.key;
    const std::string_view group = info.group;
    // The key tests come before the group tests, so these parameters leave their registry group
    // whatever it is.
    if (key.starts_with("pad_drop")) return "PAD SWEEP";
    if (key == "highpass" || key == "lowpass") return "FILTER";
    if (group == "INSERT") return "DRIVE";
    if (group == "MIX") return "STEREO/OUT";
    return std::string(group);
}

// The section of a Track layer's knobs; empty for "each knob's own registry section".
std::string layerSection(Page page, bool drums, std::string_view name) {
    switch (page) {
        case Page::SOUND:
            if (drums) {
                if (name == "PAD") return "PAD";
                if (name == "TONE") return "PAD TONE";
                if (name == "SWEEP") return "PAD SWEEP";
                if (name == "MIX") return "PAD MIX";
                return "PAD GATE";
            }
            if (name == "SPEED") return "SAMPLE";
            if (name == "BARS 1" || name == "BARS 2") return "DRAWBARS";
            return std::string(name);
        case Page::ENV:
            if (name == "AMP") return "AMP ENV";
            if (name == "FILTER") return "FILTER ENV";
            if (name == "TIMBRE") return "TIMBRE";
            return "VELOCITY";
        case Page::FILTER: return "FILTER";
        // The empty string makes Builder::add ask the registry for the section of each knob in the
        // TIME layer.
        case Page::LFO: return name == "TIME" ? "" : std::string(name);
        case Page::MIX: return name == "STEREO" ? "STEREO/OUT" : std::string(name);
        case Page::FX: break;
    }
    return std::string(name);
}

// Collects the rows of one Track. It holds references to the Project and the Track, so it must not
// outlive them.
struct Builder {
    const Project& project;
    const Track& track;
    bool drums = false;
    std::vector<Row> out;
    std::set<std::string> keys;

    // Adds one parameter row; refused codes, unknown or repeated keys and unlisted rows add nothing.
    void add(int code, const char* caption, const std::string& section) {
        const param::Info* info = knobs::infoOf(code);
        if (info == nullptr || info->key == nullptr || *info->key == '\0' || keys.contains(info->key)) return;
        if (param::find(info->key) == nullptr) return;
        const auto kind = static_cast<TrackKind>(track.kind);
        const auto engine = static_cast<SynthKind>(track.engine);
        if (!listed(*info, kind, engine)) return;
        const std::string_view key = info->key;
        Row row;
        row.code = code;
        row.key = info->key;
        row.section = section.empty() ? registrySection(*info) : section;
        // On a track that is not DRUMS, codes 60..63 are named by the engine: code 62 shows the
        // name of its parameter 2. The two sends take their label from sendName, ahead of any
        // layer caption.
        if (!drums && code >= 60 && code <= 63) row.label = engineParamName(engine, code - 60);
        else if (key == "send_1") row.label = sendName(project, 0);
        else if (key == "send_2") row.label = sendName(project, 1);
        else if (caption != nullptr) row.label = caption;
        else row.label = info->label;
        keys.insert(row.key);
        out.push_back(std::move(row));
    }
};

}  // namespace

std::string keyOf(int code) {
    const param::Info* info = knobs::infoOf(code);
    return info != nullptr && info->key != nullptr ? info->key : "";
}

std::vector<Row> rows(const Project& project, int track) {
    track = std::clamp(track, 0, kMaxTracks - 1);
    const Track& t = project.tracks[track];
    Builder b{.project = project,
              .track = t,
              .drums = t.kind == static_cast<std::uint8_t>(TrackKind::DRUMS),
              .out = {},
              .keys = {}};

    // The FX page is not walked here; busRows reads it for the send buses.
    for (Page page : {Page::SOUND, Page::ENV, Page::FILTER, Page::LFO, Page::MIX}) {
        const int n = layers::count(project, page, track);
        for (int i = 0; i < n; ++i) {
            const layers::Layer l = layers::layer(project, page, track, 0, i);
            const std::string section = layerSection(page, b.drums, l.name);
            for (int k = 0; k < 4; ++k)
                if (l.codes[k] != -1) b.add(l.codes[k], l.labels[k], section);
        }
    }
    // This pass must follow the layers: a parameter added here first would lose its knob caption
    // and layer section.
    for (int i = 0; i < param::count(); ++i) {
        const param::Info& info = param::info(i);
        b.add(knobs::codeOf(info), nullptr, "");
    }

    const int macroCount = std::min<int>(t.macroCount, kMaxMacros);
    for (Row& row : b.out) {
        const param::Info* info = knobs::infoOf(row.code);
        if (info == nullptr) continue;
        for (int m = 0; m < macroCount; ++m) {
            const Macro& macro = t.macros[m];
            const int targets = std::min<int>(macro.targetCount, kMaxMacroTargets);
            // Targets are matched by parameter alone, so a Macro that moves a Pad parameter on any
            // Pad is named, and named once even when it moves several Pads.
            const bool moves = std::any_of(macro.targets.begin(), macro.targets.begin() + targets,
                                           [&](const MacroTarget& target) { return target.param == info->id; });
            if (!moves) continue;
            if (!row.macros.empty()) row.macros += ' ';
            row.macros += macros::name(t, m);
        }
    }
    // The Macros' own rows are added after the naming loop and keep an empty macros text. MACROS
    // is first in the section order, which puts them on top.
    for (int m = 0; m < macroCount; ++m) {
        const std::string name = macros::name(t, m);
        b.out.push_back(
            Row{.code = knobs::kFirstMacroCode + m, .label = name, .section = "MACROS", .key = name, .macros = ""});
    }
    // A stable sort keeps the order in which the rows of one section were added.
    std::stable_sort(b.out.begin(), b.out.end(), [](const Row& a, const Row& c) {
        return sectionPosition(a.section) < sectionPosition(c.section);
    });
    // b.out is a member, not a local variable, so without the move it would be copied.
    return std::move(b.out);
}

std::vector<Row> busRows(const Project& project, int bus) {
    std::vector<Row> out;
    // 0 and 1 are the sends and 2 is the master; other numbers give an empty list.
    if (bus < 0 || bus > 2) return out;
    std::set<std::string> keys;
    auto add = [&](const std::string& key, const std::string& section, const char* caption) {
        const param::Info* info = param::find(key.c_str());
        // The loops below may offer keys that do not belong to this bus; validBus turns those
        // away.
        if (info == nullptr || keys.contains(key) || !pins::validBus(project, bus, key)) return;
        out.push_back(Row{.code = knobs::codeOf(*info),
                          .label = caption != nullptr ? std::string(caption) : automation::busLabel(*info),
                          .section = section,
                          .key = key,
                          .macros = ""});
        keys.insert(key);
    };
    if (bus == 2) {
        for (const char* key : {"master", "comp_amount", "comp_release", "saturation", "limiter_ceiling"})
            add(key, "MASTER", nullptr);
        for (int band = 0; band < 10; ++band) add(param::masterEq(band).key, "EQ", nullptr);
        return out;
    }
    const std::string section = sendfx::typeName(sendfx::typeOf(project, bus));
    // The return is kept out of the passes below and added near the end, under OUTPUT.
    const std::string returnKey = sendfx::key(bus, "return");
    const int n = layers::count(project, Page::FX, 0);
    for (int i = 0; i < n; ++i) {
        const layers::Layer l = layers::layer(project, Page::FX, 0, bus, i);
        if (std::strcmp(l.name, "SEND") != 0 && std::strcmp(l.name, "TONE") != 0) continue;
        for (int k = 0; k < 4; ++k) {
            const param::Info* info = knobs::infoOf(l.codes[k]);
            if (info == nullptr || info->key == nullptr || *info->key == '\0' || returnKey == info->key) continue;
            add(info->key, section, l.labels[k]);
        }
    }
    // Offers the rest of the registry and relies on the checks in add to keep what fits this bus;
    // parameters already listed from the layers are refused as repeats.
    for (int i = 0; i < param::count(); ++i) {
        const std::string_view key = param::info(i).key;
        if (key == "fx_chain" || key == "fx1_return" || key == "fx2_return") continue;
        add(std::string(key), section, nullptr);
    }
    add(returnKey, "OUTPUT", nullptr);
    // fx_chain is skipped in the sweep above and listed under bus 0 alone.
    if (bus == 0) add("fx_chain", "OUTPUT", nullptr);
    return out;
}

}  // namespace kelvo::paramlist
