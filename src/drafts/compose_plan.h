// The composer's plans: the form of sections, the harmony of chords per beat, and the idea's picks.
#pragma once

#include <array>
#include <cstdint>

#include "drafts/compose_options.h"
#include "drafts/compose_scope.h"
#include "edit/scales.h"

namespace kelvo::compose {

struct KeyGuess {
    std::int32_t root = 0;       // 0..11
    Scale scale = Scale::MINOR;  // 1..11
    float confidence = 0;        // 0..1
};

struct FormPlan {
    struct Section {
        std::int32_t part = 0;   // 0 A, 1 B, 2 C
        bool prime = false;      // a variation (')
        bool phraseEnd = false;  // closes a group of four sections
        bool last = false;
    };
    std::int32_t sectionSteps = 16;
    std::int32_t count = 1;
    std::int32_t form = 0;
    std::array<Section, 256> sections{};
    // The section of a Timeline position.
    int sectionOf(int position) const;
};

struct HarmonyPlan {
    struct Chord {
        std::int32_t degree = 0;   // scale degree, 0-based
        std::int32_t root = 0;     // pitch class
        std::uint32_t tones = 0;   // pitch-class mask of root, third, fifth
        std::uint32_t colour = 0;  // tones with the seventh and ninth
        bool heard = false;
    };
    std::array<Chord, 256> chords{};
    std::int32_t count = 0;
    std::int32_t chordSteps = 16;
    bool heard = false;
    const Chord& at(int position) const;
};

void planForm(FormPlan& plan, int length, int form);
void planHarmony(HarmonyPlan& plan, const Project& project, Timeline& timeline, const KeyGuess& key, std::uint16_t mask,
                 std::uint32_t seed, int formPick, const FormPlan& form, float density);
// Root, third, fifth and seventh of degree d as absolute values above the key's root pitch class.
std::array<int, 4> chordTones(int root, Scale scale, int degree);

struct IdeaChoices {
    int grooveCandidate = 0;
    int sub = 0;
    int formPick = 0;
};
IdeaChoices ideaChoices(std::uint32_t seed, float idea);
std::array<int, 4> grooveCandidates(int groove, bool guessed, float tempo, float swing);
// Active Tracks that are Drums Tracks.
std::uint16_t drumTrackMask(const Project& project);

// Moves the sounding melodic Notes of the mask's Tracks from the old key into the new one, by degree.
void intoKey(const Project& destination, Timeline& timeline, const SmartOptions& options, std::uint16_t mask,
             const KeyGuess& from, const KeyGuess& to);

// Small helpers shared by the line writers.
inline int pitchClass(int p) { return ((p % 12) + 12) % 12; }
inline bool isDrums(const Track& t) { return t.kind == std::uint8_t(TrackKind::DRUMS); }
inline bool isMono(const Track& t) { return t.voiceMode == 1 || t.voiceMode == 2; }
// Rounds halves away from zero.
inline int roundAway(double x) { return x < 0 ? -int(-x + 0.5) : int(x + 0.5); }

}  // namespace kelvo::compose
