// The voice layer's entry points as far as the transport and the sequencer need them now.
#include "engine/voices.h"

#include <algorithm>
#include <cmath>

#include "engine/engine_state.h"

namespace kelvo {

namespace {

void writeRecorded(EngineState& s, int track, std::int32_t step, int pitch, int velocity, int length) {
    RecordedNote r{};
    r.track = std::uint8_t(track);
    r.step = std::uint32_t(std::max(step, 0));
    r.note.pitch = std::uint8_t(pitch);
    r.note.velocity = std::uint8_t(std::clamp(velocity, 0, 127));
    r.note.length = std::uint16_t(length);
    if (!s.recorded.push(r)) ++s.droppedRecorded;
}

// Steps from `step` to the end of the Pattern pass of the track's Clip there, else to the bar's end.
std::int32_t longestFrom(const EngineState& s, int track, std::int32_t step) {
    std::int64_t patternStep = 0;
    const int clip = clipPlaying(s, track, step, patternStep);
    if (clip < 0) return 16 - ((step % 16) + 16) % 16;
    const Project& p = s.project();
    const std::int64_t length = std::max<std::int64_t>(p.patterns[s.song().clipPattern[clip]].length, 1);
    return std::int32_t(std::max<std::int64_t>(length - patternStep, 1));
}

// A key pressed while recording plays: the note lands on the nearer Step.
void openRecordSlot(EngineState& s, int track, int pitch, int velocity) {
    const Transport& t = s.transport;
    const bool roundedUp = t.stepPhase >= 0.5;
    std::int32_t step = t.step;
    if (roundedUp) {
        bool tookMarker = false;
        const std::int32_t next = nextStep(s, tookMarker);
        if (next >= 0) step = next;
    }
    if (s.project().tracks[track].kind == std::uint8_t(TrackKind::DRUMS)) {
        writeRecorded(s, track, step, pitch, velocity, 192);
        return;
    }
    RecordSlot& slot = s.recordSlots[track][pitch];
    slot.open = true;
    slot.step = step;
    slot.longest = longestFrom(s, track, step);
    slot.velocity = velocity;
    slot.start = double(t.stepCount + (roundedUp ? 1 : 0));
}

}  // namespace

// Until voice allocation is built, a note starts no voice: the pool stays silent and idle.
void playNote(EngineState&, int, const Note&, bool, double) {}

void keyDown(EngineState& s, int track, int pitch, int velocity) {
    if (track < 0 || track >= activeTrackCount(s.project())) return;
    closeRecordSlot(s, track, pitch);
    Note note{};
    note.pitch = std::uint8_t(std::clamp(pitch, 0, 127));
    note.velocity = std::uint8_t(std::clamp(velocity, 1, 127));
    playNote(s, track, note, true, songPosition(s.transport));
    const Transport& t = s.transport;
    if (t.recording && t.playing && t.countSteps == 0) openRecordSlot(s, track, note.pitch, note.velocity);
}

void keyUp(EngineState& s, int track, int pitch) {
    if (track < 0 || track >= kMaxTracks || pitch < 0 || pitch > 127) return;
    closeRecordSlot(s, track, pitch);
    for (Voice& v : s.voices)
        if (v.active && v.keyHeld && !v.released && v.track == track && v.pitch == pitch) voiceRelease(s, v);
}

void voiceRelease(EngineState& s, Voice& v) {
    v.released = true;
    v.keyHeld = false;
    v.releaseFrame = s.transport.frames;
    v.releaseLevel = v.level;
}

void releaseAudition(EngineState& s) {
    Transport& t = s.transport;
    if (t.auditionRunning) {
        for (int i = 0; i < t.audition.count; ++i) {
            if (t.auditionState[i] != 1) continue;
            keyUp(s, t.auditionTrack, t.audition.notes[i].pitch);
            t.auditionState[i] = 2;
        }
        resetKeyStack(s, t.auditionTrack);
        for (Voice& v : s.voices) {
            if (!v.active || v.track != t.auditionTrack) continue;
            if (!v.released) voiceRelease(s, v);
            v.cut = true;
        }
    }
    t.auditionRunning = false;
    t.auditionTrack = -1;
}

void resetKeyStack(EngineState&, int) {}

void resetMonoTrack(EngineState& s, int track) {
    resetKeyStack(s, track);
    for (Voice& v : s.voices)
        if (v.active && !v.released && v.track == track) voiceRelease(s, v);
}

void closeRecordSlot(EngineState& s, int track, int pitch) {
    if (track < 0 || track >= kMaxTracks || pitch < 0 || pitch > 127) return;
    RecordSlot& slot = s.recordSlots[track][pitch];
    if (!slot.open) return;
    slot.open = false;
    const double held = std::clamp(songPosition(s.transport) - slot.start, 0.0, double(std::max(slot.longest, 1)));
    const int length = std::clamp(int(std::lround(held * 256.0)), 1, 65535);
    writeRecorded(s, track, slot.step, pitch, slot.velocity, length);
}

void assignPolyGlides(EngineState&, int, const std::array<Note, kSlotsPerStep>&) {}

void endMonoGates(EngineState&) {}

void renderVoice(EngineState&, Voice&, float& mid, float& side) {
    mid = 0;
    side = 0;
}

}  // namespace kelvo
