// The moving state of the SOUND page's line pictures, kept from frame to frame.
#pragma once

#include <array>
#include <cstdint>

#include "display/motion/motion_core.h"

namespace kelvo::display {

// Written only by the visual motion step and the motions it calls; pictures read it. Plain
// fixed-size value: nothing here allocates.
struct VisualMotion {
    // The ANALOG pluck family's note heads.
    struct Head {
        Spring x{};           // target position, pitch-class units 0..11
        Spring hoist{};       // drawn position, follows x with a lag
        Spring lift{};        // 0 resting on the string, 1 lifted off
        float age = 9;        // s since the head's note was struck, 0..9
        float velocity = 0;   // 0..1
        float dropFrom = 1;   // lift when last struck
        float dropX = 0;      // x when last struck
        float gone = 0;       // fade-out progress 0..1
        std::uint8_t lo = 0;  // lowest pitch class of the group
        std::uint8_t hi = 0;  // highest pitch class of the group
        bool on = false;
        bool shown = false;
        bool held = false;
    };

    // A bulge travelling along a pitch band to the tank.
    struct Bulge {
        float age = 9;       // s since made, 0..100000
        float velocity = 0;  // 0.05..1
        float travel = 1;    // s from making to arrival
        double key = -1;     // Song step plus fraction; -1 for a live-played note
        std::uint8_t branch = 0;
        std::uint8_t kind = 0;  // 0 free, 1 coming, 2 coming without pop, 3 splash, 4 lingering, 5 held
        float gate = 0;         // s the note lasts after arrival; 1000000 while held live
        float longness = 0;     // 0..1
        float envStart = 0;     // s of envelope gone at arrival
        float cut = 1000000;    // latest end after arrival
    };

    // The pinball family's table, balls and bumpers. Times are on the pinball clock, kept in
    // double: a song may loop for days without the scene ever emptying for a rebase.
    struct Pinball {
        struct Leg {
            double t0 = 0;
            float dur = 0, x = 0, y = 0, vx = 0, vy = 0, g = 0;
            std::uint8_t kind = 0;  // 0 none, 1 flight, 2 placement, 3 lob
            std::uint8_t to = 255;  // bumper the leg ends on; 255 none
        };
        struct Ball {
            std::uint8_t leg = 255, hitTo = 255, contTo = 255;
            bool cont = false, contRest = false;
            double hitAt = -1, contAt = -1;
            float contLob = 0;
            double leaveAt = -1;
            float squashAge = 9, squashVelocity = 0, snx = 0, sny = -1;
            double fadeAt = -1;
        };
        struct Spawn {
            double at = -1, hitAt = -1, contAt = -1;
            float contLob = 0;
            std::uint8_t contTo = 255;
            bool cont = false, contRest = false;
            Leg leg{};
        };
        struct Bumper {
            float age = 9, velocity = 0, ring = 0, nx = 0, ny = -1, kick = 9;
        };
        // A drop that found no path, kept so the costly search is not repeated every frame; or
        // one whose search ran out of a frame's budget and goes on from candidate `next`.
        struct Miss {
            double at = -1;  // strike time; -1 free
            std::uint8_t bumper = 255;
            std::uint8_t next = 0;
            bool paused = false;
        };
        std::array<Leg, 48> legs{};
        std::uint8_t next = 0;
        double clock = 0;
        std::array<Ball, 16> balls{};
        std::array<Spawn, 12> spawns{};
        std::array<Bumper, 8> bumpers{};
        std::uint32_t set = 0;
        std::uint8_t count = 0;
        std::uint8_t goneCount = 0;
        double morphAt = -1e9;
        std::array<float, 8> x{}, y{}, r{}, note{};
        std::array<float, 8> fromX{}, fromY{}, fromR{};
        std::array<float, 8> goneX{}, goneY{}, goneR{};
        std::array<Miss, 8> misses{};
        std::uint8_t missNext = 0;
    };

    // The sweep family's rocket.
    struct Rocket {
        struct Puff {
            float x = 0, y = 0, vx = 0, vy = 0, age = 0, life = 0, size = 0;
            std::uint8_t kind = 0;  // 0 free, 1 smoke, 2 grit
        };
        struct Trail {
            float x = 0, y = 0, nx = 0, ny = 0, age = 9, beat = 0;
        };
        float x = 0, y = 0, vx = 0, vy = 0, heading = 0, spin = 0, chute = 0, chuteRate = 0, flame = 0;
        float burn = 9, cut = 9, pass = 0, peak = 0, from = 0, blast = 0, shock = 9, shockX = 0, shockPower = 0;
        float credit = 0, trailClock = 0;
        std::uint32_t emitted = 0;
        std::uint8_t mode = 0;  // 0 resting, 1 thrust, 2 coast, 3 parachute
        std::uint8_t trailNext = 0;
        std::array<Puff, 40> puffs{};
        std::array<Trail, 32> trail{};
    };

