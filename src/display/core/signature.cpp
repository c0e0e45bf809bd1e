// The picture signature: a single FNV-1a pass over what the shown page draws.
#include "display/core/signature.h"

#include <algorithm>
#include <cmath>

#include "display/core/fnv.h"
#include "display/motion/motion.h"
#include "display/motion/pinball_layout.h"
#include "display/pages/arrange_page.h"
#include "display/pages/compose_page.h"
#include "display/pages/page_drawer.h"
#include "display/pictures/line_visuals.h"
#include "display/pictures/sample_view.h"
#include "engine/telemetry.h"
#include "model/arena.h"

namespace kelvo::display {
namespace {

// Folds the values that decide the shown picture into one running hash and returns it as a 64-bit
// number. pictureSignature mixes the picture flags, then takes one of three paths: the compose
// section alone, the arrange section alone, or an instrument page. On the last path the page state
// comes first, then the page's own values, then the motion values, and the SOUND page ends with a
// trace or sample tail. The helpers share just the Fnv they are handed, so the order of the calls
// is part of the result. Values that move without being visible sit behind gates, which lets a
// still picture keep its number. fxAudible is the FX page's test for sound and takes the place of
// soundAudible there.
const Telemetry& emptyTelemetry() {
    static const Telemetry t{};
    return t;
}

// Anything not finite becomes the lower bound, plus infinity included: clampf(inf, 0, 9) gives 0,
// not 9. The finite test has to come first, because NaN fails both comparisons and would otherwise
// be returned as it is.
float clampf(float x, float a, float b) { return std::isfinite(x) ? (x < a ? a : (x > b ? b : x)) : a; }

// Needs s.compose to be set, as it is read without a check; pictureSignature tests it before the
// call. The project may be null and is handed on to the scope helpers that way.
void composeSection(Fnv& f, const State& s) {
    const ComposeSnapshot& c = *s.compose;
    const Project* p = s.project;
    const int track = composer::scopeTrack(c);
    const std::uint16_t mask = composer::scopeMask(c);
    f.u16(mask);
    f.i32(track);
    f.i32(composer::scopePattern(p, c));
    f.i32(c.songStep);
    f.flag(c.markOn);
    const float playhead = composer::scopePlayhead(s);
    f.f32(playhead);
    f.u32(composer::audibleScopeTracks(s));
    // Tempo counts only while the scope has a playhead and the transport runs. With the transport
    // stopped, a BPM edit adds nothing through this block. A NaN playhead fails the comparison and
    // closes the gate too.
    const bool tempo = playhead >= 0 && s.telemetry && s.telemetry->playing;
    if (tempo) {
        float bpm = p ? p->bpm : 120.0f;
        // The finite test can't be left to clampf, which would turn NaN into 30. A broken tempo
        // gets 120 instead, the same value as with no project.
        bpm = std::isfinite(bpm) ? clampf(bpm, 30, 300) : 120.0f;
        // The length of a quarter of a beat in seconds: 0.125 at 120 BPM, 0.5 at 30 and 0.05 at
        // 300. The clamp above keeps the divisor away from zero.
        f.f32(15.0f / bpm);
        f.byte(1);
        // Only whether the transport has reached the scope's length is mixed, not the step itself.
        // With a length of 16, steps 16 and 900 give the same flag, so a running transport does
        // not change the number through this line at each step.
        f.flag(s.telemetry->transportStep >= composer::scopeLength(p, c));
        if (p) {
            for (int i = 0; i < 16; ++i) {
                const Track& t = p->tracks[i];
                if (t.kind != static_cast<std::uint8_t>(TrackKind::DRUMS) || !(mask & (1u << i))) continue;
                // The pad level is reduced to heard or not: 0.2 and 0.9 mix the same flag, and a
                // NaN level counts as silent. Tracks that are not Drums, or whose bit is clear in
                // the scope mask, were skipped above.
                for (int pad = 0; pad < 8; ++pad) f.flag(std::isfinite(t.drumLevel[pad]) && t.drumLevel[pad] > 0);
            }
        }
    }
    composer::scopeHash(f.h, p, c);
    // The reference joins the number only while the mark is off. It runs through the same scope as
    // the project, and after it, so swapping the two contents changes the result.
    if (!c.markOn) composer::scopeHash(f.h, c.reference, c);
    f.i32(c.key);
    f.u16(c.scale);
    f.flag(c.autoKey);
    f.flag(c.changed);
    // A picture without read-outs does not depend on these three amounts, so they are left out.
    // The clamps make overshoot invisible: a change of 1.3 mixes the same as 1. pictureOnly itself
    // is already in the number, which keeps the two modes apart.
    if (!s.pictureOnly) {
        f.clamped(c.change, 0, 1);
        f.clamped(c.feel, -1, 1);
        f.clamped(c.density, -1, 1);
    }
}

// The two counts go in before the entries, so the entries that follow are always read against
// known lengths. They also size the byte runs at the end, so they must not be negative or exceed
// the arrays.
void arrangeSection(Fnv& f, const ArrangeSnapshot& a) {
    const int clips = arrangeClipCount(a);
    const int sections = arrangeSectionCount(a);
    f.i32(clips);
    f.i32(sections);
    f.i32(a.selected);
    f.i32(a.trackCount);
    f.u32(a.songSteps);
    f.u32(a.loopFrom);
    f.u32(a.loopTo);
    f.flag(a.loopOn);
    // Stays at -1 when the playhead is negative or not finite. Real columns start at 0, so no
    // playhead can't be mistaken for one at the start.
    double column = -1.0;
    if (std::isfinite(a.playhead) && a.playhead >= 0) {
        // Every position past the extent draws at its end.
        const double extent = arrangeExtent(a);
        // The playhead is cut to one of 928 steps across the extent, so it changes the number only
        // when it reaches a new one. With an extent of 64, positions 10 and 10.05 both give column
        // 145, and 10.1 gives 146. The division needs an extent above zero.
        column = std::floor(std::min(a.playhead, extent) / extent * 928.0);
    }
    f.f64(column);
    // Entries are mixed as raw bytes, so a field added to ArrangeClip is covered without a change
    // here. Only the first clips entries count; whatever is left in the array behind them has no
    // effect.
    f.bytes(a.clips.data(), sizeof(ArrangeClip) * clips);
    f.bytes(a.sections.data(), sizeof(ArrangeSection) * sections);
}

void stateSection(Fnv& f, const State& s) {
    f.u8(s.page);
    f.i32(s.track);
    f.i32(s.pad);
    f.flag(s.lockMode);
    // Outside lock mode the shown Step and Pattern are left out, so moving through steps does not
    // count as a change of this section.
    if (s.lockMode) {
        f.i32(s.step);
        f.i32(s.pattern);
    }
    // The numbers are the kPage constants: ENV, FILTER, LFO and MIX mix the knob state, and FX
    // only when an FxSnapshot is set. On other pages variant, focus and colour mask are ignored,
    // and the highlight mask is mixed only when a bit is set.
    const bool knobs = s.page == 1 || s.page == 2 || s.page == 3 || s.page == 5 || (s.page == 4 && s.fx);
    if (knobs) {
        f.i32(s.variant);
        // The cast keeps the sign pattern in one byte: no focus, -1, is mixed as 255 and can't
        // match knobs 0 to 3.
        f.byte(static_cast<std::uint8_t>(s.focusedKnob));
        f.u8(s.colourMask);
        f.u8(s.highlightMask);
    } else if (s.highlightMask != 0) {
        f.u8(s.highlightMask);
    }
}

// ti indexes the telemetry arrays unchecked, so it must already lie in 0..15; pictureSignature
// clamps it. The track t can be an override and need not be the project's track ti.
void soundValues(Fnv& f, const State& s, const Track& t, const Telemetry& tm, int ti, bool drums, bool audible) {
    for (float v : t.engineParams) f.clamped(v, 0, 1);
    const int pad = clampPad(s.pad);
    // Envelope, peak, LFO phase and voice time can move with each telemetry update. Leaving them
    // out while nothing is heard keeps a silent track's number still.
    if (audible) {
        if (drums) {
            f.clamped(tm.drumEnvelopes[ti][pad], 0, 1);
        } else {
            f.clamped(tm.envelopes[ti], 0, 1);
            f.clamped(tm.peaks[ti], 0, 1);
        }
        f.clamped(tm.lfoPhases[ti], 0, 1);
        f.clamped(drums ? tm.drumSeconds[ti][pad] : tm.voiceSeconds[ti], 0, 1000000);
    }
    f.u8(t.analogMode);
    f.f32(t.oscBLevel);
    f.f32(t.oscBShape);
    f.u8(t.drawbarCustom);
    f.whole(t.drawbars);
    f.f32(stepLockValue(s, LockedValue::CUTOFF, t.cutoff));
    f.f32(t.resonance);
    f.f32(stepLockValue(s, LockedValue::DECAY, t.decay));
    f.f32(t.noiseMix);
    f.u8(t.filterType);
    if (drums) {
        f.f32(padPitch(s));
        f.f32(padDecay(s));
        f.whole(t.drumModel);
        f.whole(t.drumPitch);
        f.whole(t.drumDecay);
        f.whole(t.drumTone);
        f.whole(t.drumLevel);
        if (s.project) {
            // Solo is read from each track of the project, not just the shown one, since a solo
            // elsewhere can silence this track; fxAudible spells out that rule.
            for (const Track& other : s.project->tracks) f.flag(other.solo);
            f.flag(t.mute);
            f.f32(t.level);
        }
    }
}

// Takes one of three paths: without an FxSnapshot only the project's sends, tempo and saturation
// count, otherwise the master's values or those of one send. Project and motion may each be null,
// and then their part is passed over. The telemetry peaks of this page are mixed later, by
// pictureSignature.
void fxValues(Fnv& f, const State& s, const Telemetry&) {
    const Project* p = s.project;
    const MotionSnapshot* m = s.motion;
    if (!s.fx) {
        if (p) {
            f.whole(p->sends);
            f.f32(p->bpm);
            f.f32(p->saturation);
        }
        return;
    }
    if (s.fx->master) {
        f.i32(1);
        if (p) {
            f.f32(p->master);
            f.f32(p->compAmount);
            f.f32(p->compRelease);
            f.f32(p->limiterCeiling);
            f.f32(p->saturation);
            f.whole(p->eq);
            f.whole(p->busPins[2]);
        }
        if (m) {
            for (const Spring& sp : m->master.values) f.f32(sp.value);
            f.f32(m->master.peak);
            f.f32(m->master.squeeze);
            f.f32(m->master.limit);
            f.f32(m->master.phase);
        }
        return;
    }
    // Reduces the send to 0 or 1 before it is used as an index: -1 gives 0 and 5 gives 1. The
    // sends' bus pins are at 0 and 1, and the master path reads index 2.
    const int send = s.fx->send > 0 ? 1 : 0;
    f.i32(send);
    f.u8(s.fx->typeI);
    f.u8(s.fx->typeII);
    if (p) {
        f.whole(p->sends[send]);
        f.whole(p->busPins[send]);
        f.f32(p->bpm);
        f.f32(p->fxChain);
    }
    if (m) {
        const SendMotion& sm = m->send;
        f.i32(sm.slot);
        f.whole(sm.weight);
        f.whole(sm.values);
        for (float v :
             {sm.ret.value, sm.chain.value, sm.wet, sm.live, sm.flow, sm.waver, sm.tape, sm.braid, sm.sparkle, sm.coil})
            f.f32(v);
        const auto& history = sm.input[send];
        // A history with nothing above zero is passed over whole, so its head can keep moving
        // without changing the number.
        bool any = false;
        for (float v : history) any = any || v > 0;
        if (any) {
            const int head = sm.head[send];
            // Walks the 256-entry ring backwards from the head, so what counts is each value's
            // distance from the head and not its slot. The mask wraps below zero: head 3 with i =
            // 5 gives -2, which becomes slot 254. This works only while the length is a power of
            // two.
            for (int i = 0; i < 256; ++i) f.f32(history[static_cast<unsigned>(head - i) & 255u]);
        }
    }
}

// Mixes the values that belong to one page. A page above 5 falls to the default and adds nothing,
// so such a State differs only by what stateSection and the later steps mix.
void pageValues(Fnv& f, const State& s, const Track& t, const Telemetry& tm, int ti, bool drums, bool audible) {
    switch (s.page) {
        case kPageSound: soundValues(f, s, t, tm, ti, drums, audible); break;
        case kPageEnv:
            f.f32(t.attack);
            f.f32(stepLockValue(s, LockedValue::DECAY, t.decay));
            f.f32(t.sustain);
            f.f32(t.release);
            if (audible) {
                f.clamped(tm.envelopes[ti], 0, 1);
                f.i32(tm.envelopeStages[ti]);
            }
            break;
        case kPageFilter:
            f.f32(stepLockValue(s, LockedValue::CUTOFF, t.cutoff));
            f.f32(t.resonance);
            f.f32(t.filterEnv);
            f.u8(t.filterType);
            f.f32(tm.sampleRate);
            if (audible) {
                f.i32(tm.envelopeStages[ti]);
                f.f32(tm.filterCutoffs[ti]);
            }
            break;
        case kPageLfo:
            f.f32(t.lfoRate);
            f.f32(t.lfoDepth);
            f.u8(t.lfoShape);
            f.u8(t.lfoSync);
            f.u8(t.lfoTarget);
            f.f32(t.lfoPhase);
            // The tempo matters to the LFO only when it is synced; a free-running one ignores BPM
            // edits.
            if (s.project && t.lfoSync) f.f32(s.project->bpm);
            // Variant 1 picks the second LFO's position and any other variant the first. It is the
            // full running position, so while the track is heard the number follows it.
            if (audible) f.f64(tm.lfoPositions[ti][s.variant == 1 ? 1 : 0]);
            break;
        case kPageFx: fxValues(f, s, tm); break;
        case kPageMix:
            f.f32(t.level);
            f.f32(t.pan);
            f.f32(t.send1);
            f.f32(t.send2);
            f.flag(t.mute);
            if (s.project) {
                f.i32(activeTrackCount(*s.project));
                f.whole(s.project->sends);  // the send emblems show each bus's type and times
                for (const Track& other : s.project->tracks) {
                    f.f32(other.level);
                    f.f32(other.pan);
                    f.flag(other.solo);
                }
                f.whole(s.project->sends);
            }
            // Used only when there is no motion. With motion, motionValues mixes m.peaks for this
            // page instead, so a raw peak that the picture does not follow is kept out.
            if (!s.motion) f.clamped(tm.peaks[ti], 0, 4);
            break;
        default: break;
    }
}

// Mixes where each spring stands and not how fast it moves, because speed shows only through the
// next value. Code that needs a spring's velocity, such as the swarm's pitches, mixes it
// separately.
template <std::size_t N>
void springs(Fnv& f, const std::array<Spring, N>& values) {
    for (const Spring& s : values) f.f32(s.value);
}

// The pinball table: its set, and while anything on it moves, the legs, balls and bumpers.
void pinballValues(Fnv& f, const VisualMotion::Pinball& p) {
    f.u32(p.set);
    // With no set there is no table, and values left over from an earlier one must not count.
    if (p.set == 0) return;
    f.u8(p.count);
    f.u8(p.goneCount);
    f.f64(p.morphAt);
    for (const auto* a : {&p.x, &p.y, &p.r, &p.note, &p.fromX, &p.fromY, &p.fromR, &p.goneX, &p.goneY, &p.goneR})
        f.whole(*a);
    // Decides whether the clock joins the number at the end. The first reason is the morph, which
    // counts as movement until 0.6 seconds after morphAt.
    bool moving = p.clock < p.morphAt + 0.6;
    double latest = -1e9;
    for (const VisualMotion::Pinball::Leg& leg : p.legs) {
        if (leg.kind == 0) continue;
        latest = std::max(latest, leg.t0 + leg.dur);
    }
    // Movement lasts 1.65 seconds past the end of the last leg: a leg that ends at 2.0 holds the
    // clock in until 3.65. With no leg in use, latest is still -1e9 and the test fails for any
    // ordinary clock.
    moving = moving || p.clock < latest + 1.65;
    for (const VisualMotion::Pinball::Ball& b : p.balls) {
        // A leg index at or beyond the end of the array means the ball rides no leg. It is skipped
        // before the index is used, and one ball that does ride a leg is enough to set moving.
        if (b.leg >= p.legs.size()) continue;
        const VisualMotion::Pinball::Leg& leg = p.legs[b.leg];
        moving = true;
        f.f64(leg.t0);
        for (float x : {leg.dur, leg.x, leg.y, leg.vx, leg.vy, leg.g}) f.f32(x);
        f.u8(leg.kind);
        for (double x : {b.hitAt, b.contAt, b.leaveAt, b.fadeAt}) f.f64(x);
        for (float x : {b.contLob, b.squashAge, b.squashVelocity, b.snx, b.sny}) f.f32(x);
    }
    for (const VisualMotion::Pinball::Bumper& b : p.bumpers) {
        f.f32(b.ring);
        if (b.age < 1.25f || b.kick < 1.25f) {
            moving = true;
            for (float x : {b.age, b.velocity, b.nx, b.ny, b.kick}) f.f32(x);
        }
    }
    // Must come after the loops, since each of them can still set moving. Mixed without the test,
    // the clock would give a resting table a new number on each frame.
    if (moving) f.f64(p.clock);
}

// The clock and orbit are mixed without a gate, so the number moves as long as they do;
// analogValues calls this only while families[9] is above zero. In the lists, entries that are out
// of use are skipped, so old values in a free slot have no effect.
void arcadeValues(Fnv& f, const VisualMotion::Arcade& a) {
    for (float x : {a.y, a.vy, a.row, a.recoil}) f.f32(x);
    f.f64(a.clock);
    f.f64(a.orbit);
    if (a.muzzle < 0.1f) f.f32(a.muzzle);
    for (const VisualMotion::Arcade::Enemy& e : a.enemies) {
        if (e.state == 0) continue;
        f.f64(e.key);
        for (float x : {e.row, e.mark, e.hitIn, e.velocity, e.age, e.dead}) f.f32(x);
        f.u8(e.state);
        f.u8(e.pitch);
        f.u8(e.seed);
        f.flag(e.fired);
        f.flag(e.lost);
    }
    for (const VisualMotion::Arcade::Bolt& b : a.bolts) {
        if (!b.on) continue;
        for (float x : {b.x0, b.row, b.x}) f.f32(x);
        f.u8(b.ink);
    }
    for (const VisualMotion::Arcade::Bit& b : a.bits) {
        // Written as a negated less-than so that a NaN age or life is skipped too. The ring and
        // zap tests below have the same form.
        if (!(b.age < b.life)) continue;
        for (float x : {b.x, b.y, b.age, b.life}) f.f32(x);
        f.u8(b.ink);
    }
    for (const VisualMotion::Arcade::Drone& d : a.drones)
        for (float x : {d.row, d.from, d.hold, d.out}) f.f32(x);
    for (const VisualMotion::Arcade::Ring& r : a.rings) {
        if (!(r.age < 0.32f)) continue;
        for (float x : {r.x, r.y, r.age, r.size}) f.f32(x);
    }
    for (const VisualMotion::Arcade::Zap& z : a.zaps) {
        if (!(z.age < 0.14f)) continue;
        for (float x : {z.row, z.x1, z.age, z.from}) f.f32(x);
    }
    for (const VisualMotion::Arcade::Beam& b : a.beams) {
        // A beam that was switched off still counts until its level has fallen to zero.
        if (!b.on && b.level <= 0) continue;
        for (float x : {b.level, b.row, b.from}) f.f32(x);
        f.u8(b.pitch);
    }
}

void rocketValues(Fnv& f, const VisualMotion::Rocket& r) {
    for (float x : {r.x, r.y, r.heading, r.chute, r.flame}) f.f32(x);
    f.u8(r.mode);
    // The shock's place and power matter only while its age value is below 2. After that all three
    // drop out together, and the burn does the same at 1.
    if (r.shock < 2) {
        f.f32(r.shock);
        f.f32(r.shockX);
        f.f32(r.shockPower);
    }
    if (r.burn < 1) f.f32(r.burn);
    for (const VisualMotion::Rocket::Puff& p : r.puffs) {
        if (p.kind == 0) continue;
        for (float x : {p.x, p.y, p.age, p.life, p.size}) f.f32(x);
        f.u8(p.kind);
    }
    for (const VisualMotion::Rocket::Trail& t : r.trail) {
        if (!(t.age < 1)) continue;
        for (float x : {t.x, t.y, t.nx, t.ny, t.age, t.beat}) f.f32(x);
    }
}

// The ANALOG families' scenes: what their painters read of the lead, sparks, tank, hammer group,
// heads, pinball, arcade and rocket, each gated as the painters fade it out.
void analogValues(Fnv& f, const State& s, const Track& t, const VisualMotion& v, int ti) {
    // The family values go in first and also act as switches: each of the blocks for index 4 to 9
    // below is entered only while its value, or for 7 and 8 either one, is above zero. A scene
    // that has faded out fully no longer changes the number through its block.
    springs(f, v.families);
    f.f32(t.decay);
    f.f32(v.softLead.pitch.value);
    for (const VisualMotion::Particle& p : v.particles) {
        if (p.kind != 13) continue;
        for (float x : {p.x, p.y, p.vx, p.vy, p.age, p.life, p.size, p.strength}) f.f32(x);
    }
    if (v.families[4].value > 0) {
        f.f32(t.transpose);  // the valve's passband is measured from the transposed pitch
        f.f32(v.tankFlash);
        f.f32(v.tankSwell.value);
        f.f32(v.crank);
        f.f32(v.tankFill);
        for (const VisualMotion::Bulge& b : v.bulges) {
            if (b.kind == 0) continue;
            for (float x : {b.age, b.velocity, b.travel, b.gate, b.longness, b.envStart, b.cut}) f.f32(x);
            f.f64(b.key);
            f.u8(b.branch);
            f.u8(b.kind);
        }
        if (s.project) {
            const visuals::line::PitchBands bands = visuals::line::pitchBands(*s.project, ti);
            // The bands are folded into a 32-bit FNV hash of their own, word by word, and only its
            // result is mixed. The full count goes in but at most seven bands are read: with a
            // count of 9, the number 9 and the first seven pairs of low and high.
            std::uint32_t h = 0x811c9dc5u;
            h = (h ^ static_cast<std::uint32_t>(bands.count)) * 16777619u;
            for (int i = 0; i < bands.count && i < 7; ++i) {
                h = (h ^ bands.low[i]) * 16777619u;
                h = (h ^ bands.high[i]) * 16777619u;
            }
            f.u32(h);
        }
    }
    f.f32(v.hammer.value);
    f.f32(v.trolley.value);
    f.f32(v.lift.value);
    f.f32(v.dropFrom);
    f.f32(v.dropX);
    f.whole(v.sink);
    for (const VisualMotion::Head& h : v.heads) {
        if (!h.shown) continue;
        f.f32(h.x.value);
        f.f32(h.hoist.value);
        f.f32(h.lift.value);
        f.f32(h.gone);
        f.flag(h.on);
        // Age and velocity drop out once two time units have passed, so a head that stays shown
        // and still stops changing the number.
        if (h.age < 2) {
            f.f32(h.age);
            f.f32(h.velocity);
        }
    }
    f.f32(t.sustain);
    f.f32(t.release);
    f.f32(t.attack);
    f.f32(v.headScale.value);
    f.f32(t.send1);
    f.f32(t.send2);
    pinballValues(f, v.pin);
    if (v.families[5].value > 0) {
        // The table stands where the track's notes and transposition put it, motion or not.
        const float transpose = s.project ? s.project->tracks[ti].transpose : t.transpose;
        // Only the layout's 32-bit signature is mixed, not its parts. With a project, the
        // transposition comes from the project's track ti even when t is an override.
        f.u32(visuals::line::layoutSignature(
            visuals::line::pinballLayout(s.project, static_cast<unsigned>(ti), transpose)));
    }
    if (v.families[7].value > 0 || v.families[8].value > 0) {
        // The coil's landings and the organ's needle stand on the transposed, fine-tuned pitch.
        f.f32(t.transpose);
        f.f32(t.fine);
    }
    if (v.families[9].value > 0) arcadeValues(f, v.arcade);
    if (v.families[6].value > 0) {
        rocketValues(f, v.rocket);
        for (float x : {t.filterEnv, t.pitchEnvTime, t.pitchEnvAmount, t.transpose, t.lfoDepth, t.lfo2Depth}) f.f32(x);
    }
    f.whole(v.arcLand);
    f.f32(t.drive);
    f.f32(t.filterDrive);
    if (s.project) {
        f.whole(s.project->sends);
        f.f32(s.project->bpm);
    }
}

// The springs and values shared by the melodic pictures come first, then those of the one picture
// named by kind. A kind without a case, such as 1 or 3, has just the shared part. The caller
// passes only kinds below 10.
void visualValues(Fnv& f, const State& s, const Track& t, const MotionSnapshot& m, int kind) {
    const VisualMotion& v = m.visual;
    f.u8(v.kind);
    springs(f, v.macros);
    // Reach counts only when the picture shown differs from the track's engine, which happens when
    // a scene chooses it.
    if (kind != t.engine) f.f32(v.reach.value);
    f.f32(v.mode.value);
    f.f32(v.oscB.value);
    springs(f, v.bars);
    f.f32(m.cutoff);
    f.f32(v.resonance.value);
    f.f32(v.noise.value);
    f.f32(v.rotor.value);  // the organ rotor blurs with its speed
    for (float x : {v.rotorA, v.rotorB, v.master, v.beat, v.carrier, v.horn, v.air}) f.f32(x);
    f.f32(m.pitch);
    if (v.change < 3) {
        f.f32(v.change);
        f.f32(v.changeVelocity);
    }
    for (int i = 0; i < 4; ++i) {
        if (v.puffAge[i] >= 2) continue;
        f.f32(v.puffAge[i]);
        f.f32(v.puffVelocity[i]);
        f.u8(v.puffPitch[i]);
    }
    const int ti = clampTrack(s.track);
    switch (kind) {
        case 0: analogValues(f, s, t, v, ti); break;
        case 2:
            springs(f, v.bellBox);
            f.u32(v.bellSet);
            f.f32(v.bellRail.value);
            f.f32(t.transpose);  // the bells' pitches set how fast their ripples travel
            for (const VisualMotion::Bell& b : v.bells) {
                f.f32(b.x.value);
                f.f32(b.size.value);
                f.f32(b.ring);
                f.f32(b.velocity);
                // A bell's age goes on counting past 1.6 while it still rings; once both are over
                // the age is left out, though it may keep growing.
                if (b.age < 1.6f || b.ring > 0) f.f32(b.age);
            }
            break;
        case 4: {
            const Telemetry& tm = s.telemetry ? *s.telemetry : emptyTelemetry();
            springs(f, v.macroMod);
            f.f32(v.haze);
            f.f32(t.transpose);
            f.f32(t.attack);
            f.f32(tm.sampleRate);
            if (soundAudible(s)) {
                // At most six notes are read. The count is capped before it is mixed, so 7 and 12
                // sounding notes both enter as 6.
                const int n = tm.noteCount[ti] > 6 ? 6 : tm.noteCount[ti];
                f.i32(n);
                for (int i = 0; i < n; ++i) {
                    f.f32(tm.noteLevels[ti][i]);
                    f.f32(tm.noteSeconds[ti][i]);
                }
                f.f32(tm.voiceBends[ti]);
                f.i32(tm.voicePitches[ti]);
            }
            break;
        }
        case 5:
            for (const Spring& p : v.swarmPitch) {
                f.f32(p.value);
                f.f32(p.velocity);
            }
            springs(f, v.swarmWeight);
            f.f32(v.swarmStir.value);
            f.f32(v.swarmLobes.value);
            springs(f, v.swarmMacros);
            springs(f, v.swarmX);
            springs(f, v.swarmY);
            springs(f, v.swarmZ);
            f.u32(v.swarmSteps);  // the birds move only when the flock steps
            f.flag(v.swarmResting);
            if (v.swarmSinceStrike < 1) f.f32(v.swarmSinceStrike);
            for (float x : {v.swarmCalm, v.swarmFlow, v.swarmRate, v.swarmFold, v.swarmBreath, v.swarmBeat}) f.f32(x);
            f.f32(t.transpose);
            f.f32(m.visibility);
            break;
        case 6:
            // One flag covers the single-voice cases: voice mode 1, voice mode 2, or a polyphony
            // below 2. Moving between these leaves the number alone.
            f.flag(t.voiceMode == 1 || t.voiceMode == 2 || t.polyphony < 2);
            f.f32(v.vowelMod.value);
            f.f32(v.quiver);
            if (v.quiver > 0) f.f32(v.bend);
            for (const VisualMotion::Particle& p : v.particles) {
                if (p.kind == 0) continue;
                f.f32(p.x);
                f.f32(p.y);
                f.f32(p.age);
                // Fixed when the particle is made, but the streak is drawn from them.
                for (float x : {p.vx, p.life, p.size, p.strength}) f.f32(x);
                f.u8(p.kind);
            }
            for (const VisualMotion::Mouth& mo : v.mouths) {
                for (const Spring* sp : {&mo.presence, &mo.jaw, &mo.lips, &mo.corner, &mo.place}) f.f32(sp->value);
                f.f32(mo.flow);
                f.flag(mo.sounding);
                f.u8(static_cast<std::uint8_t>(mo.pitch));  // the pitch dot
                if (mo.age < 3) {
                    f.f32(mo.age);
                    f.f32(mo.velocity);
                }
            }
            break;
        case 7: {
            const VisualMotion::ForgeMotion& fm = v.forge;
            f.f32(v.hammer.value);
            f.f32(v.trolley.value);
            f.f32(t.transpose);
            f.f32(t.fine);
            f.f32(t.attack);
            f.f32(fm.grind);
            f.f32(fm.screech);
            f.f32(fm.press.value);
            f.f32(m.peaks[ti]);
            // Past 2.5 the blow's age, velocity and count drop out together, which lets the number
            // settle between blows.
            if (fm.blow < 2.5f) {
                f.f32(fm.blow);  // the squash, hammer and strike effects fade with it
                f.f32(fm.blowVelocity);
                f.u8(fm.blows);
            }
            for (int i = 0; i < 16; ++i) {
                if (!(fm.burstAge[i] < 1)) continue;
                f.f32(fm.burstAge[i]);
                f.u8(fm.burstLevel[i]);
                f.u8(fm.burstSeed[i]);
            }
            break;
        }
        case 8:
            for (float x : {v.reel, v.fed, v.end, v.wave}) f.f32(x);
            f.u8(v.markCount);
            f.u8(v.markNext);
            if (v.cut < 1.2f) {
                f.f32(v.cut);
                f.f32(v.strike);
                f.f32(v.sharp);
            }
            // The marks in use: a pitch change can respace the last one without printing.
            for (int i = 0; i < v.markCount && i < 40; ++i) {
                f.f32(v.marks[i]);
                f.f32(v.markWaves[i]);
            }
            for (const VisualMotion::Piece& p : v.pieces) {
                if (!p.live) continue;
                f.f32(p.x);
                f.f32(p.y);
                f.f32(p.angle);
                f.f32(p.age);
                // Fixed when the piece is cut, but drawn from.
                for (float x : {p.length, p.stretch, p.flip, p.life, p.first, p.wave, p.seed}) f.f32(x);
            }
            break;
        case 9:
            f.u8(t.percModel);
            f.f32(m.peaks[ti]);
            break;
        default: break;
    }
}

// Adds the motion values each page follows, for Drums and melodic tracks alike. It runs straight
// after pageValues and, on the SOUND page, before visualValues.
void motionValues(Fnv& f, const State& s, const MotionSnapshot& m, bool audible, int ti) {
    switch (s.page) {
        case kPageSound:
            f.f32(m.envelopeLevel);
            f.f32(m.energy);
            f.f32(m.visibility);
            f.f32(m.phase);
            f.whole(m.pitchLevels);
            break;
        case kPageEnv:
            f.f32(m.envelopeLevel);
            f.f32(m.envelopeX);
            f.f32(m.visibility);
            f.f32(m.releaseStartLevel);
            break;
        case kPageFilter:
            f.f32(m.cutoff);
            f.f32(m.visibility);
            break;
        // An unheard track mixes a plain 0, so a visibility that is still fading does not count on
        // this page.
        case kPageLfo: f.f32(audible ? m.visibility : 0.0f); break;
        case kPageFx:
            f.f32(m.masterPeak);
            f.f32(m.delayPeak);
            f.f32(m.reverbPeak);
            f.whole(m.reverbHistory);
            break;
        case kPageMix: f.f32(m.peaks[ti]); break;
        default: break;
    }
}

void trace(Fnv& f, const Telemetry& tm, int ti) {
    for (float v : tm.trackTraces[ti]) f.clamped(v, -1, 1);
}

void outline(Fnv& f, const std::array<std::int8_t, kOutlineColumns>& low,
             const std::array<std::int8_t, kOutlineColumns>& high) {
    f.whole(low);
    f.whole(high);
}

// Ends the SOUND page in one of three ways: the pads for Drums, the sample and recorder for
// picture kind 10, and voice plus trace for the rest. The first two return early.
void soundTail(Fnv& f, const State& s, const Track& t, const Telemetry& tm, int ti, bool drums, bool audible) {
    const MotionSnapshot* m = s.motion;
    if (drums) {
        if (m) {
            // The shown Pad's pitch, decay, tone and level follow their springs.
            if (m->visual.kind == 254) springs(f, m->visual.macros);
            const DrumMotion& d = m->drums;
            for (int pad = 0; pad < 8; ++pad) {
                f.f32(d.peak[pad]);
                f.f32(d.ring[pad]);
                if (d.age[pad] < 1.2f) {
                    f.f32(d.age[pad]);
                    f.f32(d.velocity[pad]);
                }
            }
        } else {
            for (int pad = 0; pad < 8; ++pad) {
                const std::uint32_t voice = tm.drumVoices[ti][pad];
                f.u32(voice);
                // A pad whose voice is 0 is given age 9, the top of the clamp, whatever its
                // seconds say. A pad struck 12 seconds ago also gets 9, so its age stops counting
                // from there.
                f.f32(voice == 0 ? 9.0f : clampf(tm.drumSeconds[ti][pad], 0, 9));
                f.clamped(tm.drumVelocities[ti][pad], 0, 1);
                f.clamped(tm.drumEnvelopes[ti][pad], 0, 1);
                f.clamped(tm.drumPeaks[ti][pad], 0, 4);
            }
        }
        trace(f, tm, ti);
        return;
    }
    if (pictureKind(t) == 10) {
        // The springs are read only when the motion was made for this picture kind; right after a
        // switch they can still belong to another one.
        if (m && m->visual.kind == 10) springs(f, m->visual.macros);
        f.whole(t.sampleName);
        f.u8(t.sampleMode);
        f.u8(t.sampleRoot);
        f.f32(t.sampleTune);
        f.flag(s.sampleView != nullptr);
        if (s.sampleView) {
            f.u8(s.sampleView->status);
            f.u32(s.sampleView->frames);
            outline(f, s.sampleView->low, s.sampleView->high);
        }
        if (s.recordView) {
            const RecordView& r = *s.recordView;
            f.flag(r.active);
            // While the recorder is inactive only the flag is mixed, so level, frames and outlines
            // may hold anything. Once active, the level is clamped to -120..24 before it counts.
            if (r.active) {
                f.flag(r.armed);
                f.flag(r.recording);
                f.flag(r.clipping);
                f.clamped(r.level, -120, 24);
                f.clamped(r.threshold, -120, 0);
                f.clamped(r.secondsLeft, 0, 60);
                f.u32(r.frames);
                f.u32(r.span);
                outline(f, r.low, r.high);
            }
        }
        if (audible) f.whole(tm.samplePlayheads[ti]);
        return;
    }
    f.i32(tm.voicePitches[ti]);
    f.f32(tm.voiceVelocities[ti]);
    f.u8(tm.envelopeStages[ti]);
    trace(f, tm, ti);
}

}  // namespace

bool fxAudible(const State& s) {
    if (!s.telemetry) return false;
    const int ti = clampTrack(s.track);
    if (s.project) {
        const Project& p = *s.project;
        const Track& t = p.tracks[ti];
        // One soloed track anywhere silences those without solo. Mute, a level of zero or below
        // and a level that is not finite silence the track as well. These tests read the project's
        // track and not an override.
        bool anySolo = false;
        for (const Track& other : p.tracks) anySolo = anySolo || other.solo;
        if (t.mute || (anySolo && !t.solo) || !(std::isfinite(t.level) && t.level > 0)) return false;
    }
    const float peak = s.telemetry->peaks[ti];
    // A running envelope stage is enough even when the peak is low. With stage 0 the peak decides:
    // 0.0004 counts as silence and 0.001 as sound.
    return s.telemetry->envelopeStages[ti] != 0 || (std::isfinite(peak) && std::min(peak, 1.0f) > 0.0005f);
}

// Each presence flag is mixed before its branch, so a compose, an arrange and an instrument
// picture part ways before their own values start. Compose is tested first and wins when both are
// set.
std::uint64_t pictureSignature(const State& s) {
    Fnv f;
    f.flag(s.pictureOnly);
    f.flag(s.noText);
    f.flag(s.compose != nullptr);
    if (s.compose) {
        composeSection(f, s);
        return f.h;
    }
    f.flag(s.arrange != nullptr);
    if (s.arrange) {
        arrangeSection(f, *s.arrange);
        return f.h;
    }
    const Track& t = shownTrack(s);
    // Without telemetry a shared default one stands in, so the helpers below can take a reference
    // and need no null test.
    const Telemetry& tm = s.telemetry ? *s.telemetry : emptyTelemetry();
    const int ti = clampTrack(s.track);
    const bool drums = shownIsDrums(s);
    const bool audible = s.page == kPageFx ? fxAudible(s) : soundAudible(s);
    stateSection(f, s);
    f.u8(t.engine);
    f.u8(t.scene);
    f.flag(audible);
    pageValues(f, s, t, tm, ti, drums, audible);
    if (s.motion) {
        motionValues(f, s, *s.motion, audible, ti);
        const int kind = pictureKind(t);
        // Drums and sample pictures have no part in visualValues; soundTail mixes their springs.
        if (s.page == kPageSound && !drums && kind < 10) visualValues(f, s, t, *s.motion, kind);
    }
    if (s.page == kPageFx) {
        f.f32(tm.delayPeak);
        f.f32(tm.reverbPeak);
        f.f32(tm.masterPeak);
        return f.h;
    }
    if (s.page == kPageSound) soundTail(f, s, t, tm, ti, drums, audible);
    return f.h;
}

}  // namespace kelvo::display
