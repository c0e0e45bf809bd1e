// The grey page drawer: one frame of the instrument screen with header, picture and knob cells.
#include "display/pages/page_drawer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "display/core/canvas.h"
#include "display/core/display.h"
#include "display/core/ink.h"
#include "display/core/surface.h"
#include "display/motion/motion.h"
#include "display/pages/arrange_page.h"
#include "display/pages/compose_page.h"
#include "display/pages/page_header.h"
#include "display/pages/page_insets.h"
#include "display/pages/page_visuals.h"
#include "display/pictures/sample_view.h"
#include "model/arena.h"
#include "model/names.h"
#include "model/registry.h"
#include "model/targets.h"

namespace kelvo::display {
namespace {

// Paints one grey frame of the 480 x 240 screen with its header, picture and knob cells.
// Display::draw clears the surface and picks a page in a fixed order: compose, arrange, the FX
// picture when an FX snapshot exists, then the page number. The readouts draw their inset first
// and then, unless pictureOnly is set, the cells below it. In lock mode stepLockValue swaps in the
// values locked on the shown step, and a cell is flagged when such a value differs from the
// Track's own.
constexpr int kCutoffTarget = 4;
constexpr int kDecayTarget = 17;

void cell(Surface& s, int knob, const char* name, const char* value, bool locked = false) {
    drawKnobCell(s, knob, name, value, locked);
}

// Drum tracks show the pad's four values. For synths, lock mode trades engine parameters 1 to 3
// for cutoff, resonance and decay, of which cutoff and decay can carry a step lock. The locked
// flag is an exact comparison; it works because stepLockValue returns the fallback itself when no
// lock applies.
void soundCells(Surface& s, const State& state) {
    const Track& t = shownTrack(state);
    char text[kValueTextSize];
    if (shownIsDrums(state)) {
        const int pad = clampPad(state.pad);
        const float pitch = padPitch(state);
        const float decay = padDecay(state);
        semitoneText(pitch, text);
        cell(s, 0, "PITCH", text, state.lockMode && pitch != t.drumPitch[pad]);
        percentText(decay, text);
        cell(s, 1, "DECAY", text, state.lockMode && decay != t.drumDecay[pad]);
        percentText(t.drumTone[pad], text);
        cell(s, 2, "TONE", text);
        percentText(t.drumLevel[pad], text);
        cell(s, 3, "PAD LEVEL", text);
        return;
    }
    const SynthKind engine = static_cast<SynthKind>(t.engine);
    percentText(t.engineParams[0], text);
    cell(s, 0, engineParamName(engine, 0), text);
    if (state.lockMode) {
        const float cutoff = stepLockValue(state, LockedValue::CUTOFF, t.cutoff);
        frequencyText(cutoff, text);
        cell(s, 1, "CUTOFF", text, cutoff != t.cutoff);
        percentText(t.resonance, text);
        cell(s, 2, "RESONANCE", text);
        const float decay = stepLockValue(state, LockedValue::DECAY, t.decay);
        timeText(decay, text);
        cell(s, 3, "DECAY", text, decay != t.decay);
        return;
    }
    for (int k = 1; k < 4; ++k) {
        const float v = t.engineParams[k];
        // The sampler's parameter 1 reads OFF at 0, below it or when not finite; on other engines
        // 0 is shown as a percentage.
        if (k == 1 && t.engine == static_cast<std::uint8_t>(SynthKind::SAMPLER) && !(std::isfinite(v) && v > 0))
            std::snprintf(text, sizeof text, "OFF");
        else percentText(v, text);
        cell(s, k, engineParamName(engine, k), text);
    }
}

// A registry row's label and current value (track 0, Pad 0).
void rowCell(Surface& s, int knob, const Project& p, std::uint16_t id) {
    // An id the registry does not know leaves the cell undrawn; a row without a getter is
    // formatted as 0.
    const param::Info* row = param::find(id);
    if (!row) return;
    char text[kValueTextSize];
    const float value = row->get ? row->get(p, 0, 0) : 0.0f;
    param::format(*row, value, text, 33, &p, 0);
    cell(s, knob, row->label, text);
}

// The send's or the master's picture, placed in the picture box (the whole screen without text).
void drawFxPicture(Surface& s, const State& state, const visuals::SendFrame& frame, bool master) {
    const SavedClip saved(s);
    float scale = 1, ox = 0, oy = 0;
    // Fits the 480 x 240 picture into the 456 x 153 box: the scale is 153 / 240 = 0.6375, the
    // width 306, and 12 + (456 - 306) / 2 puts the left edge at 87.
    if (!state.noText) {
        clipInside(s, 12, 38, 456, 153);
        scale = 153.0f / 240.0f;
        ox = 87;
        oy = 38;
    }
    GrayTarget target(s);
    Canvas canvas;
    canvas.target = &target;
    const float surfaceScale = s.scaled ? (s.scale > 0 ? s.scale : 1.0f) : 1.0f;
    const float sox = s.scaled && std::isfinite(s.offsetX) ? s.offsetX : 0.0f;
    const float soy = s.scaled && std::isfinite(s.offsetY) ? s.offsetY : 0.0f;
    // Chains two transforms, picture to page and page to surface, so the page offset is scaled
    // before the surface offset is added. At surface scale 2 without a surface offset, the box
    // gives scale 1.275 and offsets 174 and 76. A surface scale that is not above 0 counts as 1, a
    // non-finite offset as 0.
    canvas.scale = scale * surfaceScale;
    canvas.offsetX = ox * surfaceScale + sox;
    canvas.offsetY = oy * surfaceScale + soy;
    canvas.widthScale = s.scaled ? (s.lineWidth > 0 ? s.lineWidth : surfaceScale) : 1.0f;
    if (master) drawMasterPicture(canvas, masterPictureOf(state));
    else visuals::drawSendEffect(canvas, frame);
}

// Expects state.fx to be set, which draw checks. A set master wins over the send number. The cells
// come after the picture, as they need a Project and the picture is drawn either way.
void fxPicturePage(Surface& s, const State& state) {
    const FxSnapshot& fx = *state.fx;
    const visuals::SendFrame frame = visuals::sendFrame(state);
    const bool master = fx.master != 0;
    const int send = fx.send > 0 ? 1 : 0;
    const int type = send ? fx.typeII : fx.typeI;
    if (!state.noText) {
        if (master) {
            drawHeader(s, "FX", "MASTER", "OUTPUT", nullptr, 8);
        } else {
            char name[32];
            std::snprintf(name, sizeof name, "%s %s", send ? "II" : "I", fxKindName(type));
            drawHeader(s, "FX", name, "SEND EFFECT", nullptr, 8);
        }
    }
    drawFxPicture(s, state, frame, master);
    if (state.pictureOnly || !state.project) return;
    const Project& p = *state.project;
    if (master) {
        static constexpr std::uint16_t ids[15] = {3, 28, 29, 31, 30, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55};
        // marks and ids run in parallel: marks[i] holds the knob that control i sits on. The first
        // match fills knob k, and a knob without a match gets no cell.
        const auto marks = visuals::masterPinMarks(p);
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i < 15; ++i)
                if (marks[i] == k) {
                    rowCell(s, k, p, ids[i]);
                    break;
                }
        return;
    }
    if (type >= 6) return;
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < visuals::kSendMarks; ++j)
            if (frame.marks[j] == k) {
                rowCell(s, k, p, static_cast<std::uint16_t>(j < 54 ? (send ? 500 : 400) + j : 22));
                break;
            }
}

}  // namespace

