/*
 * Builds the sound's parameter list as a flat vector of rows and drives its cursor, scrolling,
 * search, pinning and drag order. refreshList compares listKey with the key of the last build: a
 * difference rebuilds the rows and scrolls to the top, while equality just updates the marks on
 * the existing rows. knobRows maps knob slots to row indices and tops holds the row edges, and
 * both are valid for the current rows alone. showRows then keeps a pool of host widgets in step
 * with the slots near the viewport. Any step that may rebuild invalidates row indices, so callers
 * copy what they need first and search for the row again afterwards.
 */
#include "app/parameter_list_model.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>

#include "app/macro_values.h"
#include "app/perf_probe.h"
#include "app/row_marks.h"
#include "model/names.h"
#include "model/registry.h"
#include "model/sound_rules.h"
#include "sound/factory_presets.h"
#include "sound/knob_locks.h"
#include "sound/knobs.h"
#include "sound/new_song.h"
#include "sound/preset_vocab.h"
#include "sound/row_match.h"
#include "sound/search.h"

namespace kelvo::app {

namespace {

// Mixes in one byte at a time, so order matters. Passing the previous result as `hash` chains
// several fields into one value.
std::uint64_t fnv(const void* data, std::size_t size, std::uint64_t hash = 1469598103934665603ull) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

// The terminating zero is hashed as well, which keeps neighbouring strings apart: "ab" then "c"
// differs from "a" then "bc".
std::uint64_t fnv(const std::string& text, std::uint64_t hash) { return fnv(text.data(), text.size() + 1, hash); }

// Hashes field by field, because the raw bytes of a Preset would include string pointers and
// padding. The name is left out, so changedKeys has to account for it separately.
std::uint64_t presetHash(const preset::Preset& p) {
    std::uint64_t h = fnv(&p.kind, 1);
    h = fnv(&p.engine, 1, h);
    for (const preset::Value& v : p.values) {
        h = fnv(v.key, h);
        h = fnv(&v.pad, sizeof v.pad, h);
        h = fnv(&v.value, sizeof v.value, h);
    }
    return h;
}

// The tolerance is 1e-5 of the reference but at least 1e-5: a reference of 20000 allows 0.2, one
// of 0.5 allows 0.00001. NaN is near nothing.
bool near(float a, float b, float reference) {
    return std::fabs(a - b) <= 1e-5f * std::max(1.0f, std::fabs(reference));
}
bool near(float a, float reference) { return near(a, reference, reference); }

// A name that fills the whole array has no terminator, so the length is bounded by the array's
// size.
std::string nameOf(const Name16& name) { return std::string(name.data(), strnlen(name.data(), name.size())); }

// The caller has already matched the names. Targets are compared position by position, so the same
// targets in another order count as a difference.
bool sameMacro(const Macro& mine, const Macro& theirs) {
    if (mine.bipolar != theirs.bipolar || !near(mine.value, theirs.value, mine.value) ||
        mine.targetCount != theirs.targetCount)
        return false;
    for (int k = 0; k < std::min<int>(mine.targetCount, kMaxMacroTargets); ++k) {
        const MacroTarget& a = mine.targets[std::size_t(k)];
        const MacroTarget& b = theirs.targets[std::size_t(k)];
        if (a.param != b.param || a.pad != b.pad || !near(a.amount, b.amount) || !near(a.amountDown, b.amountDown) ||
            !near(a.from, b.from) || !near(a.to, b.to))
            return false;
    }
    return true;
}

// The values of `a` missing from `b` or set apart from it, as keys ("key" or "key[pad]").
void differing(const preset::Preset& a, const preset::Preset& b, bool aIsReference, std::set<std::string>& out) {
    // One pass finds what `a` has and `b` lacks, so the caller runs it both ways. aIsReference
    // tells which side is the Preset, so that both passes take their tolerance from the Preset's
    // value.
    for (const preset::Value& v : a.values) {
        const auto other = std::find_if(b.values.begin(), b.values.end(),
                                        [&](const preset::Value& w) { return w.key == v.key && w.pad == v.pad; });
        if (other != b.values.end() && near(v.value, other->value, aIsReference ? v.value : other->value)) continue;
        // A negative pad means the value belongs to the whole sound. listChanged builds the same
        // "key[3]" form for its lookup, so the two must stay alike.
        out.insert(v.pad < 0 ? v.key : v.key + "[" + std::to_string(v.pad) + "]");
    }
}

// Text of nothing but blanks gives an empty string.
std::string trimmed(const std::string& text) {
    std::size_t a = 0, b = text.size();
    while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
    return text.substr(a, b - a);
}

std::string lower(std::string text) {
    // The cast matters: tolower on a negative char is undefined, and bytes of multi-byte
    // characters can be negative.
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A kit ignores the engine argument and is given ANALOG.
preset::Preset initSound(bool kit, SynthKind engine) {
    preset::Preset p;
    p.kind = kit ? TrackKind::DRUMS : TrackKind::MELODIC;
    p.engine = kit ? SynthKind::ANALOG : engine;
    p.name = kit ? "INIT KIT" : std::string("INIT ") + synthKindName(engine);
    return p;
}

}  // namespace

// A Track without a Preset name is measured against the blank sound of its kind and engine. That
// sound lives in one buffer per thread, so the returned pointer is good until the next such call
// on the same thread. A null result is possible for the caller, and changedKeys handles it.
const preset::Preset* ListOuter::trackPreset(const Track& track) {
    static thread_local preset::Preset init;
    const std::string name = utf8OrQuestion(track.presetName.data(), track.presetName.size());
    if (!name.empty()) return preset::findFactory(name);
    init = initSound(track.kind == std::uint8_t(TrackKind::DRUMS), synthKindOf(track));
    return &init;
}

// Describes the shape of the Macro rows: names, open tables, polarity and targets. An open,
// unipolar "Bass" with one target, parameter 12 on pad -1, gives "MBass+012.-1,;". Values and
// amounts stay out, so turning a Macro does not rebuild the list.
std::string macroTableKey(const ControllerState& state, const MacroOpen& open) {
    if (state.bus >= 0) return "";
    const Track& t = state.project.tracks[std::size_t(std::clamp(state.track, 0, kMaxTracks - 1))];
    std::string key = "M";
    for (int i = 0; i < std::min<int>(t.macroCount, kMaxMacros); ++i) {
        const Macro& m = t.macros[std::size_t(i)];
        const std::string name = nameOf(m.name);
        key += name;
        key += open.count({state.track, name}) ? "+" : "-";
        key += m.bipolar ? "1" : "0";
        for (int k = 0; k < std::min<int>(m.targetCount, kMaxMacroTargets); ++k)
            key += std::to_string(m.targets[std::size_t(k)].param) + "." +
                   std::to_string(m.targets[std::size_t(k)].pad) + ",";
        key += ";";
    }
    return key;
}

// Returns the smallest scroll that shows the row with up to 24 of space around it; a row taller
// than the view gets no margin. With a view of 240 at 0 and a row at 300..324, the bottom rule
// gives 324 + 24 - 240 = 108.
double glideTarget(double current, double height, double top, double bottom, double lo, double hi) {
    const double margin = std::clamp((height - (bottom - top)) / 2, 0.0, 24.0);
    double target = current;
    if (top - margin < current) target = top - margin;
    else if (bottom + margin > current + height) target = bottom + margin - height;
    // Once the view has to move, a target less than 24 from either end goes all the way there. A
    // view that need not move is left where it is.
    if (target != current) {
        if (target - lo < 24) target = lo;
        else if (hi - target < 24) target = hi;
    }
    // The upper bound is raised to lo when hi is smaller, since clamp requires ordered bounds.
    return std::clamp(target, lo, std::max(lo, hi));
}

// `macros` may be null; addChain then names the targets by their registry labels.
ParameterList::ParameterList(ControllerState& state, ListHost& host, PinsHost& pins, const MacroValues* macros)
    : state_(state), host_(host), pins_(pins), macros_(macros) {}

const Track& ParameterList::track() const {
    return state_.project.tracks[std::size_t(std::clamp(state_.track, 0, kMaxTracks - 1))];
}

void ParameterList::openList() {
    if (!open) {
        open = true;
        cursor = -1;
        // A built key contains separators and so is not empty, which makes clearing builtFor force
        // a rebuild on the next refreshList.
        builtFor.clear();
    }
    host_.refresh();
}

// The list is already closed and its search cleared when the host hears of it, so a host that
// calls back in finds the final state, and a nested close returns at once.
void ParameterList::closeList(bool rollTakesKeys) {
    if (!open) return;
    open = false;
    cursor = -1;
    builtFor.clear();
    search_.clear();
    host_.listClosed(rollTakesKeys);
    host_.refresh();
}

std::string ParameterList::query() const { return trimmed(search_); }

// Covers the Pins, pad, bus, Macro shapes and query. The changed set is deliberately absent from
// the text: a turned knob gets its mark updated in place and its row does not jump to another
// group under the pointer.
std::string ParameterList::listKey() const {
    std::string key;
    for (const std::string& pin : pinKeys(state_)) key += pin + ",";
    key += "|" + std::to_string(state_.pad) + "/" + std::to_string(state_.bus) + "/";
    key += macroTableKey(state_, macroOpen);
    // Typing that alters just letter case or outer blanks gives the same key and keeps the rows,
    // cursor and scroll position.
    key += "|" + lower(query());
    return key;
}

// Returns the keys whose values differ from the reference: a fresh project for a bus, the Track's
// Preset for a Track. The Track's result is cached, because this runs on every refresh of an open
// list.
std::set<std::string> ParameterList::changedKeys() {
    std::set<std::string> set;
    if (state_.bus >= 0) {
        // Built on the first bus shown and kept for the life of the program, so later comparisons
        // cost no new project.
        static const std::unique_ptr<Project> fresh = [] {
            auto p = std::make_unique<Project>();
            makeProject(*p);
            return p;
        }();
        for (const paramlist::Row& row : paramlist::busRows(state_.project, state_.bus)) {
            const param::Info* info = param::find(row.key.c_str());
            if (info && info->get && info->get(state_.project, 0, 0) != info->get(*fresh, 0, 0)) set.insert(row.key);
        }
        return set;
    }
    const Track& t = track();
    const preset::Preset* reference = host_.trackPreset(t);
    // Without a reference nothing can be called changed, so the set stays empty.
    if (!reference) return set;
    // Takes the raw bytes of the whole Track plus the Preset's content and name, so a change to
    // any of them recomputes the set. This depends on Track holding its data inline, not behind
    // pointers. A key of 0 is not accepted as a hit.
    const std::uint64_t key = fnv(&t, sizeof t, presetHash(*reference) ^ fnv(reference->name, 7));
    if (key != 0 && key == changedKey_) return changedSet_;
    const std::uint64_t hash = presetHash(*reference);
    // The normalized Preset has a cache of its own, since it does not depend on the Track: turning
    // a knob misses the first cache but still reuses this one.
    if (hash != normalizedHash_ || normalized_.name != reference->name) {
        normalized_ = *reference;
        preset::normalize(normalized_);
        normalizedHash_ = hash;
    }
    const preset::Preset captured = preset::capture(state_.project, state_.track);
    // With a different kind or engine the two value sets are not comparable, so no row is marked
    // instead of nearly every one. This result is not cached.
    if (captured.kind != normalized_.kind ||
        (captured.kind == TrackKind::MELODIC && captured.engine != normalized_.engine))
        return set;
    differing(captured, normalized_, false, set);
    differing(normalized_, captured, true, set);
    // Macros are matched by name, and the name is what goes into the set, as a Macro row uses it
    // for its key. One without a namesake in the Preset counts as changed.
    for (int i = 0; i < std::min<int>(t.macroCount, kMaxMacros); ++i) {
        const Macro& mine = t.macros[std::size_t(i)];
        const Macro* theirs = nullptr;
        for (const Macro& m : normalized_.macros)
            if (m.name == mine.name) theirs = &m;
        if (!theirs || !sameMacro(mine, *theirs)) set.insert(nameOf(mine.name));
    }
    changedKey_ = key;
    changedSet_ = set;
    return set;
}

// A pad-scoped parameter is looked up for the selected pad, so the same row can be changed on one
// pad and not on another.
bool ParameterList::listChanged(const std::string& key, const std::set<std::string>& changed) const {
    if (state_.bus < 0) {
        const param::Info* info = param::find(key.c_str());
        if (info && info->scope == param::Scope::PAD)
            return changed.count(key + "[" + std::to_string(state_.pad) + "]") != 0;
    }
    return changed.count(key) != 0;
}

void ParameterList::marks(ListRow& row) const {
    // Buses follow the 16 Tracks in lane numbering, so bus 1 is lane row 17. Locks are looked up
    // for Tracks alone.
    const int laneRow = state_.bus >= 0 ? 16 + state_.bus : state_.track;
    const int target = knobs::target(state_.project, row.code, laneRow);
    row.automated = target >= 0 && knobs::automationLane(state_.project, laneRow, target) >= 0;
    row.locked = state_.bus < 0 && knobs::patternLocked(state_.project, state_.track, state_.openPattern(), row.code);
}

// groupPin tells whether the header can pin its whole group; groupKeys gives nothing for a header
// without it.
void ParameterList::addHeader(const std::string& title, bool groupPin) {
    ListRow& row = rows.emplace_back();
    row.kind = kHeaderRow;
    row.title = title;
    row.groupPin = groupPin;
}

// Ties a row to a knob slot: slot n has the knob code kListKnobFirst + n, and knobRows[n] holds
// its row index. The index must be stored before the row is appended, while rows.size() is still
// the new row's position.
void ParameterList::addParameter(const paramlist::Row& source, bool pinned, const std::set<std::string>& changed) {
    // Parameters beyond the available slots are left out of the list.
    if (knobRows.size() >= std::size_t(kListSlots)) return;
    ListRow row;
    row.kind = kParameterRow;
    row.code = source.code;
    row.title = source.label;
    row.detail = source.section;
    row.key = source.key;
    row.changed = listChanged(source.key, changed);
    row.pinnedRow = pinned;
    marks(row);
    row.knobCode = kListKnobFirst + int(knobRows.size());
    knobRows.push_back(int(rows.size()));
    rows.push_back(row);
    // The Macro table goes under the normal row alone, so a pinned Macro does not show it twice.
    if (!pinned) addChain(rows.back());
}

// `row` refers into `rows`, and the first push_back below may move that storage. Everything needed
// from it is therefore read before anything is appended.
void ParameterList::addChain(const ListRow& row) {
    if (state_.bus >= 0 || !knobs::isMacroCode(row.code) || !macroOpen.count({state_.track, row.key})) return;
    const int m = row.code - knobs::kFirstMacroCode;
    const Track& t = track();
    if (m >= t.macroCount) return;
    const Macro& macro = t.macros[std::size_t(m)];
    ListRow head;
    head.kind = kMacroHeadRow;
    head.macro = m;
    head.title = nameOf(macro.name);
    rows.push_back(head);
    // Head and target rows get no knob slot, so they do not count towards the slot limit or appear
    // in knobRows.
    for (int k = 0; k < std::min<int>(macro.targetCount, kMaxMacroTargets); ++k) {
        ListRow line;
        line.kind = kMacroTargetRow;
        line.macro = m;
        line.target = k;
        const MacroTarget& target = macro.targets[std::size_t(k)];
        const param::Info* info = param::find(target.param);
        line.title = macros_ ? macros_->macroTargetName(target) : (info ? info->label : "?");
        rows.push_back(line);
    }
}

// Without a query the order is PINNED, CHANGED, then the sections; with one it is ranked search
// results. The cursor and row edges are worked out last, as they depend on the finished rows.
void ParameterList::buildList() {
    const perf::Scope timed(perf::Section::ListBuild);
    ++builds;
    rows.clear();
    knobRows.clear();
    const std::string q = query();
    const bool onBus = state_.bus >= 0;
    const std::vector<paramlist::Row> source =
        onBus ? paramlist::busRows(state_.project, state_.bus) : paramlist::rows(state_.project, state_.track);
    const std::set<std::string> changed = changedKeys();
    auto addMacroRow = [&] {
        ListRow& row = rows.emplace_back();
        row.kind = kAddMacroRow;
        row.title = "+ Macro";
    };
    // A pinned parameter is listed again further down, whereas a changed one appears under CHANGED
    // instead of its section.
    if (q.empty()) {
        bool first = true;
        for (const PinSlot& pin : resolvePins(state_)) {
            const auto row =
                std::find_if(source.begin(), source.end(), [&](const paramlist::Row& r) { return r.key == pin.key; });
            // A Pin without a row in this source is skipped. The header waits for the first Pin
            // that is shown, so an empty group leaves no header behind.
            if (row == source.end()) continue;
            if (first) addHeader("PINNED", false);
            first = false;
            addParameter(*row, true, changed);
        }
        std::string section;
        bool started = false;
        for (const paramlist::Row& row : source) {
            if (!listChanged(row.key, changed)) continue;
            // A new header starts whenever the section name changes, so rows of one section need
            // to be adjacent in the source.
            if (!started || row.section != section) addHeader("CHANGED · " + row.section, true);
            started = true;
            section = row.section;
            addParameter(row, false, changed);
        }
        std::string inForce;
        // Tracks whether "+ Macro" still has to be placed; a bus starts as done because it has no
        // Macros. The row goes at the end of the MACROS section, or under a MACROS header of its
        // own before the first other section. This relies on MACROS preceding the other sections
        // in the source.
        bool macrosDone = onBus;
        for (const paramlist::Row& row : source) {
            if (listChanged(row.key, changed)) continue;
            if (row.section != inForce) {
                if (inForce == "MACROS") {
                    addMacroRow();
                    addHeader(row.section, true);
                    macrosDone = true;
                } else if (macrosDone) {
                    addHeader(row.section, true);
                } else if (row.section == "MACROS") {
                    addHeader("MACROS", true);
                } else {
                    // No unchanged Macro rows came first, so a header is made just for the "+
                    // Macro" row. It cannot pin a group, because there is none beneath it.
                    addHeader("MACROS", false);
                    addMacroRow();
                    addHeader(row.section, true);
                    macrosDone = true;
                }
                inForce = row.section;
            }
            addParameter(row, false, changed);
        }
        // Reached when the source ended inside MACROS or no unchanged row was left to trigger the
        // placement above.
        if (!macrosDone) {
            if (inForce != "MACROS") addHeader("MACROS", false);
            addMacroRow();
        }
    } else {
        // Candidates in order: parameters, Presets, new sounds, Samples.
        struct Candidate {
            int kind;
            std::size_t index;
        };
        // The two vectors run in parallel: search::shown returns indices that are used in both, so
        // each candidate must be pushed together with its match.
        std::vector<Candidate> candidates;
        std::vector<search::Match> matches;
        for (std::size_t i = 0; i < source.size(); ++i) {
            candidates.push_back({kParameterRow, i});
            matches.push_back(paramlist::match(source[i], q));
        }
        std::vector<preset::Entry> presets;
        std::vector<preset::Preset> inits;
        std::vector<ListSample> samples;
        if (!onBus) {
            presets = host_.presets();
            for (std::size_t i = 0; i < presets.size(); ++i) {
                candidates.push_back({kPresetRow, i});
                // The added word makes "preset" itself searchable, as " engine " and " sample" do
                // for the other kinds.
                matches.push_back(search::match(q, preset::searchText(presets[i].preset) + " preset"));
            }
            // The kit goes first, which is why index 0 gets the word "drums" below.
            inits.push_back(initSound(true, SynthKind::ANALOG));
            for (int k = 0; k < kSynthKindCount; ++k) inits.push_back(initSound(false, SynthKind(k)));
            for (std::size_t i = 0; i < inits.size(); ++i) {
                candidates.push_back({kNewSoundRow, i});
                matches.push_back(search::match(q, inits[i].name + " engine " + (i == 0 ? "drums" : "")));
            }
            const Track& t = track();
            if (t.kind == std::uint8_t(TrackKind::MELODIC) && synthKindOf(t) == SynthKind::SAMPLER) {
                samples = host_.samples();
                // Counts down so that samples later in the library come first among the
                // candidates; the test before the decrement also handles an empty library.
                for (std::size_t i = samples.size(); i-- > 0;) {
                    candidates.push_back({kSampleRow, i});
                    matches.push_back(search::match(q, samples[i].name + " sample"));
                }
            }
        }
        bool closest = false;
        const std::vector<std::size_t> shown = search::shown(matches, closest, std::size_t(kListResults));
        auto addPreset = [&](const preset::Preset& p, std::uint8_t kind) {
            ListRow& row = rows.emplace_back();
            row.kind = kind;
            row.preset = p;
            row.title = p.name;
            if (kind == kNewSoundRow) {
                row.detail = p.kind == TrackKind::DRUMS ? "DRUMS" : "ENGINE";
            } else {
                row.detail = preset::roleName(p.role);
                if (!p.family.empty()) row.detail += " " + p.family;
                row.detail += std::string(" · ") + preset::engineName(p);
            }
        };
        auto addSample = [&](const ListSample& s) {
            ListRow& row = rows.emplace_back();
            row.kind = kSampleRow;
            // The hash is kept instead of an index, so that choose can find the sample in a
            // library that has changed since.
            row.sample = s.hash;
            row.title = s.name;
            row.detail = s.pitchText;
        };
        auto add = [&](std::size_t c) {
            const Candidate& candidate = candidates[c];
            if (candidate.kind == kParameterRow) addParameter(source[candidate.index], false, changed);
            else if (candidate.kind == kPresetRow) addPreset(presets[candidate.index].preset, kPresetRow);
            else if (candidate.kind == kNewSoundRow) addPreset(inits[candidate.index], kNewSoundRow);
            else addSample(samples[candidate.index]);
        };
        // Approximate results stay in the order the search returned, under one header and without
        // grouping.
        if (closest) {
            addHeader("NOTHING EXACT · CLOSEST", false);
            for (std::size_t c : shown) add(c);
        } else {
            std::vector<std::pair<std::string, std::int32_t>> sections;  // first-met order, best score
            for (std::size_t c : shown) {
                if (candidates[c].kind != kParameterRow) continue;
                const std::string& name = source[candidates[c].index].section;
                auto it =
                    std::find_if(sections.begin(), sections.end(), [&](const auto& s) { return s.first == name; });
                if (it == sections.end()) sections.push_back({name, matches[c].score});
                else it->second = std::max(it->second, matches[c].score);
            }
            // Sections are ranked by their best row: with scores 5 and 9 in one and 7 in another,
            // the first leads. The stable sort leaves ties in the order they were met.
            std::stable_sort(sections.begin(), sections.end(),
                             [](const auto& a, const auto& b) { return a.second > b.second; });
            for (const auto& section : sections) {
                addHeader(section.first, true);
                std::vector<std::size_t> inSection;
                for (std::size_t c : shown)
                    if (candidates[c].kind == kParameterRow && source[candidates[c].index].section == section.first)
                        inSection.push_back(c);
                std::stable_sort(inSection.begin(), inSection.end(),
                                 [&](std::size_t a, std::size_t b) { return matches[a].score > matches[b].score; });
                for (std::size_t c : inSection) add(c);
            }
            const std::pair<int, const char*> groups[] = {
                {kPresetRow, "PRESETS"}, {kNewSoundRow, "NEW SOUND"}, {kSampleRow, "SAMPLES"}};
            for (const auto& [kind, title] : groups) {
                int count = 0;
                for (std::size_t c : shown) {
                    // Presets and samples are limited to kListResults rows each, while new sounds
                    // are not. The header is added with the first row, so an empty group shows
                    // nothing.
                    if (candidates[c].kind != kind || (kind != kNewSoundRow && count >= kListResults)) continue;
                    if (count++ == 0) addHeader(title, false);
                    add(c);
                }
            }
        }
    }
    // The cursor starts on the first row that can take it and stays -1 if there is none.
    cursor = -1;
    for (int r = 0; r < int(rows.size()); ++r)
        if (selectable(r)) {
            cursor = r;
            break;
        }
    // One entry more than there are rows: tops[r] is the top of row r, tops[r + 1] its bottom, and
    // the last entry the total height. A header followed by two parameters gives 0, 26, 50, 74.
    tops.assign(1, 0.0);
    for (int r = 0; r < int(rows.size()); ++r) tops.push_back(tops.back() + rowHeight(r));
}

void ParameterList::refreshList() {
    if (!open) {
        // With the list closed no slot qualifies, so this hides whatever was still shown.
        showRows(false);
        return;
    }
    const std::string key = listKey();
    if (key != builtFor) {
        builtFor = key;
        buildList();
        // Slots now stand for different rows, so widgets that are already visible have to be
        // placed again as well.
        placeAll = true;
        scrollTop = 0;
        glideTo = -1;
        host_.scrolledTo(0, false);
        // Comes after the scroll reset, because highlight works out its scrolling from the current
        // position.
        if (cursor >= 0) highlight(cursor);
    } else {
        // The rows stay where they are: a parameter that has just changed gets its mark here and
        // moves to CHANGED at the next rebuild.
        const std::set<std::string> changed = changedKeys();
        for (ListRow& row : rows)
            if (row.kind == kParameterRow) {
                row.changed = listChanged(row.key, changed);
                marks(row);
            }
    }
    showRows(true);
    host_.redraw();
}

// Depends on the numbering of the row kinds: whatever lies from kParameterRow to kNewSoundRow can
// take the cursor, so the number given to a new kind decides this.
bool ParameterList::selectable(int row) const {
    if (row < 0 || row >= int(rows.size())) return false;
    const std::uint8_t kind = rows[std::size_t(row)].kind;
    return kind >= kParameterRow && kind <= kNewSoundRow;
}

// A header is taller below the first row to set its group apart. An index outside the list counts
// as a normal 24.
double ParameterList::rowHeight(int row) const {
    if (row < 0 || row >= int(rows.size()) || rows[std::size_t(row)].kind != kHeaderRow) return 24;
    return row == 0 ? 26 : 36;
}

// Passing rows.size() gives the bottom of the list. If tops does not match the rows, each row is
// taken as 24 high.
double ParameterList::top(int row) const {
    if (tops.size() != rows.size() + 1) return std::max(row, 0) * 24.0;
    return tops[std::size_t(std::clamp(row, 0, int(rows.size())))];
}

// With edges 0, 26, 50 a y of 26 belongs to row 1, since an edge counts for the row below it.
// Above the list the result is -1 and below it rows.size() or more, so callers must check the
// range.
int ParameterList::rowAt(double y) const {
    if (y < 0) return -1;
    if (tops.size() != rows.size() + 1) return int(std::floor(y / 24));
    return int(std::upper_bound(tops.begin(), tops.end(), y) - tops.begin()) - 1;
}

// Returns knob slots, not rows, as a half-open range widened by kListAround rows on either side.
// The binary search works because knobRows is filled in ascending order.
std::pair<int, int> ParameterList::rowsInView() const {
    if (!open || knobRows.empty()) return {0, 0};
    const int a = rowAt(scrollTop), b = rowAt(scrollTop + viewHeight);
    const int first = int(std::lower_bound(knobRows.begin(), knobRows.end(), a - kListAround) - knobRows.begin());
    const int end = int(std::lower_bound(knobRows.begin(), knobRows.end(), b + kListAround + 1) - knobRows.begin());
    return {first, end};
}

void ParameterList::listScrolled(double visibleTop, double visibleHeight) {
    scrollTop = visibleTop;
    viewHeight = visibleHeight;
    // A glide counts as finished once the view is within half a unit of its target.
    if (glideTo >= 0 && std::fabs(glideTo - visibleTop) < 0.5) glideTo = -1;
    // Widgets are touched just when the range of slots changes, which keeps small scroll steps
    // cheap.
    if (open && rowsInView() != std::make_pair(shownFirst, shownLast)) showRows(false);
}

// Creates widgets ahead of need, so that opening or scrolling later does not have to. The pool
// grows and does not shrink here.
void ParameterList::prewarm(int count) {
    if (count <= poolSize) return;
    host_.ensurePool(count);
    poolSize = count;
    poolShown.resize(std::size_t(count), false);
}

// Brings the pool in line with the slots that should be visible. `force` also reloads widgets that
// were already shown, which is how changed values reach them.
void ParameterList::showRows(bool force) {
    const auto [first, end] = rowsInView();
    // The keyboard's slot stays shown even when scrolled out of view, so the pool must be large
    // enough to include it.
    const int k = keyboardSlot;
    shownFirst = first;
    shownLast = end;
    const bool place = placeAll;
    // The request is used up by one pass, before any host call is made.
    placeAll = false;
    const int need = std::max(end, k + 1);
    if (open && need > poolSize) {
        host_.ensurePool(need);
        poolSize = need;
        poolShown.resize(std::size_t(need), false);
    }
    for (int s = 0; s < poolSize; ++s) {
        const bool should = open && s < int(knobRows.size()) && ((s >= first && s < end) || s == k);
        const bool was = poolShown[std::size_t(s)];
        if (!was && !should) continue;
        // Placed before it is shown, so that a reused widget does not appear at its former
        // position.
        if (should && (!was || place)) host_.placeRow(s);
        if (should != was) {
            host_.showRow(s, should);
            poolShown[std::size_t(s)] = should;
        }
        if (should && (!was || place || force)) host_.refreshRow(s);
    }
}

// A row that cannot take the cursor is ignored and the cursor stays where it was.
void ParameterList::highlight(int row, bool glide) {
    if (!selectable(row)) return;
    cursor = row;
    if (rows[std::size_t(row)].kind == kParameterRow) host_.highlighted(rows[std::size_t(row)].code);
    scrollTo(row, glide);
    host_.redraw();
}

void ParameterList::scrollTo(int row, bool glide) {
    if (row < 0) return;
    // During a glide the next step is measured from where the glide will end, so quick key presses
    // add up instead of restarting from a position in between.
    const double current = glideTo >= 0 ? glideTo : scrollTop;
    const double hi = std::max(height() - viewHeight, 0.0);
    const double target = glideTarget(current, viewHeight, top(row), top(row + 1), 0, hi);
    // Nothing is sent if the view is already there. If a glide towards the same target is still
    // under way, the call goes through, so that a jump can replace it.
    if (std::fabs(target - current) < 0.5 && !(glideTo >= 0 && std::fabs(scrollTop - target) >= 0.5)) return;
    if (glide) {
        // scrollTop is left alone here; it follows through listScrolled as the view moves.
        glideTo = target;
        host_.scrolledTo(target, true);
        return;
    }
    glideTo = -1;
    scrollTop = target;
    host_.scrolledTo(target, false);
    if (open && rowsInView() != std::make_pair(shownFirst, shownLast)) showRows(false);
}

// The result tells whether the key was used. Arrow up on the first row and arrow down on the last
// do nothing but still count as used.
bool ParameterList::command(ListCommand command) {
    const int count = int(rows.size());
    switch (command) {
        case ListCommand::Up:
        case ListCommand::ShiftUp:
            if (count == 0 || cursor <= 0 || cursor >= count) return true;
            for (int r = cursor - 1; r >= 0; --r)
                if (selectable(r)) {
                    highlight(r, true);
                    host_.refresh();
                    break;
                }
            return true;
        case ListCommand::Down:
        case ListCommand::ShiftDown:
            if (count == 0) return true;
            // Without a cursor the search for the next row starts at the top.
            for (int r = cursor < 0 ? 0 : cursor + 1; r < count; ++r)
                if (selectable(r)) {
                    highlight(r, true);
                    host_.refresh();
                    break;
                }
            return true;
        case ListCommand::Return:
            if (cursor >= 0) choose(cursor);
            return true;
        case ListCommand::Escape:
            // Escape during a drag cancels the drag alone; the list stays open until the next one.
            if (dragFrom >= 0) handleEnd(false);
            else closeList(true);
            return true;
        case ListCommand::Left:
        case ListCommand::Right:
        case ListCommand::ShiftLeft:
        case ListCommand::ShiftRight: {
            // Without a parameter under the cursor there is nothing to adjust, so the key is
            // reported as unused.
            if (cursor < 0 || cursor >= count || rows[std::size_t(cursor)].kind != kParameterRow) return false;
            const bool right = command == ListCommand::Right || command == ListCommand::ShiftRight;
            const bool fine = command == ListCommand::ShiftLeft || command == ListCommand::ShiftRight;
            adjustKnob(rows[std::size_t(cursor)].knobCode, right ? 1 : -1, fine);
            return true;
        }
        case ListCommand::Other: break;
    }
    return false;
}

void ParameterList::choose(int row) {
    if (row < 0 || row >= int(rows.size())) return;
    // A copy, because closing the list and applying a Preset can rebuild `rows` while the chosen
    // one is still needed.
    const ListRow r = rows[std::size_t(row)];
    switch (r.kind) {
        case kParameterRow:
            // The pinned copy of a Macro is highlighted like any other parameter, as its table is
            // shown under the normal row.
            if (knobs::isMacroCode(r.code) && !r.pinnedRow && state_.bus < 0) {
                toggleMacroTable(row);
            } else {
                highlight(row);
                host_.refresh();
            }
            break;
        case kPresetRow:
        case kNewSoundRow:
            closeList(true);
            host_.applyPreset(r.preset);
            break;
        case kSampleRow: {
            const std::vector<ListSample> library = host_.samples();
            const auto found =
                std::find_if(library.begin(), library.end(), [&](const ListSample& s) { return s.hash == r.sample; });
            // If the sample is no longer in the library, nothing happens and the list stays open.
            if (found == library.end()) break;
            const ListSample sample = *found;
            closeList(true);
            host_.putSample(sample);
            break;
        }
        case kAddMacroRow: host_.addMacro(); break;
        default: break;
    }
}

void ParameterList::toggleMacroTable(int row) {
    if (row < 0 || row >= int(rows.size())) return;
    const ListRow& r = rows[std::size_t(row)];
    if (r.kind != kParameterRow || !knobs::isMacroCode(r.code)) return;
    const std::pair<int, std::string> pair{state_.track, r.key};
    // erase returns 0 when the pair was absent, which turns the two calls into a toggle. The open
    // state is part of listKey, so the next refreshList rebuilds with or without the table.
    if (!macroOpen.erase(pair)) macroOpen.insert(pair);
    highlight(row);
    host_.refresh();
}

void ParameterList::adjustKnob(int tag, int direction, bool fine) {
    const int slot = tag - kListKnobFirst;
    if (slot < 0 || slot >= int(knobRows.size())) return;
    const int code = rows[std::size_t(knobRows[std::size_t(slot)])].code;
    if (code == -1 || !host_.parameterEnabled(tag)) return;
    double step = fine ? 0.002 : 0.01;
    // Panel codes stand for registry rows too: an integer knob steps by whole values either way.
    const param::Info* info = knobs::infoOf(code);
    // Whole-valued parameters move by one value: a range of 0..4 steps by 0.25. Treating a smaller
    // span as 1 avoids a division by zero.
    if (info && (info->curve == param::Curve::INTEGER || info->curve == param::Curve::OPTIONS))
        step = 1.0 / std::max(double(info->max - info->min), 1.0);
    // An open gesture is cancelled before beginEdit, so that this key step gets an edit of its
    // own.
    if (state_.gesture) host_.cancelRollGesture();
    state_.beginEdit();
    host_.knobTouched(tag);
    host_.setParameter(tag, std::clamp(host_.parameter(tag) + step * direction, 0.0, 1.0));
    state_.endEdit();
}

// Returns the Macro's normal row, or -1 if the list is closed or no Macro is meant. A search that
// hides the row is cleared and the rebuilt list is searched once more, since the earlier indices
// no longer hold.
int ParameterList::showMacro(std::uint32_t mask, int lit) {
    const int m = chainMacro(mask, lit);
    if (!open || m < 0) return -1;
    auto find = [&] {
        for (int r = 0; r < int(rows.size()); ++r)
            if (rows[std::size_t(r)].kind == kParameterRow && !rows[std::size_t(r)].pinnedRow &&
                rows[std::size_t(r)].code == knobs::kFirstMacroCode + m)
                return r;
        return -1;
    };
    int row = find();
    if (row < 0 && !query().empty()) {
        search_.clear();
        host_.searchCleared();
        refreshList();
        row = find();
    }
    if (row >= 0) highlight(row);
    host_.refresh();
    return row;
}

int ParameterList::showBlocker(const std::string& key) {
    if (!open || key.empty()) return -1;
    auto find = [&] {
        // Takes the first row with the key, which is the pinned copy if there is one, as PINNED
        // comes first.
        for (int r = 0; r < int(rows.size()); ++r)
            if (rows[std::size_t(r)].kind == kParameterRow && rows[std::size_t(r)].key == key) return r;
        return -1;
    };
    int row = find();
    if (row < 0 && !query().empty()) {
        search_.clear();
        host_.searchCleared();
        refreshList();
        row = find();
    }
    if (row >= 0) {
        highlight(row);
    } else {
        const param::Info* info = param::find(key.c_str());
        host_.searchHint(std::string(info ? info->label : key) + " is not in this list", 1);
    }
    host_.refresh();
    return row;
}

// Reads the Pins afresh on each call, so the answer stays right while toggleGroup is changing
// them.
bool ParameterList::isPinned(const std::string& key) const {
    const std::vector<std::string> keys = pinKeys(state_);
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Scrolls so that the row sits `offset` below the top of the view: a row at 300 with an offset of
// 100 gives 200. Near either end the clamp wins and the row shifts.
void ParameterList::keepOffset(int row, double offset) {
    const double hi = std::max(height() - viewHeight, 0.0);
    scrollTop = std::clamp(top(row) - offset, 0.0, hi);
    glideTo = -1;
    host_.scrolledTo(scrollTop, false);
    if (open) showRows(false);
}

// `knob` is a slot, not a knob code. The row and its distance from the view's top are saved first,
// because pinning rebuilds the list and adds or removes rows above.
void ParameterList::togglePin(int knob) {
    if (knob < 0 || knob >= int(knobRows.size())) return;
    const int at = knobRows[std::size_t(knob)];
    const ListRow copy = rows[std::size_t(at)];
    const double offset = top(at) - scrollTop;
    const bool ok = setPinned(state_, pins_, copy.key, !isPinned(copy.key));
    refreshList();
    if (!ok) return;
    for (int r = 0; r < int(rows.size()); ++r) {
        const ListRow& row = rows[std::size_t(r)];
        // Looks for the same copy of the parameter, pinned or normal. After unpinning from the
        // PINNED group that copy is gone, and the list stays at the top where the rebuild put it.
        if (row.kind == kParameterRow && row.key == copy.key && row.pinnedRow == copy.pinnedRow) {
            highlight(r);
            // Must follow highlight, which may scroll the view itself.
            keepOffset(r, offset);
            break;
        }
    }
    host_.refresh();
}

// Collects the parameters down to the next header; Macro tables and the "+ Macro" row in between
// are passed over.
std::vector<std::string> ParameterList::groupKeys(int row) const {
    std::vector<std::string> keys;
    if (row < 0 || row + 1 >= int(rows.size()) || rows[std::size_t(row)].kind != kHeaderRow ||
        !rows[std::size_t(row)].groupPin)
        return keys;
    for (int r = row + 1; r < int(rows.size()) && rows[std::size_t(r)].kind != kHeaderRow; ++r)
        if (rows[std::size_t(r)].kind == kParameterRow) keys.push_back(rows[std::size_t(r)].key);
    return keys;
}

// -1 for no group, 0 for no row pinned, 1 for some, 2 for the whole group.
int ParameterList::groupState(int row) const {
    const std::vector<std::string> keys = groupKeys(row);
    if (keys.empty()) return -1;
    const std::size_t pinned =
        std::size_t(std::count_if(keys.begin(), keys.end(), [&](const std::string& k) { return isPinned(k); }));
    return pinned == 0 ? 0 : pinned == keys.size() ? 2 : 1;
}

void ParameterList::toggleGroup(int row) {
    const std::vector<std::string> keys = groupKeys(row);
    if (keys.empty()) return;
    const int before = groupState(row);
    const std::string title = rows[std::size_t(row)].title;
    const double offset = top(row) - scrollTop;
    // Unpins just when the whole group is pinned; a partly pinned group is completed instead.
    const bool unpin = before == 2;
    int done = 0, refused = 0;
    // One edit around the loop makes the whole group a single undo step.
    state_.beginEdit();
    for (const std::string& key : keys) {
        // Rows already in the wanted state are passed over and count neither as done nor as
        // refused. With 30 Pins and five unpinned rows, two are pinned and three refused, and the
        // hint gives the 2.
        if (isPinned(key) != unpin) continue;
        if (pinKey(state_, key, !unpin)) ++done;
        else if (!unpin) ++refused;
    }
    if (done > 0) state_.changed();
    state_.endEdit();
    refreshList();
    std::string text;
    int kind = 0;
    if (refused > 0) {
        text = "At most " + std::to_string(kMaxPins) + " Pins per sound · " + std::to_string(done) + " of " + title +
               " pinned";
        kind = 1;
    } else if (unpin) {
        text = "Unpinned " + std::to_string(done) + " of " + title;
    } else {
        text = "Pinned " + std::to_string(done) + " of " + title;
        if (done > 0) text += " for this sound · Save keeps it in the Preset";
    }
    // The header may have moved in the rebuild, so it is found again by title. If its group is
    // gone, neither the offset nor the hint is applied.
    for (int r = 0; r < int(rows.size()); ++r)
        if (rows[std::size_t(r)].kind == kHeaderRow && rows[std::size_t(r)].groupPin &&
            rows[std::size_t(r)].title == title) {
            keepOffset(r, offset);
            host_.rowHint(text, r, kind);
            break;
        }
    host_.redraw();
}

int ParameterList::firstPinned() const {
    for (int r = 0; r < int(rows.size()); ++r)
        if (rows[std::size_t(r)].pinnedRow) return r;
    return -1;
}

// Drag positions count from the first pinned row: with that at row 1, grabbing row 3 gives 2. This
// needs the pinned rows to be adjacent, which holds because they are added in one run without
// Macro tables. A dragFrom of 0 or more means a drag is running.
void ParameterList::handleBegin(int row) {
    const int first = firstPinned();
    if (first < 0 || row < first || row >= int(rows.size()) || !rows[std::size_t(row)].pinnedRow) return;
    dragFrom = dragTo = row - first;
    highlight(row);
    host_.refresh();
    host_.rowHint("Drop it on its new place · Esc cancels", row, 0);
}

void ParameterList::handleMove(double y) {
    if (dragFrom < 0) return;
    const int last = int(std::count_if(rows.begin(), rows.end(), [](const ListRow& r) { return r.pinnedRow; })) - 1;
    // Pointers above or below the group are held to its first or last place.
    dragTo = std::clamp(rowAt(y) - firstPinned(), 0, std::max(last, 0));
    host_.redraw();
}

void ParameterList::handleEnd(bool commit) {
    if (dragFrom < 0) return;
    const int from = dragFrom, to = dragTo;
    // Cleared before the redraw, so the list is drawn without the drag.
    dragFrom = dragTo = -1;
    host_.redraw();
    if (commit && to != from) {
        movePin(state_, from, to);
        refreshList();
        // The rebuild has put the moved Pin at its new place, so the cursor follows it there.
        highlight(firstPinned() + to);
    } else {
        host_.hideHint();
    }
    host_.refresh();
}

}  // namespace kelvo::app
