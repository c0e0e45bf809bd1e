// The Preset vocabularies.
#include "sound/preset_vocab.h"

#include <array>

#include "model/names.h"
#include "sound/preset.h"

namespace kelvo::preset {

namespace {

using namespace std::string_view_literals;

// Keeps the fixed word lists as compile-time tables and answers lookups on them. Questions that
// start from a Role go through rowOf, which indexes kRoles by enum value, so the table must follow
// the enum's order, and the static_asserts stop the build when it does not. Questions that start
// from text search linearly: parseRole first normalises its input with trimmed and upperCased,
// while familyIndex compares the bytes as given. Returned spans and role names point into static
// storage, so callers never own them.
constexpr std::array kBass = {"SUB"sv, "DEEP"sv, "808"sv, "MONO"sv, "PLUCK"sv, "ACID"sv, "REESE"sv, "GROWL"sv};
constexpr std::array kLead = {"SAW"sv, "MONO"sv, "SYNC"sv, "SOFT"sv, "VOX"sv, "BRASS"sv, "RAVE"sv};
constexpr std::array kPad = {"WARM"sv,  "AIRY"sv,    "DARK"sv,  "EVOLVING"sv,
                             "GATED"sv, "STRINGS"sv, "CHOIR"sv, "SHIMMER"sv};
constexpr std::array kKeys = {"EP"sv, "ORGAN"sv, "POLY"sv, "STAB"sv, "BELL"sv, "MALLET"sv};
constexpr std::array kPluck = {"SYNTH"sv, "GLASS"sv, "ARP"sv, "BLIP"sv, "STRING"sv};
constexpr std::array kPerc = {"KIT"sv, "KICK"sv, "SNARE"sv, "TOM"sv, "METAL"sv, "CLICK"sv};
constexpr std::array kTexture = {"DRONE"sv, "ATMOS"sv, "NOISE"sv, "GRAIN"sv, "GLITCH"sv, "METAL"sv};
constexpr std::array kFx = {"RISER"sv, "FALL"sv, "IMPACT"sv, "WHOOSH"sv, "MAGIC"sv, "GLITCH"sv, "ZAP"sv};

// families is a view over one of the arrays above, not a copy, so each array needs static storage.
struct RoleRow {
    Role role;
    const char* name;
    Words families;
};

constexpr RoleRow kRoles[] = {
    {.role = Role::BASS, .name = "BASS", .families = kBass},
    {.role = Role::LEAD, .name = "LEAD", .families = kLead},
    {.role = Role::PAD, .name = "PAD", .families = kPad},
    {.role = Role::KEYS, .name = "KEYS", .families = kKeys},
    {.role = Role::PLUCK, .name = "PLUCK", .families = kPluck},
    {.role = Role::PERC, .name = "PERC", .families = kPerc},
    {.role = Role::TEXTURE, .name = "TEXTURE", .families = kTexture},
    {.role = Role::FX, .name = "FX", .families = kFx},
};
static_assert(std::size(kRoles) == kRoleCount);

// The size check alone would accept two swapped rows, and rowOf would then answer with the wrong
// Role's name and families.
constexpr bool rolesInOrder() {
    for (int i = 0; i < kRoleCount; ++i) {
        if (static_cast<int>(kRoles[i].role) != i) return false;
    }
    return true;
}
static_assert(rolesInOrder());

constexpr std::array kTags = {"DARK"sv,     "BRIGHT"sv, "WARM"sv, "CLEAN"sv,  "DIRTY"sv,   "AIRY"sv,
                              "GLASSY"sv,   "METAL"sv,  "SOFT"sv, "PUNCHY"sv, "SHORT"sv,   "LONG"sv,
                              "EVOLVING"sv, "PULSE"sv,  "MONO"sv, "WIDE"sv,   "VINTAGE"sv, "LOFI"sv};
static_assert(kTags.size() == 18);

constexpr std::array kStyles = {"HOUSE"sv,  "TECHNO"sv, "TRANCE"sv,    "DNB"sv,     "DUBSTEP"sv,
                                "HIPHOP"sv, "POP"sv,    "SYNTHWAVE"sv, "AMBIENT"sv, "IDM"sv};
static_assert(kStyles.size() == 10);

// Values past the table fall back to the last row, so 200 reads row 7, FX. Role's underlying type
// is unsigned, so no lower bound is needed.
const RoleRow& rowOf(Role role) {
    const int r = static_cast<int>(role);
    return kRoles[r < kRoleCount ? r : kRoleCount - 1];
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

const char* roleName(Role role) { return rowOf(role).name; }

bool parseRole(std::string_view text, Role& role) {
    const std::string word = upperCased(trimmed(text));
    for (const RoleRow& row : kRoles) {
        if (word == row.name) {
            role = row.role;
            return true;
        }
    }
    return false;
}

Words families(Role role) { return rowOf(role).families; }

// The index only has meaning together with its Role: "METAL" is 4 under PERC but 5 under TEXTURE.
int familyIndex(Role role, std::string_view family) {
    if (family.empty()) return -1;
    const Words list = families(role);
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] == family) return static_cast<int>(i);
    }
    return -1;
}

Words characterTags() { return kTags; }
Words styles() { return kStyles; }

// The kind is tested first, so a drum Preset's engine value is never read.
const char* engineName(const Preset& preset) {
    if (preset.kind == TrackKind::DRUMS) return "DRUMS";
    return synthKindName(preset.engine);
}

// The emptiness test must precede front() and back(), which are undefined on an empty view;
// all-blank text ends as an empty string.
std::string trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return std::string(text);
}

// The explicit range keeps the result independent of the locale and leaves UTF-8 multibyte
// sequences intact.
std::string upperCased(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

}  // namespace kelvo::preset
