// Notes as positions for the line pictures: pitch bands, sounding chord groups, spread figures.
#pragma once

#include <array>
#include <cstdint>

namespace kelvo {
struct Project;
struct Telemetry;
}  // namespace kelvo

namespace kelvo::display::visuals::line {

// At most seven bands of the pitches a track's stored notes use, ascending and apart.
struct PitchBands {
    std::int32_t count = 0;
    std::array<std::uint8_t, 7> low{};
    std::array<std::uint8_t, 7> high{};
};
// A null Project or a track above 15 counts as a track without notes (four fixed bands).
PitchBands pitchBands(const Project* project, int track);
inline PitchBands pitchBands(const Project& project, int track) { return pitchBands(&project, track); }

// Up to four groups of chord tones by pitch class, ascending.
struct NoteGroups {
    std::int32_t count = 0;
    std::array<std::uint8_t, 5> lo{};
    std::array<std::uint8_t, 5> hi{};
    std::array<float, 5> age{};    // s 0..9
    std::array<float, 5> level{};  // 0..1
    std::array<std::uint8_t, 5> held{};
};
// Notes that sound alone or in the shown pitch class form no group.
NoteGroups soundingNotes(const Telemetry& telemetry, int track, int pitchClass);

// Places five pitched figures across the width (pitch 60 at 240, 8 px a semitone) and pushes
// sounding neighbours apart.
void spreadFigures(const float pitches[5], const float levels[5], float x[5]);

}  // namespace kelvo::display::visuals::line
