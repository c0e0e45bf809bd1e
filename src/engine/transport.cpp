// The command drain, the transport's states and its per-frame advance, and the next-step rule.
#include "engine/transport.h"
#include "engine/dsp.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/engine_state.h"
#include "engine/playback_modulation.h"
#include "model/registry.h"
#include "model/targets.h"
#include "sound/macros.h"

namespace kelvo {

namespace {

using dsp::kNaN;
// The highest step a PLAY_FROM or a loop's begin can take. STOP_AT may go one above it, because a
// stop step is exclusive and the last step has to be able to play.
constexpr std::int32_t kMaxStep = 1048575;

// At least 16, so a span that ends at the Song's end and starts at 0 is never empty, even when the
// Song is.
std::int32_t songEnd16(const EngineState& s) { return std::max(s.song().songEnd, 16); }

// Also the test for "no Marker": pendingMarker and heldMarker hold -1 then, which fails here.
bool validMarker(const EngineState& s, int m) { return m >= 0 && m < s.project().markerCount; }

// Stopped is paused and parked together. Paused without parked means pause() ran, and play() tells
// the two apart to choose between a fresh start and a resume.
void setStopped(Transport& t) {
    t.playing = false;
    t.paused = true;
    t.parked = true;
}

// Run at fresh starts and stops; a resume after pause() leaves the offsets alone.
void clearLfoOffsets(EngineState& s) {
    for (auto& offsets : s.lfoOffset) offsets.fill(0);
}

// The stop shared by stopAt and the Song's end: back to where the run started.
void stopToStart(EngineState& s) {
    // Leaves stopAt and ended alone: advanceTransport clears the one before this call and sets the
    // other after it.
    Transport& t = s.transport;
    setStopped(t);
    stopAllSound(s);
    t.step = t.startStep;
    t.stepPhase = 0;
    // The count is unsigned, so a negative step would wrap to a huge one without the clamp.
    t.stepCount = std::uint64_t(std::max(t.startStep, 0));
    t.countSteps = 0;
    t.pendingMarker = -1;
    clearLfoOffsets(s);
}

// The Section holding `step`: before the first Marker, from 0 to it.
PlaySpan sectionOf(const EngineState& s, std::int32_t step) {
    const Project& p = s.project();
    if (p.markerCount == 0) return PlaySpan{0, songEnd16(s)};
    if (step < std::int64_t(p.markers[0].at))
        return PlaySpan{0, std::max<std::int32_t>(std::int32_t(p.markers[0].at), 1)};
    // Finds the last Marker at or before the step, which needs the Markers in ascending order.
    // With Markers at 0, 64 and 128, step 70 stops at m = 1 and gives 64 to 128.
    int m = 0;
    while (m + 1 < p.markerCount && std::int64_t(p.markers[m + 1].at) <= step) ++m;
    return markerSection(s, m);
}

// Either resumes a pause where it stood or starts a fresh run, which records startStep as the
// place a later stop returns to.
void play(EngineState& s) {
    Transport& t = s.transport;
    if (t.playing) return;
    releaseAudition(s);
    t.playing = true;
    t.ended = false;
    // A resume keeps step, phase, pending Marker and what is left of a count-in. It does not call
    // playStep, so the step it was paused in is not triggered a second time.
    if (t.paused && !t.parked) {
        t.paused = false;
        return;
    }
    t.paused = false;
    t.parked = false;
    t.stepPhase = 0;
    t.pendingMarker = -1;
    clearLfoOffsets(s);
    // A position nobody placed must lie in the playing span: with a loop of 32 to 48, step 5
    // starts at 32. A placed one starts where it is, even outside the span.
    if (!t.placed) {
        const PlaySpan span = playSpan(s);
        if (t.step < span.begin || t.step >= span.end) t.step = span.begin;
    }
    t.startStep = t.step;
    t.stepCount = std::uint64_t(std::max(t.step, 0));
    // The step waits in resumeStep while 16 steps count down. The accented click starts here,
    // advanceTransport adds one with 12, 8 and 4 left, and the step plays at 0.
    if (t.recording && t.countInOn) {
        t.countSteps = 16;
        t.resumeStep = t.step;
        t.countInSilent = false;
        startClick(s, true);
    } else {
        t.countSteps = 0;
        playStep(s, true);
    }
}

void pause(EngineState& s) {
    Transport& t = s.transport;
    if (!t.playing) return;
    t.playing = false;
    t.paused = true;
    t.parked = false;
    // Also empties the pending notes, which advanceTransport would otherwise go on firing while
    // paused.
    stopAllSound(s);
}

void stop(EngineState& s) {
    Transport& t = s.transport;
    releaseAudition(s);
    // A second stop at the start position goes back to 0: a run from 32 stopped at 40 returns to
    // 32, then to 0. The test must come before setStopped, which would make a first stop on the
    // start step look like a second one.
    if (!t.playing && t.paused && t.parked && t.step == t.startStep) {
        t.startStep = 0;
        t.placed = false;
    }
    setStopped(t);
    // A stop step belongs to one run, so it must not end the next one.
    t.stopAt = -1;
    t.ended = false;
    stopAllSound(s);
    t.step = t.startStep;
    t.stepPhase = 0;
    t.stepCount = std::uint64_t(std::max(t.startStep, 0));
    t.countSteps = 0;
    t.pendingMarker = -1;
    clearLfoOffsets(s);
}

void closeAllRecordSlots(EngineState& s) {
    for (int track = 0; track < kMaxTracks; ++track)
        for (int pitch = 0; pitch < 128; ++pitch)
            if (s.recordSlots[track][pitch].open) closeRecordSlot(s, track, pitch);
}

void takeProject(EngineState& s, int slot) {
    slot = std::clamp(slot, 0, kProjectSlots - 1);
    const int old = s.activeSlot;
    const Project& before = s.projects[old];
    const Project& after = s.projects[slot];
    for (int track = 0; track < kMaxTracks; ++track) {
        // Compared while both Projects can still be read. A track is reset only when its voice
        // mode changes and the old or the new mode is mono.
        const VoiceMode was = voiceModeOf(before.tracks[track]), now = voiceModeOf(after.tracks[track]);
        const bool monoEither = isMonoMode(was) || isMonoMode(now);
        if (was != now && monoEither) resetMonoTrack(s, track);
    }
    s.activeSlot = slot;
    // Freed only after activeSlot has moved on and nothing below reads the old Project. Taking the
    // same slot again must not free the one now playing.
    if (old != slot) s.slotState[old].store(ProjectSlotState::FREE);

    Transport& t = s.transport;
    const int count = activeTrackCount(after);
    if (t.auditionRunning && t.auditionTrack >= count) releaseAudition(s);
    // Tracks past the new count lose their keys and open recordings, and the loop below releases
    // their voices.
    for (int track = count; track < kMaxTracks; ++track) {
        resetKeyStack(s, track);
        for (RecordSlot& r : s.recordSlots[track])
            r = RecordSlot{.open = false, .step = 0, .longest = 16, .velocity = 0, .start = 0};
    }
    for (Voice& v : s.voices)
        if (v.active && !v.released && v.track >= count) voiceRelease(s, v);
    dsp::loadMasterEq(s.masterEq, s.eqDesigns[slot], t.frames == 0);
    s.busPlayback.lastEqGains.fill(1e9f);  // automated bands design again over the new Project's EQ
    // A voice marked oneShotReleased may go on only while its track is still a melodic one-shot
    // sampler; otherwise it is released here.
    for (Voice& v : s.voices) {
        if (!v.active || !v.oneShotReleased) continue;
        const Track& track = after.tracks[std::clamp(v.track, 0, kMaxTracks - 1)];
        const bool stillOneShot = track.kind == std::uint8_t(TrackKind::MELODIC) &&
                                  synthKindOf(track) == SynthKind::SAMPLER &&
                                  sampleModeOf(track) == SampleMode::ONE_SHOT;
        if (!stillOneShot) voiceRelease(s, v);
    }
    // Cursors and segments were found in the old Project's lanes and mean nothing in the new one.
    s.laneCursors.fill(-1);
    s.laneSegments.fill(LaneSegment{});
    modulationProjectTaken(s);
    // Markers are kept by index, so an index still in range carries over to whatever Marker the
    // new Project has there.
    if (t.pendingMarker >= after.markerCount) t.pendingMarker = -1;
    if (t.heldMarker >= after.markerCount) t.heldMarker = -1;
}

// A track touch in its target's unit: the engine controls 0..3 stay normalized, PITCH is +-24
// semitones, the rest go through the target's registry row (NaN without one).
float touchValue(int target, float normalized) {
    if (target < 4) return normalized;
    // For example, 0.75 gives 0.25 * 48 = 12 semitones up, and 0.5 gives no bend.
    if (target == automation::kPitchTarget) return (normalized - 0.5f) * 48.0f;
    const param::Info* row = automation::targetInfo(target);
    return row != nullptr ? param::fromNormalized(*row, normalized) : kNaN;
}

// NaN stands for no touch, so letting go writes NaN over the value.
void applyTouch(EngineState& s, const Command& c) {
    const int owner = c.a, target = c.b;
    const bool on = c.c == 1;
    const float value = float(c.value);
    Touches& touches = s.touches;
    if (owner >= 0 && owner < kMaxTracks) {
        if (target >= 0 && target < kTrackTargets) {
            touches.track[owner][target] = on ? touchValue(target, value) : kNaN;
            // Letting go does not clear the bit here, so a set bit says only that the target may
            // hold a touch.
            if (on) touches.trackMask[owner] |= std::uint64_t(1) << target;
        } else if (target >= 176 && target <= 191) {
            // Targets 176 to 191 are Macros 0 to 15, so 178 is Macro 2. One past the plan's
            // macroCount takes NaN, even when touched.
            const int m = target - 176;
            const macros::Plan& plan = s.plans[s.activeSlot][owner];
            touches.macro[owner][m] =
                on && m < plan.macroCount ? macros::fromNormalized(plan.bipolar[m] != 0, value) : kNaN;
        }
    } else if (owner >= 16 && owner <= 18 && target >= 64 && target <= 161) {
        // The bus owners share one array indexed by the target alone, from 64 up.
        const param::Info* row = automation::targetInfo(target);
        touches.bus[target - 64] = on && row != nullptr ? param::fromNormalized(*row, value) : kNaN;
    }
}

// Frees a sample slot only when nothing in the playing Project needs it; a refused request changes
// nothing.
void retire(EngineState& s, int slot) {
    if (slot < 0 || slot >= kSampleSlots) return;
    SampleSlot& ss = s.samples[slot];
    // The acquire load comes before the hash is read, so that read cannot move ahead of the state
    // check.
    if (ss.live.load(std::memory_order_acquire) != SampleSlotState::PUBLISHED) return;
    for (const Track& track : s.project().tracks)
        if (track.sampleHash == ss.hash) return;
    // A voice may still be reading the slot after its track has changed to another sample.
    for (const Voice& v : s.voices)
        if (v.active && v.sampleSlot == slot) return;
    ss.live.store(SampleSlotState::FREE);
}

void takeAudition(EngineState& s, int a) {
    releaseAudition(s);
    AuditionSlot& slot = s.auditions[std::clamp(a, 0, kAuditionSlots - 1)];
    Transport& t = s.transport;
    t.audition = slot.audition;
    // Freed as soon as the notes are copied, so a request refused below gives its slot back too.
    slot.state.store(AuditionSlotState::FREE);
    const int count = activeTrackCount(s.project());
    if (t.playing || t.audition.track < 0 || t.audition.track >= count || t.audition.count <= 0) return;
    t.audition.count = std::min(t.audition.count, EngineAudition::kMaxNotes);
    t.auditionState.fill(AuditionNoteState::WAITING);
    t.auditionRunning = true;
    t.auditionTrack = t.audition.track;
    t.auditionStarted = 0;
    t.auditionClock = 0;
    t.auditionNextEvent = 0;
}

// With `flagged` set, new notes are dropped but the other commands still apply, so the state they
// carry is not lost; drainCommands silences everything afterwards.
void apply(EngineState& s, const Command& c, bool flagged) {
    Transport& t = s.transport;
    const Project& p = s.project();
    switch (CommandType(c.type)) {
        case CommandType::SUBMIT_PROJECT: takeProject(s, c.a); break;
        case CommandType::SET_PLAYING:
            if (c.a == 1) play(s);
            else pause(s);
            break;
        case CommandType::STOP_PLAYBACK: stop(s); break;
        case CommandType::SET_RECORDING:
            // The slots are closed while recording is still on.
            if (c.a == 0 && t.recording) closeAllRecordSlots(s);
            t.recording = c.a != 0;
            break;
        case CommandType::SET_METRONOME: t.metronome = c.a != 0; break;
        case CommandType::SET_COUNT_IN: t.countInOn = c.a != 0; break;
        case CommandType::JUMP_TO:
            if (!validMarker(s, c.a)) {
                t.pendingMarker = -1;
            } else if (t.playing) {
                // While playing, the jump waits until nextStep reaches the end of the section or
                // the span.
                t.pendingMarker = c.a;
            } else {
                const auto at = std::int32_t(p.markers[c.a].at);
                t.step = t.startStep = at;
                t.stepCount = std::uint64_t(at);
                t.stepPhase = 0;
                t.pendingMarker = -1;
                t.ended = false;
                // placed stops play() from moving the position into the span, and parked makes it
                // start fresh instead of resuming.
                t.placed = t.paused = t.parked = true;
            }
            break;
        case CommandType::NOTE_ON:
            if (!flagged) keyDown(s, c.a, c.b, c.c);
            break;
        case CommandType::NOTE_OFF: keyUp(s, c.a, c.b); break;
        case CommandType::SET_TOUCH: applyTouch(s, c); break;
        case CommandType::SET_AUTOMATION_PLAYBACK: s.automationPlayback = c.a != 0; break;
        case CommandType::RESTORE_PAUSED_TRANSPORT: {
            t.stopAt = -1;
            setStopped(t);
            t.placed = true;
            t.ended = false;
            stopAllSound(s);
            // The value is a step with its fraction: 12.25 gives step 12 and phase 0.25.
            const double whole = std::floor(c.value);
            t.stepCount = std::uint64_t(whole);
            t.stepPhase = c.value - whole;
            t.step = t.startStep = std::int32_t(whole);
            t.countSteps = 0;
            t.pendingMarker = -1;
            break;
        }
        case CommandType::HOLD_MARKER:
            if (c.b == 1) {
                if (validMarker(s, c.a)) {
                    t.heldMarker = c.a;
                    const PlaySpan section = markerSection(s, c.a);
                    // A playhead outside the held section is brought in by a pending jump.
                    if (t.playing && (t.step < section.begin || t.step >= section.end)) t.pendingMarker = c.a;
                } else {
                    t.heldMarker = -1;
                }
            } else if (t.heldMarker == c.a) {
                // Only the Marker held now can be let go: hold 2, then 3, and releasing 2 leaves 3
                // held.
                t.heldMarker = -1;
            }
            break;
        case CommandType::SET_LOOP:
            t.loopOn = c.a != 0;
            // Stored as given; playSpan does the range checks.
            t.loopBegin = c.b;
            t.loopEnd = c.c;
            break;
        case CommandType::PLAY_FROM: {
            releaseAudition(s);
            stopAllSound(s);
            t.pendingMarker = -1;
            t.countSteps = 0;
            // The stop step and count-in sent by earlier STOP_AT and COUNT_IN commands are used up
            // here, so they must arrive first and serve one run.
            t.stopAt = t.stopAtNext;
            t.stopAtNext = -1;
            t.stepPhase = 0;
            t.playing = true;
            t.paused = t.parked = false;
            t.placed = true;
            t.ended = false;
            clearLfoOffsets(s);
            const std::int32_t at = std::clamp(c.a, 0, kMaxStep);
            t.step = t.startStep = at;
            t.stepCount = std::uint64_t(at);
            if (t.countInRequest >= 1) {
                t.countSteps = t.countInRequest;
                t.resumeStep = at;
                t.countInSilent = t.countInRequestSilent;
                t.countInRequest = 0;
                if (!t.countInSilent) startClick(s, t.countSteps % 16 == 0);
            } else {
                playStep(s, true);
            }
            break;
        }
        case CommandType::RETIRE_SAMPLE: retire(s, c.a); break;
        case CommandType::COUNT_IN:
            t.countInRequest = std::clamp(c.a, 0, 64);
            t.countInRequestSilent = c.b != 0;
            break;
        case CommandType::SET_TICK: t.tick = c.a != 0; break;
        case CommandType::STOP_AT: t.stopAtNext = c.a < 1 ? -1 : std::min(c.a, kMaxStep + 1); break;
        case CommandType::AUDITION: takeAudition(s, c.a); break;
        case CommandType::STOP_AUDITION: releaseAudition(s); break;
        default: break;
    }
}

}  // namespace

// m must be a valid Marker. The span holds at least one step: two Markers at 32 give the first one
// 32 to 33.
PlaySpan markerSection(const EngineState& s, int m) {
    const Project& p = s.project();
    const auto begin = std::int32_t(p.markers[m].at);
    std::int32_t end = m + 1 < p.markerCount ? std::int32_t(p.markers[m + 1].at) : songEnd16(s);
    return PlaySpan{begin, std::max(end, begin + 1)};
}

// A held Marker wins over the loop, and the loop over the whole Song. A loop whose begin is not
// below its end is ignored.
PlaySpan playSpan(const EngineState& s) {
    const Transport& t = s.transport;
    if (validMarker(s, t.heldMarker)) return markerSection(s, t.heldMarker);
    if (t.loopOn && t.loopBegin < t.loopEnd) {
        const std::int32_t begin = std::clamp(t.loopBegin, 0, kMaxStep);
        // Clamping the begin can pass the end: -4 to 0 becomes 0 to 1, never an empty span.
        return PlaySpan{begin, std::max(t.loopEnd, begin + 1)};
    }
    return PlaySpan{0, songEnd16(s)};
}

// Returns -1 when playback is over. The state is const here, so the caller clears the pending
// Marker when tookMarker is set.
std::int32_t nextStep(const EngineState& s, bool& tookMarker) {
    const Transport& t = s.transport;
    tookMarker = false;
    const std::int32_t h = t.step + 1;
    const PlaySpan span = playSpan(s);
    const bool inSpan = t.step >= span.begin && t.step < span.end;
    if (validMarker(s, t.pendingMarker)) {
        // Whichever end comes first takes the jump: in a loop of 0 to 32 inside a section of 0 to
        // 64, it happens after step 31.
        if (h >= sectionOf(s, t.step).end || (inSpan && h >= span.end)) {
            tookMarker = true;
            return std::int32_t(s.project().markers[t.pendingMarker].at);
        }
    }
    const bool repeats = validMarker(s, t.heldMarker) || t.loopOn;
    if (inSpan) {
        if (h < span.end) return h;
        return repeats ? span.begin : -1;
    }
    // Outside the span, playback runs on to the Song's end before it repeats. With a loop of 32 to
    // 48 in a Song of 64, step 50 goes on to 63 and then to 32.
    if (h < songEnd16(s)) return h;
    return repeats ? span.begin : -1;
}

void startClick(EngineState& s, bool accent) {
    Transport& t = s.transport;
    if (t.tick) {
        t.clickLevel = accent ? 0.1f : 0.06f;
        // Each tick starts from the same seed and last value, and each click below from phase 0,
        // so none depends on where the previous one ended.
        t.tickSeed = 7;
        t.tickLast = 0;
        return;
    }
    t.clickLevel = 0.13f;
    t.clickPhase = 0;
    t.clickFrequency = accent ? 1800.0f : 1200.0f;
}

void stopAllSound(EngineState& s) {
    for (int track = 0; track < kMaxTracks; ++track) resetKeyStack(s, track);
    closeAllRecordSlots(s);
    for (Voice& v : s.voices) {
        if (!v.active) continue;
        if (!v.released) voiceRelease(s, v);
        // Marked on voices already released too, so a long release tail does not outlast the stop.
        v.cut = true;
    }
    for (PendingNotes::Entry& e : s.pending.entries) e.inUse = 0;
    s.pending.count = 0;
}

void drainCommands(EngineState& s) {
    // Taken and cleared in one step, so a flag raised during the drain waits for the next call
    // instead of being lost.
    const std::int32_t flags = s.flags.exchange(0);
    Command c;
    // Bounded by the ring's capacity, so a sender that keeps writing cannot hold the call here.
    // The bound is tested before pop, so no command is taken out and then dropped.
    for (int taken = 0; taken < int(CommandRing::kCapacity) && s.commands.pop(c); ++taken) apply(s, c, flags != 0);
    if (flags == 0) return;
    // After the commands, so it also silences what they have just started.
    stopAllSound(s);
    if ((flags & kFlagStop) == 0) return;
    Transport& t = s.transport;
    setStopped(t);
    t.placed = false;
    t.stepPhase = 0;
    t.stepCount = 0;
    t.countSteps = 0;
    t.step = 0;
    t.startStep = 0;
    t.pendingMarker = -1;
}

void advanceTransport(EngineState& s) {
    Transport& t = s.transport;
    // The phase is a sum of many small fractions and can land just under 1; testing against
    // exactly 1 would then move the step one frame late.
    if (t.playing && t.stepPhase >= 0.9999999999) {
        // The remainder carries into the next step so the tempo does not drift; max covers a phase
        // that was just under 1.
        t.stepPhase = std::max(t.stepPhase - 1.0, 0.0);
        if (t.countSteps > 0) {
            --t.countSteps;
            if (t.countSteps == 0) {
                t.step = t.resumeStep;
                t.stepCount = std::uint64_t(std::max(t.resumeStep, 0));
                playStep(s, true);
            } else if (t.countSteps % 4 == 0 && !t.countInSilent) {
                startClick(s, t.countSteps % 16 == 0);
            }
        } else if (t.stopAt >= 1 && t.step + 1 >= t.stopAt) {
            // The stop step is exclusive: with 64, step 63 plays in full and the run ends here.
            t.stopAt = -1;
            stopToStart(s);
        } else {
            // Counts steps played, so it keeps rising when step jumps back in a loop or to a
            // Marker.
            ++t.stepCount;
            bool tookMarker = false;
            const std::int32_t next = nextStep(s, tookMarker);
            if (next < 0) {
                // Read before stopToStart moves step back to the start.
                const std::int32_t last = t.step;
                stopToStart(s);
                t.ended = true;
                // Just short of the end, so it still falls in the last step: after step 63 it is
                // 63.999999.
                t.endedAt = last + 1 - 0.000001;
                ++t.songEnds;
            } else {
                t.step = next;
                if (tookMarker) t.pendingMarker = -1;
                playStep(s, false);
            }
        }
    }
    // Outside the playing test, so notes still pending fire while the transport stands too.
    if (s.pending.count > 0) fireDueNotes(s);
}

void advanceStepPhase(EngineState& s) {
    Transport& t = s.transport;
    // Adds one frame's share of a step: at 6000 frames per step, 1/6000. advanceTransport turns a
    // full phase into the next step.
    if (t.playing) t.stepPhase += 1.0 / stepFrames(s);
}

double playheadStep(const Project&, const Telemetry& telemetry) {
    if (!telemetry.playing && !telemetry.paused) return -1;
    // A count-in shows the playhead approaching its start: step 32 with 8 steps left and phase 0.5
    // reads 24.5. Before step 0 the result is negative and becomes -1.
    double step = telemetry.step + telemetry.stepPhase - std::max(telemetry.countSteps, 0);
    // A phase that is not a number never reaches the screen as a position.
    return step >= 0 && std::isfinite(step) ? step : -1;
}

}  // namespace kelvo
