// The render frame loop: the command drain, per-call values, then the frames in runs. A run is
// the frames up to the next event (a step, a due note, a mono gate's end), control frame or
// telemetry record: the control pass runs for each of its frames first, keeping what moves, and
// then every stage runs over the whole run, reading each frame as it was. Each stage sees the
// same values in the same order as frame by frame, so the samples are the same.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "engine/drum_voice.h"
#include "engine/engine.h"
#include "engine/engine_state.h"
#include "engine/master_stage.h"
#include "engine/meters.h"
#include "engine/playback_modulation.h"
#include "engine/sequencer.h"
#include "engine/track_params.h"
#include "engine/track_strip.h"
#include "engine/voice_render.h"

namespace kelvo {

namespace {

constexpr unsigned kControlInterval = 32;
static_assert(kControlInterval % kRunFrames == 0, "runs never cross a control frame");

void prepareCall(EngineState& s) {
    const Project& p = s.project();
    const Transport& t = s.transport;
    CallValues& call = s.call;
    const int count = activeTrackCount(p);
    bool anySolo = false;
    for (int track = 0; track < count; ++track) anySolo = anySolo || p.tracks[track].solo;
    for (int track = 0; track < kMaxTracks; ++track) {
        const Track& tr = s.playingTrack(track);
        const bool audition = t.auditionRunning && t.auditionTrack == track;
        const bool silenced = tr.mute || (anySolo && !tr.solo);
        // The conversions again only where their Track value changed (by its bits: the same bits
        // give the same result; the rate holds for the state's life).
        CallValues::Made& made = call.made[std::size_t(track)];
        const bool fresh = (call.madeTracks & (std::uint32_t(1) << track)) == 0;
        call.madeTracks |= std::uint32_t(1) << track;
        const auto moved = [fresh](float& kept, float now) {
            if (!fresh && dsp::sameBits(kept, now)) return false;
            kept = now;
            return true;
        };
        if (moved(made.trim, tr.trim)) made.trimGain = std::pow(10.0f, tr.trim / 20.0f);
        if (moved(made.pan, tr.pan)) {
            const double angle = (tr.pan + 1.0) * M_PI / 4.0;
            made.left = float(std::cos(angle));
            made.right = float(std::sin(angle));
        }
        if (moved(made.decay, tr.timbreDecay)) made.decayFactor = float(std::exp(-1.0 / (s.rate * tr.timbreDecay)));
        if (moved(made.release, tr.timbreRelease))
            made.releaseFactor = float(std::exp(-7.0 / (s.rate * tr.timbreRelease)));
        if (track >= count || (silenced && !audition)) call.blockGain[track] = 0;
        else call.blockGain[track] = tr.trim == 0 ? tr.level : tr.level * made.trimGain;
        call.panLeft[track] = made.left;
        call.panRight[track] = made.right;
        // A zero attack would divide by zero; it means an instant attack.
        call.timbreAttackStep[track] = tr.timbreAttack > 0 ? float(1.0 / (s.rate * tr.timbreAttack)) : 1.0f;
        call.timbreDecayFactor[track] = made.decayFactor;
        call.timbreReleaseFactor[track] = made.releaseFactor;
    }
    prepareTrackStrips(s);
    call.secondsPerStep = 60.0 / p.bpm / 4.0;
    prepareMasterStage(s);
    const double stepFramesStraight = s.rate * 60.0 / p.bpm / 4.0;
    call.evenStepFrames = 2.0 * p.swing * stepFramesStraight;
    call.oddStepFrames = 2.0 * (1.0 - p.swing) * stepFramesStraight;
    if (call.tickRate != s.rate) {
        call.tickRate = s.rate;
        call.tickDecay = float(std::exp(-1.0 / (s.rate * 0.0015)));
    }
}

// The playback values the modulation moves each frame this call, by address: they are the only
// ones a frame's control pass changes between events.
void listMovingValues(EngineState& s) {
    RunScratch& run = s.run;
    const ModulationState& m = s.modulation;
    const bool on = s.automationPlayback;
    int n = 0;
    for (int k = 0; k < kMaxTracks; ++k) {
        run.firstValue[k] = std::int16_t(n);
        TrackPlayback& pb = s.playback[k];
        if (m.engineDriven[k]) {
            for (int c = 0; c < 4; ++c) {
                if (((m.engineLaneMask[k] >> c) & 1) == 0) continue;  // the frame pass moves no other
                run.value[n++] = &pb.automation[c];
                run.value[n++] = &pb.engine[c];
            }
        }
        if (on && m.trackLanes)
            for (int e = 0; e < m.listCount[k]; ++e) run.value[n++] = &pb.automation[m.lists[k][e].target];
    }
    run.firstValue[kMaxTracks] = std::int16_t(n);
    if (on && m.performanceLanes)
        for (int e = 0; e < kPerformanceEffects; ++e)
            if (m.performanceLane[e] >= 0) run.value[n++] = &s.busPlayback.performance[e];
    run.performanceEnd = std::int16_t(n);
    if (on && m.busDriven)
        for (int e = 0; e < m.busListCount; ++e) run.value[n++] = &s.busPlayback.automation[m.busList[e].index];
    run.firstValue[kMaxTracks + 1] = std::int16_t(n);
}

void controlPass(EngineState& s, std::uint32_t i) {
    advanceTransport(s);
    monoGateEnds(s);
    auditionFrame(s);
    modulationFrame(s);
    if (i % kControlInterval == 0) controlFrame(s, i);
    lfoPhaseDrift(s);
}

// The control pass of a run's later frame, as runLength proved it: no step, due note or gate end
// and no audition, so the transport's pass, the gates' and the audition's do nothing; never a
// control frame, so the Macros' masks, which change only there, still name the tracks whose LFO
// phases drift.
void runControlPass(EngineState& s, std::uint32_t drifting) {
    modulationFrame(s);
    lfoPhaseDrift(s, drifting);
}

// How many frames from frame i on (at least 1) make a run: after frame i's control pass, the
// control passes of the others start nothing and change only the moving values.
std::uint32_t runLength(const EngineState& s, std::uint32_t i, std::uint32_t frames) {
    const Transport& t = s.transport;
    // The reference paths take every frame on its own, the form the runs must match.
    if (s.referencePaths || t.auditionRunning) return 1;
    std::uint64_t limit = std::min<std::uint64_t>(frames - i, kControlInterval - i % kControlInterval);
    // The frame that reaches the next telemetry record ends the run.
    limit = s.nextPublishFrame > t.frames ? std::min(limit, s.nextPublishFrame - t.frames) : 1;
    if (limit <= 1 || !t.playing) return std::uint32_t(limit);
    const double step = 1.0 / stepFrames(s);
    // The frames before the next step; a note or mono gate end due at some frame is due at every
    // later one (the positions only grow), so the first due frame is found by halving.
    std::array<double, kControlInterval> position;
    double phase = t.stepPhase;
    // The step count stands over the run: converted once.
    const double count = double(t.stepCount);
    std::uint32_t end = std::uint32_t(limit);
    for (std::uint32_t k = 1; k < end; ++k) {
        phase += step;
        if (phase >= 0.9999999999) end = k;
        else position[k] = count + phase;
    }
    const std::uint32_t gate = firstMonoGateDue(s, position.data(), end);
    return firstNoteDue(s, position.data(), gate);
}

void finishFrame(EngineState& s, std::uint64_t publishInterval) {
    advanceStepPhase(s);
    ++s.transport.frames;
    if (s.transport.frames >= s.nextPublishFrame) {
        publishTelemetry(s);
        s.nextPublishFrame = s.transport.frames + publishInterval;
    }
}

void renderVoices(EngineState& s) {
    FrameSums& sums = s.sums;
    for (Voice& v : s.voices) {
        if (!v.active) continue;
        float mid = 0, side = 0;
        renderVoice(s, v, mid, side);
        const int track = v.track & (kMaxTracks - 1);
        sums.mid[track] += mid;
        sums.side[track] += side;
        if (v.padVoice && v.pad >= 0 && v.pad < kPadCount) {
            sums.pad[track][v.pad] += mid;
            sums.padTracks |= std::uint32_t(1) << track;
        }
    }
}

void renderFrame(EngineState& s, float* left, float* right, std::uint32_t i) {
    s.sums.clear();
    renderVoices(s);
    s.strips.frameInCall = i;
    for (int track = 0; track < kMaxTracks; ++track) trackStripFrame(s, track);
    meterFrame(s);
    masterStageFrame(s, left[i], right[i]);
}

// Frame k of the run as the stages of one track read it: the transport's counters and the track's
// moving values (with `performance`, the performance effects' too: of the buses' values a strip
// reads only those).
void seeFrame(EngineState& s, int k, int track, bool performance) {
    RunScratch& run = s.run;
    s.transport.frames = run.frames[k];
    s.transport.stepPhase = run.stepPhase[k];
    const auto& values = run.values[k];
    for (int j = run.firstValue[track]; j < run.firstValue[track + 1]; ++j) *run.value[j] = values[j];
    if (performance && run.performanceSeen != k) {
        for (int j = run.firstValue[kMaxTracks]; j < run.performanceEnd; ++j) *run.value[j] = values[j];
        run.performanceSeen = k;
    }
    if (run.lfoDrift) s.lfoOffset[track] = run.lfoOffset[k][track];
}

void seeWholeFrame(EngineState& s, int k) {
    RunScratch& run = s.run;
    s.transport.frames = run.frames[k];
    s.transport.stepPhase = run.stepPhase[k];
    const auto& values = run.values[k];
    for (int j = 0; j < run.firstValue[kMaxTracks + 1]; ++j) *run.value[j] = values[j];
    if (run.lfoDrift) s.lfoOffset = run.lfoOffset[k];
}

// The voices of a run, each over all its frames, each track's sums taking the voices in pool order
// as the frame loop does. A unison member reads its parent each frame: the voices it follows
// render first, keeping a trace of what the members read, and the members after them.
[[gnu::always_inline]] inline void runVoicesOf(EngineState& s, int n) {
    RunScratch& run = s.run;
    // Only the rows a voice added to in the run before hold anything but 0.
    for (std::uint32_t tracks = run.summedTracks; tracks != 0; tracks &= tracks - 1) {
        const int t = std::countr_zero(tracks);
        run.mid[t].fill(0);
        run.side[t].fill(0);
    }
    run.summedTracks = 0;
    run.padTracks.fill(0);
    std::uint32_t padRows = 0;
    // A voice's frames k0 .. k0 + count - 1 into its track's sums (and its Pad's row, cleared on
    // the run's first use).
    const auto add = [&](const Voice& v, int k0, const float* __restrict mid, const float* __restrict side,
                         int count) __attribute__((always_inline)) {
        const int track = v.track & (kMaxTracks - 1);
        if (count <= 0) return;
        run.summedTracks |= std::uint32_t(1) << track;
        float* __restrict mids = run.mid[track].data() + k0;
        float* __restrict sides = run.side[track].data() + k0;
        // A whole run, the common one, as a loop of known length: no count to test at each step.
        const auto rows = [&](int frames) __attribute__((always_inline)) {
            for (int k = 0; k < frames; ++k) {
                mids[k] += mid[k];
                sides[k] += side[k];
            }
        };
        if (count == kRunFrames) rows(kRunFrames);
        else rows(count);
        if (!v.padVoice || v.pad < 0 || v.pad >= kPadCount) return;
        const std::uint32_t bit = std::uint32_t(1) << track;
        if ((padRows & bit) == 0) {
            padRows |= bit;
            for (auto& row : run.pad[track]) row.fill(0);
        }
        float* __restrict pads = run.pad[track][v.pad].data() + k0;
        std::uint32_t* __restrict marks = run.padTracks.data() + k0;
        const auto padRow = [&](int frames) __attribute__((always_inline)) {
            for (int k = 0; k < frames; ++k) pads[k] += mid[k];
            for (int k = 0; k < frames; ++k) marks[k] |= bit;
        };
        if (count == kRunFrames) padRow(kRunFrames);
        else padRow(count);
    };
    const auto isMember = [](const Voice& v) { return v.active && v.parent >= 0 && !v.padVoice; };
    const auto parentIndex = [](const Voice& v) { return std::clamp(v.parent, 0, kVoiceCount - 1); };
    // Each followed voice's slot among the traces; a member can follow no member.
    constexpr int kTraces = kVoiceCount / 2;
    std::array<std::int8_t, kVoiceCount> traceOf;
    traceOf.fill(-1);
    int traces = 0;
    bool chained = false;
    // The pool's active voices and members by bit, in one look at each voice: the passes below go
    // by them, in pool order. A run starts no voice; one that ends in it is checked where it is taken.
    static_assert(kVoiceCount == 64, "one bit a voice");
    std::uint64_t active = 0, members = 0, traced = 0;
    for (int i = 0; i < kVoiceCount; ++i) {
        const Voice& v = s.voices[i];
        if (!v.active) continue;
        active |= std::uint64_t(1) << i;
        if (!isMember(v)) continue;
        members |= std::uint64_t(1) << i;
        const int p = parentIndex(v);
        chained = chained || p == i || isMember(s.voices[p]);
        if (traceOf[p] < 0 && traces < kTraces) {
            traceOf[p] = std::int8_t(traces++);
            traced |= std::uint64_t(1) << p;
        }
        chained = chained || traceOf[p] < 0;
    }
    if (chained) {
        for (int k = 0; k < n; ++k) {
            for (Voice& v : s.voices) {
                if (!v.active) continue;
                seeFrame(s, k, v.track & (kMaxTracks - 1), false);
                float mid = 0, side = 0;
                renderVoice(s, v, mid, side);
                add(v, k, &mid, &side, 1);
            }
        }
        return;
    }
    // Every voice's frames first, their filters four voices at a time after, then the sums in
    // pool order.
    // Left unset: renderVoiceRun or traceStanding writes frames 0 .. n of each trace in use before
    // a member reads it, and clearing all of them was 8 KB of stores per run.
    union Traces {
        Traces() {}
        std::array<FollowTrace, kTraces> trace;
    } store;
    auto& trace = store.trace;
    std::array<std::array<float, kRunFrames>, kVoiceCount> mids, sides;
    std::array<int, kVoiceCount> ends{};
    ParkedFilters& park = run.filters;
    // Three or more KICK Pad voices start their runs side by side, kKickLanes at a time, their chains
    // overlapping; two gain too little for the set-up.
    std::uint64_t kicks = 0;
    for (std::uint64_t rest = active & ~members & ~traced; rest != 0; rest &= rest - 1) {
        const int i = std::countr_zero(rest);
        // Most voices are no Pad's: they are told here, without the call.
        const Voice& v = s.voices[i];
        if (v.padVoice && joinsKicks(s, v)) kicks |= std::uint64_t(1) << i;
    }
    // Left unset as the traces are: only the voices kicksAhead took read theirs.
    union Aheads {
        Aheads() {}
        std::array<PadAhead, kVoiceCount> at;
    } aheads;
    auto& ahead = aheads.at;
    if (std::popcount(kicks) >= 3) {
        for (std::uint64_t rest = kicks; rest != 0;) {
            std::array<Voice*, kKickLanes> group;
            std::array<float*, kKickLanes> groupMids, groupSides;
            std::array<int, kKickLanes> index;
            int count = 0;
            for (; rest != 0 && count < kKickLanes; rest &= rest - 1, ++count) {
                const int i = std::countr_zero(rest);
                index[std::size_t(count)] = i;
                group[std::size_t(count)] = &s.voices[i];
                groupMids[std::size_t(count)] = mids[i].data();
                groupSides[std::size_t(count)] = sides[i].data();
            }
            std::array<PadAhead, kKickLanes> took;
            kicksAhead(s, group.data(), count, n, groupMids.data(), groupSides.data(), took.data());
            for (int j = 0; j < count; ++j) ahead[std::size_t(index[std::size_t(j)])] = took[std::size_t(j)];
        }
    } else {
        kicks = 0;
    }
    // What the runs of one track read alike, made at its first run (chords and unison alike).
    PassShares shares;
    for (std::uint64_t rest = active | traced; rest != 0; rest &= rest - 1) {
        const int i = std::countr_zero(rest);
        Voice& v = s.voices[i];
        FollowTrace* mine = traceOf[i] >= 0 ? &trace[std::size_t(traceOf[i])] : nullptr;
        if (!v.active) {
            if (mine != nullptr) traceStanding(v, *mine);
        } else if (!isMember(v)) {
            const PadAhead* started = ((kicks >> i) & 1) != 0 ? &ahead[std::size_t(i)] : nullptr;
            ends[i] = renderVoiceRun(s, v, n, mids[i].data(), sides[i].data(), mine, &park, started, shares);
        }
    }
    // A member's run moves only the member: they are listed first and rendered in pool order after.
    // Left unset as the traces are: only the listed ones are read.
    union MemberRuns {
        MemberRuns() {}
        std::array<MemberRun, kVoiceCount> at;
    } listed;
    auto& memberRuns = listed.at;
    int memberCount = 0;
    for (std::uint64_t rest = members; rest != 0; rest &= rest - 1) {
        const int i = std::countr_zero(rest);
        Voice& v = s.voices[i];
        if (!isMember(v)) continue;
        const int p = parentIndex(v);
        // A parent earlier in the pool has taken frame k before the member does.
        const FollowedFrame* seen = trace[std::size_t(traceOf[p])].data() + (p < i ? 1 : 0);
        memberRuns[std::size_t(memberCount++)] =
            MemberRun{&v, &s.voices[p], seen, mids[i].data(), sides[i].data(), &ends[i], p < i};
    }
    if (memberCount > 0) renderMemberRuns(s, n, memberRuns.data(), memberCount, &park, &shares);
    park.filterAll();
    for (std::uint64_t rest = active; rest != 0; rest &= rest - 1) {
        const int i = std::countr_zero(rest);
        add(s.voices[i], 0, mids[i].data(), sides[i].data(), ends[i]);
    }
}

void runVoicesPlain(EngineState& s, int n) { runVoicesOf(s, n); }
// The same steps in the three-operand encoding, where the sums take eight frames at a time: the
// same additions in the same order, so the same bits.
[[gnu::target("avx2")]] void runVoicesEncoded(EngineState& s, int n) { runVoicesOf(s, n); }

void runVoices(EngineState& s, int n) {
    if (dsp::kAvx2) runVoicesEncoded(s, n);
    else runVoicesPlain(s, n);
}

// Each strip over the run, its sums and the meters' reading of its gain kept per frame: stage by
// stage when the whole run takes the strip's full chain, else frame by frame.
void runStrips(EngineState& s, std::uint32_t i, int n) {
    RunScratch& run = s.run;
    FrameSums& sums = s.sums;
    run.clearBusSums();
    run.performanceSeen = -1;
    const auto see = [](EngineState& state, int k, int track) { seeFrame(state, k, track, true); };
    const StripState& st = s.strips;
    for (int track = 0; track < kMaxTracks; ++track) {
        if (trackStripRun(s, track, i, n, see)) continue;
        bool seen = true;
        for (int k = 0; k < n; ++k) {
            // A settled strip's frame off the control frames, without input and with the transport
            // as it settled, returns at once: it adds nothing and leaves the meters' gain.
            const bool rests = st.settled[track] && (i + std::uint32_t(k)) % kControlInterval != 0 &&
                               run.mid[track][k] == 0 && run.side[track][k] == 0 &&
                               st.settledPlaying[track] == s.transport.playing;
            seen = !rests;
            if (rests) {
                run.stripGain[track][k] = stripMeters(s, track).gain;
                continue;
            }
            seeFrame(s, k, track, true);
            s.strips.frameInCall = i + std::uint32_t(k);
            sums.mid[track] = run.mid[track][k];
            sums.side[track] = run.side[track][k];
            run.busSumsTo(sums, k);
            trackStripFrame(s, track);
            run.busSumsFrom(sums, k);
            run.stripGain[track][k] = stripMeters(s, track).gain;
        }
        // The state the frame by frame loop leaves: the run's last frame seen and summed.
        if (!seen) {
            seeFrame(s, n - 1, track, true);
            s.strips.frameInCall = i + std::uint32_t(n - 1);
            sums.mid[track] = run.mid[track][n - 1];
            sums.side[track] = run.side[track][n - 1];
            run.busSumsTo(sums, n - 1);
        }
    }
}

// The meters and the master stage over the run's sums.
void runMaster(EngineState& s, float* left, float* right, std::uint32_t i, int n) {
    meterRun(s, n);
    masterStageRun(s, left + i, right + i, n);
}

// Frames i .. i + n - 1 as a run; frame i's control pass has run.
void renderRun(EngineState& s, float* left, float* right, std::uint32_t i, int n, std::uint64_t publishInterval) {
    RunScratch& run = s.run;
    const int moving = run.firstValue[kMaxTracks + 1];
    // Some LFO rate moves: the phase offsets move each frame.
    const std::uint32_t drifting = lfoDriftTracks(s);
    run.lfoDrift = drifting != 0;
    run.frames[0] = s.transport.frames;
    run.stepPhase[0] = s.transport.stepPhase;
    for (int j = 0; j < moving; ++j) run.values[0][j] = *run.value[j];
    if (run.lfoDrift) run.lfoOffset[0] = s.lfoOffset;
    // The later frames' transport first: nothing in their control passes moves it. Within a run
    // the step and so its length stand, as runLength's phases take them.
    std::array<double, kRunFrames> position;
    const bool playing = s.transport.playing;
    const double step = playing ? 1.0 / stepFrames(s) : 0.0;
    // In locals: only the phase and the frame count move over the run, the step and the end stand;
    // each position as playheadPosition gives it.
    double phase = s.transport.stepPhase;
    std::uint64_t frame = s.transport.frames;
    const bool ended = s.transport.ended;
    const double endedAt = s.transport.endedAt, at = double(s.transport.step);
    for (int k = 1; k < n; ++k) {
        if (playing) phase += step;
        ++frame;
        run.frames[k] = frame;
        run.stepPhase[k] = phase;
        position[k] = ended ? endedAt : at + phase;
    }
    s.transport.stepPhase = phase;
    s.transport.frames = frame;
    if (modulationRun(s, position.data(), n)) {
        // The values each frame's pass leaves, for the drift of that frame, and the last frame's
        // for the state the run ends in.
        for (int k = run.lfoDrift ? 1 : n - 1; k < n; ++k) {
            for (int j = 0; j < moving; ++j) *run.value[j] = run.values[k][j];
            if (!run.lfoDrift) break;
            lfoPhaseDrift(s, drifting);
            run.lfoOffset[k] = s.lfoOffset;
        }
    } else {
        for (int k = 1; k < n; ++k) {
            s.transport.frames = run.frames[k];
            s.transport.stepPhase = run.stepPhase[k];
            runControlPass(s, drifting);
            for (int j = 0; j < moving; ++j) run.values[k][j] = *run.value[j];
            if (run.lfoDrift) run.lfoOffset[k] = s.lfoOffset;
        }
    }
    runVoices(s, n);
    runStrips(s, i, n);
    runMaster(s, left, right, i, n);
    // The state the last frame's control pass left is the state the run ends in.
    seeWholeFrame(s, n - 1);
    if (s.modulation.normalizedTracks != 0) modulationRunEnd(s);
    finishFrame(s, publishInterval);
}

}  // namespace

void Engine::render(float* left, float* right, std::uint32_t frames) {
    if (left == nullptr || right == nullptr) return;
    EngineState& s = *state_;
    drainCommands(s);
    evaluateModulation(s);
    prepareCall(s);
    listMovingValues(s);
    planModulationRuns(s);
    const auto publishInterval = std::uint64_t(std::floor(s.rate / 60.0));
    for (std::uint32_t i = 0; i < frames;) {
        controlPass(s, i);
        const std::uint32_t n = runLength(s, i, frames);
        if (n == 1) {
            renderFrame(s, left, right, i);
            finishFrame(s, publishInterval);
        } else {
            renderRun(s, left, right, i, int(n), publishInterval);
        }
        i += n;
    }
    publishTelemetry(s);
}

}  // namespace kelvo
