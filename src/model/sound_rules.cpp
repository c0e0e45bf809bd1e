// Which parameters a Track's sound holds, lists, pins and lets its Macros move; Macro validity.
#include "model/sound_rules.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/names.h"
#include "model/targets.h"

namespace kelvo::preset {

namespace {

// Decides what belongs to a Track's sound from a registry row plus the Track's kind and engine,
// and checks stored Macros against those decisions. The tests are layered: `holds` is the base,
// `listed` adds the mixer rows that `holds` refuses, the Pin test looks up a key and asks
// `listed`, and `targetable` narrows `holds` to continuous values plus the two Sends. On the Macro
// side, `cleanName` defines an acceptable name, `valid` applies it and `targetable` to a stored
// Track, and `followLocks` relies on names to carry Locks between sounds. Nothing is kept between
// calls, and only `followLocks` changes model data, in the Note it is given.
bool isKit(TrackKind kind) { return kind == TrackKind::DRUMS; }

}  // namespace

bool holds(const param::Info& info, TrackKind kind, SynthKind engine) {
    if (info.scope == param::Scope::PROJECT || info.mix) return false;
    // A `string_view` must not be built from a null pointer, so a row without a key is compared as
    // empty text and matches none of the special cases.
    const std::string_view key = info.key != nullptr ? info.key : "";
    if (key == "engine" || key == "track_kind") return false;
    const bool kit = isKit(kind);
    if (info.scope == param::Scope::TRACK) {
        if (kit && info.applies == param::Applies::MELODIC) return false;
        if (!kit && info.applies == param::Applies::PADS) return false;
    } else if (!kit) {
        // Rows of any scope but TRACK end here for a melodic sound; on a kit they pass.
        return false;
    }
    // A kit's rows are settled by the applies test; engine-bound rows matter to melodic sounds.
    if (kit) return true;
    // From here the sound is melodic. Each engine-bound key returns its answer at once, so
    // `drawbar_` keys are held on ORGAN and refused on other engines, while unlisted keys fall
    // through to true.
    if (key == "osc_b_level" || key == "osc_b_shape" || key == "analog_mode") return engine == SynthKind::ANALOG;
    if (key.starts_with("drawbar_")) return engine == SynthKind::ORGAN;
    if (key == "perc_model") return engine == SynthKind::PERC;
    if (key.starts_with("sample_")) return engine == SynthKind::SAMPLER;
    return true;
}

}  // namespace kelvo::preset

namespace kelvo::paramlist {

bool listed(const param::Info& info, TrackKind kind, SynthKind engine) {
    if (info.scope == param::Scope::PROJECT) return false;
    const std::string_view key = info.key != nullptr ? info.key : "";
    if (key == "mute" || key == "solo" || key == "engine" || key == "track_kind") return false;
    // Mixer rows have to be settled before the call to `holds`, which refuses every row with `mix`
    // set.
    if (info.mix) {
        const bool kit = kind == TrackKind::DRUMS;
        return info.applies == param::Applies::ANY || (kit && info.applies == param::Applies::PADS) ||
               (!kit && info.applies == param::Applies::MELODIC);
    }
    return preset::holds(info, kind, engine);
}

}  // namespace kelvo::paramlist

namespace kelvo::pins {

namespace {

// The view may not end in a zero byte, so it is copied into a string before the lookup, which
// takes C text.
const param::Info* row(std::string_view key) { return param::find(std::string(key).c_str()); }

}  // namespace

bool valid(TrackKind kind, SynthKind engine, std::string_view key) {
    const param::Info* info = row(key);
    if (info == nullptr) return false;
    // ANALOG only fills the argument: for a kit `holds` returns before it looks at the engine.
    if (kind == TrackKind::DRUMS) return paramlist::listed(*info, TrackKind::DRUMS, SynthKind::ANALOG);
    return paramlist::listed(*info, TrackKind::MELODIC, engine);
}

}  // namespace kelvo::pins

