/*
 * Works out what the pin cells and the screen show about Macros as plain values, and changes
 * nothing in the state or the project it reads. A pin's code becomes a Macro index first, and that
 * index is checked against the shown track before it picks a name, a glyph or a link mark. The
 * crowded flags made along the way are what captionFrame expects when captions are laid out. The
 * lit Macro and its picture take a separate path, from the code on the screen to the Macro's
 * targets and their inks.
 */
#include "app/macro_cells.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "app/macro_values.h"
#include "display/core/display.h"
#include "model/sound_rules.h"
#include "sound/knobs.h"

namespace kelvo::app {

namespace {

// The clamp keeps the index inside the track array whatever the selection holds. The reference
// points into the state, so it must not outlive it.
const Track& shownTrack(const ControllerState& state) {
    return state.project.tracks[std::size_t(std::clamp(state.track, 0, kMaxTracks - 1))];
}

// Bounded by the array size, so loops over the Macros stay inside it even when the stored count is
// larger.
int macroCount(const Track& t) { return std::min<int>(t.macroCount, kMaxMacros); }

}  // namespace

// Checks the code's range only, not whether the track has that many Macros; macroCells does that
// afterwards.
int macroOfPin(const std::vector<PinSlot>& slots, int pin) {
    if (pin < 0 || pin >= int(slots.size())) return -1;
    const int m = slots[std::size_t(pin)].code - knobs::kFirstMacroCode;
    return m >= 0 && m < kMaxMacros ? m : -1;
}

int pinShowingMacro(const std::vector<PinSlot>& slots, int macro) {
    // Without this test a search for -1 would match the first ordinary pin, since macroOfPin gives
    // -1 for those.
    if (macro < 0) return -1;
    for (int i = 0; i < int(slots.size()); ++i)
        if (macroOfPin(slots, i) == macro) return i;
    return -1;
}

bool showsAddMacro(const ControllerState& state) { return state.bus < 0 && !state.modeOpening; }

MacroCellsLook macroCells(const ControllerState& state, const MacroValues& macros, const MacroCellsInput& in) {
    MacroCellsLook look;
    static const std::vector<PinSlot> noSlots;
    const std::vector<PinSlot>& slots = in.pins ? *in.pins : noSlots;
    const Track& t = shownTrack(state);
    const int n = state.bus >= 0 || state.modeOpening ? 0 : int(slots.size());
    look.links.assign(std::size_t(std::max(in.panelPins, 0)), false);
    look.crowded.assign(std::size_t(n), false);
    // Runs past the pins to the glyphs already made: with 3 pins and 5 glyphs the last two looks
    // come out with shown false, so leftover glyphs can be hidden.
    for (int i = 0; i < std::max(n, in.glyphsMade); ++i) {
        MapGlyphLook glyph;
        int m = i < n && !(i == 0 && in.threshold) ? macroOfPin(slots, i) : -1;
        // A pin may name a Macro the track does not have; it is dropped here, before its name is
        // read.
        if (m >= macroCount(t)) m = -1;
        const PinGrid::Cell cell =
            in.grid && i < int(in.grid->cells.size()) ? in.grid->cells[std::size_t(i)] : PinGrid::Cell{};
        if (m >= 0) {
            const std::string name = macros::name(t, m);
            glyph.macro = m;
            glyph.shown = m != in.renaming && cell.width > 0;
            // A 14 by 14 square, 3 in from the cell's top and right edges: in a cell 80 wide at x
            // 0 it spans 63 to 77.
            glyph.frame = {cell.x + cell.width - 17, cell.y + 3, 14, 14};
            // The track must match too, since the same Macro index exists on other tracks.
            glyph.lit = state.mapMacro == m && state.mapTrack == state.track;
            glyph.tip = glyph.lit ? "Map " + name + "\nMapping: knobs turned now become its targets.\nClick or [Esc] finishes."
                                  : "Map " + name +
                                        "\nClick, then turn knobs to make them its targets.\nOr hold [C] instead.\nClick "
                                        "again or [Esc] finishes.";
            glyph.label = "Map " + name;
        }
        if (i < n) {
            // The THRESHOLD knob is no parameter: no Macro moves it.
            const bool linked =
                m < 0 && !(i == 0 && in.threshold) && macros.macrosMoving(slots[std::size_t(i)].code) != 0;
            // links is sized by the panel's pins, which can be fewer than n; crowded still covers
            // the rest.
            if (i < int(look.links.size())) look.links[std::size_t(i)] = linked;
            look.crowded[std::size_t(i)] = m >= 0 || linked;
        }
        look.glyphs.push_back(std::move(glyph));
    }
    look.addFull = state.bus < 0 && t.macroCount > kMaxMacros - 1;
    // The limit is spelled out in this text, so it has to change together with kMaxMacros.
    look.addTip = look.addFull ? "+ Macro\nA sound holds at most 16 Macros.\nRemove one to add another."
                               : "+ Macro\nA new Macro for this sound, pinned and named at once.\n\u26d3 on its cell maps "
                                 "knobs to it.";
    return look;
}

PinGrid::Cell captionFrame(const PinGrid::Cell& cell, bool crowded, double textWidth) {
    PinGrid::Cell frame{cell.x, cell.y + 6, cell.width, 13};
    // In a cell 80 wide, text 46 wide still fits (50 is not above 50), while 46.5 rounds up to 47
    // and gets the frame from 2 to 63, ending where the glyph begins.
    if (crowded && std::ceil(textWidth) + 4 > cell.width - 30) {
        frame.x += 2;
        frame.width = std::max(frame.width - 19, 0.0);
    }
    return frame;
}

int litMacro(const ControllerState& state, int screenCode) {
    if (state.bus >= 0 || state.modeOpening) return -1;
    const int m = screenCode - knobs::kFirstMacroCode;
    if (m < 0 || m >= kMaxMacros || m >= macroCount(shownTrack(state))) return -1;
    return m;
}

MacroPicture macroPicture(const Project& project, int track, int macro) {
    MacroPicture out;
    const Track& t = project.tracks[std::size_t(std::clamp(track, 0, kMaxTracks - 1))];
    if (macro < 0 || macro >= macroCount(t)) return out;
    const Macro& m = t.macros[std::size_t(macro)];
    const int targets = std::min<int>(m.targetCount, kMaxMacroTargets);
    if (targets == 0) return out;
    const auto codeOf = [](const MacroTarget& target) { return int(target.param) + 1000; };
    // Each target's picture is a candidate, scored by the number of different inks that all
    // targets have in it. Two targets on the same ink count once.
    int best = 0;
    for (int i = 0; i < targets; ++i) {
        const paramlist::Picture picture = paramlist::picture(project, track, codeOf(m.targets[std::size_t(i)]));
        if (!paramlist::parameterPicture(picture)) continue;
        std::uint8_t mask = 0;
        for (int u = 0; u < targets; ++u) {
            const int ink = paramlist::pictureInk(project, track, picture, codeOf(m.targets[std::size_t(u)]));
            // Inks count from 1, so ink 3 sets bit 2; zero or less means the target has no ink in
            // this picture.
            if (ink > 0) mask = std::uint8_t(mask | (1u << (ink - 1)));
        }
        const int count = std::popcount(unsigned(mask));
        // Strictly greater, so the earlier picture wins a tie and one without inks is never
        // chosen.
        if (count > best) {
            best = count;
            out.found = true;
            out.picture = picture;
            out.moved = mask;
        }
    }
    if (out.found) return out;
    // moved is still 0 here, because the loop above sets it only together with found.
    for (int i = 0; i < targets; ++i) {
        const int ink = display::Display::engineInk(project, track, m.targets[std::size_t(i)].param);
        if (ink > 0) out.moved = std::uint8_t(out.moved | (1u << (ink - 1)));
    }
    return out;
}

}  // namespace kelvo::app