int delaySend(const Project& p) { return p.sends[1].type == 0 && p.sends[0].type != 0 ? 1 : 0; }
int reverbSend(const Project& p) { return p.sends[0].type == 2 && p.sends[1].type != 2 ? 0 : 1; }

visuals::MasterPicture masterPictureOf(const State& state) {
    visuals::MasterPicture picture = visuals::masterDefaults();
    if (state.project) picture.marks = visuals::masterPinMarks(*state.project);
    picture.focusedKnob = state.focusedKnob >= 0 && state.focusedKnob <= 3 ? state.focusedKnob : -1;
    picture.colourMask = state.colourMask;
    // Animated values are used once the motion is primed. Before that, values and peak are
    // computed from the Project, while squeeze, limit and phase keep their defaults; without a
    // Project the values and peak do too.
    if (state.motion && state.motion->master.primed) {
        const MasterMotion& mm = state.motion->master;
        for (std::size_t k = 0; k < mm.values.size(); ++k) picture.values[k] = mm.values[k].value;
        picture.peak = mm.peak, picture.squeeze = mm.squeeze, picture.limit = mm.limit, picture.phase = mm.phase;
    } else if (state.project) {
        const MasterValues v = masterShape(masterValues(*state.project, state.telemetry));
        picture.values = v.values;
        picture.peak = v.peak;
    }
    return picture;
}

