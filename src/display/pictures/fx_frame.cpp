// The FX page's send picture frame: gathering, pin marks and the type cross-fade.
#include "display/pictures/fx_frame.h"

#include <algorithm>
#include <cmath>

#include "display/core/canvas.h"
#include "display/motion/motion.h"
#include "display/pages/page_drawer.h"
#include "display/pages/page_toolkit.h"
#include "display/pictures/chorus_picture.h"
#include "display/pictures/delay_picture.h"
#include "display/pictures/reverb_pictures.h"
#include "display/pictures/send_stage.h"
#include "display/pictures/tape_picture.h"

namespace kelvo::display::visuals {
namespace {

// First place and last place of each type's own parameters.
constexpr int kTypeFirst[6] = {3, 28, 12, 37, 46, 21};
constexpr int kTypeLast[6] = {10, 35, 19, 44, 53, 26};
// The order inside a row sets the knob order: for type 4, place 48 gets mark 0, place 46 gets mark
// 1 and place 53 gets mark 2. A place outside its type's first..last range would be dropped by
// belongs(), so the two range tables and these rows have to change together.
constexpr int kDefaultPlaces[6][3] = {{3, 5, 6}, {28, 31, 30}, {12, 13, 15}, {37, 40, 44}, {48, 46, 53}, {22, 23, 24}};

// Both ends of a range are inclusive. A type outside 0..5, such as 6 for OFF, owns no place, and
// testing the type first keeps the table lookups in bounds.
bool belongs(int place, int type) {
    return type >= 0 && type < 6 && place >= kTypeFirst[type] && place <= kTypeLast[type];
}

}  // namespace

PinLook pinLook(const SendFrame& f, int place) {
    PinLook l;
    // A place outside the table is treated like one without a pin.
    const int m = place >= 0 && place < kSendMarks ? f.marks[place] : -1;
    const bool noFocus = f.focus > 3;
    if (m >= 0 && m <= 3) {
        // One bit per knob: a mask of 5 colours knobs 0 and 2, which get inks 1 and 3, while knobs
        // 1 and 3 fall back to ink 6.
        const bool coloured = f.colourMask >> m & 1;
        l.focused = !noFocus && m == f.focus;
        l.ink = coloured ? static_cast<std::uint8_t>(m + 1) : 6;
        // With no focus a coloured pin has mark 1 and element 0.55. Once another knob is focused
        // these drop to 0.35 and about 0.19, while the focused pin has 1 for both.
        l.mark = (noFocus || l.focused ? 1.0f : 0.35f) * (coloured ? 1.0f : 0.55f);
        l.element = l.mark * (l.focused ? 1.0f : 0.55f);
    } else {
        l.mark = (noFocus ? 1.0f : 0.35f) * 0.3f;
        l.element = l.mark * 0.55f;
    }
    return l;
}

std::array<std::int8_t, kSendMarks> sendPinMarks(const Project* project, int bus, int type) {
    std::array<std::int8_t, kSendMarks> marks;
    marks.fill(-1);
    bus = bus > 0 ? 1 : 0;
    std::int8_t next = 0;
    if (!project || project->busPins[bus].ownPins == 0) {
        // OFF leaves even the return place unmarked here, because this return comes before the
        // return place is added.
        if (type < 0 || type >= 6) return marks;
        for (int place : kDefaultPlaces[type])
            if (belongs(place, type) && marks[place] < 0) marks[place] = next++;
        if (marks[kReturnPlace] < 0) marks[kReturnPlace] = next++;
        return marks;
    }
    const Project::BusPins& row = project->busPins[bus];
    const int n = std::min<int>(row.pinCount, kMaxPins);
    // Skipped and repeated pins use up no knob number, so the marks stay consecutive from 0 and
    // stop after four places.
    for (int i = 0; i < n && next < 4; ++i) {
        const int id = row.pins[i];
        int place;
        if (id == 22) {
            if (bus != 0) continue;
            place = kChainPlace;
        } else {
            place = id - (bus ? 500 : 400);
            if (place < 1 || place > 53) continue;
        }
        // The return and chain places count under every type; a pin for another type's parameter
        // is passed over.
        if (place != kReturnPlace && place != kChainPlace && !belongs(place, type)) continue;
        if (marks[place] < 0) marks[place] = next++;
    }
    return marks;
}

void sendFrame(SendFrame& f, const State& state) {
    f = SendFrame{};
    if (state.fx) {
        f.bus = state.fx->send > 0 ? 1 : 0;
        // The cap at 6 matters because type indexes the seven weights further down.
        f.type = std::min<std::uint8_t>(f.bus ? state.fx->typeII : state.fx->typeI, 6);
    }
    f.marks = sendPinMarks(state.project, f.bus, f.type);
    f.focus = static_cast<std::uint8_t>(state.focusedKnob) < 4 ? static_cast<std::uint8_t>(state.focusedKnob) : 255;
    f.colourMask = state.colourMask;
    // Motion is used only while it follows the same send. Otherwise the frame is built at rest, so
    // values of the other send don't show up under this one.
    if (state.motion && state.motion->send.slot == f.bus) {
        const SendMotion& m = state.motion->send;
        for (int t = 0; t < kSendTypes; ++t) {
            f.weight[t] = m.weight[t].value;
            for (int i = 0; i < kSendValues; ++i) f.values[t][i] = m.values[t][i].value;
        }
        f.ret = m.ret.value, f.chain = m.chain.value, f.wet = m.wet, f.live = m.live;
        f.flow = m.flow, f.waver = m.waver, f.tape = m.tape, f.braid = m.braid, f.sparkle = m.sparkle, f.coil = m.coil;
        // The frame borrows this buffer, so it must not be used after the motion state is gone.
        f.history = m.input[f.bus].data();
        f.head = m.head[f.bus];
        return;
    }
    // The bus at rest: its values at the playhead (the defaults without a Project), one weight of 1.
    const SendValues values = state.project ? sendValues(*state.project, f.bus, state.telemetry) : SendValues{};
    const float tempo = state.project ? state.project->bpm : 120.0f;
    f.weight[f.type] = 1;
    // The rows of all seven types are filled, though only the current type has a weight.
    for (int t = 0; t < kSendTypes; ++t) sendShape(values, static_cast<std::uint8_t>(t), f.values[t].data(), tempo);
    f.ret = values.effect.ret;
    f.chain = values.chain;
}

SendFrame sendFrame(const State& state) {
    SendFrame f;
    sendFrame(f, state);
    return f;
}

void drawSendEffect(Canvas& c, const SendFrame& f) {
    c.opacity = 1;
    drawSendStage(c, f, clampOr(f.weight[6], 0, 1, 0));
    for (int t = 0; t < 6; ++t) {
        const float w = clampOr(f.weight[t], 0, 1, 0);
        // During a type change several weights can be above zero, and those pictures are laid over
        // one another. Types 2, 3 and 4 share the reverb painter and differ by the look made from
        // their row.
        if (w < 0.004f) continue;
        c.opacity = w;
        const float* row = f.values[t].data();
        switch (t) {
            case 0: drawDelay(c, f, row); break;
            case 1: drawTapeEcho(c, f, row); break;
            case 5: drawChorus(c, f, row); break;
            default: drawReverb(c, f, reverbLook(t, row)); break;
        }
    }
    // Opacity is canvas state, so it's put back for whatever is drawn next.
    c.opacity = 1;
}

}  // namespace kelvo::display::visuals
