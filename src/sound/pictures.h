// Parameter pictures: which screen picture shows a parameter, which four knobs a picture draws,
// and which of its elements (the knob ink 1..4) draws a given parameter.
#pragma once

#include <array>
#include <cstdint>

#include "model/project.h"
#include "sound/layers.h"

namespace kelvo::paramlist {

// A screen picture: its page and variant (ENV 0 amp, 1 filter, 2 timbre; LFO 0, 1; FX 0 send I,
// 1 send II, 2 master; every other page 0).
struct Picture {
    std::uint8_t page = 0;  // kelvo::Page
    std::int32_t variant = 0;

    friend bool operator==(const Picture&, const Picture&) = default;
};

// Every function clamps the track to 0..15.
Picture picture(const Project& project, int track, int code);
// Pictures made of parameter elements: ENV, FILTER, LFO and MIX.
bool parameterPicture(Picture picture);
// The picture's four knob codes, -1 where empty.
std::array<std::int32_t, 4> pictureCodes(const Project& project, int track, Picture picture);
// Slot 1..4 of the picture that draws the parameter; 0 when none.
int pictureInk(const Project& project, int track, Picture picture, int code);

}  // namespace kelvo::paramlist
