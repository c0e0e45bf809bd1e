// The RIFT film drawing, shared by the running film on its path and by every flying piece: the
// strip, its edges and torn ends, perforations, frame lines, printed wave, glow, dust and scratches.
#pragma once

#include <cstdint>

#include "display/motion/rift_path.h"

namespace kelvo::display {
struct Canvas;
}

namespace kelvo::display::visuals::line {

// The screen's deterministic hash of a cell number and a salt: a value in [0, 1).
float cellHash(std::uint32_t n, std::uint32_t salt);

struct FilmStyle {
    float wear = 0;                  // dust, scratches, a flatter printed wave (MATTER)
    float tear = 0;                  // how jagged and bright the torn ends are (TEAR)
    float markStrength = 0;          // frame lines of a piece; 0 on the path
    float glow = 0;                  // freshly printed wave
    float glowFrom = 0, glowTo = 0;  // x range of the glow
    float startArc = 0;              // frame lines and wave start no earlier
    std::uint32_t tornEnds = 0;      // bit 0 the start is torn, bit 1 the end
};

// Film on the path, jolted downstream of the blade by shake.
struct PathMapping {
    const RiftPath* path = nullptr;
    float shake = 0;
};

// A piece in a straight frame of its own.
struct PieceMapping {
    float x = 0, y = 0;  // origin
    float c = 1, d = 0;  // unit direction
    float stretch = 1;
    float across = 1;
};

// positions: frame lines ascending from index 1 (index 0 may lie anywhere before them), with the
// wavelength of each in waves, or no waves array (each stretch takes its own length). Draws film
// from position a to b; feed moves the perforations, dust, scratches and jags with the film.
void drawFilm(Canvas& canvas, const PathMapping& mapping, const float* positions, const float* waves, int count,
              const FilmStyle& style, float a, float b, float feed);
void drawPiece(Canvas& canvas, const PieceMapping& mapping, const float* positions, const float* waves, int count,
               const FilmStyle& style, float a, float b, float feed);

// Film on the path is drawn no further than this past either end of the path: beyond it the
// film lies outside the picture.
inline constexpr float kFilmBeyondStart = 80;
inline constexpr float kFilmBeyondEnd = 20;
// A piece is drawn over at most this length.
inline constexpr float kPieceLongest = 1400;

}  // namespace kelvo::display::visuals::line
