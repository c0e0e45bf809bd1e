// Automation targets: numbering, names, registry rows, labels, bus membership and baselines.
#include "model/targets.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>

#include "model/names.h"
#include "model/sendfx_names.h"
#include "model/sound_rules.h"

namespace kelvo::automation {
namespace {

// Translates automation target numbers into names, registry rows, labels and resting values. Each
// range of numbers has a constant table indexed by the offset from the range's first number, so
// table order is the numbering. `registryKey` turns a number into a key, `table` resolves those
// keys once into registry rows, and `targetInfo` reads the result for the label and baseline
// functions. `targetOf` and `busTarget` go the other way, searching the same table for a row's
// address. Macro targets have names but no rows, and take their text from the Track when it names
// them.
struct NamedTarget {
    const char* name;
    const char* key;  // registry key; null for the pitch bend
};

// The position in this list is the target number, so inserting or moving a row renumbers every
// target after it. `targetLabel` also relies on the four engine controls being 0..3 and the Sends
// being 8 and 9.
constexpr NamedTarget kTrackTargets[] = {
    {"ENGINE1", "engine1"},
    {"ENGINE2", "engine2"},
    {"ENGINE3", "engine3"},
    {"ENGINE4", "engine4"},
    {"CUTOFF", "cutoff"},
    {"RESONANCE", "resonance"},
    {"LEVEL", "level"},
    {"PAN", "pan"},
    {"SEND_1", "send_1"},
    {"SEND_2", "send_2"},
    {"FILTER_ENV", "filter_env"},
    {"PITCH", nullptr},
    {"DRIVE", "insert_drive"},
    {"MOD_MIX", "mod_mix"},
    {"LFO_DEPTH", "lfo_depth"},
    {"LFO2_DEPTH", "lfo2_depth"},
    {"HIGHPASS", "highpass"},
    {"DECAY", "decay"},
    {"WIDTH", "width"},
    {"GLIDE", "glide"},
    {"LFO_RATE", "lfo_rate"},
    {"LFO2_RATE", "lfo2_rate"},
    {"MOD_RATE", "mod_rate"},
    {"MOD_DEPTH", "mod_depth"},
    {"MOD_FEEDBACK", "mod_feedback"},
    {"PITCH_ENV", "pitch_env"},
    {"PITCH_ENV_TIME", "pitch_env_time"},
    {"ATTACK", "attack"},
    {"RELEASE", "release"},
    {"LOWPASS", "lowpass"},
    {"NOISE_MIX", "noise_mix"},
    {"CRUSH_BITS", "crush_bits"},
    {"CRUSH_RATE", "crush_rate"},
    {"EQ_LOW", "eq_low"},
    {"EQ_MID", "eq_mid"},
    {"EQ_MID_FREQ", "eq_mid_freq"},
    {"EQ_HIGH", "eq_high"},
    {"MOD_TONE", "mod_tone"},
    {"TRIM", "trim"},
    {"MONO_BELOW", "mono_below"},
    {"DUCK_AMOUNT", "duck_amount"},
    {"DUCK_RELEASE", "duck_release"},
    {"ROOM_SIZE", "room_size"},
    {"ROOM_DECAY", "room_decay"},
    {"ROOM_DAMP", "room_damp"},
    {"ROOM_MIX", "room_mix"},
};
// Catches a missing or extra row, but not two rows that changed places.
static_assert(std::size(kTrackTargets) == kTrackTargetCount);

// Targets 64..79.
constexpr NamedTarget kMasterTargets[] = {
    {"MASTER", "master"},
    {"COMP_AMOUNT", "comp_amount"},
    {"COMP_RELEASE", "comp_release"},
    {"SATURATION", "saturation"},
    {"LIMITER_CEILING", "limiter_ceiling"},
    {"EQ_31", "master_eq_31"},
    {"EQ_63", "master_eq_63"},
    {"EQ_125", "master_eq_125"},
    {"EQ_250", "master_eq_250"},
    {"EQ_500", "master_eq_500"},
    {"EQ_1K", "master_eq_1k"},
    {"EQ_2K", "master_eq_2k"},
    {"EQ_4K", "master_eq_4k"},
    {"EQ_8K", "master_eq_8k"},
    {"EQ_16K", "master_eq_16k"},
    {"FX_CHAIN", "fx_chain"},
};
static_assert(std::size(kMasterTargets) == kFirstSendITarget - kFirstMasterTarget);

constexpr const char* kSendSuffixes[] = {
    "RETURN",         "DELAY_TIME",    "DELAY_FEEDBACK", "DELAY_PING_PONG", "DELAY_LOW_CUT",   "DELAY_HIGH_CUT",
    "DELAY_WOW",      "DELAY_DUCK",    "TAPE_RATE",      "TAPE_INTENSITY",  "TAPE_TONE",       "TAPE_WOW",
    "TAPE_AGE",       "TAPE_SPRING",   "HALL_DECAY",     "HALL_PREDELAY",   "HALL_DAMPING",    "HALL_MOD",
    "HALL_WIDTH",     "HALL_LOW_CUT",  "HALL_HIGH_CUT",  "PLATE_DECAY",     "PLATE_PREDELAY",  "PLATE_DIFFUSION",
    "PLATE_DAMPING",  "PLATE_MOD",     "PLATE_WIDTH",    "PLATE_LOW_CUT",   "PLATE_GATE",      "SHIMMER_DECAY",
    "SHIMMER_AMOUNT", "SHIMMER_BLOOM", "SHIMMER_TONE",   "SHIMMER_MOD",     "SHIMMER_LOW_CUT", "SHIMMER_FREEZE",
    "CHORUS_RATE",    "CHORUS_DEPTH",  "CHORUS_WIDTH",   "CHORUS_TONE",     "CHORUS_LOW_CUT",
};
static_assert(std::size(kSendSuffixes) == kSendTargetCount);
// The two Send ranges must touch, since a single index running over both picks the row in
// `kSendNames`.
static_assert(kFirstSendIITarget == kFirstSendITarget + kSendTargetCount);
static_assert(kLastBusTarget == kFirstSendIITarget + kSendTargetCount - 1);

// The send bus names and keys ("FX1_DELAY_TIME", "fx1_delay_time"), spelled out at compile time
// so they are static text like every other name.
constexpr int kNameCapacity = 24;
// Zero initialisation supplies the end of each text. With four characters of prefix and one
// closing zero, a suffix can have at most 19 characters; the longest here have 15.
struct SendNames {
    char names[2 * kSendTargetCount][kNameCapacity]{};
    char keys[2 * kSendTargetCount][kNameCapacity]{};
};

constexpr SendNames makeSendNames() {
    SendNames out{};
    for (int bus = 0; bus < 2; ++bus) {
        for (int i = 0; i < kSendTargetCount; ++i) {
            char* name = out.names[bus * kSendTargetCount + i];
            char* key = out.keys[bus * kSendTargetCount + i];
            const char prefix[4] = {'F', 'X', static_cast<char>('1' + bus), '_'};
            int n = 0;
            for (char c : prefix) {
                name[n] = c;
                // The digit and the underscore pass through unchanged, so "FX1_" gives "fx1_".
                key[n] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
                ++n;
            }
            // `n` carries on from the prefix, so the suffix lands directly behind it.
            for (const char* s = kSendSuffixes[i]; *s != 0; ++s, ++n) {
                name[n] = *s;
                key[n] = (*s >= 'A' && *s <= 'Z') ? static_cast<char>(*s - 'A' + 'a') : *s;
            }
        }
    }
    return out;
}
constexpr SendNames kSendNames = makeSendNames();
// Spot checks at both ends: the last letter of "FX1_DELAY_TIME" and that of "fx2_chorus_low_cut".
static_assert(kSendNames.names[1][13] == 'E' && kSendNames.keys[2 * kSendTargetCount - 1][17] == 't');

// Fallback names, numbered from 1, for when the Track gives no name for that Macro.
constexpr const char* kMacroNames[] = {"MACRO_1",  "MACRO_2",  "MACRO_3",  "MACRO_4",  "MACRO_5",  "MACRO_6",
                                       "MACRO_7",  "MACRO_8",  "MACRO_9",  "MACRO_10", "MACRO_11", "MACRO_12",
                                       "MACRO_13", "MACRO_14", "MACRO_15", "MACRO_16"};
static_assert(std::size(kMacroNames) == kLastMacroTarget - kFirstMacroTarget + 1);

// `rest` is the effect's resting position, which `masterBaseline` returns. It is not 0 throughout:
// LOWPASS rests at 1 and GAIN at 0.5.
struct PerformanceEffect {
    const char* name;
    float rest;
};
constexpr PerformanceEffect kPerformanceEffects[] = {
    {"LOWPASS", 1}, {"HIGHPASS", 0}, {"REPEAT", 0},   {"TAPE_STOP", 0}, {"SPIN_BACK", 0}, {"GATE", 0},
    {"GAIN", 0.5f}, {"BOOST_I", 0},  {"BOOST_II", 0}, {"WASHOUT", 0},   {"NOISE", 0},     {"CRUSH", 0},
};
static_assert(std::size(kPerformanceEffects) == kPerformanceEffectCount);

constexpr int kBusTargetCount = kLastBusTarget - kFirstMasterTarget + 1;  // 98
// The unused numbers between the track and the master targets get no slots, so bus rows follow
// directly: target 64 is slot 46 and target 161 is slot 143.
constexpr int kTableSize = kTrackTargetCount + kBusTargetCount;           // 144

// Null for the pitch bend, Macro targets and numbers outside the ranges, so a caller has to check
// before using the key as text.
const char* registryKey(int target) {
    if (target >= 0 && target < kTrackTargetCount) return kTrackTargets[target].key;
    if (target >= kFirstMasterTarget && target < kFirstSendITarget)
        return kMasterTargets[target - kFirstMasterTarget].key;
    if (target >= kFirstSendITarget && target <= kLastBusTarget) return kSendNames.keys[target - kFirstSendITarget];
    return nullptr;
}

using Table = std::array<const param::Info*, kTableSize>;

// Built on the first query under the language's one-time initialisation of local statics, so
// racing first calls are safe; read-only afterwards.
const Table& table() {
    static const Table rows = [] {
        Table t{};
        for (int i = 0; i < kTrackTargetCount; ++i) {
            const char* key = registryKey(i);
            // The pitch bend has no key and must not reach the lookup; its slot stays null.
            t[i] = key ? param::find(key) : nullptr;
        }
        // No null check is needed in this loop, because each number from the first master to the
        // last bus target has a key.
        for (int i = 0; i < kBusTargetCount; ++i)
            t[kTrackTargetCount + i] = param::find(registryKey(kFirstMasterTarget + i));
        return t;
    }();
    return rows;
}

bool isDrums(const Track& t) { return t.kind == static_cast<std::uint8_t>(TrackKind::DRUMS); }
bool startsWith(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

// Both NaN and infinity give 0, so positive infinity does not end up at 1.
float clampUnit(float v) {
    if (!std::isfinite(v) || v < 0) return 0;
    return std::min(v, 1.0f);
}

// Key prefix of the parameters of an effect type, after "fx1_"/"fx2_"; null for OFF.
const char* effectPrefix(FxType type) {
    switch (type) {
        case FxType::DELAY: return "delay_";
        case FxType::TAPE_ECHO: return "tape_";
        case FxType::HALL: return "hall_";
        case FxType::PLATE: return "plate_";
        case FxType::SHIMMER: return "shimmer_";
        case FxType::CHORUS: return "chorus_";
        default: return nullptr;
    }
}

}  // namespace

// Null means that the number has no registry row, as for the pitch bend, a Macro or an unused
// number; callers must test for it.
const param::Info* targetInfo(int target) {
    if (target >= 0 && target < kTrackTargetCount) return table()[target];
    if (target >= kFirstMasterTarget && target <= kLastBusTarget)
        return table()[kTrackTargetCount + target - kFirstMasterTarget];
    return nullptr;
}

// The text is static and can be kept by the caller. For a Macro target this is the numbered name;
// the overload taking a Project looks for the Track's own name first.
const char* targetName(int target) {
    if (target >= 0 && target < kTrackTargetCount) return kTrackTargets[target].name;
    if (target >= kFirstMasterTarget && target < kFirstSendITarget)
        return kMasterTargets[target - kFirstMasterTarget].name;
    if (target >= kFirstSendITarget && target <= kLastBusTarget) return kSendNames.names[target - kFirstSendITarget];
    if (target >= kFirstMacroTarget && target <= kLastMacroTarget) return kMacroNames[target - kFirstMacroTarget];
    return nullptr;
}

std::string targetName(const Project& project, int track, int target) {
    // The track index is tested before it is used on `project.tracks`. A bad index, or a Macro the
    // Track does not have, falls through to the numbered name.
    if (target >= kFirstMacroTarget && target <= kLastMacroTarget && validTrack(track)) {
        std::string own = macros::name(project.tracks[track], target - kFirstMacroTarget);
        if (!own.empty()) return own;
    }
    const char* name = targetName(target);
    // A string must not be built from null, so an unknown number gives empty text.
    return name ? name : "";
}

const char* performanceEffectName(int effect) {
    if (effect < 0 || effect >= kPerformanceEffectCount) return nullptr;
    return kPerformanceEffects[effect].name;
}

std::string targetLabel(const Project& project, int track, int target) {
    // Bus targets are answered first because their label does not depend on the track, which may
    // be invalid here.
    if (target >= kFirstMasterTarget && target <= kLastBusTarget) {
        const param::Info* row = targetInfo(target);
        return row ? busLabel(*row) : std::string();
    }
    if (target >= kFirstMacroTarget && target <= kLastMacroTarget) {
        std::string name = targetName(project, track, target);
        // The fallback name "MACRO_3" is shown as "MACRO 3"; six characters are the length of the
        // prefix.
        if (name.rfind("MACRO_", 0) == 0) return "MACRO " + name.substr(6);
        return name;
    }
    if (target < 0 || target >= kTrackTargetCount) return "";
    // An invalid track counts as not melodic, which also keeps the next line from indexing with
    // it.
    bool melodic = validTrack(track) && !isDrums(project.tracks[track]);
    auto engine = melodic ? static_cast<SynthKind>(project.tracks[track].engine) : SynthKind::ANALOG;
    if (target <= 3) {
        if (!melodic) return "ENGINE " + std::to_string(target + 1);
        return engineParamName(engine, target);
    }
    if (target == 8 || target == 9) return sendName(project, target - 8);
    // Has to come before the row lookup: the pitch bend has no row and would otherwise get an
    // empty label.
    if (target == kPitchTarget) return "BEND";
    const param::Info* row = targetInfo(target);
    if (!row) return "";
    // When a row's label equals one of the engine's four control names, the group goes in front so
    // that the two can be told apart in a list.
    if (melodic) {
        for (int i = 0; i < 4; ++i)
            if (std::strcmp(row->label, engineParamName(engine, i)) == 0)
                return std::string(row->group) + " " + row->label;
    }
    return row->label;
}

// Four master rows get fixed labels in place of the registry's. The equaliser bands keep theirs in
// upper case, and other rows use the registry label as it is.
std::string busLabel(const param::Info& row) {
    if (std::strcmp(row.key, "master") == 0) return "LEVEL";
    if (std::strcmp(row.key, "saturation") == 0) return "SATURATE";
    if (std::strcmp(row.key, "comp_amount") == 0) return "COMP";
    if (std::strcmp(row.key, "comp_release") == 0) return "RELEASE";
    std::string label = row.label;
    if (startsWith(row.key, "master_eq_"))
        for (char& c : label)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return label;
}

// Compares addresses, so `row` must point into the registry itself; a copy with equal contents
// gives -1. So does a bus row, which `busTarget` handles.
int targetOf(const param::Info* row) {
    if (!row) return -1;
    const Table& t = table();
    for (int i = 0; i < kTrackTargetCount; ++i)
        if (t[i] == row) return i;
    return -1;
}

// Bus 0 is Send I, 1 is Send II and 2 is the master; other numbers hold nothing. A send holds just
// the parameters of its current effect type, so the answer changes with the Project.
bool busHolds(const Project& project, int bus, const param::Info& row) {
    if (row.scope != param::Scope::PROJECT) return false;
    if (bus == 2) {
        for (const char* key : {"master", "comp_amount", "comp_release", "saturation", "limiter_ceiling"})
            if (std::strcmp(row.key, key) == 0) return true;
        return startsWith(row.key, "master_eq_");
    }
    if (bus != 0 && bus != 1) return false;
    if (bus == 0 && std::strcmp(row.key, "fx_chain") == 0) return true;
    if (!startsWith(row.key, bus == 0 ? "fx1_" : "fx2_")) return false;
    // Skips the four characters of "fx1_" or "fx2_" to reach the part both buses share.
    const char* rest = row.key + 4;
    // These two are held whatever the effect type, so a bus that is OFF still has its type and
    // return.
    if (std::strcmp(rest, "type") == 0 || std::strcmp(rest, "return") == 0) return true;
    // With HALL on Send I, "fx1_hall_decay" is held and "fx1_plate_decay" is not. OFF has no
    // prefix, and the null test keeps it from the comparison.
    const char* prefix = effectPrefix(sendfx::typeOf(project, bus));
    return prefix != nullptr && startsWith(rest, prefix);
}

// Being held by the bus is not enough: the type row passes `busHolds` but has no slot in the
// table, so it gives -1.
int busTarget(const Project& project, int bus, const param::Info* row) {
    if (!row || !busHolds(project, bus, *row)) return -1;
    const Table& t = table();
    for (int i = 0; i < kBusTargetCount; ++i)
        if (t[kTrackTargetCount + i] == row) return kFirstMasterTarget + i;
    return -1;
}

std::string busName(const Project& project, int bus) {
    if (bus == 2) return "MASTER";
    std::string name = bus > 0 ? "II" : "I";
    return name + " \u00b7 " + sendfx::typeName(sendfx::typeOf(project, bus));
}

float baseline(const Track& track, int control) {
    if (control < 0 || control > 3) return 0;
    return clampUnit(track.engineParams[control]);
}

// The result is on the 0..1 scale. Macro targets, unused numbers, track targets on an invalid
// track and rows without a getter keep the initial 0.
float targetBaseline(const Project& project, int track, int target) {
    float value = 0;
    if (target >= kFirstMasterTarget && target <= kLastBusTarget) {
        // Bus rows have project scope, so track and pad are passed as 0 and the `track` argument
        // plays no part.
        if (const param::Info* row = targetInfo(target); row && row->get)
            value = param::toNormalized(*row, row->get(project, 0, 0));
    } else if (target >= 0 && target < kTrackTargetCount && validTrack(track)) {
        if (target <= 3) {
            // Engine controls are read straight from the Track without conversion; the clamp at
            // the end bounds them and replaces a non-finite value with 0.
            value = project.tracks[track].engineParams[target];
        } else if (target == kPitchTarget) {
            // The bend rests in the middle of its range, so 0 would mean full deflection to one
            // side.
            value = 0.5f;
        } else if (const param::Info* row = targetInfo(target); row && row->get) {
            value = param::toNormalized(*row, row->get(project, track, 0));
        }
    }
    return clampUnit(value);
}

float masterBaseline(int effect) {
    if (effect < 0 || effect >= kPerformanceEffectCount) return 0;
    return kPerformanceEffects[effect].rest;
}

}  // namespace kelvo::automation
