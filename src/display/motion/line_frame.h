// The one input record of every SOUND line picture, built per painted frame.
#pragma once

#include <array>
#include <cstdint>

#include "display/motion/motion_core.h"
#include "display/motion/visual_motion.h"

namespace kelvo {
// Defines plain records without methods that describe one line picture as numbers, fixed arrays
// and borrowed pointers. Small groups are held by value, while long lists such as samples, birds
// and particles stay outside and are reached through raw pointers. Unset notes have zero level and
// an age of 9, and unset pointers are null, so a partly filled record still has defined contents.
// Lists with a count beside them have fixed room, and the count tells how many entries are in use.
struct Project;
}

namespace kelvo::display::visuals::line {

// The trace pointer in LineFrame carries no length, so code that walks it depends on this number.
inline constexpr int kTraceLength = 120;

// The flock's state as the SWARM shape reads it.
struct SwarmInput {
    struct Centre {
        float x = 0, y = 0, z = 0;
    };
    struct Drift {
        float x = 0, y = 0;
    };
    // filledArray is needed because a plain {60} would set the first element and leave the other
    // three at 0.
    std::array<float, 4> pitch = filledArray<4>(60);  // 0..140
    std::array<float, 4> pitchVelocity{};             // -2000..2000
    std::array<float, 4> weight{1, 0, 0, 0};          // 0..1
    float lobes = 1;                                  // 1..4
    float stir = 0;
    float flow = 0;  // 0..410
    float rate = 0;  // 0..4
    float fold = 0;
    float breath = 0;  // 0..7
    float beat = 0;
    std::array<Centre, 3> centres{};
    std::array<Drift, 3> drift{};
    // A borrowed array with no count beside it: test for null, then index 0..1599.
    const VisualMotion::SwarmBird* birds = nullptr;  // 1600, or null
    // A large age reads as long past; a default of 0 would look like a strike in this very frame.
    float sinceStrike = 9;
    // Absence is marked per slot, so a given 0 stays a real value. The macros in LineFrame itself
    // default to 0 and have no such mark.
    std::array<float, 4> macros = filledArray<4>(-1);  // -1 = not given
    float calm = -1;                                   // -1 = not given
};

// Every field arrives clamped to its range (a non-finite value gives the low end); pointers are
// views into the State's data for this frame only.
struct LineFrame {
    // Rest is not all zeros: lift and dropFrom rest at 1 and age at 9. Reset a head by assigning
    // Head{}, not by clearing its bytes.
    struct Head {
        float x = 0, hoist = 0, lift = 1, age = 9, velocity = 0, dropFrom = 1, dropX = 0, gone = 0;
        std::uint8_t lo = 0, hi = 0, on = 0, shown = 0, held = 0;
    };
    struct Mouth {
        float presence = 0, jaw = 0, lips = 0, corner = 0, age = 9, velocity = 0, pitch = 60, place = 240;
        std::uint8_t sounding = 0;
    };
    struct Bell {
        float x = 240, y = 80, size = 40, age = 9, velocity = 0, ring = 0, pitch = 60;
    };
    // Holds the same four floats as Note, but with age before velocity. Positional braces copied
    // from one to the other would compile and swap the two.
    struct WaveNote {
        float pitch = 60, level = 0, age = 9, velocity = 0;
    };
    struct Note {
        float pitch = 60, level = 0, velocity = 0, age = 9;
    };

    // Sound values
    std::array<float, 4> macros{};
    float mode = 0;
    float oscB = 1;
    std::array<float, 8> bars{};
    std::uint8_t drawbarCustom = 0;
    float rotorA = 0, rotorB = 0, master = 0, beat = 0, carrier = 0, horn = 0;
    float air = 0;    // 0..100000
    float rotor = 0;  // 0..8
    float sizeA = 0;  // 0..1.21
    float sizeB = 0;