    // The arcade family's scene.
    struct Arcade {
        struct Enemy {
            double key = -1;
            float row = 0, mark = 0, hitIn = 0, velocity = 0, age = 0, dead = 0;
            std::uint8_t state = 0;  // 0 free, 1 flying, 2 bursting
            std::uint8_t pitch = 0, seed = 0;
            bool fired = false, lost = false;
        };
        struct Bolt {
            float x0 = 0, row = 0, x = 0;
            std::int8_t enemy = -1;
            std::uint8_t ink = 0;
            bool on = false;
        };
        struct Bit {
            float x = 0, y = 0, vx = 0, vy = 0, age = 9, life = 0;
            std::uint8_t ink = 0;
        };
        struct Ring {
            float x = 0, y = 0, age = 9, size = 0;
        };
        struct Zap {
            float row = 0, x1 = 0, age = 9, from = 0;
        };
        struct Beam {
            float level = 0, want = 0, row = 0, from = 0;
            std::uint8_t pitch = 0;
            bool on = false;
        };
        struct Landing {
            float age = 9;
            std::uint8_t pitch = 0;
        };
        struct Drone {
            float row = 0, from = 0, hold = 0, out = 0;
        };
        std::array<Enemy, 16> enemies{};
        std::array<Bolt, 40> bolts{};
        std::array<Bit, 192> bits{};
        std::array<Ring, 8> rings{};
        std::array<Zap, 6> zaps{};
        std::array<Beam, 6> beams{};
        std::array<Landing, 8> landings{};
        std::array<Drone, 6> drones{};
        float y = -1, vy = 0, row = 0, recoil = 0, recoilV = 0, muzzle = 9;
        // Seconds of play: kept in double, since a held note or a looping song can run them for days.
        double clock = 0, orbit = 0;
        std::uint8_t nextBolt = 0, nextBit = 0, nextRing = 0, nextZap = 0, nextLanding = 0;
    };

    // A RIFT film piece cut off and flying.
    struct Piece {
        float x = 0, y = 0, vx = 0, vy = 0, angle = 0, spin = 0, length = 0, stretch = 1, flip = 0;
        float age = 0, life = 0, first = 0, wave = 24, seed = 0, strength = 0;
        bool live = false;
    };

    struct SwarmBird {
        float x = 0, y = 0, vx = 0, vy = 0;
    };

    // A TINE bell.
    struct Bell {
        Spring x{};          // centre x, screen pixels
        Spring size{};       // pixels; 0 = gone
        float age = 9;       // s since last struck, at most 9
        float velocity = 0;  // 0..1
        float ring = 0;      // 0..1
    };

    // A VOICE mouth.
    struct Mouth {
        Spring presence{};  // 0..1
        Spring jaw{};
        Spring lips{};
        Spring corner{};
        Spring place{};  // centre x, screen pixels
        float age = 9;
        float velocity = 0;
        float flow = 0;
        float credit = 0;     // breath particles owed, 0..2
        std::int8_t pc = -1;  // pitch class sung; -1 free
        std::int8_t pitch = 60;
        bool sounding = false;
    };

    struct Particle {
        float x = 0, y = 0, vx = 0, vy = 0, age = 0, life = 0, size = 0, strength = 0;
        std::uint8_t kind = 0;  // 0 free, 1 VOICE sound wave, 4 VOICE breath, 13 drive spark
    };

    // The MACHINE picture's strike, grinder and sparks.
    struct ForgeMotion {
        float blow = 9;
        float blowVelocity = 0;
        float grind = 0;
        float grain = 0;
        float screech = 0;
        Spring press{};
        float semis = -1;
        std::array<float, 16> burstAge = filledArray<16>(9);
        std::array<std::uint8_t, 16> burstLevel{};
        std::array<std::uint8_t, 16> burstSeed{};
        std::uint8_t burstNext = 0;
        std::uint8_t seed = 0;
        std::uint8_t blows = 0;
    };

    struct SoftLead {
        Spring pitch{};  // semitones 0..127
    };

