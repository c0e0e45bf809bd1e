// The Preset record (a named sound held by value) and the operations that move a sound between
// that stored form and a Track: which parameters a Preset holds, normalisation, capture,
// application and comparison.
//
// Any thread may call these; normalisation, capture and application share one scratch Project
// per thread, made on the thread's first call and released at its exit.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/project.h"
#include "model/registry.h"
#include "model/sound_rules.h"
#include "sound/preset_vocab.h"

namespace kelvo::preset {

inline constexpr int kMaxNameLength = 20;
inline constexpr int kMaxSampleNameLength = 12;
inline constexpr int kMaxPresetPins = 32;
inline constexpr int kMaxPresetMacros = 16;

// One parameter value of a sound.
struct Value {
    std::string key;        // registry key, lower case, without Pad index
    std::int32_t pad = -1;  // 0..7 for a Pad parameter of a kit, -1 for a track parameter
    float value = 0;        // in the row's own units; an option row's option index
};

struct Preset {
    std::string name;                 // upper case, at most 20 characters
    Role role = Role::LEAD;           // above 7 reads as FX
    std::string family;               // a family of the Role, or empty
    std::vector<std::string> tags;    // at most 4, vocabulary order once normalised
    std::vector<std::string> styles;  // at most 2
    TrackKind kind = TrackKind::MELODIC;
    SynthKind engine = SynthKind::ANALOG;       // 0 for a kit
    std::array<std::uint8_t, 32> sampleHash{};  // SHA-256 of the sample; all zero = none
    std::string sampleName;                     // at most 12 characters; empty without a sample
    std::vector<Value> values;                  // only those that differ from the INIT sound
    bool ownPins = false;                       // false: the engine's default Pins
    std::vector<std::string> pins;              // registry keys or Macro names, at most 32
    std::vector<Macro> macros;                  // at most 16, names unique
};

// A melodic SAMPLER Preset without a sample of its own.
bool settingsOnly(const Preset& preset);

// Brings a Preset into its one canonical form (names, vocabularies, sample, values, Macros, Pins).
void normalize(Preset& preset);

// Name, Role, family, tags, styles and engine word joined by single spaces.
std::string searchText(const Preset& preset);

// The sound of track `track` (clamped to 0..15) as a Preset; Role LEAD, no family, tags or styles.
Preset capture(const Project& project, int track);

// Sets the Track to the Preset's sound; its mix values, name and origin stay.
void applyTo(Track& track, const Preset& preset);

// Whether the track sounds exactly as the Preset would make it; false for an index above 15.
bool matches(const Project& project, int track, const Preset& preset);

// Helpers shared with the reader.

// Family not empty, one of the Role's, and KIT exactly on a kit.
bool familyValid(const Preset& preset);
// The vocabulary words that occur in `list`, in vocabulary order, cut to `limit`.
void keepKnownWords(std::vector<std::string>& list, Words vocabulary, int limit);
// The order of Preset values: track values, then Pad 0..7, each in registry table order.
bool valueBefore(const Value& a, const Value& b);
// The pin upper-cased when one of the Preset's Macros has that name; else empty.
std::string macroPinName(const Preset& preset, std::string_view pin);
// The text as a 16-byte name field keeps it: trimmed, printable ASCII, upper case, at most 12.
std::string shortName(const std::string& text);
// The text as a 24-byte name field keeps it: at most 20 characters.
std::string presetNameOf(const std::string& text);
// The Preset as it lands on that Track: a settings-only sampler sound keeps the Track's sample.
Preset forTrack(const Preset& preset, const Track& track);

// The calling thread's work area; its content between calls has no meaning.
Project& scratchProject();
std::unique_ptr<Project> newScratchProject();

// The INIT Track of a kind and engine.
Track initTrack(TrackKind kind, SynthKind engine);

}  // namespace kelvo::preset
