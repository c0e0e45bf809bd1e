// Telemetry publication: transport, Song bounds, meters, the newest voices, sounding notes and held notes.
#include "engine/meters.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include <immintrin.h>

#include "engine/engine_rift.h"
#include "engine/dsp.h"
#include "engine/engine_state.h"
#include "engine/sampler.h"
#include "engine/target_region.h"

namespace kelvo {
namespace {

// Elapsed time from `since` to `now`, both in frames: 96000 and 48000 at a rate of 48000 give 1.
// The test comes before the subtraction because the counts are unsigned, and a start later than
// `now` would wrap to a huge number; it yields 0 instead.
float seconds(std::uint64_t now, std::uint64_t since, double rate) {
    return now > since ? static_cast<float>(static_cast<double>(now - since) / rate) : 0.0f;
}

// The track's current Macro value as it plays, Locks included.
float macroValue(const EngineState& s, int track, int macro) {
    // The layers are tried from the strongest down: Lock, touch, then plain value. An unset layer
    // holds NaN, the one value that differs from itself, so `v == v` picks the first layer that is
    // set. When none is, the active plan's value stands.
    const TrackPlayback& pb = s.playback[track];
    for (float v : {pb.macroLocked[macro], pb.macroTouch[macro], pb.macroPlain[macro]})
        if (v == v) return v;
    return s.plans[s.activeSlot][track].value[macro];
}

// The meters of the master and the strips, and the values of the playback modulation.
void fillLevels(EngineState& s, Telemetry& out, int count) {
    MasterState& master = s.master;
    MeterState& meters = s.meters;
    for (int t = 0; t < count; ++t) {
        out.peaks[t] = stripMeters(s, t).peak;
        out.duckLevels[t] = stripMeters(s, t).duck;
    }
    out.masterPeak = master.outputPeak;
    out.delayPeak = busOutputPeak(s, 0);
    out.reverbPeak = busOutputPeak(s, 1);
    out.sendInputs = {busInputLevel(s, 0), busInputLevel(s, 1)};
    out.compGain = master.lowestCompGain;
    out.limitGain = master.lowestLimitGain;
    // Both lows start again at 1, meaning no reduction, once they are copied out. Each record so
    // carries the deepest reduction since the one before it, which makes this function more than a
    // plain read of the state.
    master.lowestCompGain = 1;
    master.lowestLimitGain = 1;
    out.drumPeaks = meters.padPeaks;
    for (int t = 0; t < kMaxTracks; ++t) {
        out.engineValues[t] = s.playback[t].engine;
        // The count is clamped so that the two loops below together write exactly kMaxMacros
        // entries. That matters because macroValues lies beyond the bytes publishTelemetry
        // refreshes: an entry left out here would show whatever the slot held before.
        const int macroCount = std::clamp<int>(s.plans[s.activeSlot][t].macroCount, 0, kMaxMacros);
        for (int k = 0; k < macroCount; ++k) out.macroValues[t][k] = macroValue(s, t, k);
        for (int k = macroCount; k < kMaxMacros; ++k) out.macroValues[t][k] = 0;
    }
}

void fillSong(const EngineState& s, Telemetry& out) {
    const Transport& t = s.transport;
    // A Song shorter than 16 steps, or an empty one, is still reported as 16.
    out.songSteps = std::max(s.song().songEnd, 16);
    const PlaySpan span = playSpan(s);
    out.loopBegin = span.begin;
    out.loopEnd = span.end;
    out.pendingMarker = t.pendingMarker;
    out.heldMarker = t.heldMarker;
    out.songEnds = std::uint32_t(t.songEnds);
    const Project& p = s.project();
    for (int track = 0; track < kMaxTracks; ++track) {
        std::int64_t patternStep = 0;
        const int clip = clipPlaying(s, track, t.step, patternStep);
        // With no clip playing, the entry is -1. It has to be written for every track, since
        // clipStart is the first field that the fresh copy in publishTelemetry leaves alone.
        out.clipStart[track] = clip < 0 ? -1 : std::int32_t(p.clips[clip].start);
        out.patternStep[track] = std::int32_t(patternStep);
    }
}

void fillHeld(const EngineState& s, Telemetry& out) {
    // Slots open only while recording, and switching it off closes them all: without it the
    // scan of all 2048 slots (48 KB) would find none.
    if (!s.transport.recording) return;
    // Taken once, so that every held note is measured against the same position.
    const double position = songPosition(s.transport);
    // The count in a local: the scan of every slot is most of a record's cost.
    int count = out.heldCount;
    for (int track = 0; track < kMaxTracks && count < Telemetry::kHeldNotes; ++track) {
        for (int pitch = 0; pitch < 128; ++pitch) {
            const RecordSlot& r = s.recordSlots[track][pitch];
            if (!r.open) continue;
            Telemetry::HeldNote& h = out.held[count++];
            h.track = std::uint8_t(track);
            h.pitch = std::uint8_t(pitch);
            // A negative step becomes 0 before the unsigned cast, which would otherwise turn it
            // into a huge step.
            h.step = std::uint32_t(std::max(r.step, 0));
            // The length grows with the position but stays between 0 and the slot's longest,
            // itself at least 1. With start 4, position 6.5 and longest 2, the raw 2.5 is reported
            // as 2; a position before the start gives 0.
            h.length = float(std::clamp(position - r.start, 0.0, double(std::max(r.longest, 1))));
            // This leaves only the pitch loop; the track loop then ends on its own condition.
            // Together they keep `count` from indexing past the end of `held`.
            if (count == Telemetry::kHeldNotes) break;
        }
    }
    out.heldCount = count;
}

bool isSampler(const Track& track) {
    return track.kind == std::uint8_t(TrackKind::MELODIC) && track.engine == std::uint8_t(SynthKind::SAMPLER);
}

// Up to four playheads per track: a newer voice replaces the oldest entry.
void fillPlayheads(const EngineState& s, Telemetry& out) {
    // The serial behind each playhead already written, with 0 for an empty entry. It exists only
    // during the scan and is what lets a later voice be compared with the entries so far.
    std::array<std::array<std::uint64_t, Telemetry::kPlayheads>, kMaxTracks> serials{};
    for (const Voice& v : s.voices) {
        if (!v.active || v.parent >= 0 || v.sampleSlot < 0) continue;
        // The mask keeps the index inside the arrays whatever the voice holds, negative numbers
        // included.
        const int track = v.track & (kMaxTracks - 1);
        if (!isSampler(s.project().tracks[track])) continue;
        const float playhead = voiceReport(s, v).samplePlayhead;
        // Written as a negation so that NaN is turned away along with negative playheads.
        if (!(playhead >= 0.0f)) continue;
        auto& entry = serials[track];
        // Empty entries hold 0, the smallest serial, so they are filled before a real one is
        // replaced. With serials 5, 9, 7 and 8, a voice with serial 12 takes the place of 5, while
        // one with serial 3 is dropped. The entries therefore stand in no order of age.
        const auto oldest = std::min_element(entry.begin(), entry.end()) - entry.begin();
        if (v.serial > entry[oldest]) {
            entry[oldest] = v.serial;
            out.samplePlayheads[track][oldest] = playhead;
        }
    }
}

// The note list keeps the six newest note voices of a track, newest first.
void listNote(Telemetry& out, std::array<std::uint64_t, Telemetry::kListedNotes>& serials, int track, const Voice& v,
              const VoiceReport& r, float level, std::uint64_t now, double rate) {
    // One step of an insertion sort by falling serial. With 9, 7, 4 listed, serial 8 lands at
    // index 1, 7 and 4 move down one place, and the count becomes 4. `serials` belongs to the
    // caller and must shift together with the fields in `out`, as it is the only record of their
    // order.
    int count = out.noteCount[track];
    int at = 0;
    while (at < count && serials[at] >= v.serial) ++at;
    // The list is full and every note on it is at least as new, so this one is left out.
    if (at >= Telemetry::kListedNotes) return;
    // In a full list the last row is overwritten, which drops the oldest note; otherwise the shift
    // opens a new row at `count`.
    const int last = std::min(count, Telemetry::kListedNotes - 1);
    // Runs from the back so that each row is copied down before it is overwritten.
    for (int i = last; i > at; --i) {
        serials[i] = serials[i - 1];
        out.notePitches[track][i] = out.notePitches[track][i - 1];
        out.noteReleasing[track][i] = out.noteReleasing[track][i - 1];
        out.noteLevels[track][i] = out.noteLevels[track][i - 1];
        out.noteVelocities[track][i] = out.noteVelocities[track][i - 1];
        out.noteSeconds[track][i] = out.noteSeconds[track][i - 1];
    }
    serials[at] = v.serial;
    out.notePitches[track][at] = std::uint8_t(std::clamp(v.pitch, 0, 127));
    out.noteReleasing[track][at] = v.released ? 1 : 0;
    out.noteLevels[track][at] = dsp::flush(level * r.velocity);
    out.noteVelocities[track][at] = r.velocity;
    out.noteSeconds[track][at] = seconds(now, v.startFrame, rate);
    out.noteCount[track] = std::uint8_t(std::min(count + 1, Telemetry::kListedNotes));
}

// fillVoices calls this again whenever its scan meets a newer voice, so each call has to write
// every field, the neutral values included. A field set only in some cases would keep the value of
// an older voice.
void fillNewest(const EngineState& s, Telemetry& out, int track, const Voice& v, const VoiceReport& r) {
    const std::uint64_t now = s.transport.frames;
    out.envelopes[track] = v.level;
    out.lfoPositions[track] = r.lfo;
    out.filterCutoffs[track] = r.cutoff;
    out.voiceSeconds[track] = seconds(now, v.startFrame, s.rate);
    out.voiceVelocities[track] = r.velocity;
    out.releaseSeconds[track] = v.released ? seconds(now, v.releaseFrame, s.rate) : 0.0f;
    out.releaseLevels[track] = v.releaseLevel;
    out.voicePitches[track] = v.pitch;
    // The tests run by precedence: a released voice is 4 even if its level sits at the sustain,
    // and a Pad voice never gets as far as the sustain test. With sustain 0.6, a level of 0.605
    // counts as 3, and 0.7 stays 2 unless the voice is still rising.
    std::uint8_t stage = 2;
    if (v.released) stage = 4;
    else if (v.padVoice) stage = 2;
    else if (r.rising) stage = 1;
    else if (std::fabs(v.level - s.playingTrack(track).sustain) <= 0.01f) stage = 3;
    out.envelopeStages[track] = stage;
    out.envelopeVoices[track] = std::uint32_t(v.serial);
    out.voiceFrequencies[track] = r.frequency;
    out.timbreEnvelopes[track] = r.timbreLevel;
    // Turns a frequency ratio into semitones: 2 gives 12, 1 gives 0, 0.5 gives -12. The floor
    // keeps a ratio of 0 from becoming minus infinity.
    out.voiceBends[track] = 12.0f * std::log2(std::max(r.pitchFactor, 0.000001f));
    out.timbreStages[track] = r.timbreStage;
    out.riftCuts[track] =
        r.rift ? Telemetry::RiftCut{r.riftCount, r.riftSpeed, r.riftTear * 1.7f} : Telemetry::RiftCut{};
    out.effectiveEngineParams[track] = r.engineParams;
}

void fillVoices(EngineState& s, Telemetry& out, int count) {
    const std::uint64_t now = s.transport.frames;
    std::array<std::uint64_t, kMaxTracks> newest{};
    // Kept apart from the serials so that the first voice found is taken whatever its serial, 0
    // included.
    std::array<bool, kMaxTracks> seen{};
    std::array<std::array<std::uint64_t, kPadCount>, kMaxTracks> newestPad{};
    std::array<std::array<bool, kPadCount>, kMaxTracks> seenPad{};
    std::array<std::array<std::uint64_t, Telemetry::kListedNotes>, kMaxTracks> listed{};
    for (const Voice& v : s.voices) {
        if (!v.active) continue;
        // Counted ahead of the filters below, so the total includes unison members and voices on
        // tracks outside `count`.
        ++out.voices;
        const int track = v.track;
        if (track < 0 || track >= count) continue;
        // The overall envelope also takes in unison members, unlike the per-track values further
        // down.
        out.envelope = std::max(out.envelope, v.level);
        if (v.parent >= 0) continue;  // unison members follow their note voice
        const VoiceReport r = voiceReport(s, v);
        if (v.padVoice) {
            // The range test has to come first, because the pad number indexes the arrays in the
            // rest of the condition.
            if (v.pad >= 0 && v.pad < kPadCount && (!seenPad[track][v.pad] || v.serial >= newestPad[track][v.pad])) {
                seenPad[track][v.pad] = true;
                newestPad[track][v.pad] = v.serial;
                out.drumEnvelopes[track][v.pad] = v.level;
                out.drumSeconds[track][v.pad] = seconds(now, v.startFrame, s.rate);
                out.drumVelocities[track][v.pad] = r.velocity;
                out.drumVoices[track][v.pad] = std::uint32_t(v.serial);
            }
        } else {
            // Notes are gathered by pitch class, so octaves share an entry: 52 and 64 both fall on
            // 4.
            float& energy = out.pitchEnergies[track][std::clamp(v.pitch, 0, 127) % 12];
            // The sum is capped at every step: 0.7 plus 0.5 is stored as 1.
            energy = std::min(energy + v.level * r.velocity * stripMeters(s, track).gain, 1.0f);
            listNote(out, listed[track], track, v, r, v.level, now, s.rate);
        }
        if (!seen[track] || v.serial >= newest[track]) {
            seen[track] = true;
            newest[track] = v.serial;
            fillNewest(s, out, track, v, r);
        }
    }
}

}  // namespace

StripMeters& stripMeters(EngineState& s, int track) { return s.meters.strips[track]; }
float& busOutputPeak(EngineState& s, int bus) { return s.meters.sendPeaks[bus]; }
float& busInputLevel(EngineState& s, int bus) { return s.meters.sendInputs[bus]; }

void constructMeters(MeterState& m) {
    for (StripMeters& strip : m.strips) strip = StripMeters{};
    for (auto& pads : m.padPeaks) pads.fill(0);
    // A track's bit here is set while one of its Pad peaks is nonzero. Peaks and mask are cleared
    // together, because a nonzero peak without its bit would not decay until the track's Pads sum
    // something again.
    m.padPeaksLive = 0;
    for (auto& trace : m.traces) trace.fill(0);
    m.traceIndex = 0;
    m.sendPeaks.fill(0);
    m.sendInputs.fill(0);
}

VoiceReport voiceReport(const EngineState&, const Voice& v) {
    VoiceReport r;
    r.velocity = v.velocity;
    r.frequency = v.frequency;
    r.pitchFactor = v.pitchFactor;
    r.cutoff = v.cutoff;
    r.lfo = v.lfoPhases;
    r.timbreLevel = v.timbreEnv;
    r.timbreStage = std::uint8_t(v.timbreStage);
    r.rising = !v.released && v.transient > 0;
    r.engineParams = v.workingValues;
    // The engine's scratch is read as a typed state only once it is ready, and engineKind decides
    // which type it is. Up to here the report uses the voice's own fields alone.
    if (!v.scratchReady) return r;
    if (v.engineKind == std::uint8_t(SynthKind::SAMPLER)) {
        const SamplerState& sampler = scratchOf<SamplerState>(v.engine);
        if (!sampler.finished) r.samplePlayhead = sampler.playhead;
    } else if (v.engineKind == std::uint8_t(SynthKind::RIFT)) {
        const RiftState& rift = scratchOf<RiftState>(v.engine);
        r.rift = true;
        r.riftCount = rift.events;
        r.riftSpeed = rift.shardRate;
        r.riftTear = riftTear(rift);
    }
    return r;
}

void meterFrame(EngineState& s) {
    MeterState& m = s.meters;
    // A track whose Pad peaks are all 0 and whose Pads summed nothing keeps them at 0.
    for (std::uint32_t tracks = m.padPeaksLive | s.sums.padTracks; tracks != 0; tracks &= tracks - 1) {
        // Visits the set bits from the lowest up; the loop step clears the one just handled. A
        // mask of binary 1010 gives tracks 1 and 3.
        const int t = std::countr_zero(tracks);
        const float gain = stripMeters(s, t).gain;
        bool live = false;
        for (int pad = 0; pad < kPadCount; ++pad) {
            float& peak = m.padPeaks[t][pad];
            // The peak jumps to a louder sample at once and otherwise loses 0.05 percent a frame,
            // halving in about 1386 frames. Without the flush it would linger at tiny values and
            // hold the track's live bit long after the sound.
            peak = dsp::flush(std::max(peak * 0.9995f, std::fabs(s.sums.pad[t][pad] * gain)));
            live = live || peak != 0;
        }
        if (live) m.padPeaksLive |= std::uint32_t(1) << t;
        else m.padPeaksLive &= ~(std::uint32_t(1) << t);
    }
    // Traces keep one frame in eight. All tracks write at the same index, so a single traceIndex
    // serves every ring and advances once per stored frame.
    if (s.transport.frames % 8 != 0) return;
    for (int t = 0; t < kMaxTracks; ++t) m.traces[t][m.traceIndex] = s.sums.mid[t] * stripMeters(s, t).gain;
    m.traceIndex = m.traceIndex + 1 == kTraceLength ? 0 : m.traceIndex + 1;
}

namespace {

// A Drums track's eight Pad peaks over a run with all eight side by side, where the processor has
// the wider registers: each lane its own Pad's steps, as meterRun's four-lane form takes them.
TARVEL_TARGET_BEGIN("avx2")

using Eight = float __attribute__((vector_size(32)));
using EightInts = std::int32_t __attribute__((vector_size(32)));

// Clears the sign bit of each lane, which is the absolute value without a branch.
[[gnu::always_inline]] inline Eight padMagnitude(Eight v) { return (Eight)((EightInts)v & 0x7fffffff); }
[[gnu::always_inline]] inline Eight padStep(Eight peak, Eight sum, float g) {
    const Eight decayed = peak * 0.9995f, level = padMagnitude(sum * g);
    // The operand order matters for NaN: the comparison is then false and the decayed peak stays,
    // so a NaN sum does not stick in the meter.
    const Eight top = decayed < level ? level : decayed;  // std::max(decayed, level)
    // Lanes below the threshold become exactly 0, which is what finally lets the live bit drop. A
    // peak of 1 gets there after some 92000 silent frames, just under two seconds at 48000.
    return padMagnitude(top) < 1e-20f ? Eight{} : top;
}

// Call it only where dsp::kAvx2 holds, since it is built with AVX2 instructions. It updates the
// eight peaks over n frames and returns whether any is still nonzero, from which the caller sets
// the live bit.
bool widePadPeaks(std::array<float, kPadCount>& peaks, const std::array<std::array<float, kRunFrames>, kPadCount>& x,
                  const std::array<float, kRunFrames>& gain, const std::array<std::uint32_t, kRunFrames>& padTracks,
                  std::uint32_t bit, int n) {
    Eight peak;
    std::memcpy(&peak, peaks.data(), sizeof peak);
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        __m128 r0 = _mm_loadu_ps(&x[0][std::size_t(k)]), r1 = _mm_loadu_ps(&x[1][std::size_t(k)]);
        __m128 r2 = _mm_loadu_ps(&x[2][std::size_t(k)]), r3 = _mm_loadu_ps(&x[3][std::size_t(k)]);
        __m128 r4 = _mm_loadu_ps(&x[4][std::size_t(k)]), r5 = _mm_loadu_ps(&x[5][std::size_t(k)]);
        __m128 r6 = _mm_loadu_ps(&x[6][std::size_t(k)]), r7 = _mm_loadu_ps(&x[7][std::size_t(k)]);
        // Before the transpose r0 holds Pad 0 at four frames; after it, r0 holds Pads 0 to 3 at
        // frame k. r4 to r7 do the same for Pads 4 to 7.
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        _MM_TRANSPOSE4_PS(r4, r5, r6, r7);
        // The first argument is the upper half, so lanes 0 to 3 are Pads 0 to 3 and match the
        // order of `peaks` in memory.
        const Eight sums[4] = {Eight(_mm256_set_m128(r4, r0)), Eight(_mm256_set_m128(r5, r1)),
                               Eight(_mm256_set_m128(r6, r2)), Eight(_mm256_set_m128(r7, r3))};
        for (int j = 0; j < 4; ++j) {
            // Where the track's bit is clear, the frame counts as silence and the loaded values
            // are not used, but the peaks still decay by one step.
            const bool summedHere = (padTracks[std::size_t(k + j)] & bit) != 0;
            peak = padStep(peak, summedHere ? sums[j] : Eight{}, gain[std::size_t(k + j)]);
        }
    }
    // The frames left over when n is not a multiple of four: with n = 10, frames 8 and 9.
    for (; k < n; ++k) {
        Eight sum{};
        if ((padTracks[std::size_t(k)] & bit) != 0)
            for (int pad = 0; pad < kPadCount; ++pad) sum[pad] = x[std::size_t(pad)][std::size_t(k)];
        peak = padStep(peak, sum, gain[std::size_t(k)]);
    }
    std::memcpy(peaks.data(), &peak, sizeof peak);
    // The comparison fills each nonzero lane with ones and movemask gathers their sign bits, so
    // the result is nonzero if any peak is.
    return _mm256_movemask_ps(__m256(peak != 0.0f)) != 0;
}

TARVEL_TARGET_END

}  // namespace