namespace kelvo::macros {

namespace {

// Half a 16-bit step: a bipolar position this close to the middle is exactly 0.
constexpr float kMiddleSnap = 1.0f / 65535.0f;

// Caps the stored count so that loops over a Track not yet validated stay inside the `macros`
// array.
int macroTotal(const Track& t) { return std::min<int>(t.macroCount, kMaxMacros); }

bool isPadRow(const param::Info& info) { return info.scope == param::Scope::PAD; }

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Compares without building a string. `upperText` must already be upper case, since only `key` is
// converted. The final length test refuses a mere prefix: "pan" against "PANIC" stops at 3 of 5
// characters.
bool equalsUpper(const char* key, std::string_view upperText) {
    std::size_t i = 0;
    for (; key[i] != 0; ++i) {
        if (i >= upperText.size() || upper(key[i]) != upperText[i]) return false;
    }
    return i == upperText.size();
}

std::string macroName(const Macro& m) { return nameText(m.name); }

// Compares raw bytes, which is stricter than comparing values: -0.0 differs from 0.0 here.
bool sameBytes(const Macro& a, const Macro& b) { return std::memcmp(&a, &b, sizeof(Macro)) == 0; }
bool sameBytes(const MacroTarget& a, const MacroTarget& b) { return std::memcmp(&a, &b, sizeof(MacroTarget)) == 0; }

// NaN fails every comparison, so a window with a NaN edge is refused, as is an empty one where
// `from` equals `to`.
bool windowOk(float from, float to) { return 0.0f <= from && from < to && to <= 1.0f; }

}  // namespace

bool targetable(const param::Info& info, TrackKind kind, SynthKind engine) {
    if (info.scope == param::Scope::PROJECT) return false;
    if (info.curve != param::Curve::LINEAR && info.curve != param::Curve::LOG) return false;
    const std::string_view key = info.key != nullptr ? info.key : "";
    if (key == "osc_b_shape" || key == "pad_sweep_time") return false;
    // Mixer rows are answered here because `holds` would refuse the Sends too.
    if (info.mix) return key == "send_1" || key == "send_2";
    return preset::holds(info, kind, engine);
}

// " bass-1 " becomes "BASS-1", while "1BASS" is refused. A name that passes comes back unchanged
// when cleaned again, which `valid` uses to test stored names.
std::string cleanName(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    std::string name(text);
    for (char& c : name) c = upper(c);
    if (name.empty() || name.size() > static_cast<std::size_t>(kMaxNameLength)) return {};
    if (name[0] < 'A' || name[0] > 'Z') return {};
    for (char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return {};
    }
    // Keys are compared in upper case, so "cutoff" cannot become a Macro name while it is a
    // registry key.
    for (int i = 0; i < param::count(); ++i) {
        const char* key = param::info(i).key;
        if (key != nullptr && equalsUpper(key, name)) return {};
    }
    for (int t = 0; t < automation::kTrackTargetCount; ++t) {
        if (name == automation::targetName(t)) return {};
    }
    // Reserves the numbered names that targets show when a Macro has no name of its own.
    for (int m = 0; m < kMaxMacros; ++m) {
        if (name == "MACRO_" + std::to_string(m + 1)) return {};
    }
    return name;
}

// Returns the first match; names are unique on a Track that passed `valid`, so there the match is
// unambiguous.
int find(const Track& track, std::string_view query) {
    std::string wanted(query);
    for (char& c : wanted) c = upper(c);
    for (int i = 0; i < macroTotal(track); ++i) {
        if (macroName(track.macros[i]) == wanted) return i;
    }
    return -1;
}

std::string name(const Track& track, int macro) {
    if (macro < 0 || macro >= macroTotal(track)) return {};
    return macroName(track.macros[macro]);
}

// Bad input, infinity included, counts as position 0, which is -1 when bipolar. A 16-bit position
// has no exact middle: 32767/65535 and 32768/65535 give about -0.000015 and +0.000015, and both
// snap to 0.
float fromNormalized(bool bipolar, float position) noexcept {
    float n = position;
    if (!std::isfinite(n) || n < 0) n = 0;
    if (n > 1) n = 1;
    if (!bipolar) return n;
    const float v = 2 * n - 1;
    return std::fabs(v) <= kMiddleSnap ? 0.0f : v;
}

// A non-finite value counts as 0, which is the bottom of a unipolar range but position 0.5 of a
// bipolar one.
float toNormalized(bool bipolar, float value) noexcept {
    float v = std::isfinite(value) ? value : 0.0f;
    if (!bipolar) return std::clamp(v, 0.0f, 1.0f);
    v = std::clamp(v, -1.0f, 1.0f);
    return (v + 1) * 0.5f;
}

float clampValue(bool bipolar, float value) noexcept {
    if (!std::isfinite(value)) return 0;
    return std::clamp(value, bipolar ? -1.0f : 0.0f, 1.0f);
}

bool valid(const Track& track, std::string& message) {
    // The count is checked first because the loops below use it, uncapped, as an array bound.
    if (track.macroCount > kMaxMacros || track.reserved9 != std::array<std::uint8_t, 3>{}) {
        message = "Invalid Macros";
        return false;
    }
    const auto kind = static_cast<TrackKind>(track.kind);
    const auto engine = static_cast<SynthKind>(track.engine);
    for (int i = 0; i < track.macroCount; ++i) {
        const Macro& m = track.macros[i];
        const std::string text = macroName(m);
        // Writing the text into a zeroed name and comparing shows that the stored bytes are
        // exactly what `setName` produces.
        Name16 stored{};
        setName(stored, text);
        if (text.empty() || cleanName(text) != text || stored != m.name) {
            message = "Invalid Macro name";
            return false;
        }
        for (int j = 0; j < i; ++j) {
            if (track.macros[j].name == m.name) {
                message = "Two Macros named " + text;
                return false;
            }
        }
        const bool bipolar = m.bipolar == 1;
        // Comparing the value with its clamped self is the range test: a unipolar -0.2 clamps to 0
        // and is refused. The target count must pass here before the next loop indexes by it.
        if (m.bipolar > 1 || m.reserved != std::array<std::uint8_t, 2>{} || m.targetCount > kMaxMacroTargets ||
            !std::isfinite(m.value) || m.value != clampValue(bipolar, m.value)) {
            message = "Invalid Macro " + text;
            return false;
        }
        for (int k = 0; k < m.targetCount; ++k) {
            const MacroTarget& t = m.targets[k];
            const param::Info* info = param::find(t.param);
            // Rows outside PAD scope must store pad 0, so the duplicate test below cannot miss a
            // repeat through a stray pad number.
            const bool padOk = info != nullptr && (isPadRow(*info) ? t.pad < kPadCount : t.pad == 0);
            if (info == nullptr || !targetable(*info, kind, engine) || t.reserved != 0 || !padOk ||
                !std::isfinite(t.amount) || !std::isfinite(t.amountDown) || (!bipolar && t.amountDown != 0) ||
                !windowOk(t.from, t.to)) {
                message = "Invalid Macro target of " + text;
                return false;
            }
            // The same parameter on two different pads is allowed; only an equal pair of parameter
            // and pad is a repeat.
            for (int e = 0; e < k; ++e) {
                if (m.targets[e].param == t.param && m.targets[e].pad == t.pad) {
                    message = "Macro " + text + " moves " + info->key + " twice";
                    return false;
                }
            }
        }
        // Slots past the count must equal a default target byte for byte, so leftover data is
        // refused.
        for (int k = m.targetCount; k < kMaxMacroTargets; ++k) {
            if (!sameBytes(m.targets[k], MacroTarget{})) {
                message = "Invalid Macro target of " + text;
                return false;
            }
        }
    }
    for (int i = track.macroCount; i < kMaxMacros; ++i) {
        if (!sameBytes(track.macros[i], Macro{})) {
            message = "Macro arena tail not zero";
            return false;
        }
    }
    return true;
}

// A Lock stores a Macro index, which may mean another Macro in the new sound. If index 2 in `from`
// has the name found at index 5 in `to`, the byte goes from 179 to 182. A Lock with no match, or
// an index beyond the old count, is dropped.
void followLocks(Note& note, const Track& from, const Track& to) {
    const int fromCount = macroTotal(from);
    rebuildLocks(note, [&](int k) { return k < fromCount ? find(to, macroName(from.macros[k])) : -1; });
}

}  // namespace kelvo::macros