    // Level, envelope and note
    float energy = 0;
    float envelope = 0;
    float visibility = 0;
    float noteAge = 9;
    float noteVelocity = 0;
    float change = 9;
    float changeVelocity = 0;
    std::array<float, 4> puffAge = filledArray<4>(9);
    std::array<float, 4> puffVelocity{};
    float toneCount = 0;
    std::array<float, 12> pitchLevels{};
    float pitch = 60;
    float cutoff = 20000;
    float resonance = 0;
    float noise = 0;
    float liveCutoff = 20000;
    std::uint8_t filterType = 0;
    const float* trace = nullptr;  // 120 samples, or null
    std::int32_t pitchClass = 0;
    std::array<float, 10> families{1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    float crank = 0.3f;

    // Bulges
    std::array<float, 16> bulgeAge{};
    std::array<float, 16> bulgeVelocity{};
    std::array<float, 16> bulgeTravel{};
    std::array<float, 16> bulgeGate{};
    std::array<float, 16> bulgeLongness{};
    std::array<float, 16> bulgeEnvStart{};
    std::array<float, 16> bulgeCut{};
    std::array<std::uint8_t, 16> bulgeBranch{};
    std::array<std::uint8_t, 16> bulgeKind{};

    // Tank, views, bands and pitch
    float tankSwell = 0;
    float tankFlash = 0;
    float tankFill = 0;
    const VisualMotion::Pinball* pinball = nullptr;
    // The forward declaration above is enough for this pointer; code that reads through it must
    // include the full Project definition.
    const Project* project = nullptr;
    std::uint32_t track = 2;
    std::int32_t bandCount = 0;
    // -1 lies outside the indexes 0..6 of bandLow and bandHigh, so check it before using it as an
    // index.
    std::int32_t band = -1;
    std::array<std::uint8_t, 7> bandLow{};
    std::array<std::uint8_t, 7> bandHigh{};
    float note = 60;
    float bend = 0;
    float transpose = 0;
    // Negative because 0 is itself a valid pitch; rangePitch below uses the same default.
    float voicePitch = -1;
    float hammer = 0;
    float trolley = 0;
    float lift = 1;
    float dropFrom = 1;
    float dropX = 0;
    std::array<float, 12> sink{};
    std::array<std::uint8_t, 4> puffPitch{};
    std::array<Head, 4> heads{};
    float headScale = 1;
    std::uint8_t envelopeStage = 0;

    // Envelope and effects
    float attack = 0.005f;
    float decay = 0.3f;
    float sustain = 0.55f;
    float release = 0.18f;
    float trackCutoff = 20000;
    float send1 = 0;
    float delayTime = 0.25f;
    float delayFeedback = 0;
    float send2 = 0;

    // VOICE
    std::array<Mouth, 5> mouths{};
    std::uint8_t mono = 0;
    float vowelMod = 0;
    float quiver = 0;
    float bendSemis = 0;
    const VisualMotion::Particle* particles = nullptr;  // 48, or null
    float peak = 0;
    std::uint8_t percModel = 0;

    // SWARM
    SwarmInput swarm{};

    // MACHINE
    float forgeHammer = 60;
    float forgeTrolley = 60;
    float blow = 9;
    float blowVelocity = 0;
    float grind = 0;
    float screech = 0;
    float press = 0;
    std::array<float, 16> burstAge{};
    std::array<float, 16> burstLevel{};
    std::array<std::uint8_t, 16> burstSeed{};
    std::uint8_t blows = 0;

    // TINE
    std::array<Bell, 5> bells{};
    // Entries of bells at or past this count keep their defaults and should not be taken as
    // sounding.
    std::int32_t bellCount = 0;

    // ANALOG
    const VisualMotion::Rocket* rocket = nullptr;
    const VisualMotion::Arcade* arcade = nullptr;
    float rangeLow = 48;
    float rangeHigh = 84;
    float rangePitch = -1;
    float sweepArc = 0;
    std::uint8_t sweepOnCutoff = 0;

    // RIFT
    const float* marks = nullptr;      // 40, or null
    const float* markWaves = nullptr;  // 40, or null
    std::int32_t markCount = 0;
    float fed = 0;
    // Lies far below ordinary positions, so a comparison with an unset end behaves as if the end
    // were long past.
    float end = -1000000000.0f;
    float reel = 0;
    float cut = 9;
    float strike = 0;
    float sharp = 1;
    float wave = 24;
    const VisualMotion::Piece* pieces = nullptr;  // 16, or null

    // WAVETABLE and ANALOG notes
    std::array<WaveNote, 6> waveNotes{};
    std::int32_t waveNoteCount = 0;
    float haze = 0;
    float sampleRate = 48000;
    std::array<Note, 6> notes{};
    std::int32_t noteCount = 0;
    std::array<float, 4> arcLand = filledArray<4>(60);
    float drive = 0;

    // Pan and scene
    float pan = 0;
    float panBase = 0;
    float panSwing = 0;
    float panSwingGate = 0;
    std::uint8_t scene = 0;  // the picture shows another kind than the Track's engine
    float tilt = 1.2f;
};

}  // namespace kelvo::display::visuals::line
