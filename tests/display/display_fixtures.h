// Small Projects and helpers shared by the renderer's tests.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "display/core/state.h"
#include "model/arena.h"
#include "model/project.h"
#include "sound/new_song.h"

namespace kelvo::display::test {

// The new song (track 0 Drums, tracks 1..3 melodic, each with one 16-step loop).
inline std::unique_ptr<Project> newSong() { return makeProject(); }

// Puts one note on a step of a track's first Pattern.
inline void putNote(Project& p, int track, int step, int pitch, int velocity = 100, int length = 192, int slot = 0) {
    const int id = firstPattern(p, track);
    Step s = stepAt(p, track, id, step);
    s.notes[slot].pitch = static_cast<std::uint8_t>(pitch);
    s.notes[slot].velocity = static_cast<std::uint8_t>(velocity);
    s.notes[slot].length = static_cast<std::uint16_t>(length);
    setStep(p, track, id, step, s);
}

// 4-bit level of pixel (x, y) in a packed picture of the given row bytes.
inline int levelAt(const std::uint8_t* pixels, int rowBytes, int x, int y) {
    const std::uint8_t b = pixels[y * rowBytes + x / 2];
    return (x & 1) ? (b & 15) : (b >> 4);
}

// Count of pixels in a region whose level is at least `min`.
inline int litIn(const std::uint8_t* pixels, int rowBytes, int x0, int y0, int x1, int y1, int min = 1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += levelAt(pixels, rowBytes, x, y) >= min;
    return n;
}

}  // namespace kelvo::display::test
