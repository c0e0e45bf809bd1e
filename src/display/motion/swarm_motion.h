// The SWARM flock's geometry and bird physics: attractor points, lobes, bird traits and steps.
#pragma once

#include <array>
#include <cstdint>

#include "display/motion/line_frame.h"
#include "display/motion/visual_motion.h"

namespace kelvo::display::visuals::line {

// The shape of the flock for one moment.
struct SwarmShape {
    float flow = 0;                     // flow phase 0..410
    std::array<float, 4> macros{};      // 0..1: SWARM, AM, FM, DETUNE
    float centreHeight = 101;           // mean lobe height
    std::array<float, 4> lobeOffset{};  // x offset of each lobe
    std::array<float, 4> lobeHeight{};  // relative to centreHeight
    float fold = 0;                     // 0..2 pi
    float orbitScale = 1;               // 0.45..1
    float breath = 1;                   // 0..1
    std::array<float, 3> anchorX{}, anchorY{}, anchorZ{};
    std::array<float, 3> bankCos{1, 1, 1}, bankSin{};
    std::array<float, 3> orbitWidth{}, orbitHeight{}, orbitDepth{};
};

// The fixed traits of one bird, from a hash of its number.
struct BirdTraits {
    std::int32_t anchor = 0;    // attractor point 0..2
    std::int32_t lobe = 0;      // home lobe 0..3
    std::int32_t partner = 1;   // lobe it travels toward, never lobe
    float stray = 0;            // 0..1
    float size = 1;             // orbit size factor
    float spin = 0;             // orbit turns per unit of flow, radians
    float phase = 0, tilt = 0;  // radians
    float bob = 0;              // -0.25..0.25
    float travelRate = 0, travelPhase = 0;
    float swayRate = 0, heaveRate = 0, swayPhase = 0, heavePhase = 0;
    float period = 0.5f;  // s, of the spring toward the resting place
    float damping = 0.6f;
};

// x of points 0..2, then y of 0..2, then z of 0..2. stir is accepted and not used.
std::array<float, 9> swarmAnchors(float flow, float height, float fm, float detune, float beat, float stir);
float swarmHeight(const std::array<float, 4>& pitch, const std::array<float, 4>& weight);
SwarmShape swarmShape(const SwarmInput& input, const float macros[4], float calm);
BirdTraits birdTraits(std::uint32_t n, float swarm);
// Where the bird rests in the shape, and its flutter -1..1.
void birdPosition(const SwarmShape& shape, const BirdTraits& traits, float& x, float& y, float& z, float& flutter);
// The hash unit 0..1 of bird n under a salt, as the traits use it.
float birdUnit(std::uint32_t n, std::uint32_t salt);

}  // namespace kelvo::display::visuals::line

namespace kelvo::display {

// A strike front: x, y, age in seconds, strength.
using SwarmStrike = std::array<float, 4>;

// One simulation step of count birds; true while at least one still moves. Allocates nothing.
bool updateSwarm(VisualMotion::SwarmBird* birds, int count, const visuals::line::SwarmShape& shape,
                 const SwarmStrike* strikes, int strikeCount, float dt);

}  // namespace kelvo::display