// Gives the peaks and traces that meterFrame would over the same frames, but works track by track
// from the run's stored sums and gains. n must be at least 1, because the end reads the gain at n
// - 1.
void meterRun(EngineState& s, int n) {
    MeterState& m = s.meters;
    const RunScratch& run = s.run;
    std::uint32_t summed = 0;
    for (int k = 0; k < n; ++k) summed |= run.padTracks[k];
    // Frame by frame a track is skipped while its peaks are all 0 and its Pads sum nothing; taking
    // such a frame leaves every peak at 0 too, so every Pad takes all the frames.
    static_assert(kPadCount == 8, "two lanes of four Pads");
    // The loop walks a copy of the mask, so changing padPeaksLive inside it does not disturb which
    // tracks are visited.
    for (std::uint32_t tracks = m.padPeaksLive | summed; tracks != 0; tracks &= tracks - 1) {
        const int t = std::countr_zero(tracks);
        const std::uint32_t bit = std::uint32_t(1) << t;
        auto& peaks = m.padPeaks[t];
        const auto& gain = run.stripGain[t];
        if (dsp::kAvx2) {
            if (widePadPeaks(peaks, run.pad[t], gain, run.padTracks, bit, n)) m.padPeaksLive |= bit;
            else m.padPeaksLive &= ~bit;
            continue;
        }
        // Four Pads side by side, each lane with its own Pad's steps.
        const auto& x = run.pad[t];
        const auto magnitude = [](dsp::Four v) { return (dsp::Four)((dsp::FourInts)v & 0x7fffffff); };
        const auto step = [&](dsp::Four peak, dsp::Four sum, float g) {
            const dsp::Four decayed = peak * 0.9995f, level = magnitude(sum * g);
            const dsp::Four top = decayed < level ? level : decayed;  // std::max(decayed, level)
            return magnitude(top) < 1e-20f ? dsp::Four{} : top;
        };
        // The peaks stay in these two vectors for the whole run and go back to memory only after
        // the last frame.
        dsp::Four low = {peaks[0], peaks[1], peaks[2], peaks[3]}, high = {peaks[4], peaks[5], peaks[6], peaks[7]};
        // Four frames at a time, each Pad's four loaded at once and turned a frame a row, in
        // place of each frame's eight loaded one by one.
        int k = 0;
        for (; k + 4 <= n; k += 4) {
            __m128 r0 = _mm_loadu_ps(&x[0][std::size_t(k)]), r1 = _mm_loadu_ps(&x[1][std::size_t(k)]);
            __m128 r2 = _mm_loadu_ps(&x[2][std::size_t(k)]), r3 = _mm_loadu_ps(&x[3][std::size_t(k)]);
            __m128 r4 = _mm_loadu_ps(&x[4][std::size_t(k)]), r5 = _mm_loadu_ps(&x[5][std::size_t(k)]);
            __m128 r6 = _mm_loadu_ps(&x[6][std::size_t(k)]), r7 = _mm_loadu_ps(&x[7][std::size_t(k)]);
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            _MM_TRANSPOSE4_PS(r4, r5, r6, r7);
            const dsp::Four lows[4] = {dsp::Four(r0), dsp::Four(r1), dsp::Four(r2), dsp::Four(r3)};
            const dsp::Four highs[4] = {dsp::Four(r4), dsp::Four(r5), dsp::Four(r6), dsp::Four(r7)};
            for (int j = 0; j < 4; ++j) {
                const bool summedHere = (run.padTracks[std::size_t(k + j)] & bit) != 0;
                low = step(low, summedHere ? lows[j] : dsp::Four{}, gain[std::size_t(k + j)]);
                high = step(high, summedHere ? highs[j] : dsp::Four{}, gain[std::size_t(k + j)]);
            }
        }
        for (; k < n; ++k) {
            dsp::Four sumLow{}, sumHigh{};
            if ((run.padTracks[k] & bit) != 0) {
                sumLow = dsp::Four{x[0][k], x[1][k], x[2][k], x[3][k]};
                sumHigh = dsp::Four{x[4][k], x[5][k], x[6][k], x[7][k]};
            }
            low = step(low, sumLow, gain[k]);
            high = step(high, sumHigh, gain[k]);
        }
        bool live = false;
        for (int pad = 0; pad < 4; ++pad) {
            peaks[pad] = low[pad];
            peaks[pad + 4] = high[pad];
            live = live || low[pad] != 0 || high[pad] != 0;
        }
        if (live) m.padPeaksLive |= bit;
        else m.padPeaksLive &= ~bit;
    }
    for (int k = 0; k < n; ++k) {
        // The test uses each frame's own number, not its place in the run, so the spacing of eight
        // holds across run borders: frames 13 to 18 store one value, at 16.
        if (run.frames[k] % 8 != 0) continue;
        for (int t = 0; t < kMaxTracks; ++t) m.traces[t][m.traceIndex] = run.mid[t][k] * run.stripGain[t][k];
        m.traceIndex = m.traceIndex + 1 == kTraceLength ? 0 : m.traceIndex + 1;
    }
    // As the frame loop leaves it: the gain of the run's last frame.
    for (int t = 0; t < kMaxTracks; ++t) stripMeters(s, t).gain = run.stripGain[t][n - 1];
}

