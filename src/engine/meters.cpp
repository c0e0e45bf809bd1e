// Telemetry publication: the transport, Song bounds and Audition fields of every record.
#include "engine/meters.h"

#include <algorithm>

#include "engine/engine_state.h"

namespace kelvo {

namespace {

// The Clip of `track` that plays `step` and the Pattern step it plays there.
void clipAtStep(const EngineState& s, int track, std::int32_t step, std::int32_t& start, std::int32_t& patternStep) {
    start = -1;
    patternStep = 0;
    if (step < 0) return;
    const Project& p = s.project();
    const SongIndex& index = s.song();
    const auto* first = p.clips.data() + index.clipStart[track];
    const auto* last = p.clips.data() + index.clipStart[track + 1];
    const auto* after = std::upper_bound(first, last, std::int64_t(step), [](std::int64_t at, const Clip& c) { return at < std::int64_t(c.start); });
    if (after == first) return;
    const Clip& clip = *(after - 1);
    if (step >= std::int64_t(clip.start) + clip.length) return;
    const std::int64_t length = std::max<std::int64_t>(p.patterns[index.clipPattern[after - 1 - p.clips.data()]].length, 1);
    std::int64_t ps = (step + clip.offset - std::int64_t(clip.start)) % length;
    start = std::int32_t(clip.start);
    patternStep = std::int32_t(ps < 0 ? ps + length : ps);
}

}  // namespace

void publishTelemetry(EngineState& s) {
    Telemetry& out = s.telemetry.writeSlot();
    out = Telemetry{};
    const Transport& t = s.transport;
    out.frames = t.frames;
    out.seconds = double(t.frames) / s.rate;
    out.stepPhase = t.stepPhase;
    out.transportStep = songPosition(t);
    out.droppedCommands = s.droppedCommands.load() + s.droppedRecorded;
    out.step = t.step;
    for (const Voice& v : s.voices) out.voices += v.active ? 1 : 0;
    out.countIn = (t.countSteps + 3) / 4;
    out.countSteps = t.countSteps;
    out.startStep = t.startStep;
    out.playing = t.playing;
    out.recording = t.recording;
    out.paused = t.paused;
    out.parked = t.parked;
    out.sampleRate = float(s.rate);

    out.songSteps = std::max(s.song().songEnd, 16);
    const PlaySpan span = playSpan(s);
    out.loopBegin = span.begin;
    out.loopEnd = span.end;
    out.pendingMarker = t.pendingMarker;
    out.heldMarker = t.heldMarker;
    out.songEnds = std::uint32_t(t.songEnds);
    for (int track = 0; track < kMaxTracks; ++track) clipAtStep(s, track, t.step, out.clipStart[track], out.patternStep[track]);

    out.auditionTrack = t.auditionRunning ? t.auditionTrack : -1;
    out.auditionStarted = t.auditionStarted;
    s.telemetry.publish();
}

}  // namespace kelvo
