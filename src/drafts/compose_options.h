// The composer's options, its result, the compose Roles and its vocabulary of grooves and forms.
#pragma once

#include <array>
#include <cstdint>

#include "drafts/compose_scope.h"
#include "edit/scales.h"
#include "model/project.h"

namespace kelvo::compose {

// The part a Track plays in an idea (one byte per Track).
enum class Role : std::uint8_t { DRUMS = 0, BASS, CHORDS, PAD, LEAD, ARP };
inline constexpr std::uint8_t kRoleAuto = 255;
const char* roleName(Role role);

enum class Groove : std::uint8_t {
    STRAIGHT = 0,
    FUNK,
    BOOM_BAP,
    SHUFFLE,
    LATIN,
    FOUR_ON_THE_FLOOR,
    HALF_TIME,
    DOUBLE_TIME,
    BROKEN,
    TRAP
};
inline constexpr int kGrooveCount = 10;
const char* grooveName(int groove);

inline constexpr int kFormCount = 4;
const char* formName(int form);

// The nine drum voices of the composer's drum writing.
enum DrumVoice : int { kKick = 0, kSnare, kClap, kClosedHat, kOpenHat, kTom, kRim, kPerc, kCymbal };
inline constexpr int kDrumVoiceCount = 9;

// Drum models of a Pad (Track::drumModel).
enum DrumModel : int {
    kModelKick = 0,
    kModelSnare,
    kModelClap,
    kModelClosedHat,
    kModelOpenHat,
    kModelTom,
    kModelRim,
    kModelCowbell,
    kModelShaker,
    kModelCymbal,
    kModelZap,
    kModelConga,
    kModelNoise
};

struct SmartOptions {
    SmartOptions();
    Scope scope;
    std::int32_t root = -1;  // -1 guessed, else 0 C .. 11 B
    std::uint8_t scale = 0;  // a Scale; 0 AUTO guessed
    bool transpose = false;  // "Into key": move the Scope's melodic Notes into root/scale first
    float idea = 0.5f;       // 0..1: with the seed, picks groove and form variants
    float amount = 1.0f;     // CHANGE 0..1
    float groove = 0;        // FEEL -1..1
    float complexity = 0;    // DENSITY -1..1
    std::uint32_t seed = 1;
    std::array<std::uint8_t, kMaxTracks> roles{};  // 1..5 given, 0 or 255 automatic
};

struct SmartResult {
    bool changed = false;
    bool valid = true;
    std::int32_t root = 0;
    std::uint8_t scale = 2;  // MINOR
    float confidence = 0;
    std::int32_t events = 0;
    std::int32_t length = 0;
    std::uint16_t trackMask = 0;
    std::uint8_t groove = 0;
    std::array<std::uint8_t, kMaxTracks> roles{};
    std::array<char, 40> idea{};
    const char* error = nullptr;
};

// The keyed 32-bit hash behind every random decision of the composer.
std::uint32_t lowbias(std::uint32_t x);
std::uint32_t mix(std::uint32_t h, std::uint32_t salt, std::uint32_t a, std::uint32_t b);
// A unit number [0, 1) from a mix value.
inline float draw(std::uint32_t m) { return float(m >> 8) / 16777216.0f; }
inline constexpr std::uint32_t G = 0x9E3779B9u;
// Salt kG with wrap-around.
inline constexpr std::uint32_t salt(std::uint32_t k) { return k * G; }

// How strongly a drum voice belongs on a Step in a groove, 0..1.
float grooveWeight(int groove, int voice, int step);
// The same, scaled to the voice's strongest Step.
float voiceWeight(int groove, int voice, int step);
// A groove's byte rows (0..255) for grooves 0..4: kick, snare, hat A, hat B, open hat, tom.
enum GrooveRow : int { kRowKick = 0, kRowSnare, kRowHatA, kRowHatB, kRowOpenHat, kRowTom };
int grooveRow(int groove, int row, int step);

// Whether a drum model belongs to a voice (cymbal's fallback to OPEN HAT is padForVoice's).
bool modelInVoice(int model, int voice);
// The first Pad whose model belongs to the voice (cymbal falls back to the first OPEN HAT Pad); -1.
int padForVoice(const Track& track, int voice);

// The first refusal of the options, or none; the messages are the user's.
const char* refuseOptions(const Project& source, const Project& destination, const SmartOptions& options);

}  // namespace kelvo::compose