// A record as it starts: the fields up to those every record writes whole take its bytes.
constexpr Telemetry kFreshRecord{};

// Fills the next slot and hands it over at the end. It also restarts what is gathered between
// records, the lowest gains and the tone sums, so each call closes one measuring span.
void publishTelemetry(EngineState& s) {
    // Made afresh in place, but for the last fields, which every record writes whole: clearing all
    // 16 KB was the record's largest cost.
    static_assert(std::is_trivially_copyable_v<Telemetry>, "a record's bytes are the record");
    constexpr std::size_t kFresh = offsetof(Telemetry, clipStart);
    // The difference may only be padding at the end of the struct. A field added after macroValues
    // would trip this, as the fresh copy would miss it.
    static_assert(sizeof(Telemetry) - (offsetof(Telemetry, macroValues) + sizeof(Telemetry::macroValues)) <
                      alignof(Telemetry),
                  "the fields written whole stand last");
    Telemetry& out = s.telemetry.writeSlot();
    std::memcpy(static_cast<void*>(&out), &kFreshRecord, kFresh);
    const Transport& t = s.transport;
    const Project& p = s.project();
    const int count = activeTrackCount(p);

    out.frames = t.frames;
    out.seconds = double(t.frames) / s.rate;
    out.stepPhase = t.stepPhase;
    out.transportStep = songPosition(t);
    out.droppedCommands = s.droppedCommands.load() + s.droppedRecorded;
    out.step = t.step;
    // Steps to groups of four, rounded up: 16 gives 4, 13 still gives 4, 1 gives 1 and 0 gives 0.
    out.countIn = (t.countSteps + 3) / 4;
    out.countSteps = t.countSteps;
    out.startStep = t.startStep;
    out.playing = t.playing;
    out.recording = t.recording;
    out.paused = t.paused;
    out.parked = t.parked;
    out.sampleRate = float(s.rate);
    fillLevels(s, out, count);

    fillSong(s, out);
    fillHeld(s, out);
    out.auditionTrack = t.auditionRunning ? t.auditionTrack : -1;
    out.auditionStarted = t.auditionStarted;

    fillPlayheads(s, out);
    fillVoices(s, out, count);

    for (int track = 0; track < count; ++track) {
        // The phase follows from the frame count alone, so no state is kept for it. 60000 frames
        // at a rate of 2 and 48000 frames a second make 2.5 cycles, a phase of 0.5.
        const double cycles = double(t.frames) * p.tracks[track].lfoRate / s.rate;
        out.lfoPhases[track] = float(cycles - std::floor(cycles));
    }
    const MeterState& m = s.meters;
    // Oldest first: the ring from its write index on, then its start.
    static_assert(Telemetry::kTraceLength == kTraceLength);
    // The write index points at the oldest value, the next to be overwritten. In a ring of four
    // with head 1, the slots would come out as 1, 2, 3, 0.
    const int head = m.traceIndex;
    for (int track = 0; track < kMaxTracks; ++track) {
        const auto& ring = m.traces[track];
        auto& trace = out.trackTraces[track];
        std::copy(ring.begin() + head, ring.end(), trace.begin());
        std::copy(ring.begin(), ring.begin() + head, trace.begin() + (kTraceLength - head));
    }

    for (int track = 0; track < kMaxTracks; ++track) {
        StripMeters& strip = stripMeters(s, track);
        // Near silence the ratio would be noise or a division by zero, so the frequency is left as
        // the record has it.
        if (strip.toneSquares > 1e-9) {
            // A sine of frequency f changes between samples by 2 sin(pi f / rate) times its own
            // RMS level, and these lines solve that for f. Equal sums give 0.5, whose arcsine is
            // pi/6, hence 8000 at a rate of 48000. The cap at 1 keeps asin in its domain and
            // limits the result to half the rate.
            const double ratio = std::min(0.5 * std::sqrt(strip.toneDiffs / strip.toneSquares), 1.0);
            out.toneFrequencies[track] = float(s.rate / M_PI * std::asin(ratio));
        }
        // Cleared even when the track was too quiet to report, so that old sums do not leak into
        // the next record.
        strip.toneSquares = 0;
        strip.toneDiffs = 0;
    }
    out.lfoPhase = out.lfoPhases[2];
    // Comes last, once every field is in place; `out` must not be written after this.
    s.telemetry.publish();
}

}  // namespace kelvo
