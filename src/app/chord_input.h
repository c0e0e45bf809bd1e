// Chord input without the window: each key plays, or in step entry writes, the triad on its
// degree of the open Key, and the note on what a Track's voices can sound of it.
#pragma once

#include <array>
#include <string>

#include "app/key_menu.h"
#include "app/note_fields.h"

namespace kelvo::app {

inline constexpr int kChordControl = 913;

class ChordInput {
public:
    ChordInput(NoteFields& fields, KeyMenu& key) : fields_(fields), key_(key) {}

    bool chordPanel = false;  // chord input is switched on
    // On, and the selected Track is melodic.
    bool chordInput() const;
    // The key's pitch, the third and the fifth: the triad on its degree of the open Key, or the
    // major triad when the Key is off or the pitch lies outside its scale.
    std::array<int, 3> configuredChord(int pitch);
    // A key taken as a chord key: written at once in step entry, else played (the keyboard adds
    // the other two voices).
    bool chordKey(int pitch);
    // Writes the chord at the write cursor (or over the selected chords); true when it changed
    // the song.
    bool insertConfiguredChord(int pitch);
    // Why the Track cannot sound the whole chord, or empty.
    std::string chordVoiceNote() const;

private:
    NoteFields& fields_;
    KeyMenu& key_;
};

}  // namespace kelvo::app
