/*
 * Turns one key into three pitches, using the open Key, and either writes them into the pattern or
 * leaves the playing to the caller. A chord is refused whole when one of its pitches falls outside
 * 0..127, before an edit is opened. Writing goes through the shared editor in ControllerState,
 * which supplies the cursor, entry length and velocity, and the outcome is reported to the
 * FieldHost.
 */
#include "app/chord_input.h"

#include <algorithm>
#include <cmath>

#include "edit/scales.h"
#include "model/names.h"

namespace kelvo::app {

namespace {

bool inMidi(const std::array<int, 3>& chord) {
    return std::all_of(chord.begin(), chord.end(), [](int p) { return p >= 0 && p <= 127; });
}

}  // namespace

bool ChordInput::chordInput() const { return chordPanel && !fields_.drums(); }

std::array<int, 3> ChordInput::configuredChord(int pitch) {
    const compose::ProjectKey k = key_.openKey();
    if (!k.off) {
        const auto scale = compose::Scale(k.scale);
        // The double modulo keeps the pitch class in 0..11 for negative pitches too: -1 gives 11.
        // Pitch 61 tests bit 1, and if that is clear the chord is 61, 65, 68.
        if (compose::scaleMask(k.root, scale) >> (((pitch % 12) + 12) % 12) & 1)
            return compose::triadOn(pitch, k.root, scale);
    }
    return {pitch, pitch + 4, pitch + 7};
}

bool ChordInput::chordKey(int pitch) {
    if (fields_.drums()) return false;
    // In step entry the answer is whether the song changed, so a refused insert returns false
    // here.
    if (fields_.host().stepEntry()) return insertConfiguredChord(pitch);
    if (!inMidi(configuredChord(pitch))) return false;
    const std::string note = chordVoiceNote();
    if (!note.empty()) fields_.host().fieldHint(kChordControl, note, 0);
    return true;
}

bool ChordInput::insertConfiguredChord(int pitch) {
    FieldHost& host = fields_.host();
    ControllerState& s = fields_.state();
    if (fields_.drums()) {
        host.fieldHint(kChordControl, "Drums play single hits · choose a melodic track for chords", 1);
        return false;
    }
    host.followOff();
    const std::array<int, 3> chord = configuredChord(pitch);
    if (!inMidi(chord)) return false;
    edit::Result result;
    // With fewer than two target steps the chord goes in at the cursor; otherwise it replaces the
    // selected ones, and the cursor stays put.
    if (s.editor.targetSteps(s.project) < 2) {
        host.takeWriteStep();
        // Taken after takeWriteStep and kept, because the insert and fitInsertedNotes must use the
        // same step while the cursor moves on below.
        const int cursor = s.editor.state.cursor;
        s.beginEdit();
        // Length counts in 1/256 of a step and is held to 1..65535: an entry length of 0.5 becomes
        // 128.
        const int length = int(std::clamp(std::round(s.entryLength * 256), 1.0, 65535.0));
        result = s.editor.insert(s.project, cursor, chord.data(), 3, s.velocity, length, true);
        host.editResult(result);
        if (result.ok && result.changed) {
            host.fitInsertedNotes(cursor);
            if (const std::string note = chordVoiceNote(); !note.empty()) host.rollHint(note, 0);
            // Whole steps, rounded up: 0.5 advances 1 and 1.5 advances 2. The cursor then stops at
            // the pattern's last step rather than wrapping.
            const int advance = std::max(1, int(std::ceil(s.entryLength)));
            s.editor.state.cursor = std::min(cursor + advance, s.patternSteps() - 1);
            host.setWriteMoved();
            host.pastePreviewOff();
        }
        s.endEdit();
    } else {
        s.beginEdit();
        result = s.editor.replaceSelected(s.project, chord.data(), 3);
        host.editResult(result);
        s.endEdit();
    }
    return result.ok && result.changed;
}

std::string ChordInput::chordVoiceNote() const {
    const ControllerState& s = fields_.state();
    if (s.track < 0 || s.track >= kMaxTracks || fields_.drums()) return {};
    const Track& t = s.project.tracks[std::size_t(s.track)];
    const std::string name = nameText(t.name);
    // Tested before polyphony, so a mono Track gets this note whatever its voice count.
    if (t.voiceMode == 1 || t.voiceMode == 2)
        return "MONO: " + name + " plays one voice of each chord · VOICE MODE Poly plays it whole";
    if (t.polyphony <= 2) {
        const std::string n = std::to_string(int(t.polyphony));
        return "POLY " + n + ": " + name + " plays " + n + " of the chord's 3 notes · raise POLYPHONY to hear it whole";
    }
    return {};
}

}  // namespace kelvo::app
