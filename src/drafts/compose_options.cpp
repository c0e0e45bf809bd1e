// The composer's vocabulary: Role, groove and form names, groove weights, the hash and the refusals.
#include "drafts/compose_options.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/sequencer.h"

namespace kelvo::compose {
namespace {

// Entries sit in the order of Role's numeric values, because roleName indexes with the enum cast
// to a number. The assert checks the count, so a reordering of either list would go unnoticed.
constexpr const char* kRoleNames[] = {"DRUMS", "BASS", "CHORDS", "PAD", "LEAD", "ARP"};
static_assert(std::size(kRoleNames) == 6);

constexpr const char* kGrooveNames[] = {"STRAIGHT",          "FUNK",      "BOOM BAP",    "SHUFFLE", "LATIN",
                                        "FOUR ON THE FLOOR", "HALF-TIME", "DOUBLE-TIME", "BROKEN",  "TRAP"};
static_assert(std::size(kGrooveNames) == kGrooveCount);

// Each label spells out the kForms row with the same index in the planner, with a prime for a
// varied section, so the two tables must change together.
constexpr const char* kFormNames[] = {"A A' A B", "A B A B'", "A A A A'", "A A' B A'"};
static_assert(std::size(kFormNames) == kFormCount);

// Per groove 0..4: kick, snare, hat A, hat B, open hat, tom; Steps 0..15 of a bar, 0..255.
using Rows = std::array<std::array<std::uint8_t, 16>, 6>;
// A byte divided by 255 is the weight, so the first kick entry, 177, reads as about 0.69. The row
// order must match GrooveRow and the outer order must match the first five Groove values, since
// both are used as plain indices.
constexpr std::array<Rows, 5> kGrooveRows = {{
    {{{177, 9, 51, 49, 85, 14, 53, 44, 124, 13, 75, 37, 70, 22, 51, 35},
      {33, 43, 44, 26, 180, 33, 43, 56, 55, 57, 67, 42, 176, 43, 57, 61},
      {131, 41, 96, 47, 123, 43, 111, 43, 116, 46, 94, 42, 133, 35, 82, 35},
      {69, 17, 46, 16, 65, 8, 59, 15, 68, 18, 45, 21, 56, 7, 54, 9},
      {21, 4, 14, 9, 14, 5, 18, 10, 15, 5, 21, 10, 20, 6, 17, 14},
      {43, 7, 28, 12, 17, 8, 21, 23, 37, 12, 25, 14, 28, 16, 32, 27}}},
    {{{217, 12, 55, 103, 40, 46, 39, 74, 107, 35, 113, 59, 42, 36, 45, 35},
      {68, 98, 68, 47, 199, 92, 83, 131, 79, 131, 70, 70, 180, 92, 96, 124},
      {173, 45, 172, 62, 187, 42, 192, 75, 176, 49, 151, 52, 179, 37, 153, 42},
      {41, 5, 30, 10, 40, 5, 35, 11, 40, 5, 33, 9, 35, 6, 30, 7},
      {17, 1, 19, 5, 9, 3, 10, 6, 11, 2, 46, 7, 28, 4, 31, 8},
      {3, 3, 5, 3, 5, 4, 5, 4, 8, 7, 11, 6, 20, 7, 23, 4}}},
    {{{199, 8, 103, 84, 14, 49, 97, 84, 112, 59, 100, 26, 46, 47, 54, 75},
      {22, 31, 21, 19, 207, 30, 33, 62, 51, 58, 30, 42, 166, 61, 55, 37},
      {169, 72, 160, 57, 196, 90, 180, 56, 194, 91, 165, 45, 164, 74, 148, 48},
      {28, 2, 14, 3, 14, 3, 14, 4, 20, 3, 13, 3, 12, 2, 14, 2},
      {17, 6, 44, 16, 21, 14, 41, 13, 27, 12, 52, 14, 20, 14, 41, 9},
      {3, 2, 3, 2, 3, 2, 3, 3, 6, 3, 5, 6, 8, 8, 14, 11}}},
    {{{127, 6, 30, 32, 43, 9, 35, 34, 87, 11, 47, 35, 48, 11, 27, 36},
      {57, 53, 62, 57, 109, 57, 61, 67, 61, 70, 69, 47, 111, 53, 68, 65},
      {51, 13, 33, 44, 128, 16, 40, 32, 54, 17, 39, 45, 117, 12, 35, 28},
      {111, 9, 36, 30, 116, 12, 61, 61, 112, 11, 36, 28, 105, 10, 56, 55},
      {10, 1, 7, 2, 4, 1, 6, 6, 10, 1, 7, 3, 5, 1, 6, 4},
      {31, 8, 20, 10, 37, 11, 26, 14, 38, 20, 34, 22, 47, 21, 33, 18}}},
    {{{205, 27, 24, 90, 110, 14, 85, 37, 155, 53, 30, 69, 117, 33, 73, 33},
      {73, 95, 97, 137, 102, 104, 106, 120, 86, 116, 105, 128, 88, 96, 106, 112},
      {133, 28, 153, 26, 154, 30, 154, 29, 141, 34, 155, 23, 146, 29, 139, 18},
      {95, 13, 76, 19, 84, 37, 72, 29, 86, 29, 74, 11, 86, 26, 55, 15},
      {13, 2, 12, 6, 10, 2, 6, 2, 10, 2, 8, 2, 16, 4, 10, 2},
      {25, 15, 17, 11, 29, 18, 34, 20, 27, 29, 27, 25, 47, 39, 65, 35}}},
}};

// Nothing is range-checked here. Callers pass a groove from 0 to 4, a GrooveRow value and a bar
// Step already wrapped to 0..15.
float row(int groove, int r, int c) {
    return float(kGrooveRows[std::size_t(groove)][std::size_t(r)][std::size_t(c)]) / 255.0f;
}

// Grooves 5..9 are rules on the bar Step c.
float ruleWeight(int groove, int voice, int c) {
    // s is the place within a beat of four Steps and e the place within half a bar, so e == 4
    // matches both Step 4 and Step 12.
    const int s = c % 4, e = c % 8;
    const bool odd = c % 2 == 1;
    switch (Groove(groove)) {
        case Groove::FOUR_ON_THE_FLOOR:
            switch (voice) {
                case kKick: return s == 0 ? 0.98f : c == 14 ? 0.06f : 0.01f;
                case kSnare: return e == 4 ? 0.7f : 0.02f;
                case kClap: return e == 4 ? 0.92f : 0;
                case kClosedHat: return s == 2 ? 0.3f : odd ? 0.62f : 0.18f;
                case kOpenHat: return s == 2 ? 0.9f : 0;
                case kRim: return e == 7 ? 0.15f : 0;
                case kPerc: return s == 3 ? 0.22f : c == 6 ? 0.15f : 0;
                default: return 0;
            }
        case Groove::HALF_TIME:
            switch (voice) {
                case kKick:
                    if (odd) return c == 11 ? 0.2f : 0.03f;
                    // Half-time stretches the first half of the STRAIGHT row over the whole bar:
                    // Step 8 reads entry 4, 85/255 or about 0.33. Step 10 would read entry 5,
                    // about 0.05, so the floor lifts it to 0.45.
                    return std::max(row(0, kRowKick, c / 2), c == 10 ? 0.45f : c == 6 ? 0.2f : 0.0f);
                case kSnare:
                    // The single strong snare of the bar must be tested first. Step 8 is even and
                    // would otherwise get the damped table value, 0.35 * 180/255, about 0.25.
                    if (c == 8) return 0.97f;
                    return odd ? 0.04f : 0.35f * row(0, kRowSnare, c / 2);
                case kClosedHat: return odd ? 0.12f : std::max(row(0, kRowHatA, c / 2), 0.62f);
                case kOpenHat: return c == 14 ? 0.2f : 0;
                default: return 0;
            }
        case Groove::DOUBLE_TIME:
            switch (voice) {
                case kKick:
                    return c == 0 ? 0.97f : c == 10 ? 0.85f : (c == 6 || c == 7) ? 0.18f : c == 2 ? 0.1f : 0.02f;
                case kSnare:
                    return (c == 4 || c == 12) ? 0.97f : (c == 7 || c == 9 || c == 14 || c == 15) ? 0.22f : 0.03f;
                case kClosedHat: return odd ? 0.28f : 0.82f;
                case kOpenHat: return c == 14 ? 0.18f : c == 6 ? 0.1f : 0;
                case kRim: return e == 3 ? 0.12f : 0;
                default: return 0;
            }
        case Groove::BROKEN:
            switch (voice) {
                case kKick:
                    return c == 0 ? 0.96f : c == 10 ? 0.6f : c == 11 ? 0.3f : c == 7 ? 0.28f : c == 3 ? 0.2f : 0.02f;
                case kSnare: return e == 4 ? 0.95f : c == 15 ? 0.22f : c == 9 ? 0.15f : 0.02f;
                case kClosedHat: return s == 2 ? 0.86f : odd ? 0.36f : 0.12f;
                case kOpenHat: return e == 6 ? 0.32f : 0;
                case kRim: return (c == 3 || c == 13) ? 0.3f : 0;
                case kPerc: return c == 9 ? 0.15f : 0;
                default: return 0;
            }
        case Groove::TRAP:
            switch (voice) {
                case kKick:
                    // The tests run from top to bottom and the first match wins. Steps not named
                    // still get 0.02, a small chance rather than silence.
                    return c == 0                ? 0.96f
                           : c == 10             ? 0.56f
                           : c == 3              ? 0.36f
                           : (c == 6 || c == 11) ? 0.3f
                           : c == 14             ? 0.2f
                                                 : 0.02f;
                case kSnare: return c == 8 ? 0.97f : c == 15 ? 0.12f : 0.02f;
                case kClap: return c == 8 ? 0.8f : 0;
                case kClosedHat: return odd ? 0.52f : 0.92f;
                case kOpenHat: return c == 14 ? 0.2f : 0;
                default: return 0;
            }
        default: return 0;
    }
}

// NaN needs its own test, since both range comparisons are false for it and it would pass as
// valid.
bool badUnit(float v) { return std::isnan(v) || v < 0 || v > 1; }
bool badSigned(float v) { return std::isnan(v) || std::fabs(v) > 1; }

}  // namespace

// The eight roles are set to automatic explicitly because the array's own initialiser gives zero,
// which is the number of Role::DRUMS.
SmartOptions::SmartOptions() {
    scope.kind = 2;
    scope.track = -1;
    scope.pattern = -1;
    for (int t = 0; t < 8; ++t) roles[std::size_t(t)] = kRoleAuto;
}

const char* roleName(Role role) {
    const auto i = std::size_t(role);
    // A value outside the table, such as kRoleAuto cast to Role, falls through to "AUTO" instead
    // of reading past the end.
    return i < std::size(kRoleNames) ? kRoleNames[i] : "AUTO";
}

const char* grooveName(int groove) { return groove >= 0 && groove < kGrooveCount ? kGrooveNames[groove] : "STRAIGHT"; }
const char* formName(int form) { return form >= 0 && form < kFormCount ? kFormNames[form] : kFormNames[0]; }

// Each stage hashes the previous result with one more input. a and b have different multipliers
// and offsets, so swapping them gives another value, while h and s meet in a plain XOR and are
// interchangeable. Unsigned wrap-around is intended, and equal inputs give equal results, which
// makes an idea repeatable from its seed.
std::uint32_t mix(std::uint32_t h, std::uint32_t s, std::uint32_t a, std::uint32_t b) {
    return lowbias32(lowbias32(lowbias32(h ^ s) ^ (a * 0x85ebca6bu + 0x18df825bu)) ^ (b * 0xc2b2ae35u + 0x93a3186bu));
}

int grooveRow(int groove, int r, int step) {
    // The remainder of a negative number is negative in C++, so 16 is added before the second
    // remainder: Step -1 becomes 15 and Step 20 becomes 4.
    const int c = ((step % 16) + 16) % 16;
    // The groove is clamped here, so one of the rule grooves reads the LATIN rows. The row number
    // r is used unchecked.
    return kGrooveRows[std::size_t(std::clamp(groove, 0, 4))][std::size_t(r)][std::size_t(c)];
}

float grooveWeight(int groove, int voice, int step) {
    const int c = ((step % 16) + 16) % 16;
    // An unknown groove weighs nothing, unlike grooveName, which falls back to STRAIGHT.
    if (groove < 0 || groove >= kGrooveCount) return 0;
    if (groove >= 5) return ruleWeight(groove, voice, c);
    switch (voice) {
        case kKick: return row(groove, kRowKick, c);
        case kSnare: return row(groove, kRowSnare, c);
        // The two hat rows share one voice and the stronger entry counts. In SHUFFLE, Step 0 has
        // 51 and 111, so the weight is 111/255, about 0.44.
        case kClosedHat: return std::max(row(groove, kRowHatA, c), row(groove, kRowHatB, c));
        case kOpenHat: return row(groove, kRowOpenHat, c);
        case kTom: return 0.5f * row(groove, kRowTom, c);
        case kRim:
            // The table has no rim row, so these grooves borrow the snare's at reduced strength:
            // FUNK on Step 4 gives 0.35 * 199/255, about 0.27.
            return (Groove(groove) == Groove::FUNK || Groove(groove) == Groove::LATIN)
                       ? 0.35f * row(groove, kRowSnare, c)
                       : 0;
        case kPerc: return Groove(groove) == Groove::LATIN ? 0.8f * row(groove, kRowHatB, c) : 0;
        // Clap and cymbal end here for the table grooves, so voiceWeight is zero for them too.
        default: return 0;
    }
}

// The peak over the bar is raised to 2.5 times itself, capped at 1, and the other Steps keep their
// proportion to it. FOUR ON THE FLOOR percussion peaks at 0.22, so its peak becomes 0.55 and Step
// 6, at 0.15, becomes 0.375.
float voiceWeight(int groove, int voice, int step) {
    float m = 0;
    for (int c = 0; c < 16; ++c) m = std::max(m, grooveWeight(groove, voice, c));
    // A voice with hardly any weight stays silent instead of being scaled up, and this also keeps
    // the division below away from zero.
    if (m <= 0.05f) return 0;
    return grooveWeight(groove, voice, step) * std::min(2.5f * m, 1.0f) / m;
}

bool modelInVoice(int model, int voice) {
    switch (voice) {
        case kKick: return model == kModelKick;
        case kSnare: return model == kModelSnare;
        case kClap: return model == kModelClap;
        case kClosedHat: return model == kModelClosedHat;
        case kOpenHat: return model == kModelOpenHat;
        case kTom: return model == kModelTom;
        case kRim: return model == kModelRim;
        // Models numbered above the cymbal all count as percussion, so a model appended to the
        // enum lands here without further change.
        case kPerc: return model == kModelCowbell || model == kModelShaker || model > kModelCymbal;
        case kCymbal: return model == kModelCymbal;
        default: return false;
    }
}

int padForVoice(const Track& track, int voice) {
    for (int pad = 0; pad < kPadCount; ++pad)
        if (modelInVoice(track.drumModel[std::size_t(pad)], voice)) return pad;
    // The fallback recurses once at most, because the second call asks for the open hat. It still
    // gives -1 when the Track has no such Pad.
    if (voice == kCymbal) return padForVoice(track, kOpenHat);
    return -1;
}

const char* refuseOptions(const Project& source, const Project& destination, const SmartOptions& o) {
    // This compares addresses, so two separate Projects with equal contents are accepted.
    if (&source == &destination) return "Source and destination must be separate";
    // A root of -1 is allowed and means guessed. scale is unsigned, so an upper bound is enough.
    if (o.root < -1 || o.root > 11 || o.scale >= 12) return "Invalid key";
    if (badUnit(o.idea) || badUnit(o.amount)) return "Idea and amount must be between zero and one";
    if (badSigned(o.groove) || badSigned(o.complexity))
        return "Groove and complexity must be between minus one and one";
    // Accepted are 0 to 5 and 255; the first entry in between refuses the whole request.
    for (std::uint8_t r : o.roles)
        if (r >= 6 && r <= 254) return "Invalid role";
    if (o.scope.kind > 3) return "Invalid scope";
    return nullptr;
}

}  // namespace kelvo::compose
