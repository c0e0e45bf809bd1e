// The orbit records of the COMPOSE page: one frame of the scope's notes as the orbit draws them.
#pragma once

#include <array>
#include <cstdint>

namespace kelvo::display::composer {

struct OrbitNote {
    std::uint16_t onset = 0;  // position in the cycle, 65536 = one whole scope
    std::uint16_t span = 0;   // length, 65535 = one whole scope
    std::uint16_t pitch = 0;  // semitones x 256
    std::uint8_t level = 0;   // velocity 0..127; 0 = no note
    std::uint8_t track = 0;
};

inline constexpr int kOrbitNotes = 512;

struct OrbitFrame {
    std::array<OrbitNote, kOrbitNotes> notes{};
    std::array<float, 128> heights{};  // lift in pixels of each MIDI pitch
    std::int32_t count = 0;            // notes used
    std::int32_t steps = 16;           // steps in the scope, 1..1024
    std::int32_t low = -1;             // lowest pitch used, -1 when none
    std::int32_t high = -1;
};

}  // namespace kelvo::display::composer
