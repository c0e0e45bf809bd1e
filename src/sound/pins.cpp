// Pins of Tracks and buses.
#include "sound/pins.h"

#include <algorithm>
#include <cstring>

#include "model/registry.h"
#include "model/targets.h"
#include "sound/macros.h"
#include "sound/paramlist.h"
#include "sound/sendfx.h"

namespace kelvo::pins {

namespace {

// Keeps the Pins of Tracks and buses, stored as small numbers in fixed arrays but edited as lists
// of strings. An edit reads the effective list through keys or busKeys, changes it, and writes it
// back through setKeys or setBusKeys, which filter and remove repeats. The ownPins flag decides
// between the stored list and the defaults. Because edits start from the effective list, the first
// one on a default list copies the defaults into own Pins.
const param::Info* row(std::string_view key) { return param::find(std::string(key).c_str()); }

bool contains(const Keys& list, std::string_view key) { return std::find(list.begin(), list.end(), key) != list.end(); }

// A key as the effective list spells it: a Macro by its stored name.
std::string spelled(const Track& track, std::string_view key) {
    // Pins are compared as exact strings, so a Macro key must first take its stored spelling;
    // otherwise pinned and unpin could miss an entry that is in the list.
    const int m = macros::find(track, key);
    return m >= 0 ? macros::name(track, m) : std::string(key);
}

bool moveWithin(Keys& list, int from, int to) {
    const int n = static_cast<int>(list.size());
    if (from < 0 || to < 0 || from == to || from >= n || to >= n) return false;
    std::string key = std::move(list[from]);
    // The target index counts in the list after the removal: moving 0 to 2 in A, B, C, D leaves B,
    // C, D and then gives B, C, A, D. Since both indices are below the old size, the insert
    // position is at most the new end.
    list.erase(list.begin() + from);
    list.insert(list.begin() + to, std::move(key));
    return true;
}

bool validBusNumber(int bus) { return bus >= 0 && bus <= 2; }

}  // namespace

Keys defaultKeys(TrackKind kind) {
    if (kind == TrackKind::DRUMS) return {"pad_pitch", "pad_decay", "pad_tone", "pad_level"};
    return {"engine1", "engine2", "engine3", "engine4"};
}

bool valid(const Track& track, std::string_view key) {
    // A Macro name counts whatever the kind and engine; only parameter keys are checked against
    // them.
    return macros::find(track, key) >= 0 ||
           valid(static_cast<TrackKind>(track.kind), static_cast<SynthKind>(track.engine), key);
}

Keys keys(const Track& track) {
    const auto kind = static_cast<TrackKind>(track.kind);
    // The flag is tested, not the count: a Track with own Pins and a count of 0 shows an empty
    // list, not the defaults.
    if (track.ownPins == 0) return defaultKeys(kind);
    Keys list;
    const int count = std::min<int>(track.pinCount, kMaxPins);
    for (int i = 0; i < count; ++i) {
        const int value = track.pins[i];
        if (value >= kMacroPin) {
            // One number space holds both sorts of Pin: values from kMacroPin up are Macro
            // indices, so kMacroPin + 2 is the third Macro, and lower values are parameter ids.
            const int m = value - kMacroPin;
            // An index past the Track's Macros is skipped rather than read from an unused slot.
            if (m < track.macroCount && m < kMaxMacros) list.push_back(macros::name(track, m));
            continue;
        }
        const param::Info* info = param::find(static_cast<std::uint16_t>(value));
        // A stored parameter that does not fit the present engine is hidden here but stays in the
        // array, so it shows again if the engine returns, unless an edit rewrote the list
        // meanwhile.
        if (info != nullptr && valid(kind, static_cast<SynthKind>(track.engine), info->key))
            list.emplace_back(info->key);
    }
    return list;
}

void setKeys(Track& track, const Keys& list) {
    // The old Pins can be wiped first because the incoming list owns its strings. The Track's
    // Macros, kind and engine must already be in their final state, as the keys are resolved
    // against them below.
    track.pins.fill(0);
    track.pinCount = 0;
    track.ownPins = 1;
    const auto kind = static_cast<TrackKind>(track.kind);
    const auto engine = static_cast<SynthKind>(track.engine);
    for (const std::string& key : list) {
        if (track.pinCount >= kMaxPins) break;
        int value;
        // Macro names are tried first, so a Macro that shares its name with a parameter key takes
        // the Pin. The index is stored, not the name, so a later change in Macro order changes
        // what the Pin points at.
        const int m = macros::find(track, key);
        if (m >= 0) {
            value = kMacroPin + m;
        } else if (valid(kind, engine, key)) {
            value = row(key)->id;
        } else {
            continue;
        }
        // Only the filled part is searched; the zeros after it are filler and must not count as
        // Pins.
        const auto end = track.pins.begin() + track.pinCount;
        if (std::find(track.pins.begin(), end, value) != end) continue;
        track.pins[track.pinCount++] = static_cast<std::uint16_t>(value);
    }
}

void clear(Track& track) {
    track.pins.fill(0);
    track.pinCount = 0;
    track.ownPins = 0;
}

bool pinned(const Track& track, std::string_view key) { return contains(keys(track), spelled(track, key)); }

bool pin(Track& track, std::string_view key) {
    if (!valid(track, key)) return false;
    Keys list = keys(track);
    const std::string entry = spelled(track, key);
    // The limit counts effective entries, not stored ones, so hidden Pins do not use up room; the
    // rewrite below drops them for good.
    if (contains(list, entry) || static_cast<int>(list.size()) >= kMaxPins) return false;
    list.push_back(entry);
    setKeys(track, list);
    return true;
}

bool unpin(Track& track, std::string_view key) {
    Keys list = keys(track);
    const auto it = std::find(list.begin(), list.end(), spelled(track, key));
    if (it == list.end()) return false;
    list.erase(it);
    // Removing the last entry leaves an own, empty list. Only clear brings the defaults back.
    setKeys(track, list);
    return true;
}

bool move(Track& track, int from, int to) {
    Keys list = keys(track);
    if (!moveWithin(list, from, to)) return false;
    setKeys(track, list);
    return true;
}

Keys busDefaultKeys(const Project& project, int bus) {
    if (bus == 2) return {"comp_amount", "comp_release", "saturation", "limiter_ceiling"};
    if (bus != 0 && bus != 1) return {};
    // Indexed by the numeric effect type, so the row order must follow FxType. Names are without
    // their bus part; sendfx::key builds the full key for the send.
    static constexpr const char* kNames[6][4] = {
        {"delay_sync", "delay_feedback", "delay_ping_pong", "return"},
        {"tape_heads", "tape_intensity", "tape_rate", "return"},
        {"hall_decay", "hall_size", "hall_damping", "return"},
        {"plate_decay", "plate_damping", "plate_gate", "return"},
        {"shimmer_amount", "shimmer_decay", "shimmer_freeze", "return"},
        {"chorus_rate", "chorus_depth", "chorus_width", "return"},
    };
    const auto type = static_cast<int>(sendfx::typeOf(project, bus));
    // The table has six rows, 0 to 5. A send whose type is 6, OFF, has no defaults.
    if (type >= 6) return {};
    Keys list;
    for (const char* name : kNames[type]) list.push_back(sendfx::key(bus, name));
    return list;
}

bool validBus(const Project& project, int bus, std::string_view key) {
    if (!validBusNumber(bus)) return false;
    const param::Info* info = row(key);
    // The type and preset selectors are refused even where the bus holds them, so they can't be
    // pinned.
    if (info == nullptr || key == "fx1_type" || key == "fx2_type" || key.ends_with("_preset")) return false;
    return automation::busHolds(project, bus, *info);
}

Keys busKeys(const Project& project, int bus) {
    if (!validBusNumber(bus)) return {};
    const Project::BusPins& pins = project.busPins[bus];
    if (pins.ownPins == 0) return busDefaultKeys(project, bus);
    Keys list;
    const int count = std::min<int>(pins.pinCount, kMaxPins);
    for (int i = 0; i < count; ++i) {
        const param::Info* info = param::find(pins.pins[i]);
        // Checked again on reading, because a stored id may belong to an effect type the bus no
        // longer has.
        if (info != nullptr && validBus(project, bus, info->key)) list.emplace_back(info->key);
    }
    return list;
}

void setBusKeys(Project& project, int bus, const Keys& list) {
    if (!validBusNumber(bus)) return;
    Project::BusPins& pins = project.busPins[bus];
    pins.pins.fill(0);
    pins.pinCount = 0;
    pins.ownPins = 1;
    for (const std::string& key : list) {
        if (pins.pinCount >= kMaxPins) break;
        if (!validBus(project, bus, key)) continue;
        const std::uint16_t id = row(key)->id;
        const auto end = pins.pins.begin() + pins.pinCount;
        if (std::find(pins.pins.begin(), end, id) != end) continue;
        pins.pins[pins.pinCount++] = id;
    }
}

void clearBus(Project& project, int bus) {
    if (!validBusNumber(bus)) return;
    Project::BusPins& pins = project.busPins[bus];
    pins.pins.fill(0);
    pins.pinCount = 0;
    pins.ownPins = 0;
}

bool pinnedBus(const Project& project, int bus, std::string_view key) { return contains(busKeys(project, bus), key); }

bool pinBus(Project& project, int bus, std::string_view key) {
    if (!validBus(project, bus, key)) return false;
    Keys list = busKeys(project, bus);
    // No respelling is needed as on a Track: bus Pins are registry keys only, never Macro names.
    if (contains(list, key) || static_cast<int>(list.size()) >= kMaxPins) return false;
    list.emplace_back(key);
    setBusKeys(project, bus, list);
    return true;
}

bool unpinBus(Project& project, int bus, std::string_view key) {
    Keys list = busKeys(project, bus);
    const auto it = std::find(list.begin(), list.end(), key);
    if (it == list.end()) return false;
    list.erase(it);
    setBusKeys(project, bus, list);
    return true;
}

bool moveBus(Project& project, int bus, int from, int to) {
    if (!validBusNumber(bus)) return false;
    Keys list = busKeys(project, bus);
    if (!moveWithin(list, from, to)) return false;
    setBusKeys(project, bus, list);
    return true;
}

bool setBusType(Project& project, int bus, FxType type) {
    if (bus != 0 && bus != 1) return false;
    // Choosing the present type again returns before the Pins are cleared, so it does not cost the
    // user the own list.
    if (static_cast<std::uint8_t>(type) > 6 || sendfx::typeOf(project, bus) == type) return false;
    project.sends[bus].type = static_cast<std::uint8_t>(type);
    clearBus(project, bus);
    return true;
}

bool loadBusPreset(Project& project, int bus, FxType type, int index) {
    if (bus != 0 && bus != 1) return false;
    if (static_cast<std::uint8_t>(type) > 6) return false;
    // Pins, effect and type difference are all taken before the load, which overwrites the effect
    // they are compared with.
    Project::BusPins kept = project.busPins[bus];
    const SendEffect before = project.sends[bus];
    const bool typeChanged = sendfx::typeOf(project, bus) != type;
    if (typeChanged) kept = Project::BusPins{};
    // A failed load returns before the Pins are written back, so this function has changed none of
    // them.
    if (!sendfx::load(project, bus, type, index)) return false;
    // Written after the load so that the Pins end as decided above, whatever the load did to them:
    // the old ones for the same type, an empty default record for a new one.
    project.busPins[bus] = kept;
    // For the same type, the effect's bytes tell whether the load made a difference, so loading
    // the preset already in place gives false.
    return typeChanged || std::memcmp(&before, &project.sends[bus], sizeof(SendEffect)) != 0;
}

}  // namespace kelvo::pins
