// The per-frame description of the instrument screen, and the rectangles the renderer reports.
#pragma once

#include <cstdint>

#include "model/project.h"

namespace kelvo {
struct Telemetry;
}

namespace kelvo::display {

struct ComposeSnapshot;
struct ArrangeSnapshot;
struct FxSnapshot;
struct MotionSnapshot;
struct SampleView;
struct RecordView;

// Instrument pages, as State::page numbers them.
inline constexpr std::uint8_t kPageSound = 0;
inline constexpr std::uint8_t kPageEnv = 1;
inline constexpr std::uint8_t kPageFilter = 2;
inline constexpr std::uint8_t kPageLfo = 3;
inline constexpr std::uint8_t kPageFx = 4;
inline constexpr std::uint8_t kPageMix = 5;

// Filled by the application controller every frame; everything pointed to is borrowed and must
// stay unchanged during a renderer call.
struct State {
    std::uint8_t page = 0;           // 0 SOUND .. 5 MIX; above 5 shows no page picture
    std::int32_t track = 0;          // shown track; readers clamp to 0..15
    std::int32_t pad = 0;            // shown Pad of a Drums track; readers clamp to 0..7
    std::int32_t step = 0;           // shown Step in lock mode; readers clamp to 0..1023
    std::int32_t pattern = -1;       // Pattern of the shown Step; -1 or missing = the first one
    bool lockMode = false;           // show what the shown Step's Locks set
    bool pictureOnly = false;        // no header, knob cells or read-outs
    bool noText = false;             // no glyphs and the picture takes the whole screen
    double clock = 0;                // seconds, monotonic
    std::int32_t variant = 0;        // picture variant (LFO page: 1 = LFO 2)
    std::int8_t focusedKnob = -1;    // 0..3, anything else = none
    std::uint8_t colourMask = 15;    // bit k: knob element k in knob ink k + 1
    std::uint8_t highlightMask = 0;  // bit k: knob element k in the highlight ink
    const Project* project = nullptr;
    const Track* overrideTrack = nullptr;
    const Telemetry* telemetry = nullptr;
    const ComposeSnapshot* compose = nullptr;  // set: the COMPOSE page, whatever page says
    const ArrangeSnapshot* arrange = nullptr;  // set (without compose): the SONG/ARR page
    const FxSnapshot* fx = nullptr;            // FX page: which send or the master is shown
    const MotionSnapshot* motion = nullptr;    // null: the renderer steps its own
    const SampleView* sampleView = nullptr;
    const RecordView* recordView = nullptr;
};

// Pixels of the 480 x 240 picture.
struct Rect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t w = 0;
    std::int32_t h = 0;
};

// The grey picture: 480 x 240 pixels of 4 bits, rows of 240 bytes.
inline constexpr int kScreenBytes = 240 * 240;

inline int clampTrack(int track) { return track < 0 ? 0 : (track > 15 ? 15 : track); }
inline int clampPad(int pad) { return pad < 0 ? 0 : (pad > 7 ? 7 : pad); }
inline int clampStep(int step) { return step < 0 ? 0 : (step > 1023 ? 1023 : step); }

// The Track the State shows: the override, else the Project's clamped track, else a default Track.
const Track& shownTrack(const State& state);
// Whether the shown Track is a Drums track; the Project's track counts only for track 0..15.
bool shownIsDrums(const State& state);
// The picture kind of a Track: its scene 1..17 (8..16 give 1..9, others 0), else its engine.
int pictureKind(const Track& track);
// The SOUND page of a melodic Project track shows the engine's live ENGINE 1..4: copies them
// from the Telemetry into `shown` (a copy of the shown Track) and points out.overrideTrack at it.
void liveEngineValues(const State& in, State& out, Track& shown);
// One Track in the default state, shared read-only.
const Track& defaultTrack();

}  // namespace kelvo::display
