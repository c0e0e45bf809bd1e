// The ENV, FILTER, LFO, MIX and FX pictures in their smallest form: a plain frame of their box.
#include "display/page_visuals.h"

#include "display/canvas.h"
#include "display/page_drawer.h"

namespace kelvo::display::visuals {
namespace {

// Draws plain rectangles in place of detailed pictures and gathers the data that goes with them.
// The position and size overloads pass a Box on, while the send and master input pictures draw one
// inset frame and ignore their data. Separately, sendFrame and masterPinMarks turn a bus's pins
// into one mark per parameter, using pinMark for the lookup.
void frameBox(Canvas& c, float x, float y, float w, float h) {
    const float points[8] = {x, y, x + w, y, x + w, y + h, x, y + h};
    c.stroke(points, 4, 6, true, 1, 0.6f, 0, 0, 0);
}

// Leaves a margin of 8 on each side, so 480 by 240 becomes 464 by 224.
void insetFrame(Canvas& c, float x, float y, float w, float h) { frameBox(c, x + 8, y + 8, w - 16, h - 16); }

// The knob 0..3 a registry id is pinned to among the first four Pins, else kNoMark.
std::uint8_t pinMark(const Project::BusPins& pins, int id) {
    // Pins past the fourth have no knob here and are ignored; an id pinned twice reports the lower
    // knob.
    const int n = pins.pinCount < 4 ? pins.pinCount : 4;
    for (int k = 0; k < n; ++k)
        if (pins.pins[k] == id) return static_cast<std::uint8_t>(k);
    return kNoMark;
}

}  // namespace

// The Box argument selects the three-argument overload, so this does not call itself.
void drawEnvelope(Canvas& c, const State& s, float x, float y, float w, float h) { drawEnvelope(c, s, Box{x, y, w, h}); }
void drawFilter(Canvas& c, const State& s, float x, float y, float w, float h) { drawFilter(c, s, Box{x, y, w, h}); }
void drawLfo(Canvas& c, const State& s, float x, float y, float w, float h) { drawLfo(c, s, Box{x, y, w, h}); }
void drawMix(Canvas& c, const State& s, float x, float y, float w, float h) { drawMix(c, s, Box{x, y, w, h}); }

SendFrame sendFrame(const State& state) {
    SendFrame f;
    f.send = state.fx && state.fx->send > 0 ? 1 : 0;
    f.marks.fill(kNoMark);
    if (state.fx) f.type = f.send ? state.fx->typeII : state.fx->typeI;
    if (state.project) {
        const Project& p = *state.project;
        // The project's type replaces the one from fx, but which send is shown still comes from
        // fx, or is 0 without it.
        f.type = p.sends[f.send].type;
        // Marks 0..53 map to ids from 400 or 500, so mark 3 of send 1 looks up 503; later marks
        // look up 22.
        for (int j = 0; j < kSendMarks; ++j)
            f.marks[j] = pinMark(p.busPins[f.send], j < 54 ? (f.send ? 500 : 400) + j : 22);
    }
    if (f.type > 6) f.type = 6;
    f.focusedKnob = state.focusedKnob >= 0 && state.focusedKnob <= 3 ? state.focusedKnob : -1;
    f.colourMask = state.colourMask;
    return f;
}

void drawSendEffect(Canvas& c, const SendFrame&) { insetFrame(c, 0, 0, 480, 240); }

std::array<std::uint8_t, 16> masterPinMarks(const Project& project) {
    static constexpr int ids[15] = {3, 28, 29, 31, 30, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55};
    std::array<std::uint8_t, 16> marks;
    // A local std::array starts uninitialised, and the loop fills just 15 of the 16 marks.
    marks.fill(kNoMark);
    for (int i = 0; i < 15; ++i) marks[i] = pinMark(project.busPins[2], ids[i]);
    return marks;
}

MasterPicture masterDefaults() {
    MasterPicture m;
    // Knob 0 is a valid mark, so unpinned entries need kNoMark rather than zero.
    m.marks.fill(kNoMark);
    return m;
}

void drawMasterInput(Canvas& c, const MasterPicture&) { insetFrame(c, 0, 0, 480, 240); }
void drawMasterEq(Canvas&, const MasterPicture&) {}
void drawMasterCompressor(Canvas&, const MasterPicture&) {}
void drawMasterSaturation(Canvas&, const MasterPicture&) {}
void drawMasterLimiter(Canvas&, const MasterPicture&) {}
void drawMasterOutput(Canvas&, const MasterPicture&) {}

}  // namespace kelvo::display::visuals
