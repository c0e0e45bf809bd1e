// The FX page's send picture frame: gathering, pin marks and the type cross-fade.
#include "display/fx_frame.h"

#include <algorithm>
#include <cmath>

#include "display/canvas.h"
#include "display/motion.h"
#include "display/page_drawer.h"
#include "display/chorus_picture.h"
#include "display/delay_picture.h"
#include "display/page_toolkit.h"
#include "display/reverb_pictures.h"
#include "display/send_stage.h"
#include "display/tape_picture.h"
#include "model/names.h"

namespace kelvo::display::visuals {
namespace {

float u01(float v) { return clampOr(v, 0, 1, 0); }

// Gives 0 at lo and 1 at hi on a logarithmic scale, so 200 between 20 and 2000 lands at 0.5.
// Non-finite input and values below lo give 0, values above hi give 1. Needs lo above 0 and hi
// above lo.
float logPosition(float f, float lo, float hi) {
    if (!std::isfinite(f) || f < lo) return 0;
    return std::min(std::log(f / lo) / std::log(hi / lo), 1.0f);
}

// First place and last place of each type's own parameters.
constexpr int kTypeFirst[6] = {3, 28, 12, 37, 46, 21};
// Both ends are inclusive and share the type index with the table above: type 2 owns places 12 to
// 19.
constexpr int kTypeLast[6] = {10, 35, 19, 44, 53, 26};
// The order within a row matters, because sendPinMarks hands out marks 0, 1 and 2 in it. Each
// place has to lie inside its type's range or belongs() drops it.
constexpr int kDefaultPlaces[6][3] = {{3, 5, 6}, {28, 31, 30}, {12, 13, 15}, {37, 40, 44}, {48, 46, 53}, {22, 23, 24}};

bool belongs(int place, int type) {
    return type >= 0 && type < 6 && place >= kTypeFirst[type] && place <= kTypeLast[type];
}

// Seconds of a synced cycle, or of `beats` beats.
float beatSeconds(float beats, int sync, float tempo) {
    // A sync setting replaces the given beats altogether; the 0.001 floor keeps the division
    // finite.
    if (sync > 0) beats = 0.25f / std::max(syncCyclesPerStep(sync), 0.001f);
    // One beat at tempo 120 gives 0.5 s. The tempo is a divisor here, and shapeSendValues limits
    // it to 20..400 before calling.
    return clampOr(beats, 0.01f, 64, 0.01f) * 60 / tempo;
}

}  // namespace

// Turns a place's mark number into ink and two strengths. A marked, uncoloured place while another
// knob has the focus gets mark 0.35 * 0.55 = 0.1925, and element is 0.55 of that.
PinLook pinLook(const SendFrame& f, int place) {
    PinLook l;
    // A place outside the table is treated like an unmarked one, so callers need no range check.
    const int m = place >= 0 && place < kSendMarks ? f.marks[place] : -1;
    // sendFrame stores 255 when no knob is focused; nothing is dimmed then.
    const bool noFocus = f.focus > 3;
    if (m >= 0 && m <= 3) {
        const bool coloured = f.colourMask >> m & 1;
        l.focused = !noFocus && m == f.focus;
        l.ink = coloured ? static_cast<std::uint8_t>(m + 1) : 6;
        l.mark = (noFocus || l.focused ? 1.0f : 0.35f) * (coloured ? 1.0f : 0.55f);
        l.element = l.mark * (l.focused ? 1.0f : 0.55f);
    } else {
        l.mark = (noFocus ? 1.0f : 0.35f) * 0.3f;
        l.element = l.mark * 0.55f;
    }
    return l;
}

// Numbers places 0 to 3 in the order they are met and leaves the others at -1. That number is what
// pinLook compares with the focused knob and uses as the bit index in the colour mask.
std::array<std::int8_t, kSendMarks> sendPinMarks(const Project* project, int bus, int type) {
    std::array<std::int8_t, kSendMarks> marks;
    marks.fill(-1);
    bus = bus > 0 ? 1 : 0;
    std::int8_t next = 0;
    // Without pins of its own a bus shows the type's three defaults and then the return place.
    // Type 6 has no defaults and leaves the table empty.
    if (!project || project->busPins[bus].ownPins == 0) {
        if (type < 0 || type >= 6) return marks;
        for (int place : kDefaultPlaces[type])
            if (belongs(place, type) && marks[place] < 0) marks[place] = next++;
        if (marks[kReturnPlace] < 0) marks[kReturnPlace] = next++;
        return marks;
    }
    const Project::BusPins& row = project->busPins[bus];
    const int n = std::min<int>(row.pinCount, kMaxPins);
    for (int i = 0; i < n && next < 4; ++i) {
        // Id 22 is the chain and counts on the first bus only. Other ids carry the bus in their
        // offset: 512 on bus 1 is place 12, while 412 there gives -88 and is skipped before it can
        // index the table.
        const int id = row.pins[i];
        int place;
        if (id == 22) {
            if (bus != 0) continue;
            place = kChainPlace;
        } else {
            place = id - (bus ? 500 : 400);
            if (place < 1 || place > 53) continue;
        }
        // A pin of another effect type uses up no number, so the pins after it move up.
        if (place != kReturnPlace && place != kChainPlace && !belongs(place, type)) continue;
        // A repeated pin keeps its first mark and takes no second number.
        if (marks[place] < 0) marks[place] = next++;
    }
    return marks;
}

// Converts stored settings to the numbers the painters read. The meaning of a slot depends on the
// type, so a row must be read with the type it was shaped for. Slots a type does not use, and the
// whole row of an unknown type, stay 0. The caller supplies room for kSendValues floats.
void shapeSendValues(const SendEffect& v, int type, float* out, float tempo) {
    std::fill(out, out + kSendValues, 0.0f);
    tempo = clampOr(tempo, 20, 400, 20);
    switch (type) {
    case 0: {
        const DelayValues& d = v.delay;
        out[0] = beatSeconds(d.time, d.sync, tempo);
        out[1] = clampOr(d.feedback, 0, 0.95f, 0);
        out[2] = u01(d.pingPong);
        out[3] = logPosition(d.lowCut, 20, 2000);
        out[4] = logPosition(d.highCut, 500, 20000);
        out[5] = u01(d.wow);
        out[6] = u01(d.duck);
        break;
    }
    case 1: {
        static constexpr std::uint8_t masks[7] = {1, 2, 4, 3, 5, 6, 7};
        const TapeValues& t = v.tape;
        // Bits 1, 2 and 4 select the three heads: setting 3 gives mask 3, heads one and two.
        // Settings above 6 use the last entry, which has the three heads on.
        const unsigned mask = masks[std::min<int>(t.heads, 6)];
        const int highest = mask & 4 ? 3 : (mask & 2 ? 2 : 1);
        const float base = t.sync > 0 ? beatSeconds(0, t.sync, tempo) : 0.5f;
        // Dividing by the highest active head's number gives the spacing of one head: 0.5 s
        // unsynced with head three active at rate 1 gives about 0.167 s.
        out[0] = base / highest / clampOr(t.rate, 0.5f, 2, 0.5f);
        out[1] = clampOr(t.intensity, 0, 1.1f, 0);
        out[2] = mask & 1 ? 1.0f : 0.0f;
        out[3] = mask & 2 ? 1.0f : 0.0f;
        out[4] = mask & 4 ? 1.0f : 0.0f;
        out[5] = (clampOr(t.tone, -1, 1, -1) + 1) / 2;
        out[6] = u01(t.wow);
        out[7] = u01(t.age);
        out[8] = u01(t.spring);
        out[9] = logPosition(t.rate, 0.5f, 2);
        break;
    }
    case 2: {
        const HallValues& h = v.hall;
        // An exponential curve from 0.25 at 0 to 18 at 1, with about 2.12 at 0.5. NaN fails the
        // comparison and takes 0.25.
        out[0] = h.decay >= 0 ? 0.25f * std::pow(72.0f, std::min(h.decay, 1.0f)) : 0.25f;
        out[1] = u01(h.size);
        out[2] = clampOr(h.predelay, 0, 0.25f, 0);
        out[3] = u01(h.damping);
        out[4] = u01(h.mod);
        out[5] = u01(h.width);
        out[6] = logPosition(h.lowCut, 20, 2000);
        out[7] = logPosition(h.highCut, 1000, 20000);
        break;
    }
    case 3: {
        const PlateValues& p = v.plate;
        out[0] = clampOr(p.decay, 0.3f, 10, 0.3f);
        out[1] = clampOr(p.predelay, 0, 0.25f, 0);
        // Stretches 0.3..0.8 to 0..1, so 0.55 gives 0.5. NaN fails the comparison and gives 0.
        out[2] = p.diffusion >= 0.3f ? u01((std::min(p.diffusion, 0.8f) - 0.3f) * 2) : 0.0f;
        out[3] = u01(p.damping);
        out[4] = u01(p.mod);
        out[5] = u01(p.width);
        out[6] = logPosition(p.lowCut, 20, 2000);
        out[7] = clampOr(p.gate, 0, 0.6f, 0);
        break;
    }
    case 4: {
        static constexpr float pitches[5] = {12, 7, 19, 24, -12};
        const ShimmerValues& s = v.shimmer;
        out[0] = clampOr(s.decay, 1, 30, 1);
        out[1] = u01(s.shimmer);
        out[2] = u01(s.bloom);
        out[3] = u01(s.tone);
        out[4] = u01(s.mod);
        out[5] = logPosition(s.lowCut, 20, 2000);
        out[6] = u01(s.freeze);
        // A pitch index above 4 takes the last entry, -12.
        out[7] = pitches[std::min<int>(s.pitch, 4)];
        break;
    }
    case 5: {
        const ChorusValues& c = v.chorus;
        out[0] = logPosition(c.rate, 0.02f, 10);
        out[1] = u01(c.depth);
        out[2] = u01(c.width);
        out[3] = u01(c.tone);
        out[4] = logPosition(c.lowCut, 20, 1000);
        out[5] = c.mode == 1 ? 3.0f : 2.0f;
        break;
    }
    default: break;
    }
}

// Fills the frame from the running animation when that belongs to the shown bus, otherwise from
// stored settings. Bus, type, marks, focus and colours are set first because both paths need them.
void sendFrame(SendFrame& f, const State& state) {
    f = SendFrame{};
    if (state.fx) {
        // Type 6 is the upper bound; it has a weight of its own but no effect painter in
        // drawSendEffect.
        f.bus = state.fx->send > 0 ? 1 : 0;
        f.type = std::min<std::uint8_t>(f.bus ? state.fx->typeII : state.fx->typeI, 6);
    }
    f.marks = sendPinMarks(state.project, f.bus, f.type);
    // A knob of -1 becomes 255 in the cast and so fails the test for 0 to 3, giving no focus.
    f.focus = static_cast<std::uint8_t>(state.focusedKnob) < 4 ? static_cast<std::uint8_t>(state.focusedKnob) : 255;
    f.colourMask = state.colourMask;
    // Straight after a bus change the animation may still hold the other bus; its values would
    // then be drawn under the wrong marks.
    if (state.motion && state.motion->send.slot == static_cast<float>(f.bus)) {
        const SendMotion& m = state.motion->send;
        f.weight = m.weight;
        f.values = m.values;
        f.ret = m.ret, f.chain = m.chain, f.wet = m.wet, f.live = m.live;
        f.flow = m.flow, f.waver = m.waver, f.tape = m.tape, f.braid = m.braid, f.sparkle = m.sparkle, f.coil = m.coil;
        // Points into the motion state instead of copying the history, so the frame must not be
        // used after that state is gone.
        f.history = m.input[f.bus].data();
        // The mask keeps the index inside the 256 entries of the history.
        f.head = static_cast<std::uint8_t>(m.head[f.bus] & 255);
        return;
    }
    // The bus at rest: its stored values (the defaults without a Project), one weight of 1.
    static const SendEffect defaults{};
    const SendEffect& values = state.project ? state.project->sends[f.bus] : defaults;
    const float tempo = state.project ? state.project->bpm : 120.0f;
    f.weight[f.type] = 1;
    for (int t = 0; t < kSendTypes; ++t) shapeSendValues(values, t, f.values[t].data(), tempo);
    f.ret = values.ret;
    f.chain = state.project ? clampOr(state.project->fxChain, 0, 1, 0) : 0.0f;
}

SendFrame sendFrame(const State& state) {
    SendFrame f;
    sendFrame(f, state);
    return f;
}

// Draws the effects over one another in type order, with the weight as opacity, so a change of
// type shows both pictures for a while.
void drawSendEffect(Canvas& c, const SendFrame& f) {
    c.opacity = 1;
    drawSendStage(c, f, clampOr(f.weight[6], 0, 1, 0));
    for (int t = 0; t < 6; ++t) {
        const float w = clampOr(f.weight[t], 0, 1, 0);
        // Skips painters whose share is negligible; a bus at rest runs at most one of them.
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
    // Restores full opacity, or whatever the caller draws next would inherit the last effect's
    // weight.
    c.opacity = 1;
}

}  // namespace kelvo::display::visuals