    std::array<Spring, 4> macros{};  // engine values 0..1
    Spring mode{};
    Spring oscB{};
    std::array<Spring, 8> bars{};
    Spring rotor{};  // turns per second, never below 0
    Spring resonance{};
    Spring noise{};
    float rotorA = 0, rotorB = 0, master = 0, beat = 0, carrier = 0, horn = 0;  // phases 0..1
    float air = 0;     // s of visible picture, wraps back by 990 above 990
    float quiet = 10;  // s since last audible, at most 60
    float change = 9;  // s since the last harmonic change, at most 9
    float changeVelocity = 0;
    std::uint32_t voice = 0;
    std::uint16_t chord = 0;  // bit k = pitch class k sounded last frame
    std::int16_t pitch = -1;  // MIDI pitch of the held voice; -1 none
    std::array<float, 4> puffAge = filledArray<4>(9);
    std::array<float, 4> puffVelocity{};
    std::array<std::uint8_t, 4> puffPitch{};
    std::uint8_t puffNext = 0;
    std::array<Spring, 10> families{};
    Spring hammer{};
    Spring trolley{};
    Spring lift{};
    float dropFrom = 1;
    float dropX = 0;
    std::array<float, 12> sink{};
    std::array<Head, 4> heads{};
    Spring headScale{};
    std::array<Bulge, 16> bulges{};
    float sincePop = 9;
    std::uint16_t pops = 0;
    std::uint16_t gurgles = 0;
    float crank = 0.3f;
    float crankSpeed = 0;
    double transport = -1;
    Spring tankSwell{};
    float tankFlash = 0;
    float tankFill = 0;
    float tankLong = 0;
    float tankLongTarget = 0;
    std::array<float, 4> arcLand = filledArray<4>(60);
    std::uint8_t familyOn = 0;
    std::uint8_t hammerPc = 0;
    Pinball pin{};
    SoftLead softLead{};
    std::array<Spring, 4> swarmPitch{};
    std::array<Spring, 4> swarmWeight{};
    Spring swarmLobes{};
    Spring swarmStir{};
    std::array<float, 4> swarmTarget = filledArray<4>(60);
    float swarmFlow = 0;
    float swarmRate = 0;
    float swarmFold = 0;
    float swarmBreath = 0;
    float swarmBeat = 0;
    std::uint8_t swarmCount = 1;
    std::array<Spring, 3> swarmX{};
    std::array<Spring, 3> swarmY{};
    std::array<Spring, 3> swarmZ{};
    std::array<SwarmBird, 1600> swarmBirds{};
    std::array<std::array<float, 2>, 4> swarmStrike{};
    float swarmClock = 0;
    std::uint32_t swarmSteps = 0;
    bool swarmResting = false;
    float swarmMeanVelocity = 0.6f;
    float swarmSinceNote = 9;
    float swarmSinceStrike = 9;
    float swarmSilence = 9;
    float swarmLevel = 0;
    std::array<Spring, 4> swarmMacros{};
    float swarmCalm = 0;
    std::array<float, 4> swarmPower{};
    std::uint16_t swarmStrikes = 0;
    std::array<Bell, 5> bells{};
    std::array<Spring, 4> bellBox{};  // left, top, width, height
    Spring bellRail{};
    std::uint32_t bellSet = 0;  // signature of the bell grouping shown
    std::array<Mouth, 5> mouths{};
    Spring vowelMod{};
    float bend = 0;
    float quiver = 0;
    std::array<Particle, 48> particles{};
    std::uint32_t emitted = 0;
    Rocket rocket{};
    Arcade arcade{};
    ForgeMotion forge{};
    std::array<Piece, 16> pieces{};
    std::array<float, 40> marks{};
    std::array<float, 40> markWaves{};
    std::uint8_t markNext = 0;
    std::uint8_t markCount = 0;
    Spring filmSpeed{};
    float fed = 0;
    float end = 0;
    float printed = 0;
    float wave = 24;
    float note = 60;
    float reel = 0;
    float cut = 9;
    float strike = 0;
    float sharp = 1;
    float sinceCut = 9;
    std::uint32_t cuts = 0;
    std::uint32_t cutVoice = 0;
    std::uint32_t pieceSerial = 0;
    std::array<Spring, 4> macroMod{};
    float haze = 0;
    Spring reach{};  // tone / pitch frequency ratio 1..16
    float gateHigh = 0;
    float gateLow = 0;
    bool gateArmed = false;
    std::uint8_t kind = 255;  // picture kind followed; 255 none yet; 254 drum pad springs
};

}  // namespace kelvo::display
