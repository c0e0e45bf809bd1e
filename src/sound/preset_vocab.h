// The Preset vocabularies: Roles, each Role's families, character tags and styles, and the word
// helpers every check against them shares.
//
// The lists are constant tables, readable from any thread from the first instruction on.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kelvo::preset {

struct Preset;

enum class Role : std::uint8_t { BASS = 0, LEAD, PAD, KEYS, PLUCK, PERC, TEXTURE, FX };
inline constexpr int kRoleCount = 8;

inline constexpr int kMaxTags = 4;
inline constexpr int kMaxStyles = 2;

// An ordered word list in static storage.
using Words = std::span<const std::string_view>;

// "FX" for any value of 7 or more.
const char* roleName(Role role);
// True and `role` set when the text, trimmed and upper-cased, is one of the eight names;
// false with `role` untouched otherwise.
bool parseRole(std::string_view text, Role& role);

// The Role's families in listing order; FX's for 7 or more.
Words families(Role role);
// Position of the family in the Role's list, exact and case-sensitive; -1 when absent or empty.
int familyIndex(Role role, std::string_view family);

Words characterTags();  // 18 words
Words styles();         // 10 words

// "DRUMS" for a kit, else the SynthKind name of its engine.
const char* engineName(const Preset& preset);

// Without leading and trailing C-locale white space.
std::string trimmed(std::string_view text);
// Upper-cased byte by byte (ASCII letters only; other bytes stay).
std::string upperCased(std::string text);

}  // namespace kelvo::preset