void drawMasterPicture(Canvas& canvas, const visuals::MasterPicture& picture) {
    visuals::drawMasterInput(canvas, picture);
    visuals::drawMasterEq(canvas, picture);
    visuals::drawMasterCompressor(canvas, picture);
    visuals::drawMasterSaturation(canvas, picture);
    visuals::drawMasterLimiter(canvas, picture);
    visuals::drawMasterOutput(canvas, picture);
}

// Gives an empty Step outside lock mode, so there is no lock to find. A Pattern id the track lacks
// falls back to the track's first Pattern.
Step shownStep(const State& state) {
    if (!state.project || !state.lockMode) return Step{};
    const Project& p = *state.project;
    const int t = clampTrack(state.track);
    const int s = clampStep(state.step);
    if (state.pattern >= 0 && patternIndex(p, t, state.pattern) >= 0) return stepAt(p, t, state.pattern, s);
    const int first = firstPattern(p, t);
    return first >= 0 ? stepAt(p, t, first, s) : Step{};
}

// The first sounding note with a lock on the target wins. Stored targets are one higher than the
// target number, since 0 ends a note's lock list: cutoff, target 4, is stored as 5. The stored
// value runs 0..65535 and is brought to 0..1 for fromNormalized. Drum tracks get the fallback.
float stepLockValue(const State& state, LockedValue which, float fallback) {
    if (!state.project || !state.lockMode || shownIsDrums(state)) return fallback;
    const int target = which == LockedValue::CUTOFF ? kCutoffTarget : kDecayTarget;
    const param::Info* row = automation::targetInfo(target);
    if (!row) return fallback;
    const Step step = shownStep(state);
    for (const Note& n : step.notes) {
        if (n.velocity == 0) continue;
        for (const Lock& lock : n.locks) {
            if (lock.target == 0) break;
            if (lock.target == target + 1) return param::fromNormalized(*row, lock.value / 65535.0f);
        }
    }
    return fallback;
}

void drawSoundReadout(Surface& s, const State& state) {
    drawSoundInset(s, state);
    if (state.pictureOnly) return;
    const Track& t = shownTrack(state);
    // While a sampler track has an active record view, the record strip takes the place of the
    // knob cells.
    if (!shownIsDrums(state) && t.engine == static_cast<std::uint8_t>(SynthKind::SAMPLER) && state.recordView &&
        state.recordView->active) {
        drawRecordStrip(s, state);
        return;
    }
    soundCells(s, state);
}

void drawEnvReadout(Surface& s, const State& state) {
    drawPageInset(s, state);
    if (state.pictureOnly) return;
    const Track& t = shownTrack(state);
    char text[kValueTextSize];
    timeText(t.attack, text);
    cell(s, 0, "ATTACK", text);
    // Of the four envelope values just decay looks for a step lock; a lock equal to the Track's
    // value shows unflagged.
    const float decay = stepLockValue(state, LockedValue::DECAY, t.decay);
    timeText(decay, text);
    cell(s, 1, "DECAY", text, decay != t.decay);
    percentText(t.sustain, text);
    cell(s, 2, "SUSTAIN", text);
    timeText(t.release, text);
    cell(s, 3, "RELEASE", text);
}

void drawFilterReadout(Surface& s, const State& state) {
    drawPageInset(s, state);
    if (state.pictureOnly) return;
    const Track& t = shownTrack(state);
    char text[kValueTextSize];
    const float cutoff = stepLockValue(state, LockedValue::CUTOFF, t.cutoff);
    frequencyText(cutoff, text);
    cell(s, 0, "CUTOFF", text, cutoff != t.cutoff);
    percentText(t.resonance, text);
    cell(s, 1, "RESONANCE", text);
    bipolarPercentText(t.filterEnv, text);
    cell(s, 2, "ENV AMT", text);
    optionText("filter_type", t.filterType, state.project, state.track, text);
    cell(s, 3, "TYPE", text);
}

