// The voice layer's entry points as far as the transport and the sequencer need them now.
#include "engine/voices.h"

#include <algorithm>

#include "engine/engine_state.h"

namespace kelvo {

// Until voice allocation is built, a note starts no voice: the pool stays silent and idle.
void playNote(EngineState&, int, const Note&, bool, double) {}

void keyDown(EngineState& s, int track, int pitch, int velocity) {
    if (track < 0 || track >= activeTrackCount(s.project())) return;
    closeRecordSlot(s, track, pitch);
    Note note{};
    note.pitch = std::uint8_t(std::clamp(pitch, 0, 127));
    note.velocity = std::uint8_t(std::clamp(velocity, 1, 127));
    playNote(s, track, note, true, songPosition(s.transport));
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
        for (Voice& v : s.voices) {
            if (!v.active || v.track != t.auditionTrack) continue;
            if (!v.released) voiceRelease(s, v);
            v.cut = true;
        }
    }
    t.auditionRunning = false;
}

void resetKeyStack(EngineState&, int) {}

void resetMonoTrack(EngineState& s, int track) {
    resetKeyStack(s, track);
    for (Voice& v : s.voices)
        if (v.active && !v.released && v.track == track) voiceRelease(s, v);
}

void closeRecordSlot(EngineState& s, int track, int pitch) {
    if (track < 0 || track >= kMaxTracks || pitch < 0 || pitch > 127) return;
    s.recordSlots[track][pitch].open = false;
}

void assignPolyGlides(EngineState&, int, const std::array<Note, kSlotsPerStep>&) {}

void endMonoGates(EngineState&) {}

void renderVoice(EngineState&, Voice&, float& mid, float& side) {
    mid = 0;
    side = 0;
}

}  // namespace kelvo
