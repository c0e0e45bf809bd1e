// Telemetry publication: the transport, Song bounds and Audition fields of every record.
#include "engine/meters.h"

#include <algorithm>

#include "engine/engine_state.h"

namespace kelvo {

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
    const Project& p = s.project();
    for (int track = 0; track < kMaxTracks; ++track) {
        std::int64_t patternStep = 0;
        const int clip = clipPlaying(s, track, t.step, patternStep);
        out.clipStart[track] = clip < 0 ? -1 : std::int32_t(p.clips[clip].start);
        out.patternStep[track] = std::int32_t(patternStep);
    }

    out.auditionTrack = t.auditionRunning ? t.auditionTrack : -1;
    out.auditionStarted = t.auditionStarted;
    s.telemetry.publish();
}

}  // namespace kelvo