void drawLfoReadout(Surface& s, const State& state) {
    drawPageInset(s, state);
    if (state.pictureOnly) return;
    const Track& t = shownTrack(state);
    char text[kValueTextSize];
    if (t.lfoSync != 0) optionText("lfo_sync", t.lfoSync, state.project, state.track, text);
    else lfoRateText(t.lfoRate, text);
    cell(s, 0, "RATE", text);
    percentText(t.lfoDepth, text);
    cell(s, 1, "DEPTH", text);
    optionText("lfo_shape", t.lfoShape, state.project, state.track, text);
    cell(s, 2, "SHAPE", text);
    optionText("lfo_target", t.lfoTarget, state.project, state.track, text);
    cell(s, 3, "TARGET", text);
}

void drawFxReadout(Surface& s, const State& state) {
    drawFxGraphs(s, state);
    if (state.pictureOnly) return;
    float time = 0.5f, feedback = 0.32f, decay = 0.55f, saturation = 0;
    if (const Project* p = state.project) {
        const SendEffect& delay = p->sends[delaySend(*p)];
        const SendEffect& reverb = p->sends[reverbSend(*p)];
        time = delay.delay.time;
        feedback = delay.delay.feedback;
        decay = reverb.hall.decay;
        saturation = p->saturation;
    }
    char text[kValueTextSize];
    fixedText(time, 2, "B", text);
    cell(s, 0, "DELAY / BEATS", text);
    percentText(feedback, text);
    cell(s, 1, "FEEDBACK", text);
    percentText(decay, text);
    cell(s, 2, "VERB DECAY", text);
    percentText(saturation, text);
    cell(s, 3, "SATURATOR", text);
}

void drawMixReadout(Surface& s, const State& state) {
    drawPageInset(s, state);
    if (state.pictureOnly) return;
    const Track& t = shownTrack(state);
    char text[kValueTextSize];
    percentText(t.level, text);
    cell(s, 0, "LEVEL", text);
    panText(t.pan, text);
    cell(s, 1, "PAN", text);
    percentText(t.send1, text);
    cell(s, 2, state.project ? sendName(*state.project, 0) : "SEND I", text);
    percentText(t.send2, text);
    cell(s, 3, state.project ? sendName(*state.project, 1) : "SEND II", text);
}

// The composer's frames and progress are only read here, so they must be updated beforehand. The
// early returns make a compose snapshot hide an arrange one, and either of them hide the page
// number.
void Display::draw(Surface& s, const State& state) const {
    s.fill(0, 0, 480, 240, 0);
    s.noText = state.noText;
    if (state.compose) {
        composer::drawComposePage(s, state, composerFrom_, composerTo_, composerProgress_);
        if (!state.pictureOnly) composer::drawComposeKnobs(s, *state.compose);
        return;
    }
    if (state.arrange) {
        drawSongPage(s, *state.arrange, state.pictureOnly, state.noText);
        if (!state.pictureOnly) drawSongKnobs(s, *state.arrange);
        return;
    }
    if (state.page == kPageFx && state.fx) {
        fxPicturePage(s, state);
        return;
    }
    if (!state.noText) {
        // The FX page gets here when it has no snapshot and then shows delay, reverb and
        // saturation together.
        if (state.page == kPageFx) {
            drawHeader(s, "ALL", "FX", "MASTER", nullptr, 8);
        } else {
            const Track& t = shownTrack(state);
            char title[8], right[16];
            std::snprintf(title, sizeof title, "%02d", clampTrack(state.track) + 1);
            // The subtitle names the pad on drum tracks and the engine on others. Numbers are
            // shown from 1, so step 4 reads STEP 05.
            const char* subtitle =
                shownIsDrums(state) ? padName(t, clampPad(state.pad)) : synthKindName(static_cast<SynthKind>(t.engine));
            if (state.lockMode) std::snprintf(right, sizeof right, "STEP %02d", clampStep(state.step) + 1);
            else std::snprintf(right, sizeof right, "TRACK");
            drawHeader(s, title, pageName(state.page), subtitle, right, 8);
        }
    }
    switch (state.page) {
        case kPageSound: drawSoundReadout(s, state); break;
        case kPageEnv: drawEnvReadout(s, state); break;
        case kPageFilter: drawFilterReadout(s, state); break;
        case kPageLfo: drawLfoReadout(s, state); break;
        case kPageFx: drawFxReadout(s, state); break;
        case kPageMix: drawMixReadout(s, state); break;
        default: break;
    }
}

}  // namespace kelvo::display
