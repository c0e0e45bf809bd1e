// The parameter registry: one constant row per nameable value of a Project, and the
// conversions every knob and text field uses (knob position, range checks, display text).
#pragma once

#include <cstdint>

#include "model/project.h"

namespace kelvo::param {

enum class Scope : std::uint8_t { PROJECT = 0, TRACK = 1, PAD = 2 };
enum class Curve : std::uint8_t { LINEAR = 0, LOG = 1, INTEGER = 2, OPTIONS = 3 };
// Track kinds a row is meant for: any track, the Pads of a Drums track, melodic tracks.
enum class Applies : std::uint8_t { ANY = 0, PADS = 1, MELODIC = 2 };

inline constexpr int kRowCount = 264;
inline constexpr int kProjectRowCount = 130;  // table indexes 0..129
inline constexpr int kTrackRowCount = 113;    // 130..242
inline constexpr int kPadRowCount = 21;       // 243..263

// Getters and setters trust their indexes: track 0..15, pad 0..7 (ignored where not used).
// Float fields are stored as given, unclamped. Byte fields store the rounded value's low eight
// bits; a non-finite value leaves a byte field unchanged.
using Getter = float (*)(const Project& project, int track, int pad);
using Setter = void (*)(Project& project, int track, int pad, float value);
// Address of a Track's float field (a Pad row's element); null for byte fields.
using FieldPtr = float* (*)(Track& track, int pad);

// One registry row. Rows live in static storage for the whole process and never change, so
// pointers to them may be kept anywhere and read from any thread.
struct Info {
    std::uint16_t id = 0;    // stable numeric id, unique, 1..553; stored by files and Pins
    const char* key = "";    // stable snake_case key, unique, case-sensitive
    const char* label = "";  // upper-case caption on knobs and lists
    const char* group = "";  // upper-case group caption
    const char* unit = "";   // "", "%", "Hz", "s", "dB", "st", "ct", "beat", "note" or "×"
    Scope scope = Scope::PROJECT;
    Curve curve = Curve::LINEAR;
    Applies applies = Applies::ANY;
    float min = 0;
    float max = 0;
    const char* const* options = nullptr;  // option labels by stored value; null without
    std::uint8_t optionCount = 0;          // max + 1 on option rows, else 0
    Getter get = nullptr;
    Setter set = nullptr;
    bool mix = false;             // part of a Track's mix, not its sound: Presets skip it
    FieldPtr fieldPtr = nullptr;  // every track and Pad row has one; project rows none
};

int count();                  // 264
const Info& info(int index);  // index clamped to 0..263; table order
const Info* find(std::uint16_t id);
const Info* find(const char* key);  // exact, case-sensitive; null key gives null
const Info& masterEq(int band);     // band clamped to 0..9 (master_eq_31 .. master_eq_16k)

bool isSpeed(const Info& row);  // unit is "×"

// Knob position 0..1 of a value by the row's curve; non-finite values give 0.
float toNormalized(const Info& row, float value);
// Value of a knob position; non-finite or negative positions count as 0, above 1 as 1.
float fromNormalized(const Info& row, float position);
// Finite, within min..max, and whole on integer and option rows.
bool inRange(const Info& row, float value);

// Option label i, "" when out of range. With a Project, the ENGINE n options of the LFO and
// timbre targets name the melodic Track's own Engine parameter.
const char* optionLabel(const Info& row, int index, const Project* project, int track);

// Display text of a value, snprintf-style into buffer (always terminated when size >= 1).
// Independent of the process locale.
void format(const Info& row, float value, char* buffer, int size, const Project* project, int track);

}  // namespace kelvo::param
